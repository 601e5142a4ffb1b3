// HdxtoolTests: hdxtool run as a user runs it: its worlds, its command line, its output and its archives.
#include "platform/System/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

using platform::system::testing::ProgramResult;
using platform::system::testing::ProgramRun;
using platform::system::testing::runProgram;

namespace {

// Every run logs into no trace ring, whoever starts the test.
ProgramResult hdxtool(ProgramRun run)
{
    // Added to this function's own copy of `run`, after the entries the test gave.
    run.environment.push_back("HDX_LOG_RING=off");
    return runProgram(HDXTOOL_EXECUTABLE, run);
}

// World files of the test's own, removed with it.
class HdxtoolWorlds : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so they must end the string and the string must
        // be writable.
        std::string pattern = (std::filesystem::temp_directory_path() / "hdxtool-test.XXXXXX").string();
        // A failure here ends SetUp, and GoogleTest then skips the test body but still calls
        // TearDown.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_directory = pattern;
    }
    void TearDown() override
    {
        // With an error code remove_all reports instead of throwing, so a failed clean-up does not
        // fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }

    std::string world(const std::string& name, const std::string& text)
    {
        const std::string path = (m_directory / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a program run can read it.
        std::ofstream(path) << text;
        return path;
    }
    // Creates nothing: path("absent.json") names a file that does not exist, and path("") names
    // the test's directory itself.
    std::string path(const std::string& name) const { return (m_directory / name).string(); }
    std::string fifo(const std::string& name) const
    {
        const std::string made = path(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns a string.
        EXPECT_EQ(mkfifo(made.c_str(), 0600), 0) << std::strerror(errno);
        return made;
    }

private:
    std::filesystem::path m_directory;
};

} // namespace

TEST_F(HdxtoolWorlds, AWorldThatCannotBeLoadedIsReportedWithItsPathAndFailsTheTool)
{
    // `path` is the value given to the world variable and `message` is a part of the expected
    // error, not the whole line.
    struct Row {
        const char* name;
        std::string path;
        std::string message;
    };
    // Forty opening brackets, then forty closing ones: the 33rd bracket, at column 33, is the
    // first beyond the 32 levels allowed, which is the position the row expects.
    std::string deep(40, '[');
    deep += std::string(40, ']');
    // The files are made while the table is built, so they all exist before the first run.
    // Positions count from 1: the truncated file's second line has 13 characters, so its end is
    // reported at column 14, and the stray bracket opens the fourth line because the second is
    // blank. The FIFO has no writer, so a tool that simply opened it for reading would hang
    // instead of failing.
    const Row rows[] = {
        {"missing file", path("absent.json"), "cannot read the world file \"" + path("absent.json") + "\": No such file or directory"},
        {"a directory", path(""), "Is a directory"},
        {"a FIFO, which no one writes to", fifo("world.fifo"), "it is a FIFO, not a regular file"},
        {"unknown default device", world("default.json", R"({"defaults": {"output": "Nowhere"}})"),
            "world.defaults.output: names the unknown device \"Nowhere\""},
        {"text where a number belongs", world("rate.json", R"({"devices": [{"uid": "a", "sampleRate": "fast"}]})"),
            "world.devices[0].sampleRate: expected a number"},
        {"a rate beyond its range", world("fast.json", R"({"devices": [{"uid": "a", "sampleRate": 3000000}]})"),
            "world.devices[0].sampleRate: expected a number from 1 to 2000000"},
        {"a million channels",
            world("channels.json", R"({"devices": [{"uid": "a", "output": {"streams": [{"channels": 1000000}]}}]})"),
            "world.devices[0].output.streams[0].channels: expected an integer from 0 to 256"},
        {"deep nesting", world("deep.json", deep), "line 1, column 33: the world file nests deeper than 32 levels"},
        {"misspelt key", world("key.json", R"({"devics": []})"), "world: unknown key \"devics\""},
        {"truncated file", world("truncated.json", "{\"devices\": [\n  {\"uid\": \"a\""),
            "line 2, column 14: the world file is not valid JSON: the text ends before the JSON is complete"},
        {"stray character", world("stray.json", "{\"devices\": [\n\n    {\"uid\": \"a\"},\n]}"),
            "line 4, column 1: the world file is not valid JSON: unexpected \"]\""},
    };
    for (const Row& row : rows) {
        // Both commands start the audio back end in the same branch of the tool, and so must fail
        // alike.
        for (const char* command : {"devices", "demo"}) {
            SCOPED_TRACE(std::string(row.name) + ", " + command);
            ProgramResult result = hdxtool({{command}, {"TONARA_AUDIO_WORLD=" + row.path}});
            // 1 and not 2: the command line is right, the world it points to is not.
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.output, "") << "nothing printed before the world is known to be sound";
            EXPECT_TRUE(result.errors.starts_with("hdxtool: ")) << result.errors;
            // The path is looked for on its own because most of the expected messages do not
            // contain it.
            EXPECT_NE(result.errors.find(row.path), std::string::npos) << result.errors;
            EXPECT_NE(result.errors.find(row.message), std::string::npos) << result.errors;
        }
    }
}

TEST_F(HdxtoolWorlds, OnlyAnUnsetVariableMeansTheDefaultWorld)
{
    // An entry without "=" takes the variable out of the program's environment, while
    // "TONARA_AUDIO_WORLD=" below leaves it set to empty text.
    ProgramResult unset = hdxtool({{"devices"}, {"TONARA_AUDIO_WORLD"}});
    EXPECT_EQ(unset.status, 0) << unset.errors;
    // Looks for one known device only, so the default world can gain others without breaking this
    // test.
    EXPECT_NE(unset.output.find("Built-in Speakers [BuiltInSpeakerDevice]"), std::string::npos) << unset.output;

    // An empty value must not fall back to the default world: a script whose path came out empty
    // would otherwise list the wrong devices without notice.
    ProgramResult empty = hdxtool({{"devices"}, {"TONARA_AUDIO_WORLD="}});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.output, "");
    EXPECT_EQ(empty.errors, "hdxtool: TONARA_AUDIO_WORLD is set but empty (unset it for the default world)\n");

    ProgramResult own = hdxtool({{"devices"},
        {"TONARA_AUDIO_WORLD=" + world("own.json", R"({"devices": [{"uid": "Desk", "name": "Desk", "output": {"streams": [{"channels": 2}]}}]})")}});
    EXPECT_EQ(own.status, 0) << own.errors;
    // The world names no defaults, and its only output device takes both output roles. The whole
    // text is compared, so this also fixes the layout of a line.
    EXPECT_EQ(own.output, "devices: 1\n  Desk [Desk]: output 2 ch; default output, sound effects\n");
}

TEST(Hdxtool, AnswersHelpVersionAndBadArgumentsAsCommandLineToolsDo)
{
    // `errors` is compared in full for each row. `output` is compared in full when the status is
    // not 0, and only as a beginning when it is.
    struct Row {
        std::vector<std::string> arguments;
        int status;
        const char* output;
        const char* errors;
    };
    // Status 2 marks arguments the parser rejects; status 1 marks a well-formed command that could
    // not be carried out, such as decoding no input or metering an unknown device. A help option
    // wins even where meter's other arguments are incomplete. TONARA_VERSION is joined to its
    // neighbours at compile time, so it must be a string literal, and the same one the tool was
    // built with.
    const Row rows[] = {
        {{"--help"}, 0, "usage: hdxtool archive encode", ""},
        {{"-h"}, 0, "usage: hdxtool archive encode", ""},
        {{"help"}, 0, "usage: hdxtool archive encode", ""},
        {{"help", "devices"}, 2, "", "hdxtool: unknown argument \"devices\" for help; try --help\n"},
        {{"archive", "decode"}, 1, "", "hdxtool: no input: archive decode reads a store archive on standard input\n"},
        {{"--version"}, 0, "hdxtool " TONARA_VERSION "\n", ""},
        {{}, 2, "", "hdxtool: no command given; try --help\n"},
        {{"frobnicate"}, 2, "", "hdxtool: unknown command \"frobnicate\"; try --help\n"},
        {{"--fast"}, 2, "", "hdxtool: unknown option \"--fast\"; try --help\n"},
        {{"archive"}, 2, "", "hdxtool: archive needs encode or decode; try --help\n"},
        {{"archive", "pack"}, 2, "", "hdxtool: unknown archive command \"pack\"; try --help\n"},
        {{"archive", "decode", "--fast"}, 2, "", "hdxtool: unknown argument \"--fast\" for archive decode; try --help\n"},
        {{"devices", "all"}, 2, "", "hdxtool: unknown argument \"all\" for devices; try --help\n"},
        {{"meter"}, 2, "", "hdxtool: meter needs one of --device or --application; try --help\n"},
        {{"meter", "--device", "A", "--application", "B"}, 2, "", "hdxtool: meter needs one of --device or --application; try --help\n"},
        {{"meter", "--device"}, 2, "", "hdxtool: meter: --device needs a value; try --help\n"},
        {{"meter", "--help"}, 0, "usage: hdxtool archive encode", ""},
        {{"meter", "--device", "A", "-h"}, 0, "usage: hdxtool archive encode", ""},
        {{"meter", "--seconds", "0", "--device", "A"}, 2, "", "hdxtool: meter: --seconds needs a positive number; try --help\n"},
        {{"meter", "--loud", "1"}, 2, "", "hdxtool: meter: unknown option \"--loud\"; try --help\n"},
        {{"meter", "--device", "NoSuchDevice"}, 1, "", "hdxtool: no output device \"NoSuchDevice\"\n"},
        {{"meter", "--application", "com.example.None"}, 1, "", "hdxtool: no application \"com.example.None\"\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        // Only arguments are given; the `archive decode` row relies on standard input then being
        // empty.
        ProgramResult result = hdxtool({row.arguments});
        EXPECT_EQ(result.status, row.status);
        // The prefix is enough for help, whose remaining text may change freely.
        if (row.status == 0)
            EXPECT_TRUE(result.output.starts_with(row.output)) << result.output;
        else
            EXPECT_EQ(result.output, row.output);
        EXPECT_EQ(result.errors, row.errors);
    }
}

TEST(Hdxtool, OutputThatCannotBeWrittenFailsTheTool)
{
    // Covers a device listing, fixed text, raw archive bytes and the longer mixed output of demo.
    const std::vector<std::string> commands[] = {{"devices"}, {"--help"}, {"archive", "encode"}, {"demo"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(testing::PrintToString(command));
        // The members are, in order, arguments, environment, standard input and the file that
        // receives standard output. Only encode reads the JSON. On Linux /dev/full refuses every
        // write as if the disk were full.
        ProgramResult result = hdxtool({command, {}, "{\"a\": 1}", "/dev/full"});
        // The commands themselves succeed; the final flush in the tool's main turns their 0 into
        // 1.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, "hdxtool: cannot write to standard output: No space left on device\n");
    }
}

TEST(Hdxtool, ArchiveEncodeSaysWhyItsInputIsNotJSONInPlainWords)
{
    // `json` is a std::string because one row holds a NUL byte, where a C string would end.
    struct Row {
        std::string json;
        const char* errors;
    };
    // Offsets count from 0: the first text is five bytes long, so its missing rest is reported at
    // 5. In the last row the NUL follows the three bytes of "[1]" and so stands at 3; the explicit
    // length 7 is 3 + 1 + 3 and keeps what comes after it.
    const Row rows[] = {
        {"{\"a\":", "hdxtool: input is not JSON: JSON text is malformed at offset 5: unexpected end of input; expected '[', '{', or a literal\n"},
        {"x", "hdxtool: input is not JSON: JSON text is malformed at offset 0: invalid literal; last read: 'x'\n"},
        {"[1e400]", "hdxtool: input is not JSON: JSON text is malformed at offset 5: the number '1e400' is beyond the double range\n"},
        {std::string("[1]\0[2]", 7), "hdxtool: input is not JSON: JSON text is malformed at offset 3: a NUL byte (inside a string it is \\u0000)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        ProgramResult encoded = hdxtool({{"archive", "encode"}, {}, row.json});
        EXPECT_EQ(encoded.status, 1);
        EXPECT_EQ(encoded.output, "");
        EXPECT_EQ(encoded.errors, row.errors);
    }
}

TEST(Hdxtool, IntegersComeBackFromTheArchiveUnchangedOrAreRefused)
{
    struct Row {
        const char* json;
        const char* decoded; // Empty when encode refuses it.
        const char* refusal;
    };
    // The accepted rows are both ends of the signed 64-bit range and zero. The refused ones are
    // the first value above it, the largest unsigned value, and that value nested in an array and
    // a dictionary, which shows that the search reaches into containers.
    const Row rows[] = {
        {"9223372036854775807", "9223372036854775807", ""},
        {"-9223372036854775808", "-9223372036854775808", ""},
        {"0", "0", ""},
        {"9223372036854775808", "",
            "hdxtool: the integer 9223372036854775808 is above 9223372036854775807, the largest a store archive holds\n"},
        {"18446744073709551615", "",
            "hdxtool: the integer 18446744073709551615 is above 9223372036854775807, the largest a store archive holds\n"},
        {R"({"a": [1, {"b": 18446744073709551615}]})", "",
            "hdxtool: the integer 18446744073709551615 is above 9223372036854775807, the largest a store archive holds\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        ProgramResult encoded = hdxtool({{"archive", "encode"}, {}, row.json});
        // True when the refusal text is not empty, that is, when encode is expected to fail and
        // there is nothing to decode.
        if (*row.refusal) {
            EXPECT_EQ(encoded.status, 1);
            EXPECT_EQ(encoded.output, "");
            EXPECT_EQ(encoded.errors, row.refusal);
            continue;
        }
        // ASSERT, because without an archive the decode below would only add a second, misleading
        // failure.
        ASSERT_EQ(encoded.status, 0) << encoded.errors;
        // The archive goes from one run to the next as a std::string, which keeps any NUL bytes in
        // it.
        ProgramResult decoded = hdxtool({{"archive", "decode"}, {}, encoded.output});
        EXPECT_EQ(decoded.status, 0) << decoded.errors;
        // The newline is the one decode prints after the JSON.
        EXPECT_EQ(decoded.output, std::string(row.decoded) + "\n");
    }
}
