// TNLegacyLogReaderCleanupTests: which orphaned log tools the clean-up ends, in a private system with real processes and the real ps.
#include "LogwatchTestSupport.h"
#include "PrivateSystem.h"
#include "TNLegacyLogReaderCleanup.h"
#include "TNLogReader.h"
#include "TNLogReaderRecords.h"

#include "MWDebugCenter.h"
#include "MWDebugger.h"

#include "platform/System/ChildProcess.h"
#include "platform/System/ProcessInfo.h"

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace logwatch_test;
using platform::system::ChildProcess;

namespace {

const std::vector<std::string> kDuckPattern = {"AudioDeviceDuck"};
// Built by the reader's own function, so a tool started with it has the very command line of a
// real reader's tool. It uses `kDuckPattern`, which therefore has to be defined above it.
const std::string kDuckPredicate = TNLogReader::predicate("VoiceOver", kDuckPattern);

// A log tool orphaned at once: its shell starts it in the background and
// exits when told (so that its start time can be read first). `recorded`
// makes the shell one of this system's readers' shells.
pid_t orphanedTool(const std::string& predicate, bool recorded)
{
    // `output` carries what the tool writes. `input` holds the shell at its `read` until the test
    // closes the writing end.
    int output[2];
    int input[2];
    // Close-on-exec keeps the test's own pipe ends out of the shell. With an inherited writing end
    // of `input`, the shell's `read` would never see the end of its input.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0)
        return 0;
    // The word "sh" after the script becomes $0 and the predicate $1, so the predicate's quotes
    // need no escaping. The new process group has the shell's pid as its id, and the background
    // tool stays in that group.
    auto shell = ChildProcess::launch({.executable = "/bin/sh",
        .arguments = {"-c", "/usr/bin/log stream --style compact --predicate \"$1\" --info --debug & read _", "sh", predicate},
        .standardInput = input[0],
        .standardOutput = output[1],
        .newProcessGroup = true});
    ::close(output[1]);
    ::close(input[0]);
    if (!shell) {
        ::close(output[0]);
        ::close(input[1]);
        ADD_FAILURE() << shell.error().message;
        return 0;
    }
    const pid_t shellPID = shell.value()->pid();
    // Read while the shell still waits in `read`; once it has ended and been collected, there is
    // no start time to ask for.
    auto started = platform::system::ProcessInfo::shared()->startTime(shellPID);
    EXPECT_TRUE(started);
    if (recorded && started)
        TNLogReaderRecords::add(shellPID, *started);
    ::close(input[1]);
    // Closing the writing end has just ended the shell's `read`, so the shell exits and leaves the
    // tool behind without a parent.
    shell.value()->waitUntilExit();
    // The tool's header says it runs as the log tool, no longer as the shell's fork.
    std::string text;
    pollfd waiter{output[0], POLLIN, 0};
    char chunk[4096];
    // Waits at most `kPatience` for each chunk and stops at the first line feed. Without the poll,
    // a silent tool would block the read for good.
    while (text.find('\n') == std::string::npos && ::poll(&waiter, 1, int(std::chrono::milliseconds(kPatience).count())) == 1) {
        const ssize_t count = ::read(output[0], chunk, sizeof chunk);
        if (count <= 0)
            break;
        text.append(chunk, size_t(count));
    }
    ::close(output[0]);
    for (const ToolProcess& tool : logTools()) {
        // The tool's parent is no longer the shell, but the group id outlives the shell that gave
        // it, so the group still tells which tool is this one.
        if (platform::system::ProcessInfo::shared()->processGroupID(tool.pid) == shellPID) {
            EXPECT_EQ(tool.parent, 1) << "orphans are handed to the init process";
            return tool.pid;
        }
    }
    ADD_FAILURE() << "no orphaned tool; it wrote: " << text;
    return 0;
}

// A reader whose shell is killed outright, so that it cannot end its tool.
pid_t orphanOfAKilledReader(std::vector<std::unique_ptr<TNLogReader>>& readers, ReceivedLines& received)
{
    // The same `received` serves several readers in turn, so the wait is for one line more than
    // before. For the last of the three orphans below, 3 lines are there already and the wait is
    // for the 4th.
    const size_t before = received.lines().size();
    readers.push_back(std::make_unique<TNLogReader>("VoiceOver", kDuckPattern, received.callback()));
    readers.back()->start();
    if (!readers.back()->task() || !received.waitFor(before + 1)) {
        ADD_FAILURE() << "the reader did not stream";
        return 0;
    }
    const pid_t shell = readers.back()->task()->pid();
    // Has to come before the kill, while the tool is still the shell's child.
    auto tool = toolOf(shell);
    readers.back()->task()->sendSignal(SIGKILL);
    readers.back()->task()->waitUntilExit();
    EXPECT_TRUE(tool);
    return tool.value_or(0);
}

std::vector<std::string> debugLines()
{
    return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines();
}

bool alive(pid_t pid)
{
    // A wait of zero asks about this moment and does not give the process time to end.
    return !exitsWithin(pid, std::chrono::milliseconds(0));
}

} // namespace

LOGWATCH_TEST_IN_PRIVATE_SYSTEM(TNLegacyLogReaderCleanupProcesses, EndsOnlyOrphansOfThisSystemsReadersWithAKnownCommandLine)
{
    LOGWATCH_REQUIRE_PRIVATE_SYSTEM();
    ScratchBootstrap bootstrap;
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    ToolScript script({"ready\n"});
    ReceivedLines received;
    std::vector<std::unique_ptr<TNLogReader>> readers;

    // Four tools follow, and the clean-up may end just this one. Each of the others misses a
    // single condition: one still has its shell, one has no record, one has another command line.
    const pid_t ours = orphanOfAKilledReader(readers, received);
    ReceivedLines runningLines;
    TNLogReader running("VoiceOver", kDuckPattern, runningLines.callback());
    running.start();
    ASSERT_TRUE(runningLines.waitFor(1));
    auto runningTool = toolOf(running.task()->pid());
    ASSERT_TRUE(runningTool);
    const pid_t withParent = *runningTool;
    const pid_t usersOwn = orphanedTool(kDuckPredicate, false);
    // The predicate compares with CONTAINS[c], which ignores case, so this tool would select the
    // same log lines. The command line is compared exactly, and the capital K makes it a stranger.
    const pid_t oneCharacterOff = orphanedTool(TNLogReader::predicate("VoiceOver", {"AudioDeviceDucK"}), true);
    ASSERT_TRUE(ours && usersOwn && oneCharacterOff);

    // Drops whatever was logged so far, so that the comparison below sees the clean-up's own line
    // alone.
    MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->clearLines();
    EXPECT_EQ(TNLegacyLogReaderCleanup::run(), 1);
    EXPECT_TRUE(exitsWithin(ours, kPatience));
    // Until it is collected, an ended orphan remains as a zombie and keeps its process group in
    // being.
    reap(ours);
    EXPECT_TRUE(alive(withParent)) << "a tool whose reader still runs";
    EXPECT_TRUE(alive(usersOwn)) << "the same command line, not started by a reader of ours";
    EXPECT_TRUE(alive(oneCharacterOff)) << "ours, with a command line one character off";
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"Cleaned up 1 legacy log reader"}));

    // Three at once; then none, which says nothing.
    std::vector<pid_t> three;
    for (int i = 0; i < 3; ++i)
        three.push_back(orphanOfAKilledReader(readers, received));
    MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->clearLines();
    EXPECT_EQ(TNLegacyLogReaderCleanup::run(), 3);
    for (pid_t tool : three) {
        EXPECT_TRUE(exitsWithin(tool, kPatience));
        reap(tool);
    }
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"Cleaned up 3 legacy log readers"}));

    MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->clearLines();
    // The running reader's tool and the two spared orphans are still there, so zero also means
    // that a repeated run goes on sparing them.
    EXPECT_EQ(TNLegacyLogReaderCleanup::run(), 0);
    EXPECT_TRUE(debugLines().empty());

    // The records of shells whose groups are gone are forgotten; the running
    // reader's and the off-by-one orphan's stay.
    std::vector<pid_t> recorded;
    for (const TNLogReaderRecord& record : TNLogReaderRecords::all())
        recorded.push_back(record.shell);
    std::sort(recorded.begin(), recorded.end());
    // The second shell is long gone. Its pid is found as the group id of the tool it left, which
    // is why its record must stay.
    std::vector<pid_t> expected = {running.task()->pid(),
        *platform::system::ProcessInfo::shared()->processGroupID(oneCharacterOff)};
    // Both lists are sorted because pids need not rise in the order of starting.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorded, expected);
    running.stop();
}
