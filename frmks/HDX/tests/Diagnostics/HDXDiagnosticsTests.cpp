// HDXDiagnosticsTests: tools run for real (working directory, environment, pipes, bounds), the ps and find parsers over real and recorded output, and the ring dump.
#include "HDXDiagnostics.h"
#include "ZLLogCapture.h"
#include "tracebuffer.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using Lines = std::vector<std::string>;

namespace {

std::string userName()
{
    passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : std::to_string(geteuid());
}

// The fields of a line, split at blanks.
Lines fieldsOf(const std::string& line)
{
    Lines fields;
    std::istringstream stream(line);
    for (std::string field; stream >> field;)
        fields.push_back(field);
    return fields;
}

} // namespace

TEST(HDXRunProcess, RunsTheToolInARootedEmptyEnvironmentAndSplitsItsLines)
{
    struct Row {
        const char* name;
        std::string launchPath;
        Lines arguments;
        bool merge;
        Lines expected;
    };
    const Row rows[] = {
        {"lines without the final newline", "/usr/bin/printf", {"a\\nb\\n"}, false, {"a", "b"}},
        {"a last line without a newline", "/usr/bin/printf", {"a\\nb"}, false, {"a", "b"}},
        {"only one empty last line is dropped", "/usr/bin/printf", {"a\\n\\n"}, false, {"a", ""}},
        {"no output, no lines", "/usr/bin/printf", {""}, false, {}},
        {"standard error merged", "/bin/sh", {"-c", "echo out; echo err >&2"}, true, {"out", "err"}},
        {"standard error dropped", "/bin/sh", {"-c", "echo out; echo err >&2"}, false, {"out"}},
        {"an empty environment", "/usr/bin/env", {}, false, {}},
        {"the working directory is the root", "/bin/pwd", {}, false, {"/"}},
        {"standard input is the null device", "/bin/cat", {}, false, {}},
        {"only the standard descriptors (ls reads the fourth)", "/bin/ls", {"/proc/self/fd"}, false, {"0", "1", "2", "3"}},
        {"bytes that are not UTF-8 are replaced", "/usr/bin/printf", {"\\377x\\n"}, false, {"\xEF\xBF\xBDx"}},
    };
    // A descriptor that would be inherited if the tool were not kept from it.
    int inheritable = open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZLLogCapture capture;
        auto lines = HDXRunProcess(row.launchPath, row.arguments, row.merge);
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(*lines, row.expected);
        EXPECT_TRUE(capture.records().empty());
    }
    close(inheritable);
}

TEST(HDXRunProcess, ReportsAToolThatCannotRun)
{
    struct Row {
        const char* name;
        std::string launchPath;
    };
    const Row rows[] = {{"missing", "/nonexistent/tool"}, {"not executable", "/etc/hostname"}, {"a directory", "/"}, {"no path", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZLLogCapture capture;
        EXPECT_FALSE(HDXRunProcess(row.launchPath, {}, true).has_value());
        auto records = capture.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, 4);
        EXPECT_EQ(records[0].text, "    <exec failed: " + row.launchPath + ">\n");
    }
}

TEST(HDXRunProcess, StopsAToolThatWritesWithoutEnd)
{
    // "yes" never ends by itself: without the bound this would not return.
    const std::string line(999, 'y');
    auto lines = HDXRunProcess("/usr/bin/yes", {line}, false);
    ASSERT_TRUE(lines.has_value());
    const size_t bound = 8 << 20;
    EXPECT_EQ(lines->size(), bound / (line.size() + 1)) << "as many lines as fit";
    EXPECT_TRUE(std::all_of(lines->begin(), lines->end(), [&](const std::string& each) { return each == line; }))
        << "whole lines only";
}

TEST(HDXLogProcess, LogsTheCommandAndEachOutputLine)
{
    struct Row {
        const char* name;
        Lines vector;
        Lines texts;
    };
    const Row rows[] = {
        {"output and errors", {"/bin/sh", "-c", "echo one; echo two >&2"},
            {"Running /bin/sh -c echo one; echo two >&2\n", "    one\n", "    two\n"}},
        {"a tool that cannot run", {"/nonexistent/tool", "-x"},
            {"Running /nonexistent/tool -x\n", "    <exec failed: /nonexistent/tool>\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZLLogCapture capture;
        HDXLogProcess(row.vector);
        EXPECT_EQ(capture.texts(), row.texts);
        EXPECT_EQ(capture.records().front().level, 1);
    }
}

TEST(HDXLogProcessListForUser, LogsThisProcessInTheLongLayout)
{
    ZLLogCapture capture;
    HDXLogProcessListForUser(userName());
    auto texts = capture.texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Processes for user " + userName() + "\n");
    EXPECT_EQ(fieldsOf(texts[1]), Lines({"PID", "PPID", "USER", "GROUP", "PRI", "%CPU", "TIME", "ELAPSED", "F", "S", "VSZ", "COMMAND"}));
    bool found = false;
    for (const std::string& text : texts) {
        Lines fields = fieldsOf(text);
        if (fields.size() >= 12 && fields[0] == std::to_string(getpid()) && fields[2] == userName())
            found = true;
    }
    EXPECT_TRUE(found);
}

TEST(HDXProcessIDsWithCommand, ReadsTheCommandFromTheHeadersColumn)
{
    // Recorded from procps "ps -A -o pid,comm", and variations of it.
    struct Row {
        const char* name;
        Lines lines;
        std::string command;
        Lines expected;
    };
    const Lines recorded = {
        "  PID COMMAND",
        "    1 process_api",
        "    2 kthreadd",
        "    3 pool_workqueue_release",
        "  812 tonara-helper",
        "  840 tonara",
        "29913 kworker/4:0-mm_percpu_wq",
        "31002 tonara-helper",
    };
    const Row rows[] = {
        {"every process with the name", recorded, "tonara-helper", {"812", "31002"}},
        {"the whole name, not a prefix", recorded, "tonara", {"840"}},
        {"nobody has it", recorded, "absent", {}},
        {"a long kernel name equal in full", recorded, "pool_workqueue_release", {"3"}},
        {"the kernel's cut of a long name", {"  PID COMMAND", " 4242 HDXDiagnosticsT"}, "HDXDiagnosticsTests", {"4242"}},
        {"short names are not cut", {"  PID COMMAND", " 4242 HDXDiagnostics"}, "HDXDiagnosticsX", {}},
        {"a command with blanks", {"  PID COMMAND", "   77 tmux: server"}, "tmux: server", {"77"}},
        {"a wider pid column", {"    PID COMMAND", "4194301 sleeper", "     12 sleeper"}, "sleeper", {"4194301", "12"}},
        {"only the header", {"  PID COMMAND"}, "COMMAND", {}},
        {"no output", {}, "x", {}},
        {"no COMMAND column", {"error: can not use output modifiers", "    5 x"}, "x", {}},
        {"no process id", {"  PID COMMAND", "    0 swapper", "  abc x", "   -4 x", "", " 7"}, "x", {}},
        {"an empty name matches a line without a command", {"  PID COMMAND", "    9"}, "", {"9"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HDXProcessIDsWithCommand(row.lines, row.command), row.expected);
    }
}

TEST(HDXProcessIDsWithCommand, FindsThisProcessInRealPsOutput)
{
    auto lines = HDXRunProcess("/bin/ps", {"-A", "-o", "pid,comm"}, false);
    ASSERT_TRUE(lines.has_value());
    ASSERT_GT(lines->size(), 1u) << "procps accepts the command line";
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    Lines pids = HDXProcessIDsWithCommand(*lines, name);
    EXPECT_NE(std::find(pids.begin(), pids.end(), std::to_string(getpid())), pids.end()) << name;
    pids = HDXProcessIDsWithCommand(*lines, program_invocation_short_name);
    EXPECT_NE(std::find(pids.begin(), pids.end(), std::to_string(getpid())), pids.end())
        << "the executable's full name against the kernel's cut";
}

TEST(HDXLogProcessListWithName, LogsTheMatchingProcessesOrOnlyTheFirstLine)
{
    {
        ZLLogCapture capture;
        HDXLogProcessListWithName(program_invocation_short_name);
        auto texts = capture.texts();
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0], std::string("Processes with name ") + program_invocation_short_name + "\n");
        EXPECT_EQ(fieldsOf(texts[1]).back(), "COMMAND");
        bool found = false;
        for (size_t index = 2; index < texts.size(); ++index)
            found = found || fieldsOf(texts[index]).front() == std::to_string(getpid());
        EXPECT_TRUE(found);
    }
    {
        ZLLogCapture capture;
        HDXLogProcessListWithName("no-such-process-name");
        EXPECT_EQ(capture.texts(), Lines({"Processes with name no-such-process-name\n"}));
    }
}

TEST(HDXPathListingArguments, PrunesEveryLeadingPartAndListsThePathWhole)
{
    using Listings = std::vector<Lines>;
    struct Row {
        const char* name;
        std::string path;
        Listings expected;
    };
    const Row rows[] = {
        {"a top-level folder", "/Library", {{"/", "-ls", "-prune"}, {"/Library", "-ls"}}},
        {"a deeper path", "/a/b/c", {{"/", "-ls", "-prune"}, {"/a", "-ls", "-prune"}, {"/a/b", "-ls", "-prune"}, {"/a/b/c", "-ls"}}},
        {"extra and trailing slashes", "//a//b/", {{"/", "-ls", "-prune"}, {"/a", "-ls", "-prune"}, {"/a/b", "-ls"}}},
        {"the root", "/", {{"/", "-ls"}}},
        {"a relative path", "a/b", {{"a", "-ls", "-prune"}, {"a/b", "-ls"}}},
        {"a relative part that looks like an option", "-delete/x", {{"./-delete", "-ls", "-prune"}, {"./-delete/x", "-ls"}}},
        {"an absolute part that starts with a dash", "/-x", {{"/", "-ls", "-prune"}, {"/-x", "-ls"}}},
        {"no path", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HDXPathListingArguments(row.path), row.expected);
    }
}

TEST(HDXPathListingLine, PicksTheFieldsOfGNUFindLs)
{
    // Recorded from GNU find -ls.
    struct Row {
        const char* name;
        std::string line;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"a directory", "        2      4 drwxr-xr-x  21 root     root         4096 Dec 18 12:36 /",
            "    drwxr-xr-x root root   4096 Dec 18 12:36 /\n"},
        {"a file with a one-digit day and a year", " 10969518      8 -rw-r--r--   1 alice    staff        5 Jan  8  2023 /tmp/x",
            "    -rw-r--r-- alice staff      5 Jan  8 2023 /tmp/x\n"},
        {"an escaped blank in the name", " 10969518      0 -rw-r--r--   1 root     root            0 Dec 18 13:30 /tmp/fl/a\\ b",
            "    -rw-r--r-- root root      0 Dec 18 13:30 /tmp/fl/a\\ b\n"},
        {"a link and its target", " 10969588      0 lrwxrwxrwx   1 root     root            3 Dec 18 13:30 /tmp/fl/link -> a\\ b",
            "    lrwxrwxrwx root root      3 Dec 18 13:30 /tmp/fl/link -> a\\ b\n"},
        {"a device's major and minor", "        3      0 crw-rw-rw-   1 root     root       1,   3 Dec 18 12:35 /dev/null",
            "    crw-rw-rw- root root   1, 3 Dec 18 12:35 /dev/null\n"},
        {"a wide size", "  7 204800 -rw-------   1 root     root     209715200 Mar  1 09:00 /big",
            "    -rw------- root root 209715200 Mar  1 09:00 /big\n"},
        {"tabs between fields", "1\t2\t-rw-r--r--\t1\tu\tg\t5\tJan\t8\t2023\tn", "    -rw-r--r-- u g      5 Jan  8 2023 n\n"},
        {"nine fields", "1 2 -rw-r--r-- 1 u g 5 Jan 8", std::nullopt},
        {"an error message", "/usr/bin/find: '/x': No such file or directory", std::nullopt},
        {"blank", "   ", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HDXPathListingLine(row.line), row.expected);
    }
}

TEST(HDXLogPath, ListsTheWayDownPrunedAndThePathRecursively)
{
    std::filesystem::path top = std::filesystem::temp_directory_path() / ("hdxdiag-" + std::to_string(getpid()));
    std::filesystem::create_directories(top / "inner");
    std::ofstream(top / "inner" / "file") << "hello";
    ZLLogCapture capture;
    HDXLogPath(top.string());
    HDXLogPath((top / "missing").string());
    std::filesystem::remove_all(top);

    // Each directory above the path once, then the path and all below it;
    // for a missing path, the directories above it only.
    Lines expected = {"Inspecting " + top.string()};
    std::filesystem::path above;
    for (const std::filesystem::path& component : top.parent_path()) {
        above /= component;
        expected.push_back(above.string());
    }
    Lines wayDown(expected.begin() + 1, expected.end());
    expected.push_back(top.string());
    expected.push_back((top / "inner").string());
    expected.push_back((top / "inner" / "file").string());
    expected.push_back("Inspecting " + (top / "missing").string());
    expected.insert(expected.end(), wayDown.begin(), wayDown.end());
    expected.push_back(top.string());

    auto records = capture.records();
    Lines seen;
    for (const auto& record : records) {
        EXPECT_EQ(record.level, 1);
        if (record.text.starts_with("Inspecting "))
            seen.push_back(record.text.substr(0, record.text.size() - 1));
        else
            seen.push_back(fieldsOf(record.text).back());
    }
    EXPECT_EQ(seen, expected);

    auto file = std::find_if(records.begin(), records.end(),
        [&](const auto& record) { return record.text.ends_with((top / "inner" / "file").string() + "\n"); });
    ASSERT_NE(file, records.end());
    Lines fields = fieldsOf(file->text);
    ASSERT_EQ(fields.size(), 8u) << file->text;
    EXPECT_EQ(fields[0].front(), '-') << "the mode";
    EXPECT_EQ(fields[1], userName());
    EXPECT_EQ(file->text.substr(4 + fields[0].size() + fields[1].size() + fields[2].size() + 3, 6), "     5")
        << "the size in six columns";
}

TEST(HDXLogDump, GivesEachEntryWithALevelAsALineAndEmptiesTheRing)
{
    std::string ringName = "dd" + std::to_string(getpid());
    setenv("HDX_LOG_RING", ringName.c_str(), 1);
    tracebuffer_t ring = tracebuffer_create(ringName.c_str(), 0, false, true);
    ASSERT_NE(ring, nullptr);
    const Lines records = {
        "2025-03-01 14:02:07.345 app[1:A]: DEBUG: zero\n",
        "2025-03-01 14:02:07.346 app[1:A]: INFO: one\n  more\n",
        "2025-03-01 14:02:07.347 app[1:A]: NOTICE: two\n",
        "no level word here\n",
        "2025-03-01 14:02:07.348 app[1:A]: WARNING: three\n",
        "2025-03-01 14:02:07.349 app[1:A]: ERROR: four\n",
        "2025-03-01 14:02:07.350 app[1:A]: TEST: five",
    };
    for (const std::string& record : records)
        ASSERT_GT(tracebuffer_write(ring, record.data(), record.size()), 0);
    platform::testing::World world;
    EXPECT_EQ(HDXLogDump(), Lines({
        "2025-03-01 14:02:07.345 app[1:A][DEBUG] zero\n",
        "2025-03-01 14:02:07.346 app[1:A][INFO] one\n  more\n",
        "2025-03-01 14:02:07.347 app[1:A][NOTICE] two\n",
        "2025-03-01 14:02:07.348 app[1:A][WARNING] three\n",
        "2025-03-01 14:02:07.349 app[1:A][ERROR] four\n",
        "2025-03-01 14:02:07.350 app[1:A][TEST] five\n",
    }));
    EXPECT_EQ(HDXLogDump(), Lines()) << "the records were taken out of the ring";
    tracebuffer_destroy(ring);
    setenv("HDX_LOG_RING", "off", 1); // Back to no ring, as every test runs.
}
