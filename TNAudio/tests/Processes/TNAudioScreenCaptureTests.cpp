// TNAudioScreenCaptureTests: the capture-assertion scan over fixtures, the screen-capture flag and the assertion poll.
#include "TNAudioProcessManager.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ProcessManagerTestWorld.h"
#include "TNAudioScreenSharingPolicy.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/System/PowerAssertions.h"

using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::iokit::PowerAssertions;

namespace {

// Each number serves both as the process's id and as the key its assertions are filed under. The
// fixture leaves kRecorder out, because its mere presence starts the poll.
constexpr int32_t kApp = 500, kOther = 501, kExempt = 502, kRecorder = 503, kReplay = 504;
// The assertion type a tap must have to be found; the same name under another type finds nothing.
constexpr const char* kTap = "PreventUserIdleSystemSleep";

// Reduces the found processes to a set of ids, so that rows can state what they expect without
// depending on the order of the scan's result.
std::set<int32_t> scannedPIDs(const TNAudioProcessManager& manager)
{
    std::set<int32_t> pids;
    for (const auto& process : manager.processesWithCaptureAssertions())
        pids.insert(process->processID());
    return pids;
}

// Counts lines, not occurrences, over everything the debugger holds. Within a test the result is
// therefore a running total.
size_t linesContaining(const std::string& text)
{
    auto lines = ProcessManagerTestWorld::debugger()->lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class CaptureWorld : public testing::Test {
protected:
    void SetUp() override
    {
        m_world.addAudioProcess(kApp, "app", "com.example.app");
        m_world.addAudioProcess(kOther, "other", "com.example.other");
        m_world.addAudioProcess(kExempt, "orbaudiod", "com.velmora.orbaudiod");
        m_world.addAudioProcess(kReplay, "replayd", "com.apple.replayd");
        // Gives the manager time to take in the new processes. The scan reports only processes
        // already known to the device library, so a tap set before this could go unfound.
        m_world.world.advance(1s);
    }

    ProcessManagerTestWorld m_world;
};

} // namespace

TEST_F(CaptureWorld, TheScanFindsTapsAndListedClientsAssertions)
{
    // Added after SetUp, so it needs its own second before the scan can know it.
    m_world.addAudioProcess(kRecorder, "ScreenFlow", "net.telestream.screenflowrecorder");
    m_world.world.advance(1s);
    // Type and name are those of a valid tap and the pid is the right number as text, so only its
    // type can be the reason for finding nothing.
    Dictionary wrongTypes;
    wrongTypes.set(Value("AssertPID"), Value("500"));
    wrongTypes.set(Value("AssertType"), Value(kTap));
    wrongTypes.set(Value("AssertName"), Value("com.apple.audio.AudioTap"));
    struct Row {
        const char* name;
        std::map<int32_t, Array> assertions;
        std::set<int32_t> found;
    };
    // Two routes lead to a find. A tap needs the right type and the tap's name anywhere in the
    // assertion name, matched by case; a listed client is also found under its own assertion name,
    // whatever the type. A tap taken for another process is credited to that process: kApp holds
    // it, kOther is found. A client listed without an assertion name has just the first route, so
    // "Whatever" with an empty name does not find kReplay.
    const Row rows[] = {
        {"a tap", {{kApp, {PowerAssertions::record(kApp, kTap, "com.apple.audio.AudioTap")}}}, {kApp}},
        {"a tap taken on behalf of another process", {{kApp, {PowerAssertions::record(kApp, kTap, "com.apple.audio.AudioTap", kOther)}}},
            {kOther}},
        {"the tap's name among other text", {{kApp, {PowerAssertions::record(kApp, kTap, "x com.apple.audio.AudioTap.y")}}}, {kApp}},
        {"another assertion type", {{kApp, {PowerAssertions::record(kApp, "PreventUserIdleDisplaySleep", "com.apple.audio.AudioTap")}}},
            {}},
        {"the name in another case", {{kApp, {PowerAssertions::record(kApp, kTap, "com.apple.audio.audiotap")}}}, {}},
        {"an exempt process's tap", {{kExempt, {PowerAssertions::record(kExempt, kTap, "com.apple.audio.AudioTap")}}}, {}},
        {"a pid that is not a number", {{kApp, {Value(wrongTypes)}}}, {}},
        {"a process the device library does not know", {{999, {PowerAssertions::record(999, kTap, "com.apple.audio.AudioTap")}}}, {}},
        {"the listed client under its assertion's name", {{kRecorder, {PowerAssertions::record(kRecorder, "Whatever", "ScreenFlow Recording")}}},
            {kRecorder}},
        {"that name from another application", {{kApp, {PowerAssertions::record(kApp, "Whatever", "ScreenFlow Recording")}}}, {}},
        {"a client listed without an assertion name", {{kReplay, {PowerAssertions::record(kReplay, "Whatever", "")}}}, {}},
        {"found twice, listed once", {{kApp, {PowerAssertions::record(kApp, kTap, "com.apple.audio.AudioTap"),
                                              PowerAssertions::record(kApp, kTap, "com.apple.audio.AudioTap")}},
                                         {kRecorder, {PowerAssertions::record(kRecorder, kTap, "ScreenFlow Recording com.apple.audio.AudioTap")}}},
            {kApp, kRecorder}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Assertions are set per pid, so without the reset an earlier row's holder would still be
        // found in this one.
        PowerAssertions::reset();
        for (const auto& [pid, records] : row.assertions)
            PowerAssertions::setAssertions(pid, records);
        // The scan asks for the assertions when it is called, so no clock movement or scheduled
        // update is needed between rows.
        EXPECT_EQ(scannedPIDs(*m_world.manager), row.found);
    }
}

TEST_F(CaptureWorld, AQueryThatFailsOrIsMisshapenFindsNothing)
{
    // Each of these three holds a valid tap of kApp and breaks the shape in one place: the key,
    // the array or a record.
    Dictionary textKey;
    textKey.set(Value("500"), Value(Array{PowerAssertions::record(kApp, kTap, "com.apple.audio.AudioTap")}));
    Dictionary notAnArray;
    notAnArray.set(Value(kApp), PowerAssertions::record(kApp, kTap, "com.apple.audio.AudioTap"));
    Dictionary notARecord;
    // The valid tap stands first, yet nothing is found: one record of the wrong kind voids the
    // whole answer instead of being skipped.
    notARecord.set(Value(kApp), Value(Array{PowerAssertions::record(kApp, kTap, "com.apple.audio.AudioTap"), Value(7)}));
    struct Row {
        const char* name;
        std::optional<platform::iokit::IOReturn> failure;
        std::optional<Value> raw;
    };
    const Row rows[] = {
        {"the query fails", platform::iokit::kIOReturnError, std::nullopt},
        {"no dictionary", std::nullopt, Value(Array{})},
        {"a pid key that is text", std::nullopt, Value(textKey)},
        {"records that are no array", std::nullopt, Value(notAnArray)},
        {"a record that is no dictionary", std::nullopt, Value(notARecord)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PowerAssertions::reset();
        // A tap that would be found is set in each row, so an empty result has to come from the
        // failure or the raw answer and not from a lack of assertions.
        PowerAssertions::setAssertions(kApp, {PowerAssertions::record(kApp, kTap, "com.apple.audio.AudioTap")});
        PowerAssertions::setFailure(row.failure);
        PowerAssertions::setRawAnswer(row.raw);
        EXPECT_TRUE(scannedPIDs(*m_world.manager).empty());
    }
}

TEST_F(CaptureWorld, OnlyAListedClientMakesAScreenCaptureAndOthersAreLogged)
{
    auto& manager = *m_world.manager;
    int announced = 0;
    // dropFirst leaves out the value a subscriber gets on subscribing, so the counter sees changes
    // alone. The closure refers to a local variable, which is why the token is cancelled before
    // the test ends.
    auto token = manager.hasActiveScreenCapturePublisher().dropFirst().sink([&](bool) { ++announced; });
    // A tapHolder of 0 means that no process holds a tap. announcements and otherLines are totals
    // since the start of the test, not counts for the step.
    struct Step {
        const char* name;
        int32_t tapHolder;
        bool capture;
        int announcements;
        size_t otherLines;
    };
    // The unlisted tap is logged but leaves the flag false, so nothing is announced. The listed
    // service raises the flag (1), repeating it changes nothing (still 1), and losing the tap
    // lowers it again (2). The line about other software stays at one throughout.
    const Step steps[] = {
        {"an unlisted application's tap", kApp, false, 0, 1},
        {"a listed system service's tap", kReplay, true, 1, 1},
        {"the same again: no new announcement", kReplay, true, 1, 1},
        {"nothing holds a tap", 0, false, 2, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        PowerAssertions::reset();
        if (step.tapHolder)
            PowerAssertions::setAssertions(step.tapHolder, {PowerAssertions::record(step.tapHolder, kTap, "com.apple.audio.AudioTap")});
        // The flag changes in an update pass, not when assertions change, so a pass is requested
        // and run to its end before anything is checked.
        manager.scheduleUpdate(false, 0);
        m_world.world.runUntilIdle();
        EXPECT_EQ(manager.hasActiveScreenCapture(), step.capture);
        EXPECT_EQ(announced, step.announcements);
        EXPECT_EQ(linesContaining("TNAudioProcessManager: other screen capture software detected app"), step.otherLines);
    }
    // The flag was true for two steps but is logged once, so the line marks the change and not
    // each pass.
    EXPECT_EQ(linesContaining("TNAudioProcessManager: hasActiveScreenCapture=true"), 1u);
    EXPECT_EQ(linesContaining("TNAudioProcessManager: hasActiveScreenCapture=false"), 1u);
    token.cancel();
}

// Not in the fixture: the child process makes the one World there may be.
TEST(TNAudioScreenCapture, WithTheDebuggerInactiveOtherCaptureSoftwareIsNotLogged)
{
    // A fresh program for the child, whatever threads earlier tests left.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, since expectations failing there would not reach
    // the parent. Code 0 needs both no line about other capture software and a false flag, for the
    // same tap that is logged in the test above.
    EXPECT_EXIT(
        {
            MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Inactive);
            // This child process decides the debug log's state afresh.
            ProcessManagerTestWorld world;
            MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Inactive);
            world.addAudioProcess(kApp, "app", "com.example.app");
            world.world.advance(1s);
            PowerAssertions::setAssertions(kApp, {PowerAssertions::record(kApp, kTap, "com.apple.audio.AudioTap")});
            world.manager->scheduleUpdate(false, 0);
            world.world.runUntilIdle();
            std::exit(linesContaining("other screen capture software") == 0 && !world.manager->hasActiveScreenCapture() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(CaptureWorld, ThePollRunsWhileTheRecorderRunsAndFindsItsRecordingWithinATick)
{
    auto& manager = *m_world.manager;
    EXPECT_FALSE(manager.isPollingAssertions());
    // The object id is kept because the process is removed by it later on.
    AudioObjectID recorder = m_world.addAudioProcess(kRecorder, "ScreenFlow", "net.telestream.screenflowrecorder");
    m_world.world.advance(1s);
    // Running is enough to start the poll, before any assertion exists. The poll is there to
    // notice the assertion when it appears.
    EXPECT_TRUE(manager.isPollingAssertions());
    EXPECT_FALSE(manager.hasActiveScreenCapture()) << "running, not recording";

    // Each tick asks for a pass at once.
    m_world.lookups->clearBuilds();
    auto start = platform::dispatch::MonotonicClock::now();
    m_world.world.advance(4s);
    auto builds = m_world.buildTimes(start);
    // Nothing else asks for an update in these 4 s, so the passes come from the ticks. The lower
    // bound leaves the exact interval open.
    EXPECT_GE(builds.size(), 2u);

    // No update is requested after this, so it is up to the poll to find the recording, within the
    // 2 s that follow. The type is not the one for taps; the recorder is found by its assertion
    // name.
    PowerAssertions::setAssertions(kRecorder, {PowerAssertions::record(kRecorder, "NoIdleSleepAssertion", "ScreenFlow Recording")});
    m_world.world.advance(2s);
    EXPECT_TRUE(manager.hasActiveScreenCapture());
    EXPECT_GE(linesContaining("Polling for SCK use..."), 2u);

    PowerAssertions::reset();
    // With the recorder gone the poll has to stop by itself and the flag has to fall, again
    // without an explicit request.
    m_world.hal->removeProcess(recorder);
    m_world.world.advance(3s);
    EXPECT_FALSE(manager.isPollingAssertions());
    EXPECT_FALSE(manager.hasActiveScreenCapture());
    // Cleared once the poll has stopped, so that only later passes would show. A running poll gave
    // at least two in 4 s, which makes 5 s without one long enough to tell.
    m_world.lookups->clearBuilds();
    m_world.world.advance(5s);
    EXPECT_TRUE(m_world.lookups->builds().empty()) << "no ticks once stopped";
}

TEST(TNAudioScreenSharingPolicy, KnowsThreeClients)
{
    const auto& policies = TNAudioScreenSharingPolicy::shared().policies();
    // Pins the number of listed clients, so a new client means changing this test as well.
    ASSERT_EQ(policies.size(), 3u);
    const auto* recorder = TNAudioScreenSharingPolicy::shared().policy("net.telestream.screenflowrecorder");
    // The lookup gives a pointer, which has to be checked before the lines below read through it.
    ASSERT_TRUE(recorder);
    // The scan and poll tests use this same text as the recorder's assertion name, so changing it
    // in the policy affects them too.
    EXPECT_EQ(recorder->assertName, "ScreenFlow Recording");
    EXPECT_TRUE(recorder->shouldPoll);
    // These clients have no assertion name to search for and cause no polling. Such a client is
    // recognised by a tap it holds, as the steps with kReplay show.
    for (const char* bundleID : {"com.apple.replayd", "com.apple.avconferenced"}) {
        SCOPED_TRACE(bundleID);
        const auto* policy = TNAudioScreenSharingPolicy::shared().policy(bundleID);
        ASSERT_TRUE(policy);
        EXPECT_TRUE(policy->assertName.empty());
        EXPECT_FALSE(policy->shouldPoll);
    }
}
