// The application's program run as a person would run it: it starts, answers each command line, keeps running
// through a refused one, writes its models file when told to quit, and reads it back at the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/System/testing/ProgramRun.h"

using platform::system::testing::ProgramRun;
using platform::system::testing::runProgram;

namespace {

// Here the device's uid and its name are both Speakers, so an answer that prints the two repeats
// the word, as in the device line the devices test expects. It is also the default output, so no
// test has to choose a device before it asks for sources.
const char* kWorld = R"({
  "devices": [{"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}}],
  "defaults": {"output": "Speakers"}
})";

// Settings, defaults, the world and the bootstrap folder of the test's own.
class ApplicationProgram : public ::testing::Test {
protected:
    ApplicationProgram()
    {
        // mkdtemp needs the six X's at the very end and overwrites them in place, so the pattern
        // must be a writable string and holds the real folder name afterwards. A folder per test
        // keeps tests that run side by side from reading each other's settings.
        std::string pattern = (std::filesystem::temp_directory_path() / "tonara-program.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            folder = pattern;
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before a program is started on it.
        std::ofstream(folder / "world.json") << kWorld;
        // The settings folder is not made here: the program makes it on its first run, and the
        // tests of broken settings put their own things in its place first.
        std::filesystem::create_directories(folder / "bootstrap");
    }
    ~ApplicationProgram() override
    {
        // The overload that takes an error code reports a failure instead of throwing it; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Each call starts a new process on the same folder, so whatever one run passes to the next
    // goes through the files there. The input is the complete session, given up front; the answers
    // can only be looked at after the program has ended.
    platform::system::testing::ProgramResult run(const std::string& input)
    {
        ProgramRun program;
        program.input = input;
        program.environment = {"TONARA_SETTINGS_DIR=" + (folder / "settings").string(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
            "TONARA_AUDIO_WORLD=" + (folder / "world.json").string(), "TONARA_BOOTSTRAP_DIR=" + (folder / "bootstrap").string(),
            "TONARA_AUDIO_SYSTEM"};
        return runProgram(TONARA_APP_PROGRAM, program, std::chrono::seconds(60));
    }

    // Root of everything the runs read and write. Tests reach into it between runs to look at the
    // settings or to damage them.
    std::filesystem::path folder;
};

// The "source" lines of an answer to "sources" that follows "ready".
std::string sourceLines(const std::string& output)
{
    std::string lines;
    // Skips the first line: after "ready\n" the scan begins at index 6. With no line end at all,
    // npos + 1 wraps to 0 and the scan begins at the start of the text, so compare is never given
    // a position past the end.
    size_t at = output.find('\n') + 1;
    while (output.compare(at, 7, "source ") == 0) {
        // The end lies one past the line end, so each copied line keeps its own. The result is
        // therefore an exact slice of the output, and callers can use its size as an offset or
        // compare it whole.
        const size_t end = output.find('\n', at) + 1;
        lines += output.substr(at, end - at);
        at = end;
    }
    return lines;
}

TEST_F(ApplicationProgram, ItAnswersEachLineAndWritesItsModelsFileWhenToldToQuit)
{
    // The sources line after quit is there to be ignored: were it read, its answer would show up
    // in the exact comparison of the rest below.
    const auto first = run("sources\nvolume com.example.absent 0.5\nvolume x\nquit\nsources\n");
    EXPECT_EQ(first.status, 0) << first.errors;
    // rfind with position 0 looks only at the start, so this asks whether the output begins with
    // ready. It must stop the test on failure, because the offset 6 used below is the length of
    // that line.
    ASSERT_EQ(first.output.rfind("ready\n", 0), 0U) << first.output;
    const std::string sources = sourceLines(first.output);
    EXPECT_NE(sources, "") << "a first start lists the default applications";
    // What is left after the ready line and the source lines is, in order, the ok that closes the
    // list, the two refusals and the ok of quit. Comparing it whole also catches any extra line.
    EXPECT_EQ(first.output.substr(6 + sources.size()),
        "ok\n"
        "error no source for com.example.absent\n"
        "error volume takes 2 word(s)\n"
        "ok\n")
        << "nothing is read after quit";
    EXPECT_TRUE(std::filesystem::exists(folder / "settings" / "Models.v2.plist")) << "written at the end";

    // The file the first run wrote is the one the second reads: the same sources, nothing damaged set aside.
    const std::string firstSource = sources.substr(7, sources.find(' ', 7) - 7);
    // Volume and mute change a source that the first run listed, so the test depends on no
    // particular application being in the default list.
    const auto second = run("sources\nvolume " + firstSource + " 0.25\nmute " + firstSource + " on\nquit\n");
    EXPECT_EQ(second.status, 0) << second.errors;
    // The source lines must match the first run's byte for byte, which shows that the file gives
    // back the same list in the same order. The volume's answer has six decimals, while the list
    // the third run prints writes the same level as 0.25.
    EXPECT_EQ(second.output, "ready\n" + sources + "ok\nok 0.250000\nok\nok\n");
    // What the second run changed, the third reads back.
    const auto third = run("sources\nquit\n");
    EXPECT_EQ(third.status, 0) << third.errors;
    const std::string changed = sourceLines(third.output);
    EXPECT_NE(changed.find("source " + firstSource + " volume 0.25 mute on output default\n"), std::string::npos) << changed;
    // Checked after all three runs, so a file set aside at the second or the third start would be
    // found as well.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "settings"))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
}

TEST_F(ApplicationProgram, ItListsTheOutputDevicesTheApplicationsMenusOffer)
{
    const auto result = run("devices\nquit\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    // The first ok closes the list of devices, the second answers quit.
    EXPECT_EQ(result.output, "ready\ndevice Speakers \"Speakers\"\nok\nok\n");
}

TEST_F(ApplicationProgram, ItPrintsTheShortcutTheOfferedSourcesAndEffectsAndTheDevicesHotKeys)
{
    const auto result = run("shortcuts\nquit\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::string& out = result.output;
    // These are fragments, looked for one by one. Those that stop after "items":[ fix the titles
    // but leave open which items follow, and their order in this list says nothing about the order
    // in the output.
    for (const char* expected : {
             R"({"shortcut":"Open Tonara","phrases":["Open Tonara","Show Tonara","Launch Tonara"],"shortTitle":"Open Tonara","image":"speaker.wave.2"})",
             R"({"options":"Source","sections":[{"title":"System","items":[)",
             R"({"title":"Applications","items":[)",
             R"({"options":"Effect","sections":[{"title":"Output","items":[)",
             R"({"device":"Speakers","hotkeys":[{"type":"volumeUp","purpose":"for turning “Speakers”'s volume up."},)",
             R"({"type":"setAsSystemEffects","purpose":"for setting “Speakers” as the system effects device."}]})",
         }) {
        // A failure prints only the first 2000 characters of the answer, which may be long.
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out.substr(0, 2000);
    }
    EXPECT_NE(out.find("\nok\nok\n"), std::string::npos) << "the answer and the quit";
}

TEST_F(ApplicationProgram, AVolumeGoesBackAndForthByUndoAndRedo)
{
    // This run changes nothing; it is there to have a models file written for the second start and
    // to learn the sources in it.
    const auto first = run("sources\nquit\n");
    ASSERT_EQ(first.status, 0) << first.errors;
    const std::string sources = sourceLines(first.output);
    ASSERT_NE(sources, "");
    // "source " is 7 characters long and the identifier ends at the next space. For "source
    // com.apple.Music volume 1" that space is at 22, so 15 characters are taken from 7 on:
    // com.apple.Music.
    const std::string source = sources.substr(7, sources.find(' ', 7) - 7);
    const std::string before = sources.substr(0, sources.find('\n') + 1);
    // Had the source started at 0.25, the lines before and after the change would be equal, and
    // the test could not tell an undo from no undo.
    ASSERT_EQ(before.find(" volume 0.25 "), std::string::npos) << before;

    // The second start reads the sources from the file, so that their undo starts there.
    const auto second = run("volume " + source + " 0.25\nundo\nsources\nredo\nsources\nredo\nquit\n");
    EXPECT_EQ(second.status, 0) << second.errors;
    std::string after = before;
    // Replaces just the number between " volume " (8 characters) and " mute ". With " volume " at
    // 22 and " mute " at 31 the number starts at 30 and is 31 - 22 - 8 = 1 character long, so a
    // level of 1 becomes 0.25 and the rest of the line stays.
    after.replace(after.find(" volume ") + 8, after.find(" mute ") - after.find(" volume ") - 8, "0.25");
    // Both undo and redo answer with the name of the step. It is cut at the opening quotation
    // mark, because a name the test does not know follows.
    const std::string step = "Change Volume of \u201C";
    const std::string output = second.output;
    // Each search starts where the previous one ended, which checks the order and not just the
    // presence. The answer to volume itself, ok and a number, does not match the step's name.
    const size_t undone = output.find("ok " + step);
    ASSERT_NE(undone, std::string::npos) << output;
    EXPECT_NE(output.find("\n" + before, undone), std::string::npos) << "the level back where it was\n" << output;
    // Starting one past the undo's answer keeps this from finding the same text again; the next
    // match is the redo's.
    const size_t redone = output.find("ok " + step, undone + 1);
    ASSERT_NE(redone, std::string::npos) << output;
    EXPECT_NE(output.find("\n" + after, redone), std::string::npos) << "and forth again\n" << output;
    // The second redo has no undone step left, so it is refused, and the session still goes on to
    // quit.
    EXPECT_NE(output.find("error nothing to redo\n", redone), std::string::npos) << output;
}

// Each line's answer as it reads, on a source of the default list (no boost: its volume goes to 1).
TEST_F(ApplicationProgram, EachAnswerSaysWhatItMeans)
{
    struct Row {
        const char* line;
        const char* answer;
    };
    // All rows run in one session, so a refused line must leave the next ones working. The volumes
    // -1 and 3 fail at different limits: -1 lies outside what any volume command may ask (0 to 4),
    // while 3 is within that but above what this source allows without boost (0 to 1).
    const Row rows[] = {
        {"volume com.apple.Music -1", "error the volume -1 is out of range (0 to 4)"},
        {"volume com.apple.Music 3", "error the volume 3 is out of the source's range (0 to 1; boost raises it)"},
        {"volume com.apple.Music -0", "ok 0.000000"},
        {"volume com.apple.Music 0.5", "ok 0.500000"},
        {"", "error an empty line is no command; help lists the commands"},
        {"dance", "error unknown command dance; help lists the commands"},
        {"volume com.apple.Music", "error volume takes 2 word(s)"},
        {"eq com.apple.Music 1000 30", "error the gain 30 is out of range (-24 to 24)"},
        {"reopen 0", "error the process id 0 is out of range (1 to 2147483647)"},
        {"volume com.\x1b[2Jexample 1", "error not a bundle identifier: \"com.\\x1b[2Jexample\""},
        {"save-config \xff\xfe", "error not a name: \"\\xff\\xfe\""},
        {"mute com.apple.Music on", "ok"},
    };
    std::string input;
    std::string expected = "ready\n";
    for (const Row& row : rows) {
        // Two character pointers cannot be added, so one side has to be a std::string.
        input += row.line + std::string("\n");
        expected += row.answer + std::string("\n");
    }
    const auto result = run(input + "quit\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    // Every row gives exactly one answer line, so the whole output can be compared; a missing,
    // doubled or misplaced answer fails here.
    EXPECT_EQ(result.output, expected + "ok\n");
}

// The end of the input ends the session as quit does, the arrangement written; a line is read by its bytes, and one
// that holds a NUL is refused whole, never performed up to the NUL.
TEST_F(ApplicationProgram, TheEndOfTheInputQuitsAndALineWithANulIsRefusedWhole)
{
    // The length is given because a string made from the bare literal would stop at the NUL and be
    // just "quit". The count is 4 letters, the NUL, the 9 characters of " and more" and the line
    // end: 15.
    const std::string nul("quit\0 and more\n", 15);
    // Cut at its NUL, the second line would be a valid command setting the volume to 0.5. The
    // volume 1 expected in the list further down shows that it was not performed.
    const auto result = run(nul + "volume com.apple.Music 0.5" + std::string(1, '\0') + "x\nmute com.apple.Music on\nsources");
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::string refusal = "error a line holds a NUL byte, which no command does\n";
    // Two refusals, then the ok of mute, then the start of the sources list: the quit before the
    // NUL did not end the session.
    ASSERT_EQ(result.output.rfind("ready\n" + refusal + refusal + "ok\nsource ", 0), 0U) << result.output;
    EXPECT_TRUE(result.output.ends_with("\nok\n")) << "the last line, without its line end, is performed\n" << result.output;
    EXPECT_NE(result.output.find("source com.apple.Music volume 1 mute on output default\n"), std::string::npos) << result.output;
    EXPECT_TRUE(std::filesystem::exists(folder / "settings" / "Models.v2.plist")) << "written at the end";
}

// help, in the session and as --help, lists every command from one table.
TEST_F(ApplicationProgram, HelpListsEveryCommand)
{
    const auto result = run("help\nquit\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    ProgramRun help;
    help.arguments = {"--help"};
    // Started directly and not through run, so it gets neither input nor the folders of the test;
    // only what it prints is looked at.
    const auto helped = runProgram(TONARA_APP_PROGRAM, help);
    for (const char* command : {"sources", "devices", "notices", "volume", "mute", "boost", "output", "eq", "level", "group",
             "group-volume", "preferred-order", "save-config", "apply-config", "store", "reopen", "undo", "redo", "help", "quit"}) {
        SCOPED_TRACE(command);
        // Its words start a line of the table: the command alone, or followed by its arguments.
        const auto listed = [&](const std::string& text) {
            // The space or line end after the name matters: without it, "group" would be found in
            // the line of "group-volume" and pass even if its own were gone.
            const std::string start = std::string("\n  ") + command;
            return text.find(start + " ") != std::string::npos || text.find(start + "\n") != std::string::npos;
        };
        EXPECT_TRUE(listed(result.output)) << result.output;
        EXPECT_TRUE(listed(helped.output)) << helped.output;
    }
    // One ok closes the help text, the other answers quit.
    EXPECT_TRUE(result.output.ends_with("\nok\nok\n")) << result.output;
}

TEST_F(ApplicationProgram, AReopenShowsThePopoverUnlessItsSenderIsNoApplication)
{
    // The first process of the machine is no application: it has no bundle identifier.
    const auto result = run("reopen\nreopen 1\nquit\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    // The process id 1 is within the accepted range, so the line is a valid command. It is
    // answered with "ok ignored" and not with an error, unlike reopen 0, which is refused for its
    // range.
    EXPECT_EQ(result.output, "ready\nok shown\nok ignored\nok\n");
}

TEST_F(ApplicationProgram, ItTakesNoArgumentsButHelp)
{
    ProgramRun help;
    help.arguments = {"--help"};
    const auto helped = runProgram(TONARA_APP_PROGRAM, help);
    EXPECT_EQ(helped.status, 0);
    // Only the usage line is looked for here; the table below it is checked command by command in
    // HelpListsEveryCommand.
    EXPECT_NE(helped.output.find("usage: Tonara"), std::string::npos);
    ProgramRun wrong;
    wrong.arguments = {"--settings"};
    const auto refused = runProgram(TONARA_APP_PROGRAM, wrong);
    // A refused argument has its own status, distinct from the 0 of a normal end, and its reason
    // goes to standard error.
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.errors, "Tonara: unknown argument \"--settings\"; it takes none but --help\n");
}

TEST_F(ApplicationProgram, BrokenSettingsAreToldAtTheStartAndTheDamagedFileIsKept)
{
    namespace fs = std::filesystem;
    const fs::path settings = folder / "settings";
    // This is a well-formed property list, so reading it succeeds; what is wrong is one level
    // deeper, a string where a source record belongs. The message counts elements from 1.
    const std::string strayRecord = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>models</key>"
                                    "<array><string>stray</string></array></dict></plist>";
    struct Row {
        const char* name;
        // Called from the loop, after the settings folder has been removed, so each kind of damage
        // starts from an empty place. The lambdas refer to the locals above, which outlive the
        // rows.
        std::function<void()> breakIt;
        std::vector<std::string> said;  // Each part is on standard error.
        const char* keptPrefix;         // The damaged file set aside under this name, with its bytes; none: nothing set aside.
        std::string keptBytes;
    };
    // Three depths of damage: a readable list with a wrong record, a file that is no list, and a
    // folder where a file belongs. The first two are set aside under a new name; the folder stays
    // where it is, and its models are not saved.
    const Row rows[] = {
        {"a models file with a source record that is no record",
            [&] {
                fs::create_directories(settings);
                std::ofstream(settings / "Models.v2.plist") << strayRecord;
            },
            {"Tonara: The models file " + (settings / "Models.v2.plist").string() + " cannot be used: element 1 of its 1 source records is no record",
                "kept as " + (settings / "Models.v2.damaged-").string(), "default set-up"},
            "Models.v2.damaged-", strayRecord},
        {"a damaged presets file",
            [&] {
                fs::create_directories(settings);
                std::ofstream(settings / "Presets.v2.plist") << "not a list";
            },
            {"Tonara: The presets file " + (settings / "Presets.v2.plist").string() + " could not be read",
                "kept as " + (settings / "Presets.v2.damaged-").string()},
            "Presets.v2.damaged-", "not a list"},
        {"a folder in the place of the models file",
            [&] { fs::create_directories(settings / "Models.v2.plist"); },
            {"Tonara: The models file " + (settings / "Models.v2.plist").string(), "not a regular file",
                "will not be saved until it is moved"},
            nullptr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        fs::remove_all(settings, ignored);
        row.breakIt();
        const auto result = run("quit\n");
        // Broken settings do not stop the start: the program still gets ready and takes commands.
        EXPECT_EQ(result.output.rfind("ready\n", 0), 0U) << result.output << result.errors;
        for (const std::string& part : row.said)
            EXPECT_NE(result.errors.find(part), std::string::npos) << part << "\nin:\n" << result.errors;
        // The row without a kept file ends here; its null prefix must not reach the search below.
        if (!row.keptPrefix)
            continue;
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(settings)) {
            // Compared by prefix, since the kept file's name goes on after it. A models file newly
            // written at quit does not match and is not counted.
            if (entry.path().filename().string().rfind(row.keptPrefix, 0) == 0)
                kept.push_back(entry.path());
        }
        // Exactly one, and a stop otherwise, because front() of an empty list is undefined.
        ASSERT_EQ(kept.size(), 1U);
        std::ifstream in(kept.front());
        // Stream buffer iterators skip no white space, so the bytes are compared as they are. The
        // extra parentheses around the first argument keep the line from being read as a function
        // declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, row.keptBytes) << "nothing lost";
    }
}

// A file in the place of the settings folder: the program cannot have its support folder, says so with the error's
// code, and ends with that code (ENOTDIR) rather than going on with nowhere to save.
TEST_F(ApplicationProgram, ASupportFolderThatCannotBeMadeEndsTheProgramSayingSo)
{
    namespace fs = std::filesystem;
    const fs::path settings = folder / "settings";
    std::error_code ignored;
    fs::remove_all(settings, ignored);
    // With a plain file at this path, no folder can be made there and nothing can be opened below
    // it.
    std::ofstream(settings) << "in the way";
    const auto result = run("quit\n");
    // The status is the error code itself, which is small enough for the eight bits an exit status
    // keeps.
    EXPECT_EQ(result.status, ENOTDIR) << result.output << result.errors;
    // The program must end before it announces itself; a ready line would invite commands whose
    // changes could not be saved.
    EXPECT_EQ(result.output.find("ready\n"), std::string::npos) << result.output;
    EXPECT_NE(result.errors.find("Application Directory Initializing Failed: Please contact Vel Mora Support for further "
                                 "assistance.\n\nError Code: " + std::to_string(ENOTDIR)), std::string::npos) << result.errors;
    // The file in the way belongs to someone else as far as the program knows, so it must be
    // neither removed nor overwritten.
    std::ifstream in(settings);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "in the way") << "nothing lost";
}

} // namespace
