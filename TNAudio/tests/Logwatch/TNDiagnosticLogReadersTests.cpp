// TNDiagnosticLogReadersTests: the debug-log lines made of system-sound and network-audio log lines, and which readers the engine's start runs.
#include "LogwatchTestSupport.h"
#include "PrivateSystem.h"
#include "TNDiagnosticLogReaders.h"
#include "TNLogReader.h"

#include "MWDebugCenter.h"
#include "MWDebugger.h"
#include "TNAudioDiagnosticsLink.h"

#include "platform/ObjectRuntime/ClassRegistry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace logwatch_test;

namespace {

// The expected log lines repeat this text in brackets, so the tests also pin that the six-digit
// fraction is carried over unchanged.
const std::string kStamp = "2026-12-19 11:52:34.123456";

TEST(TNDiagnosticLogReaders, SystemSoundLinesNameTheClientProcess)
{
    // `logged` is the whole debug-log line, or nullopt where the line must give none.
    struct Row {
        const char* line;
        std::optional<std::string> logged;
    };
    // The name is what stands in the parentheses after "inClientPID", digits and a space. Digits
    // and name must both be there, so "inClientPID (Finder)" and "inClientPID 412()" give nothing.
    // The first match counts: Safari is logged and Mail is not. Bytes beyond ASCII pass through as
    // they are.
    const Row rows[] = {
        {"Incoming Request : actionID 4095 inClientPID 412(Finder) inFlags 0",
            "systemsoundserverd played sound from process: Finder"},
        {"inClientPID 7(M\xC3\xBCsik_2) and more", "systemsoundserverd played sound from process: M\xC3\xBCsik_2"},
        {"inClientPID 7(Safari) inClientPID 8(Mail)", "systemsoundserverd played sound from process: Safari"},
        {"inClientPID (Finder)", std::nullopt},
        {"inClientPID 412()", std::nullopt},
        {"Incoming Request : actionID 4095", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(systemSoundLogLine(row.line), row.logged);
    }
}

TEST(TNDiagnosticLogReaders, NetworkAudioLinesTable)
{
    // Ends with the space that parts the bracketed subsystem from the message, so `head` alone is
    // a line with an empty message.
    const std::string head = kStamp + " Df AirPlayXPCHelper[123:4a5b] [com.apple.airplay:Hose] ";
    struct Row {
        const char* name;
        std::string line;
        std::optional<std::string> logged;
    };
    // Numbers are copied as text and not reformatted: "13.0" stays "13.0", and a time of "1"
    // becomes "1s". A message that fits no special form is still logged with its stamp and
    // process. The nullopt rows are lines whose prefix is broken, where there is no stamp or
    // process to take.
    const Row rows[] = {
        {"fullness", head + "Buffer fullness count 12 Capacity 64 Fullness percent 18.75% FullnessTime (secs): 0.25",
            "[" + kStamp + "] AirPlayXPCHelper: fullness 12/64 18.75% 0.25s"},
        {"underrun start", head + "Hose [0x1A2B] started underrunning at: 12.5",
            "[" + kStamp + "] AirPlayXPCHelper: UNDERRUN START hose=0x1A2B at=12.5"},
        {"underrun stop", head + "Hose [0x1A2B] stopped underrunning at: 13.0 underrun duration: 0.5, count: 3",
            "[" + kStamp + "] AirPlayXPCHelper: UNDERRUN STOP hose=0x1A2B at=13.0 duration=0.5 count=3"},
        {"fullness wins over an underrun start",
            head + "Hose [0x1A2B] started underrunning at: 1.0 Buffer fullness count 1 Capacity 2 Fullness percent 50% FullnessTime (secs): 1",
            "[" + kStamp + "] AirPlayXPCHelper: fullness 1/2 50% 1s"},
        {"a lower-case hose is plain text", head + "Hose [0x1a2b] started underrunning at: 12.5",
            "[" + kStamp + "] AirPlayXPCHelper: Hose [0x1a2b] started underrunning at: 12.5"},
        {"any other message as it is", head + "Removing endpoint Kitchen", "[" + kStamp + "] AirPlayXPCHelper: Removing endpoint Kitchen"},
        {"the process name trimmed", kStamp + " Df RLYRouteService \t [9:1] [com.apple.route:x] timeline established",
            "[" + kStamp + "] RLYRouteService: timeline established"},
        {"an empty message", head, "[" + kStamp + "] AirPlayXPCHelper: "},
        {"no bracketed subsystem", kStamp + " Df AirPlayXPCHelper[123:4a5b] Removing endpoint Kitchen", std::nullopt},
        {"something but whitespace after the fraction", "2026-12-19 11:52:34.123456x Df AirPlayXPCHelper[1:2] [a:b] text",
            std::nullopt},
        {"no timestamp", "Df AirPlayXPCHelper[1:2] [a:b] text", std::nullopt},
    };
    // One handler takes all rows in turn, so anything it kept from one line would show up in a
    // later row's result.
    TNNetworkAudioLineHandler handler;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(handler.logLine(row.line), row.logged);
    }
}

TEST(TNDiagnosticLogReaders, TheNetworkReadersAskForTheLegacyFragmentsAndEightMore)
{
    const auto& patterns = TNNetworkAudioPatterns();
    // An assertion that ends the test, because the indices below would run past the end of a
    // shorter list. Ten legacy fragments fill 0 to 9, and the eight others fill 10 to 17.
    ASSERT_EQ(patterns.size(), 18u);
    EXPECT_EQ(patterns[0], "started underrunning");
    EXPECT_EQ(patterns[9], "ptpClock_GetSynchronizedNetworkTime");
    EXPECT_EQ(patterns[12], "<AirPlayClock>");
    EXPECT_EQ(patterns[17], "BAOStartupTimes");
}

std::vector<std::string> readerNames()
{
    std::vector<std::string> names;
    // Keeps the order of `readers()`, which the tests below compare as well as the names.
    for (const auto& reader : TNDiagnosticLogReaders::readers())
        names.push_back(reader->processName());
    return names;
}

// The engine's start through its link, as TNAudio's creation calls it.
void startThroughTheEngine()
{
    TNDiagnosticLogReaders::install();
    TNAudioDiagnosticsLink::shared().startDiagnosticLogReaders();
}

} // namespace

LOGWATCH_TEST_IN_PRIVATE_SYSTEM(TNDiagnosticLogReadersStart, AnInactiveDebugLogStillCleansUpButStartsNoReader)
{
    LOGWATCH_REQUIRE_PRIVATE_SYSTEM();
    ScratchBootstrap bootstrap;
    ToolScript script({"ready\n"});
    ReceivedLines received;
    // Leaves an orphan for the clean-up to find. No debugger state is set in this test, unlike in
    // the two after it.
    TNLogReader killed("VoiceOver", {"AudioDeviceDuck"}, received.callback());
    killed.start();
    // The first line proves that the tool runs; before that, `toolOf` might find no child of the
    // shell.
    ASSERT_TRUE(received.waitFor(1));
    auto tool = toolOf(killed.task()->pid());
    ASSERT_TRUE(tool);
    // Taken before the kill, since the tool is looked up through its shell and loses that parent
    // when the shell dies.
    const pid_t orphan = *tool;
    // SIGKILL cannot be trapped, so the shell's script gets no chance to end its tool.
    killed.task()->sendSignal(SIGKILL);
    killed.task()->waitUntilExit();

    startThroughTheEngine();
    EXPECT_TRUE(exitsWithin(orphan, kPatience)) << "the clean-up ran";
    // The orphan was handed to the private system's init process, which has to collect it once it
    // has ended.
    reap(orphan);
    EXPECT_TRUE(readerNames().empty());
    EXPECT_TRUE(logTools().empty());
}

LOGWATCH_TEST_IN_PRIVATE_SYSTEM(TNDiagnosticLogReadersStart, AnActiveDebugLogStartsTheSystemSoundReaderAlone)
{
    LOGWATCH_REQUIRE_PRIVATE_SYSTEM();
    ScratchBootstrap bootstrap;
    // Set before the start, which decides by this state whether readers run.
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    ToolScript script({"2026-12-19 11:52:34.5 Df systemsoundserverd[88:9] [c:s] Incoming Request : actionID 2 inClientPID 412(Finder)\n"});

    startThroughTheEngine();
    startThroughTheEngine();   // Once per process.
    EXPECT_EQ(readerNames(), (std::vector<std::string>{"systemsoundserverd"}));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::vector<std::string> lines;
    // The tool's line comes through a pipe at its own time, so the log is polled. The deadline
    // keeps a missing line from hanging the test; the comparison below then shows what did arrive.
    while (lines.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        lines = debugger->lines();
        std::this_thread::yield();
    }
    // "Starting log readers" stands there once although the start was called twice. The second
    // line is the tool's scripted output after `systemSoundLogLine`.
    EXPECT_EQ(lines, (std::vector<std::string>{"Starting log readers", "systemsoundserverd played sound from process: Finder"}));
    EXPECT_EQ(logTools().size(), 1u);
}

LOGWATCH_TEST_IN_PRIVATE_SYSTEM(TNDiagnosticLogReadersStart, WithTheRouteFrameworkTheNetworkReadersRunToo)
{
    LOGWATCH_REQUIRE_PRIVATE_SYSTEM();
    ScratchBootstrap bootstrap;
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    // Registering a class of this name is enough to make the route framework count as present. It
    // must happen before the start, and the test takes it out again at its end.
    platform::runtime::ClassRegistry::registerClass(std::make_shared<platform::runtime::RuntimeClass>("RLYManager"));
    ToolScript script({"ready\n"});

    startThroughTheEngine();
    EXPECT_EQ(readerNames(), (std::vector<std::string>{"systemsoundserverd", "AirPlayXPCHelper", "RLYRouteService"}));
    for (const auto& reader : TNDiagnosticLogReaders::readers()) {
        SCOPED_TRACE(reader->processName());
        // Ends the test if there is no task, as the next line dereferences it.
        ASSERT_TRUE(reader->task());
        EXPECT_TRUE(reader->task()->isRunning());
    }
    // Index 1 is the AirPlayXPCHelper reader, by the order checked above.
    EXPECT_EQ(TNDiagnosticLogReaders::readers()[1]->patterns(), TNNetworkAudioPatterns());
    platform::runtime::ClassRegistry::unregisterClass("RLYManager");
}
