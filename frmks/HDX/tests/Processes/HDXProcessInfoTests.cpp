// HDXProcessInfoTests: lookups over a scripted process table, the guardian rules, bundle versions and command output.
#include "HDXProcessInfo.h"
#include "ProcessTestSupport.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using platform::system::ProcessInfoTable;

// Checks the static lookups of HDXProcessInfo against process tables written by the tests
// themselves, then its command reader against real shell commands. Three of the tests build a
// ScriptedProcesses first, from process rows and application rows, so their answers come from
// those rows and not from the machine. The lookups take a bare pid or name and report failure
// through neutral values: an empty string, 0 or -1, or no value at all. The command test needs no
// table, because it starts /bin/sh and compares the lines that come back.
TEST(HDXProcessInfo, LookupsAnswerNeutralValuesForUnknownProcesses)
{
    // A process row gives pid, kernel name, executable path, parent and guardian, in that order.
    // Pid 300 names itself as guardian, and 400 has parent 0, so that both kinds of missing owner
    // are covered.
    ScriptedProcesses processes(
        {
            {1, "launchd", "/sbin/launchd", 0, std::nullopt},
            {100, "", "/Applications/Music.app/Contents/MacOS/Music", 1, std::nullopt},
            {200, "AirPlayXPCHelper", std::nullopt, 1, 100},
            {300, "selfish", std::nullopt, 1, 300},
            {400, "orphan", std::nullopt, 0, std::nullopt},
        },
        {application(100, "com.apple.Music")});
    struct Row {
        const char* name;
        pid_t pid;
        std::string processName;
        std::string bundleID;
        pid_t parent;
        pid_t guardian;
        // No value and an empty string differ here. Pid 400 has parent 0 and no guardian, so it
        // has no owner to ask and gives no value; pid 100 has parent 1, which exists but has no
        // bundle identifier, and gives "".
        std::optional<std::string> ownerBundleID;
    };
    // A missing parent reads as 0 but a missing guardian as -1. The sixteen letters of
    // "AirPlayXPCHelper" come back as fifteen, "AirPlayXPCHelpe".
    const Row rows[] = {
        {"pid 0", 0, "", "", 0, -1, std::nullopt},
        {"negative pid", -5, "", "", 0, -1, std::nullopt},
        {"name from the executable when the kernel has none", 100, "Music", "com.apple.Music", 1, -1, ""},
        {"helper with a guardian, its name cut like the kernel's", 200, "AirPlayXPCHelpe", "", 1, 100, "com.apple.Music"},
        {"own guardian counts as none", 300, "selfish", "", 1, -1, ""},
        {"no parent and no guardian", 400, "orphan", "", 0, -1, std::nullopt},
        {"unknown pid", 999, "", "", 0, -1, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HDXProcessInfo::_processNameFromPID(row.pid), row.processName);
        EXPECT_EQ(HDXProcessInfo::_processBundleIDFromPID(row.pid), row.bundleID);
        EXPECT_EQ(HDXProcessInfo::_processParentPIDFromPID(row.pid), row.parent);
        EXPECT_EQ(HDXProcessInfo::_processGuardianPIDFromPID(row.pid), row.guardian);
        EXPECT_EQ(HDXProcessInfo::_processParentOrGuardianBundleIDFromPID(row.pid), row.ownerBundleID);
    }
    // A helper launched by the application itself answers with the parent's identifier.
    processes.table->add({500, "Music Helper", std::nullopt, 100, std::nullopt});
    EXPECT_EQ(HDXProcessInfo::_processParentOrGuardianBundleIDFromPID(500), "com.apple.Music");
}

TEST(HDXProcessInfo, FindsPIDsByNameWithTheFifteenCharacterRule)
{
    // Pids 50 and 60 share their first fifteen characters, "com.apple.WebKi", so a search for
    // either full name stops at 50. The two launchd rows show that table order decides between
    // equal names.
    ScriptedProcesses processes(
        {
            {1, "launchd", std::nullopt, 0, std::nullopt},
            {50, "com.apple.WebKit.Networking", std::nullopt, 1, std::nullopt},
            {60, "com.apple.WebKit.WebContent", std::nullopt, 1, std::nullopt},
            {70, "launchd", std::nullopt, 1, std::nullopt},
        },
        {});
    struct Row {
        const char* name;
        std::optional<std::string> processName;
        pid_t pid;
    };
    const Row rows[] = {
        {"first in the table", "launchd", 1},
        {"seventeen characters find the first with that start", "com.apple.WebKit.WebContent", 50},
        {"a short name must be whole", "launch", -1},
        {"fifteen characters compare whole", "com.apple.WebKi", 50},
        {"none", "nothing", -1},
        {"no name", std::nullopt, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The lookup takes a pointer, so a row without a name passes null and must get -1.
        EXPECT_EQ(HDXProcessInfo::_pidFromProcessName(row.processName ? &*row.processName : nullptr), row.pid);
    }
}

TEST(HDXProcessInfo, VersionsComeFromTheBundle)
{
    // The pid in the directory name keeps two runs of this program at the same time out of each
    // other's files.
    auto root = std::filesystem::temp_directory_path() / ("hdx-versions-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "App.app/Contents/MacOS");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a lookup reads it.
    std::ofstream(root / "App.app/Contents/Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleVersion</key><string>4.2.1</string></dict></plist>)";
    // Pid 100 leads to the bundle only through its executable path, and 300 only through the
    // application list, as it has no process row. Pid 200 lies outside a bundle.
    ScriptedProcesses processes(
        {
            {100, "App", (root / "App.app/Contents/MacOS/App").string(), 1, std::nullopt},
            {200, "Tool", "/usr/bin/tool", 1, std::nullopt},
        },
        {application(300, "com.example.App", (root / "App.app").string())});
    EXPECT_EQ(HDXProcessInfo::_processVersionFromPID(100), "4.2.1") << "from the bundle around the executable";
    EXPECT_EQ(HDXProcessInfo::_processVersionFromPID(300), "4.2.1") << "from the application's bundle";
    EXPECT_EQ(HDXProcessInfo::_processVersionFromPID(200), "");
    EXPECT_EQ(HDXProcessInfo::_processVersionFromPID(0), "");
    std::filesystem::remove_all(root);
}

TEST(HDXProcessInfo, CommandOutputIsSplitIntoLines)
{
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool includeStandardError;
        std::vector<std::string> lines;
    };
    // A final newline ends a line and does not start another: 'one\ntwo\n' and 'one\ntwo' both
    // give two lines, while 'one\n\ntwo\n' keeps its empty middle line.
    const Row rows[] = {
        {"two lines, each ended", {"-c", "printf 'one\\ntwo\\n'"}, false, {"one", "two"}},
        {"last line not ended", {"-c", "printf 'one\\ntwo'"}, false, {"one", "two"}},
        {"an empty line inside", {"-c", "printf 'one\\n\\ntwo\\n'"}, false, {"one", "", "two"}},
        {"standard error left out", {"-c", "echo out; echo err >&2"}, false, {"out"}},
        {"standard error joined", {"-c", "echo out; echo err >&2"}, true, {"out", "err"}},
        {"empty environment and root directory", {"-c", "pwd; echo \"[$HOME]\""}, false, {"/", "[]"}},
        {"no output", {"-c", "true"}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto lines = HDXProcessInfo::processOutputWithPath("/bin/sh", &row.args, row.includeStandardError);
        // A command that prints nothing still gives a list, an empty one; a missing result is kept
        // for a program that could not be started.
        ASSERT_TRUE(lines);
        EXPECT_EQ(*lines, row.lines);
    }
    // The capture has to exist before the call below, whose log line it is to hold.
    ZLLogCapture capture;
    EXPECT_FALSE(HDXProcessInfo::processOutputWithPath("/nonexistent/program", nullptr, false));
    EXPECT_TRUE(capture.contains("<exec failed: /nonexistent/program>\n"));
    EXPECT_FALSE(HDXProcessInfo::executablePath().empty());
}
