// TNAudioWineProcessInfoTests: Windows program paths, argument areas, drive letters in prefixes, and a real child's arguments.
#include "TNAudioWineProcessInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "TemporaryTree.h"
#include "platform/System/ProcessInfo.h"
#include "platform/System/ProcessInfoTable.h"

using platform::system::ProcessInfo;
using namespace sourcestesting;

// Checks the steps that lead from a Wine process to a file on the host: recognizing a Windows
// program's path, taking the program and the prefix out of a process's argument area, and
// resolving the drive letter through links in the prefix. Tables of cases cover the parsing, with
// areas made by makeArgumentArea or written as raw bytes where they must be malformed. The last
// test runs the reading against a real child process.
TEST(TNAudioWineProcessInfo, TellsWindowsProgramPaths)
{
    struct Row {
        const char* text;
        bool looks;
    };
    // Spaces and quotes around the path are ignored, as is the case of the extension, but a drive
    // letter needs a slash after it: "C:game.exe" is refused here, although resolveWindowsPath
    // below accepts that form.
    const Row rows[] = {
        {"C:\\Games\\game.exe", true},
        {"c:/games/game.exe", true},
        {"  \"C:\\Games\\GAME.EXE\"\n", true},
        {"'D:\\x.Exe'", true},
        {"/home/me/.wine/drive_c/game.exe", true},
        {"game.exe", false},
        {"C:game.exe", false},
        {"C:\\.ex", false},
        {"C:\\Games\\game.exe.txt", false},
        {"\\\\server\\share\\game.exe", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(looksLikeWindowsExecutablePath(row.text), row.looks);
    }
}

TEST(TNAudioWineProcessInfo, ReadsTheProgramAndPrefixFromTheArgumentArea)
{
    using V = std::vector<std::string>;
    struct Row {
        const char* name;
        std::string area;
        std::optional<WineProcessInfo> expected;
    };
    // The area begins with a four-byte argument count, here all ones, which reads the same in
    // either byte order. With so large a count every piece is an argument, so WINEPREFIX is never
    // reached as environment and the prefix stays unset. The row passes the length because the
    // text contains zero bytes, less one for the terminator the compiler adds.
    static constexpr char kHugeCount[] = "\xFF\xFF\xFF\xFF/w\0C:\\a.exe\0WINEPREFIX=/p/q\0";
    auto area = [](V arguments, V environment) { return ProcessInfo::makeArgumentArea("/opt/wine/bin/wine64", arguments, environment); };
    // The program is expected exactly as written, quotes included; removing them is left to
    // resolveWindowsPath. A bottle's folder and name are joined, so "/b" and "Steam" give
    // "/b/Steam".
    const Row rows[] = {
        {"the first Windows path of the arguments", area({"wine", "\"C:\\Games\\X.EXE\"", "D:\\y.exe"}, {"WINEPREFIX=/p/w"}),
            WineProcessInfo {"\"C:\\Games\\X.EXE\"", "/p/w"}},
        {"WINEPREFIX wins over the bottle variables", area({"wine"}, {"CX_BOTTLE_PATH=/b", "CX_BOTTLE=Steam", "WINEPREFIX=/p/w"}),
            WineProcessInfo {std::nullopt, "/p/w"}},
        {"an empty WINEPREFIX is ignored", area({"wine"}, {"WINEPREFIX=", "CX_BOTTLE_PATH=/b", "CX_BOTTLE=Steam"}),
            WineProcessInfo {std::nullopt, "/b/Steam"}},
        {"the last bottle variables count", area({"wine"}, {"CX_BOTTLE_PATH=/a", "CX_BOTTLE=One", "CX_BOTTLE_PATH=/b", "CX_BOTTLE=Two"}),
            WineProcessInfo {std::nullopt, "/b/Two"}},
        {"a bottle without its folder is no prefix", area({"wine"}, {"CX_BOTTLE=Steam"}), WineProcessInfo {}},
        {"an empty bottle name is no prefix", area({"wine"}, {"CX_BOTTLE_PATH=/b", "CX_BOTTLE="}), WineProcessInfo {}},
        {"the environment never names the program", area({"wine"}, {"GAME=C:\\Games\\X.exe", "WINEPREFIX=/p"}),
            WineProcessInfo {std::nullopt, "/p"}},
        {"the executable path itself may be the program", ProcessInfo::makeArgumentArea("/x/y/game.exe", {"game"}, {}),
            WineProcessInfo {"/x/y/game.exe", std::nullopt}},
        {"empty pieces are skipped", area({"", "C:\\a.exe"}, {"", "WINEPREFIX=/p"}), WineProcessInfo {"C:\\a.exe", "/p"}},
        {"no pieces at all", std::string("\0\0\0\0\0", 5), WineProcessInfo {}},
        {"fewer than five bytes", std::string("\1\0\0\0", 4), std::nullopt},
        {"an argument count past the end", std::string(kHugeCount, sizeof kHugeCount - 1),
            WineProcessInfo {"C:\\a.exe", std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No result and an empty result differ: four bytes are too short to be an area, while five
        // zero bytes are an area with neither a program nor a prefix.
        EXPECT_EQ(parseWineArgumentArea(row.area), row.expected);
    }
}

TEST(TNAudioWineProcessInfo, DecodesInvalidUTF8Leniently)
{
    auto info = parseWineArgumentArea(ProcessInfo::makeArgumentArea("/w", {"C:\\G\xFFm\xC3.exe"}, {}));
    ASSERT_TRUE(info && info->windowsExecutable);
    // FF is never valid in UTF-8, and C3 opens a two-byte sequence that "." cannot continue. Each
    // turns into one U+FFFD, the bytes EF BF BD, and the characters around them survive, so the
    // text still ends in ".exe".
    EXPECT_EQ(*info->windowsExecutable, "C:\\G\xEF\xBF\xBDm\xEF\xBF\xBD.exe");
}

TEST(TNAudioWineProcessInfo, ResolvesDrivesThroughThePrefixThenTheHomeWine)
{
    TemporaryTree tree;
    std::string drive = tree.folder("drive_c");
    std::string other = tree.folder("drive_e");
    tree.link("prefix/dosdevices/c:", drive);
    // A prefix that has its dosdevices folder but no drives, for the cases that must fall through
    // to the home prefix or find nothing.
    tree.folder("empty-prefix/dosdevices");
    tree.link("home/.wine/dosdevices/e:", other);
    // The home prefix has a drive C too, so the rows for C also show that the given prefix is
    // asked first.
    tree.link("home/.wine/dosdevices/c:", other);
    // Points HOME into the tree, so the results do not depend on a .wine folder of whoever runs
    // the tests.
    ScopedVariable home("HOME", tree.path("home"));
    const std::string prefix = tree.path("prefix");

    struct Row {
        const char* name;
        std::string windowsPath;
        std::optional<std::string> prefix;
        std::optional<std::string> expected;
    };
    // Only the drive links exist, not the files, so resolving a path does not require its file.
    // For example ` "c:Games\x.exe"` loses its space and quotes, finds the "c:" link, gains the
    // missing slash and has its backslash turned, which gives ".../dosdevices/c:/Games/x.exe".
    const Row rows[] = {
        {"drive C under the prefix", "C:\\Games\\X.EXE", prefix, tree.path("prefix/dosdevices/c:") + "/Games/X.EXE"},
        {"quotes and a lower drive letter", " \"c:Games\\x.exe\"", prefix, tree.path("prefix/dosdevices/c:") + "/Games/x.exe"},
        {"the home prefix when the given one lacks the drive", "E:\\y.exe", prefix, tree.path("home/.wine/dosdevices/e:") + "/y.exe"},
        {"the home prefix when none is given", "C:\\z.exe", std::nullopt, tree.path("home/.wine/dosdevices/c:") + "/z.exe"},
        {"an empty prefix counts as none", "C:\\z.exe", std::string(), tree.path("home/.wine/dosdevices/c:") + "/z.exe"},
        {"drive Z is the root", "Z:\\Users\\me\\game.exe", tree.path("empty-prefix"), "/Users/me/game.exe"},
        {"a drive no candidate has", "D:\\game.exe", tree.path("empty-prefix"), std::nullopt},
        {"an absolute path as given", "  /opt/games/g.exe ", prefix, "/opt/games/g.exe"},
        {"too short", "C:", prefix, std::nullopt},
        {"no drive", "Games\\g.exe", prefix, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(resolveWindowsPath(row.windowsPath, row.prefix), row.expected);
    }
}

TEST(TNAudioWineProcessInfo, DriveDWithoutAnyPrefixGivesNothing)
{
    TemporaryTree tree;
    ScopedVariable home("HOME", tree.folder("home-without-wine"));
    // Neither the given prefix nor the home folder has any drive links. The answer is then empty,
    // not a guessed path.
    EXPECT_FALSE(resolveWindowsPath("D:\\game.exe", tree.folder("prefix")));
}

TEST(TNAudioWineProcessInfo, ReadsARealChildsArgumentsAndOnlyItsPrefixVariables)
{
    std::string program = "C:\\Games\\X.EXE";
    std::string prefix = "WINEPREFIX=/tmp/some-prefix";
    // Ends in .exe and contains a drive path, and it stands before the prefix in the environment.
    // It must not be taken for the program.
    std::string secret = "TOKEN=C:\\not\\this.exe";
    // The first argument may be any text; sleep reads only the second.
    char* argv[] = {program.data(), const_cast<char*>("30"), nullptr};
    char* envp[] = {secret.data(), prefix.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/bin/sleep", nullptr, nullptr, argv, envp), 0);
    // Until the kernel shows the new program's arguments, bounded on real time.
    std::optional<WineProcessInfo> info;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Until the child has switched to the new program, the read may fail or show other arguments,
    // so the loop waits for a Windows path. The last result stays in `info` for the checks below.
    while (!(info = readWineProcessInfo(child)) || !info->windowsExecutable) {
        // Leaving at the deadline makes a child that never appears fail the checks instead of
        // hanging the test.
        if (std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::yield();
    }
    // The child is ended before any assertion on the result, since a failed ASSERT returns at once
    // and would leave it running.
    kill(child, SIGKILL);
    // Reaping removes the process entry, so that the final read below meets a pid that is really
    // gone.
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (WineProcessInfo {program, "/tmp/some-prefix"}));
    EXPECT_FALSE(readWineProcessInfo(child)) << "an ended process has no arguments";
}
