// TNLogReaderProcessTests: the reader against real shells and a real log tool stand-in: the lines, the script it runs, one stream at a time, its end with the lifetime pipe.
#include "LogwatchTestSupport.h"
#include "PrivateSystem.h"
#include "TNLogReader.h"

#include "platform/System/ChildProcess.h"

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace logwatch_test;
using platform::system::ChildProcess;

namespace {

const char* kHostVariable = "TONARA_LOG_READER_HOST";

const std::vector<std::string> kDuckPattern = {"AudioDeviceDuck"};

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

} // namespace

LOGWATCH_TEST_IN_PRIVATE_SYSTEM(TNLogReaderProcesses, LinesArriveWholeInOrderWithoutTheToolsHeader)
{
    LOGWATCH_REQUIRE_PRIVATE_SYSTEM();
    ScratchBootstrap bootstrap;
    // Chunks as the tool writes them, each read apart: a line over two
    // chunks, an empty line, a character split between chunks, a byte that
    // is no UTF-8, and a line that never ends.
    ToolScript script({"first line\nsecond ", "line\n\nthird \xE2\x82", "\xAC line\n", "bad \xFF byte\nunfinished"});
    ReceivedLines received;
    ReceivedLines published;
    TNLogReader reader("VoiceOver", kDuckPattern, received.callback());
    auto subscription = reader.logSubject().sink(published.callback());
    reader.start();
    ASSERT_TRUE(reader.task());
    ASSERT_TRUE(received.waitFor(5)) << received.lines().size();
    ASSERT_TRUE(published.waitFor(5)) << published.lines().size();
    const std::vector<std::string> expected = {"first line", "second line", "", "third \xE2\x82\xAC line", "bad \xEF\xBF\xBD byte"};
    EXPECT_EQ(received.lines(), expected);
    EXPECT_EQ(published.lines(), expected);

    // The exact script and predicate, and the tool as the shell started it.
    const std::string predicate = "(process == 'VoiceOver') AND ((eventMessage CONTAINS[c] 'AudioDeviceDuck'))";
    const pid_t shell = reader.task()->pid();
    EXPECT_EQ(argumentsOf(shell), (std::vector<std::string>{"/bin/sh", "-c", std::string(TNLogReaderScript), "TNLogReader", predicate}));
    auto tool = toolOf(shell);
    ASSERT_TRUE(tool);
    EXPECT_EQ(joined(argumentsOf(*tool)), "/usr/bin/log stream --style compact --predicate " + predicate + " --info --debug");
    EXPECT_EQ(platform::system::ProcessInfo::shared()->processGroupID(*tool), shell) << "the tool is in its shell's group";

    auto task = reader.task();
    reader.stop();
    EXPECT_FALSE(reader.task());
    EXPECT_TRUE(exitsWithin(*tool, kPatience));
    EXPECT_TRUE(exitsWithin(shell, kPatience));
    EXPECT_EQ(received.lines(), expected) << "the unfinished line is never delivered";
}

LOGWATCH_TEST_IN_PRIVATE_SYSTEM(TNLogReaderProcesses, StartingTwiceLeavesOneShellAndOneTool)
{
    LOGWATCH_REQUIRE_PRIVATE_SYSTEM();
    ScratchBootstrap bootstrap;
    ToolScript script({"ready\n"});
    ReceivedLines received;
    TNLogReader reader("VoiceOver", kDuckPattern, received.callback());
    reader.start();
    ASSERT_TRUE(received.waitFor(1));
    auto first = reader.task();
    ASSERT_TRUE(first);
    auto firstTool = toolOf(first->pid());
    ASSERT_TRUE(firstTool);

    reader.start();
    ASSERT_TRUE(reader.task());
    EXPECT_NE(reader.task(), first);
    EXPECT_TRUE(exitsWithin(first->pid(), kPatience)) << "the first shell ends";
    EXPECT_TRUE(exitsWithin(*firstTool, kPatience)) << "and so does its tool";
    ASSERT_TRUE(received.waitFor(2)) << "the second stream reads anew";
    auto tools = logTools();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].parent, reader.task()->pid());
    reader.stop();
}

// Started by the next test as a process of its own, which it then kills:
// prints the shell's pid once the first line arrived, then waits to die.
TEST(TNLogReaderHost, DISABLED_ReadsUntilKilled)
{
    if (!::getenv(kHostVariable))
        GTEST_SKIP() << "runs only as the reader's host process";
    ReceivedLines received;
    TNLogReader reader("VoiceOver", kDuckPattern, received.callback());
    reader.start();
    ASSERT_TRUE(reader.task());
    ASSERT_TRUE(received.waitFor(1));
    const std::string line = std::to_string(reader.task()->pid()) + "\n";
    ASSERT_EQ(::write(STDOUT_FILENO, line.data(), line.size()), ssize_t(line.size()));
    for (;;)
        ::pause();
}

LOGWATCH_TEST_IN_PRIVATE_SYSTEM(TNLogReaderProcesses, TheToolEndsWhenTheReadersProcessDies)
{
    LOGWATCH_REQUIRE_PRIVATE_SYSTEM();
    ScratchBootstrap bootstrap;
    ToolScript script({"ready\n"});
    ::setenv(kHostVariable, "1", 1);
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    auto host = ChildProcess::launch({.executable = "/proc/self/exe",
        .arguments = {"--gtest_filter=TNLogReaderHost.DISABLED_ReadsUntilKilled", "--gtest_also_run_disabled_tests"},
        .standardOutput = output[1]});
    ::unsetenv(kHostVariable);
    ::close(output[1]);
    ASSERT_TRUE(host) << host.error().message;

    // The host's gtest output comes first; the shell's pid is the line that is a number.
    std::string text;
    pid_t shell = 0;
    pollfd waiter{output[0], POLLIN, 0};
    char chunk[4096];
    while (shell == 0 && ::poll(&waiter, 1, int(std::chrono::milliseconds(kPatience).count())) == 1) {
        const ssize_t count = ::read(output[0], chunk, sizeof chunk);
        if (count <= 0)
            break;
        text.append(chunk, size_t(count));
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                shell = std::stoi(line);
        }
    }
    ::close(output[0]);
    ASSERT_NE(shell, 0) << text;
    auto tool = toolOf(shell);
    ASSERT_TRUE(tool);

    host.value()->sendSignal(SIGKILL);
    EXPECT_TRUE(exitsWithin(*tool, kPatience)) << "the shell saw the end of its input and ended the tool";
    EXPECT_TRUE(exitsWithin(shell, kPatience));
    reap(shell);   // Handed to this init process when the host died.
    EXPECT_TRUE(logTools().empty());
}
