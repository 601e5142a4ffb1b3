// TNAudioTests: frames by mode and rate, the followed sample rate, the removal watch with its alert, exclusions, enforcement, the log watchers started.
#include "TNAudio.h"

#include "EngineTestWorld.h"
#include "FakeDaemon.h"
#include "TNAudioDiagnosticsLink.h"
#include "TNAudioPolicies.h"
#include "TNAudioProcessListLink.h"
#include "TNAudioStandardDefaults.h"

#include "MWAppController.h"
#include "MWDebugCenter.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Workspace.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using engine_test::EngineTestWorld;
using engine_test::FakeDaemon;
using platform::appkit::Application;
using platform::foundation::Value;
using platform::observation::Observable;

namespace {

// Which keys were announced, in order.
struct Announcements {
    // The callbacks capture this object's address, so it must stay where it was built and must not
    // be copied or moved while it observes.
    Announcements(TNAudio& engine, std::vector<std::string> keys)
    {
        for (const auto& key : keys)
            tokens.push_back(engine.observe(key, Observable::New, [this](const Observable::Change& change) { seen.push_back(change.key); }));
    }
    std::vector<std::string> seen;
    // Declared after seen and therefore destroyed before it, so the observations are let go while
    // the list they append to still exists.
    std::vector<std::shared_ptr<Observable::Observation>> tokens;
};

class TNAudioTest : public testing::Test {
protected:
    // The world is a parameter so that a derived fixture can start the engine on other devices;
    // TNAudioRateTest does so.
    explicit TNAudioTest(const std::string& world = engine_test::kWorld) : test(world)
    {
        // The settings alone, without the process model behind them.
        TNAudioProcessListLink::shared() = {};
        resetShell();
    }
    // A fresh application shell named "Tonara" whose termination is counted.
    void resetShell(bool keyWindow = false)
    {
        // The reset comes first because a test may call this again halfway: alerts and activations
        // recorded earlier must not count towards the next expectation.
        Application::shared().reset();
        Application::shared().setLocalizedName("Tonara");
        Application::shared().setHasKeyWindow(keyWindow);
        Application::shared().setTerminateHook([this] { ++terminated; });
        terminated = 0;
    }
    ~TNAudioTest() override
    {
        // The destructor body runs before the members go, so work still queued meets a living
        // world and daemon. The shared daemon and the application, whose terminate hook points at
        // this fixture, are cleared after that.
        test.world.runUntilIdle();
        TNAudioDaemon::setShared(nullptr);
        Application::shared().reset();
    }

    std::shared_ptr<TNAudio> makeEngine()
    {
        // Creation leaves work queued. Running it here means a test starts from a settled engine
        // and does not count start-up changes as its own.
        auto engine = TNAudio::create();
        test.world.runUntilIdle();
        return engine;
    }
    size_t alerts() const { return Application::shared().alerts().size(); }

    EngineTestWorld test;
    // Declared after the world, so the fake is installed once the world stands and this reference
    // is released before the world is torn down.
    std::shared_ptr<FakeDaemon> daemon = FakeDaemon::install();
    int terminated = 0;
};

// A world whose only output runs at `rate`.
std::string worldAt(double rate)
{
    // The rate is also the only one the device offers, so the engine cannot get a supported rate
    // by switching the device. The cast to int drops any fraction; the rates used here are whole
    // numbers.
    return R"({"devices": [{"uid": "Out", "name": "Out", "manufacturer": "Maker", "modelUID": "Out:1", "transport": "usb ",
        "sampleRate": )" + std::to_string(int(rate)) + R"(, "sampleRates": [)" + std::to_string(int(rate)) + R"(],
        "output": {"streams": [{"channels": 2}]}}], "defaults": {"output": "Out", "soundEffects": "Out"}})";
}

} // namespace

TEST_F(TNAudioTest, FramesFollowTheLatencyModeAndTheRate)
{
    auto engine = makeEngine();
    struct Row {
        const char* stored;   // nullptr: missing
        TNAudioLatencyMode mode;
        uint32_t at48k;
        uint32_t at96k;
        uint32_t above;
    };
    // The rate picks a factor of 1, 2 or 4 on the mode's base count. For medium that is 512, 1024
    // and 2048; for high the last step would give 8192 and is held at 2048, below the 4096 of the
    // middle step.
    const Row rows[] = {
        {"low", TNAudioLatencyMode::low, 128, 256, 512},
        {nullptr, TNAudioLatencyMode::medium, 512, 1024, 2048},
        {"medium", TNAudioLatencyMode::medium, 512, 1024, 2048},
        {"high", TNAudioLatencyMode::high, 2048, 4096, 2048},   // doubling is not capped, quadrupling is
        {"buffered", TNAudioLatencyMode::high, 2048, 4096, 2048},
        {"zero", TNAudioLatencyMode::low, 128, 256, 512},
        {"anything", TNAudioLatencyMode::medium, 512, 1024, 2048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored : "missing");
        // The engine was created before the loop, so each row also shows that a changed setting is
        // picked up without a new engine. The row with nullptr removes the stored value instead of
        // storing an empty text.
        TNAudioDefaultsSet(TNAudioLatencyModeKey, row.stored ? std::optional<Value>(Value(row.stored)) : std::nullopt);
        EXPECT_EQ(engine->latencyMode(), row.mode);
        EXPECT_EQ(engine->framesForRate(44100), row.at48k);
        EXPECT_EQ(engine->framesForRate(48000), row.at48k);
        EXPECT_EQ(engine->framesForRate(96000), row.at96k);
        EXPECT_EQ(engine->framesForRate(176400), row.above);
        // NaN compares false with any limit; the count expected for it is that of the highest rate
        // band.
        EXPECT_EQ(engine->framesForRate(std::numeric_limits<double>::quiet_NaN()), row.above);
    }
}

TEST_F(TNAudioTest, CreationStartsTheInstalledLogWatchers)
{
    int starts = 0;
    // The hook sits in an object shared by the process and captures a local by reference, so it
    // has to be removed before this test returns. The reset further down does that and also sets
    // up the second half.
    TNAudioDiagnosticsLink::shared().startDiagnosticLogReaders = [&starts] { ++starts; };
    auto engine = makeEngine();
    EXPECT_EQ(starts, 1);
    TNAudioDiagnosticsLink::shared() = {};
    auto another = makeEngine();
    EXPECT_EQ(starts, 1) << "nothing installed, nothing started";
}

TEST_F(TNAudioTest, SettingTheModeStoresItsTextAndAnnouncesTheFrames)
{
    auto engine = makeEngine();
    // Both keys are watched although one is expected: the exact comparison below also proves that
    // a mode change does not announce a new sample rate.
    Announcements announced(*engine, {"frames", "sampleRate"});
    engine->setLatencyMode(TNAudioLatencyMode::low);
    EXPECT_EQ(TNAudioDefaultsString(TNAudioLatencyModeKey), "low");
    // The engine follows an output at 48 kHz here, where the low mode gives its base count of 128.
    EXPECT_EQ(engine->frames(), 128u);
    EXPECT_EQ(announced.seen, std::vector<std::string>{"frames"});
}

class TNAudioRateTest : public TNAudioTest, public testing::WithParamInterface<std::pair<double, double>> {
protected:
    // gtest sets the parameter before it constructs the fixture, so its first value can already
    // choose the world. The second value is the rate the engine should report.
    TNAudioRateTest() : TNAudioTest(worldAt(GetParam().first)) { }
};

TEST_P(TNAudioRateTest, TheSystemOutputsRateIsAdoptedWithinTheSupportedRange)
{
    auto engine = makeEngine();
    // Rates outside 44100 to 192000 are brought to the nearer end: 32000 becomes 44100 and 384000
    // becomes 192000. Those between stay as they are.
    EXPECT_EQ(engine->sampleRate(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Rates, TNAudioRateTest,
    testing::Values(std::pair(32000.0, 44100.0), std::pair(44100.0, 44100.0), std::pair(48000.0, 48000.0),
        std::pair(96000.0, 96000.0), std::pair(384000.0, 192000.0)));

TEST_F(TNAudioTest, AnotherOutputAtTheSameRateAnnouncesNothing)
{
    auto engine = makeEngine();
    ASSERT_EQ(engine->sampleRate(), 48000);
    Announcements announced(*engine, {"frames", "sampleRate"});
    // Headphones run at 44.1 kHz: the rate changes, the frame count does not.
    test.makeDefaultOutput("Headphones");
    EXPECT_EQ(engine->sampleRate(), 44100);
    EXPECT_EQ(announced.seen, std::vector<std::string>{"sampleRate"});
    // Headphones are still the followed output here, so this change is announced as well. The list
    // is cleared afterwards, which leaves the switch to Speakers as the only thing the next check
    // can see.
    test.device("Headphones")->setSampleRate(48000);
    test.world.runUntilIdle();
    announced.seen.clear();
    test.makeDefaultOutput("Speakers");   // both at 48 kHz now
    EXPECT_EQ(engine->sampleRate(), 48000);
    EXPECT_TRUE(announced.seen.empty());

    // The followed device's own rate changes are followed too.
    test.device("Speakers")->setSampleRate(44100);
    test.world.runUntilIdle();
    EXPECT_EQ(engine->sampleRate(), 44100);
    EXPECT_EQ(announced.seen, std::vector<std::string>{"sampleRate"});
}

TEST_F(TNAudioTest, TheRemovalWatchAlertsOnceForARealRemoval)
{
    // The first two events come from the daemon's connection, the next four reach the engine
    // through the policy object, and the last two are called on the engine itself.
    enum Event { Lost, Back, WillUpdate, DidUpdate, WillUninstall, DidUninstall, Begin, End };
    struct Row {
        const char* name;
        std::vector<Event> events;
        // Also the number of terminations expected, since a shown alert ends the application once.
        size_t alerts;
        UnexpectedORBRemovalState state;
    };
    using S = UnexpectedORBRemovalState;
    // A loss inside an announced update or an expected restart is not judged until that period
    // ends. Will update, lost, did update gives one alert because the connection is still gone at
    // the end; with the connection back before the end there is none. Once the state is handled,
    // no later event leads to a second alert.
    const Row rows[] = {
        {"lost without an announcement, then back", {Lost, Back}, 1, S::handled},
        {"lost during an update and back before it ends", {WillUpdate, Lost, Back, DidUpdate}, 0, S::watching},
        {"an update that ends while still connected", {WillUpdate, DidUpdate}, 0, S::watching},
        {"lost during an update that ends disconnected", {WillUpdate, Lost, DidUpdate}, 1, S::handled},
        {"back after the update ended: nothing more", {WillUpdate, Lost, DidUpdate, Back}, 1, S::handled},
        {"an uninstall announced: the loss waits for its end", {WillUninstall, Lost}, 0, S::deferredRemovalDuringExpectedRestart},
        {"an uninstall completed, twice", {DidUninstall, DidUninstall}, 1, S::handled},
        {"announcements after the end change nothing", {DidUninstall, WillUninstall, WillUpdate, DidUpdate}, 1, S::handled},
        {"a restart of the engine's own, lost and back", {Begin, Lost, Back, End}, 0, S::watching},
        {"a restart of the engine's own that never comes back", {Begin, Lost, End}, 1, S::handled},
        {"a restart ending while not lost", {Begin, End}, 0, S::watching},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        resetShell();
        // The previous row may have ended disconnected. The connection is restored and its notice
        // delivered before the new engine exists, so that engine starts out watching and does not
        // see an old loss.
        daemon->setConnected(true);
        test.world.runUntilIdle();
        auto engine = makeEngine();
        // Update and uninstall announcements reach the engine only through this object, so it is
        // built on the same engine and kept for the whole row.
        auto policies = TNAudioPolicies::create(engine);
        for (Event event : row.events) {
            switch (event) {
            case Lost:
                daemon->setConnected(false);
                break;
            case Back:
                daemon->setConnected(true);
                break;
            case WillUpdate:
                policies->audiodWillUpdate();
                break;
            case DidUpdate:
                policies->audiodDidUpdate();
                break;
            case WillUninstall:
                policies->audiodWillUninstall();
                break;
            case DidUninstall:
                policies->audiodDidUninstall();
                break;
            case Begin:
                engine->beginExpectedORBRestart();
                break;
            case End:
                engine->endExpectedORBRestart();
                break;
            }
            // Queued notices are delivered after each event. Otherwise a loss and a return could
            // both be set before the engine had looked at either, and the order in the row would
            // mean nothing.
            test.world.runUntilIdle();
        }
        EXPECT_EQ(alerts(), row.alerts);
        EXPECT_EQ(terminated, int(row.alerts));
        EXPECT_EQ(engine->unexpectedORBRemovalState(), row.state) << description(engine->unexpectedORBRemovalState());
    }
}

TEST_F(TNAudioTest, TheRemovedAlertLocksTheInterfaceAndEndsTheApplication)
{
    auto engine = makeEngine();
    // One engine presents the alert in both passes. A direct call is therefore not limited to
    // once; that limit belongs to the removal watch.
    for (bool keyWindow : {false, true}) {
        SCOPED_TRACE(keyWindow ? "as a sheet on the key window" : "modal");
        resetShell(keyWindow);
        engine->presentORBRemovedAlert();
        test.world.runUntilIdle();
        // The record is compared as a whole, down to its last field, which tells whether the alert
        // was attached to the key window.
        const std::vector<platform::appkit::AlertRecord> expected = {{"critical",
            "The Open Relay Bus (ORB) plugin is no longer installed.", "Tonara must now quit.", {"Quit"}, keyWindow}};
        EXPECT_EQ(Application::shared().alerts(), expected);
        EXPECT_EQ(Application::shared().activationCount(), 1);
        EXPECT_EQ(terminated, 1);
    }
    // The lock is not part of the shell that resetShell renews, so it is checked once after both
    // passes.
    EXPECT_TRUE(MWAppController::sharedController()->isUserInterfaceLocked());

    // Asked from another thread, it is shown on the main thread; without a
    // bundle name the process's name stands in.
    resetShell();
    Application::shared().setLocalizedName(std::nullopt);
    // The join returns before the main thread has run its queue. The alert list must still be
    // empty then, which shows that the call only hands the work over and does not wait for it.
    std::thread([&] { engine->presentORBRemovedAlert(); }).join();
    EXPECT_TRUE(Application::shared().alerts().empty());
    test.world.runUntilIdle();
    ASSERT_EQ(alerts(), 1u);
    EXPECT_EQ(Application::shared().alerts()[0].informativeText, Application::processName() + " must now quit.");
}

TEST_F(TNAudioTest, TheLastStartedExclusionUpdateWins)
{
    auto engine = makeEngine();
    // This is the first of two answers chosen to differ in length: a stored list can then be
    // traced to the update it came from.
    daemon->setVirtualDeviceUIDs({"Monitor", "Headphones", "Elsewhere"});
    daemon->holdFirstQuery();
    engine->updateVirtualDeviceExclusions();   // waits in the daemon
    daemon->setVirtualDeviceUIDs({"Headphones"});
    test.world.runUntilIdle();
    engine->updateVirtualDeviceExclusions();
    // The second update has to finish while the first is still held, or there would be no late
    // answer to drop. Only its list leaves exactly one exclusion.
    ASSERT_TRUE(test.world.advanceUntil([&] { return engine->virtualDeviceExclusions().size() == 1; }, 1s));
    // Whether the held query reads the list now or read it at its start, it would bring in Monitor
    // as well. A late answer wrongly stored would therefore show up as a second entry.
    daemon->setVirtualDeviceUIDs({"Monitor", "Headphones"});
    daemon->releaseFirstQuery();
    // The condition is never true, so this always runs the full 100 ms and gives the released
    // answer time to arrive.
    test.world.advanceUntil([&] { return false; }, 100ms);
    test.world.runUntilIdle();
    ASSERT_EQ(engine->virtualDeviceExclusions().size(), 1u) << "the first update's answer came last and was dropped";
    EXPECT_EQ(engine->virtualDeviceExclusions()[0].bundleID(), "Headphones");
    // Two updates were started and one answer was kept, yet the generation is 2: dropping an
    // answer does not take back the number of its start.
    EXPECT_EQ(engine->virtualDeviceExclusionsGeneration(), 2u);
}

TEST_F(TNAudioTest, ExclusionsAreTheConnectedOutputsTheDaemonProvides)
{
    auto engine = makeEngine();
    Announcements announced(*engine, {"virtualDeviceExclusions"});
    // Starts an update, waits out a fixed 50 ms and returns the stored identifiers in their stored
    // order. A reference without an identifier would appear as a question mark instead of
    // vanishing from the comparison.
    auto update = [&] {
        engine->updateVirtualDeviceExclusions();
        test.world.advanceUntil([&] { return false; }, 50ms);
        test.world.runUntilIdle();
        std::vector<std::string> uids;
        for (const auto& reference : engine->virtualDeviceExclusions())
            uids.push_back(reference.bundleID().value_or("?"));
        return uids;
    };
    daemon->setVirtualDeviceUIDs({"Monitor", "Mic", "Headphones", "Gone"});
    // Mic is an input and Gone is not among the connected devices, so both drop out. Headphones
    // come before Monitor although the daemon named them the other way round.
    EXPECT_EQ(update(), (std::vector<std::string>{"Headphones", "Monitor"})) << "outputs only, sorted";
    EXPECT_EQ(engine->virtualDeviceExclusions()[0].hierarchal(), Value(false));
    EXPECT_EQ(update(), (std::vector<std::string>{"Headphones", "Monitor"}));
    EXPECT_EQ(announced.seen.size(), 1u) << "an unchanged answer is not stored again";

    daemon->setConnected(false);   // the status notice runs an update of its own
    test.world.runUntilIdle();
    EXPECT_EQ(update(), (std::vector<std::string>{"Headphones", "Monitor"})) << "kept while the daemon is away";
    daemon->setConnected(true);
    daemon->setVirtualDeviceUIDs({});
    EXPECT_EQ(update(), std::vector<std::string>{}) << "a failed query counts as no virtual devices";
}

TEST_F(TNAudioTest, EnforcementEndsTenSecondsAfterTheLastCall)
{
    auto engine = makeEngine();
    std::vector<int> completions;
    // No duration means ten seconds. This first period would end at 10 s; the call at 5 s replaces
    // it, so enforcement lasts until 15 s. It is still on at 14.999 s and off one millisecond
    // later.
    engine->temporarilyEnforceOnDemandTaps(std::nullopt, [&] { completions.push_back(1); });
    EXPECT_TRUE(engine->enforceOnDemandTaps());
    test.world.advance(5s);
    engine->temporarilyEnforceOnDemandTaps(std::nullopt, [&] { completions.push_back(2); });
    test.world.advance(9999ms);
    EXPECT_TRUE(engine->enforceOnDemandTaps());
    EXPECT_TRUE(completions.empty());
    test.world.advance(1ms);
    EXPECT_FALSE(engine->enforceOnDemandTaps());
    EXPECT_EQ(completions, std::vector<int>{2}) << "the superseded completion never runs";

    // A given duration is in seconds and may have a fraction. The earlier period has ended by now,
    // so this also shows that enforcement can begin again.
    engine->temporarilyEnforceOnDemandTaps(2.5, [&] { completions.push_back(3); });
    test.world.advance(2500ms);
    EXPECT_EQ(completions, (std::vector<int>{2, 3}));
}

// The debug log decides once per process whether it writes, so this runs in
// a child of its own with the debugger active from the start.
void enforcementAndSessionLines()
{
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    TNAudioProcessListLink::shared() = {};
    EngineTestWorld test;
    auto daemon = FakeDaemon::install();
    // Set before the engine is created, because the first expected line reports the inactive
    // session found at creation.
    MWSetActiveSession(false);
    auto engine = TNAudio::create();
    engine->temporarilyEnforceOnDemandTaps(std::nullopt, nullptr);
    test.world.advance(5s);
    // This call comes while enforcement is on. It moves the end from 10 s to 15 s but writes no
    // second beginning line.
    engine->temporarilyEnforceOnDemandTaps(std::nullopt, nullptr);
    test.world.advance(10s);
    MWSetActiveSession(true);
    // Setting the state alone does not tell the engine; the workspace notification does, and the
    // new state has to be in place before it is posted.
    platform::appkit::Workspace::shared().notificationCenter().post(platform::appkit::WorkspaceSessionDidBecomeActiveNotification);
    test.world.runUntilIdle();
    const std::vector<std::string> expected = {"TNAudio: is not active session", "Beginning on-demand tap enforcement",
        "Ending on-demand tap enforcement",
        "TNAudio: Session did change active state " + platform::appkit::Workspace::shared().description() + " active=true"};
    EXPECT_EQ(MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines(), expected);
    TNAudioDaemon::setShared(nullptr);
    // The exit status is the only result the parent gets from this child, so failed expectations
    // are turned into 1. The exit does not destroy local objects, which is why the shared daemon
    // is cleared by hand just before.
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(TNAudioDebugLines, EnforcementIsLoggedOnceWhenItBeginsAndWhenItEnds)
{
    // In this style gtest starts the test program again for the child instead of only forking.
    // Values decided once per process are therefore undecided again when the child reaches them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends without its destructors: its settings directory goes with this one.
    platform::defaults::testing::ScratchTemporaryDirectory temporary;
    EXPECT_EXIT(enforcementAndSessionLines(), testing::ExitedWithCode(0), "");
}

TEST_F(TNAudioTest, TheSessionStateFollowsTheWorkspace)
{
    MWSetActiveSession(true);
    auto engine = makeEngine();
    Announcements announced(*engine, {"isActiveSession"});
    MWSetActiveSession(false);
    platform::appkit::Workspace::shared().notificationCenter().post(platform::appkit::WorkspaceSessionDidResignActiveNotification);
    EXPECT_FALSE(engine->isActiveSession());
    MWSetActiveSession(true);
    platform::appkit::Workspace::shared().notificationCenter().post(platform::appkit::WorkspaceSessionDidBecomeActiveNotification);
    EXPECT_TRUE(engine->isActiveSession());
    // One announcement for each of the two notifications, and none for the state set before the
    // observer existed.
    EXPECT_EQ(announced.seen.size(), 2u);
}

TEST_F(TNAudioTest, DoubleCaptureIsPreventedOnlyDuringAScreenCaptureUnlessAllowed)
{
    auto engine = makeEngine();
    bool capturing = false;
    // The hook reads the local by reference, so changing the variable is enough to begin a
    // capture. It also means the hook must be gone from the shared link before this test returns,
    // which the last line sees to.
    TNAudioProcessListLink::shared().hasActiveScreenCapture = [&] { return capturing; };
    EXPECT_FALSE(engine->doubleCapturePrevented());
    capturing = true;
    EXPECT_TRUE(engine->doubleCapturePrevented());
    Announcements announced(*engine, {"allowDoubleCapture"});
    // The capture is still running here, so it is the permission alone that lifts the prevention.
    engine->setAllowDoubleCapture(true);
    EXPECT_TRUE(TNAudioDefaultsBool(TNAudioAllowDoubleCaptureKey));
    EXPECT_FALSE(engine->doubleCapturePrevented());
    EXPECT_EQ(announced.seen.size(), 1u);
    TNAudioProcessListLink::shared().hasActiveScreenCapture = nullptr;
}

TEST(TNAudioVolumeSmoothing, NestedScopesSeeTheInnermostDurationAndRestoreTheOuter)
{
    EXPECT_EQ(TNAudio::smoothVolumeDuration(), 0);
    std::vector<double> seen;
    // The inner scope reports 0.25 while it runs. The third value, 1.0 again, proves that its end
    // restores the outer duration and does not simply switch smoothing off.
    TNAudio::performWithVolumeSmoothing(1.0, [&] {
        seen.push_back(TNAudio::smoothVolumeDuration());
        TNAudio::performWithVolumeSmoothing(0.25, [&] { seen.push_back(TNAudio::smoothVolumeDuration()); });
        seen.push_back(TNAudio::smoothVolumeDuration());
    });
    seen.push_back(TNAudio::smoothVolumeDuration());
    EXPECT_EQ(seen, (std::vector<double>{1.0, 0.25, 1.0, 0.0}));

    // A throwing body passes its error on and still restores the state.
    EXPECT_THROW(TNAudio::performWithVolumeSmoothing(0.5, [&]() -> int { throw std::runtime_error("volume"); }), std::runtime_error);
    EXPECT_FALSE(TNAudio::smoothVolume());
    // The body's result is handed through to the caller.
    EXPECT_EQ(TNAudio::performWithVolumeSmoothing(0.5, [] { return 7; }), 7);
    TNAudio::setSmoothVolume(true);
    EXPECT_EQ(TNAudio::smoothVolumeDuration(), 1.5) << "on without a scope: the default duration";
    // This switch is static and would stay on for tests that run later in the same process.
    TNAudio::setSmoothVolume(false);
}

TEST_F(TNAudioTest, ThePolicyObjectTurnsTheDaemonAndTheMixdownDeviceOn)
{
    auto policies = TNAudioPolicies::create(makeEngine());
    EXPECT_TRUE(policies->isAudiodEnabled());
    EXPECT_TRUE(policies->isStereoMixdownDeviceEnabled());
}

// The process makes its policy object once, so this runs in a child of its own.
void policiesNamedByTheApplication()
{
    // A failed assertion returns from this function without the exit at its end. The parent then
    // reports that the child did not end as expected, so the failure is not lost.
    ASSERT_TRUE(TNAudioPolicies::registerPoliciesClass());
    MWAppController::sharedController()->setAudioPoliciesClass(std::string(TNAudioPolicies::kClassName));
    // The class has to be registered and named before this call, because the object is made once
    // and then kept for the process.
    const auto& policies = HDXAudioPolicies::policies();
    EXPECT_NE(dynamic_cast<TNAudioPolicies*>(policies.get()), nullptr);
    EXPECT_TRUE(policies->isAudiodEnabled());
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(TNAudioPoliciesClass, IsWhatTheApplicationNamesForTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(policiesNamedByTheApplication(), testing::ExitedWithCode(0), "");
}
