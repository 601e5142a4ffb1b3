// TNLogReaderTextTests: the reader's texts (the script, the predicates, the legacy command lines) and what it reads (the tool's chunks, the process list, its records).
#include "TNLegacyLogReaderCleanup.h"
#include "TNLogLineBuffer.h"
#include "TNLogReader.h"
#include "TNLogReaderRecords.h"
#include "TNProcessListRow.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(TNLogReaderText, TheScriptIsFifteenTabIndentedLines)
{
    // Each pair is the number of leading tabs and the text after them. The two blank lines have no
    // tabs at all.
    const std::vector<std::pair<int, std::string>> lines = {
        {1, R"(log_pid="")"},
        {1, R"(cleanup() {)"},
        {2, R"(trap - EXIT HUP INT TERM)"},
        {2, R"(if [ -n "$log_pid" ]; then)"},
        {3, R"(kill "$log_pid" 2>/dev/null || true)"},
        {3, R"(wait "$log_pid" 2>/dev/null || true)"},
        {2, R"(fi)"},
        {1, R"(})"},
        {1, R"(trap cleanup EXIT HUP INT TERM)"},
        {0, ""},
        {1, R"(predicate="$1")"},
        {1, R"(/usr/bin/log stream --style compact --predicate "$predicate" --info --debug &)"},
        {1, R"(log_pid=$!)"},
        {0, ""},
        {1, R"(while IFS= read -r _; do :; done)"},
    };
    std::string expected;
    // Line feeds go between the lines and none after the last.
    for (const auto& [tabs, text] : lines)
        expected += (expected.empty() ? "" : "\n") + std::string(size_t(tabs), '\t') + text;
    EXPECT_EQ(std::string(TNLogReaderScript), expected);
    // The lines with their tabs come to 327 characters, and the 14 line feeds between them make
    // 341.
    EXPECT_EQ(TNLogReaderScript.size(), 341u);
}

TEST(TNLogReaderText, PredicatesNameTheProcessAndAnyFragmentWithApostrophesEscaped)
{
    struct Row {
        const char* processName;
        std::vector<std::string> patterns;
        const char* predicate;
    };
    // Without patterns the whole AND part is left out, so no empty parentheses appear. An
    // apostrophe gets a backslash in the process name as well as in the fragments: the lone '
    // becomes '\''.
    const Row rows[] = {
        {"VoiceOver", {"AudioDeviceDuck"}, R"((process == 'VoiceOver') AND ((eventMessage CONTAINS[c] 'AudioDeviceDuck')))"},
        {"coreaudiod", {}, R"((process == 'coreaudiod'))"},
        {"gamepolicyd", {"Game mode enabled", "Game mode disabled"},
            R"((process == 'gamepolicyd') AND ((eventMessage CONTAINS[c] 'Game mode enabled') OR (eventMessage CONTAINS[c] 'Game mode disabled')))"},
        {"Bob's Player", {"can't", "'"},
            R"((process == 'Bob\'s Player') AND ((eventMessage CONTAINS[c] 'can\'t') OR (eventMessage CONTAINS[c] '\'')))"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.processName);
        EXPECT_EQ(TNLogReader::predicate(row.processName, row.patterns), row.predicate);
    }
}

TEST(TNLogReaderText, TheLegacyCommandLinesAreTheFiveReadersLogTools)
{
    // The command lines are the arguments joined by spaces, as a process list shows them. The
    // double quotes around the predicate in the script are therefore missing here.
    auto commands = TNLegacyLogReaderCleanup::legacyCommandLines();
    EXPECT_EQ(commands.size(), 5u);
    EXPECT_TRUE(commands.contains(
        "/usr/bin/log stream --style compact --predicate (process == 'VoiceOver') AND ((eventMessage CONTAINS[c] 'AudioDeviceDuck')) --info --debug"));
    EXPECT_TRUE(commands.contains(
        "/usr/bin/log stream --style compact --predicate (process == 'systemsoundserverd') AND ((eventMessage CONTAINS[c] 'Incoming Request : actionID')) --info --debug"));
    std::string airPlay = "/usr/bin/log stream --style compact --predicate (process == 'AirPlayXPCHelper') AND (";
    // The text ends with "(" only before the first fragment, since each piece added ends with ")".
    // That is how " OR " gets between the fragments and not in front of them.
    for (const std::string& fragment : TNLegacyLogReaderCleanup::networkAudioFragments())
        airPlay += (airPlay.ends_with("(") ? "" : " OR ") + ("(eventMessage CONTAINS[c] '" + fragment + "')");
    EXPECT_TRUE(commands.contains(airPlay + ") --info --debug")) << airPlay;
    EXPECT_EQ(TNLegacyLogReaderCleanup::networkAudioFragments().size(), 10u);
}

// Chunks as the pipe may deliver them, and the lines each completes. "é" is
// C3 A9, "€" E2 82 AC, "😀" F0 9F 98 80; U+FFFD is EF BF BD.
TEST(TNLogLineBuffer, ChunksBecomeWholeLinesWithSplitCharactersKeptAndOnlyInvalidBytesReplaced)
{
    // `lines` has one entry for each chunk, empty where a chunk completes no line. `unfinished` is
    // what remains after the last chunk.
    struct Row {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<Lines> lines;   // After each chunk.
        std::string unfinished;
    };
    // A cut-off but so far valid beginning is replaced as one unit: E2 82 before "A" gives one
    // U+FFFD. Bytes that cannot continue a character count singly: ED may not be followed by A0,
    // so the surrogate ED A0 80 gives three. Literals such as "a\x80" "b\n" are in two parts
    // because the b would otherwise be read as another hex digit.
    const Row rows[] = {
        {"one line", {"a\n"}, {{"a"}}, ""},
        {"a line over two chunks", {"hel", "lo\nwor"}, {{}, {"hello"}}, "wor"},
        {"empty lines between line feeds", {"a\n\n\nb\n"}, {{"a", "", "", "b"}}, ""},
        {"a chunk of line feeds only", {"x", "\n\n"}, {{}, {"x", ""}}, ""},
        {"a two-byte character split", {"caf\xC3", "\xA9\n"}, {{}, {"caf\xC3\xA9"}}, ""},
        {"a three-byte character split twice", {"\xE2", "\x82", "\xAC!\n"}, {{}, {}, {"\xE2\x82\xAC!"}}, ""},
        {"a four-byte character split after three", {"\xF0\x9F\x98", "\x80\n"}, {{}, {"\xF0\x9F\x98\x80"}}, ""},
        {"a split character with the line's end", {"a\nb\xC3", "\xA9\nc"}, {{"a"}, {"b\xC3\xA9"}}, "c"},
        {"a stray continuation byte", {"a\x80" "b\n"}, {{"a\xEF\xBF\xBD" "b"}}, ""},
        {"a byte no character begins with", {"\xFFok\n"}, {{"\xEF\xBF\xBDok"}}, ""},
        {"an overlong form", {"\xC0\xAF\n"}, {{"\xEF\xBF\xBD\xEF\xBF\xBD"}}, ""},
        {"a surrogate", {"\xED\xA0\x80\n"}, {{"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}, ""},
        {"a character cut short by another", {"\xE2\x82" "A\n"}, {{"\xEF\xBF\xBD" "A"}}, ""},
        {"a split lead that the next chunk breaks", {"x\xE2", "\x41\n"}, {{}, {"x\xEF\xBF\xBD" "A"}}, ""},
        {"a line feed inside a broken character", {"\xE2\n\x82\n"}, {{"\xEF\xBF\xBD", "\xEF\xBF\xBD"}}, ""},
        {"past U+10FFFF", {"\xF4\x90\x80\x80\n"}, {{"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new buffer for each row, because it carries unfinished bytes from one call to the
        // next.
        TNLogLineBuffer buffer;
        for (size_t i = 0; i < row.chunks.size(); ++i) {
            SCOPED_TRACE("chunk " + std::to_string(i));
            // `append` returns just the lines this chunk completed: "hel" gives none, then
            // "lo\nwor" gives "hello" and keeps "wor".
            EXPECT_EQ(buffer.append(row.chunks[i]), row.lines[i]);
        }
        EXPECT_EQ(buffer.unfinishedLine(), row.unfinished);
    }
}

TEST(TNLogLineBuffer, ValidityOfWholeTexts)
{
    struct Row {
        const char* text;
        bool valid;
    };
    // A text is judged as complete here, so a character cut off at the end, such as E2 82, is
    // invalid. `append` holds the same bytes back instead, as the next chunk may finish them.
    const Row rows[] = {
        {"", true}, {"plain", true}, {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true}, {"\xC3", false}, {"\x80", false},
        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xE2\x82", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TNLogLineBuffer::isValidUTF8(row.text), row.valid);
    }
}

TEST(TNProcessListRow, RowsSplitAtTheFirstTwoFields)
{
    struct Row {
        const char* line;
        std::optional<TNProcessListRow> row;
    };
    // Spaces before the pid are skipped, but just one separator after the second number is taken,
    // so "7 1  two spaces kept" keeps one leading space in its command. 2147483647 is the largest
    // 32-bit signed number; one more gives no row. A row without a command gives none either, even
    // with a trailing space.
    const Row rows[] = {
        {"  412     1 /usr/bin/log stream --style compact", TNProcessListRow{412, 1, "/usr/bin/log stream --style compact"}},
        {"7 1  two spaces kept", TNProcessListRow{7, 1, " two spaces kept"}},
        {"7\t1\tcommand", TNProcessListRow{7, 1, "command"}},
        {"-3 1 negative pid", TNProcessListRow{-3, 1, "negative pid"}},
        {"2147483647 1 x", TNProcessListRow{2147483647, 1, "x"}},
        {"2147483648 1 x", std::nullopt},
        {"12 1", std::nullopt},
        {"12 1 ", std::nullopt},
        {"12", std::nullopt},
        {"", std::nullopt},
        {"12x 1 command", std::nullopt},
        {"12 one command", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(TNProcessListRow::parse(row.line), row.row);
    }
}

TEST(TNLogReaderRecords, RecordsReadBackAndMalformedLinesAreSkipped)
{
    // The second record has a start time of 0, which is a value like any other and must survive
    // the round trip.
    const std::vector<TNLogReaderRecord> records = {{412, 1766140000123456}, {7, 0}};
    EXPECT_EQ(TNLogReaderRecords::parse(TNLogReaderRecords::format(records)), records);
    // A bad line costs only itself. The shell's pid must be above zero, both fields must be
    // numbers, and the last line counts even without a line feed. Of the seven lines, the first
    // and the last remain.
    EXPECT_EQ(TNLogReaderRecords::parse("12 5\nnot a record\n0 5\n-4 5\n13 x\n14\n15 6"),
        (std::vector<TNLogReaderRecord>{{12, 5}, {15, 6}}));
}

} // namespace
