// HDXDevice+TNAudioDeviceChangeMuterTests: the debug lines of a muting period, its early end when more processes play, the tap's variety and its delegate's contexts, and the hooks through the engine with the device activity's roles.
#include "HDXDevice+TNAudioDeviceChangeMuter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "HDXTapIOContext.h"
#include "HDXDevice+TNAudioReference.h"
#include "HDXProcessManager.h"
#include "HDXProcessSource.h"
#include "MWDebugCenter.h"
#include "TNAudio.h"
#include "TNAudioMutingDeviceRoles.h"
#include "TNAudioProcessListLink.h"
#include "TNAudio/tests/Engine/FakeDaemon.h"
#include "frmks/HDX/tests/Processes/ProcessTestWorld.h"
#include "frmks/HDX/tests/Taps/TapTestSupport.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

using namespace std::chrono_literals;
using platform::concurrency::runTask;

namespace {

// Drives the muting of a device change on a simulated world, first through an HDXDeviceChangeMuter
// of the fixture's own and then through beginDeviceChangeMuting and beginSystemOutputChange with
// the shared engine. A test starts a muting, moves the world's clock to just before or just after
// an expected moment, and reads two outcomes: the "Tonara" debug lines and the variety of the
// muter's tap. The tap is read on the muter's executor. Roles, debugger, process manager and
// daemon are program-wide state, so the fixtures put them in a known condition before a test and
// let pending timers run out afterwards.
class DeviceChangeMuter : public ::testing::Test {
protected:
    DeviceChangeMuter()
    {
        // The debugger is shared by the whole program, so lines left by an earlier test are
        // cleared before a test compares the full list.
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        debugger()->clearLines();
        // The first answer looks up the default output at each call and compares object identity,
        // so a test changes a device's role just by setting another default. The second answers
        // true for every device.
        TNAudioMutingDeviceRoles::install(
            [](const HDXDevice& device) { return HDXDeviceManager::sharedDeviceManager()->defaultOutputDevice().get() == &device; },
            [](const HDXDevice&) { return true; });
    }
    ~DeviceChangeMuter() override
    {
        // The answers are installed program-wide; taking them out keeps these lambdas from
        // reaching a later test.
        TNAudioMutingDeviceRoles::install(nullptr, nullptr);
        // The muter's tasks end before the world does.
        world.world.advance(10s);
        // The muter was made with the process manager and goes first, while the manager and the
        // world still stand.
        muter.reset();
        world.world.runUntilIdle();
        // An empty synchronous block on a serial queue returns only after the work queued ahead of
        // it, so the source has nothing pending when the manager is released.
        processes->source()->queue()->dispatchSync([] { });
        processes.reset();
        world.world.runUntilIdle();
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }

    // Runs the extend task and then whatever is ready, without letting the muting's own time pass:
    // callers count their milliseconds from the return of this method.
    void extend(double duration = 4.0)
    {
        (void)runTask(HDXDeviceChangeMuter::extend, muter, duration, speakers);
        world.world.runUntilIdle();
    }
    std::string tapVariety()
    {
        std::string variety;
        // The tap is read on the muter's executor, where it cannot change midway. The call is
        // synchronous, so capturing the local by reference holds.
        muter->executor()->sync([&] { variety = muter->tap() ? muter->tap()->config().variety() : "(none)"; });
        return variety;
    }

    RemoteTestSupport::Directory bus; // no daemon: taps wait for one
    // Members are built in this order and destroyed in reverse: the world has to exist before the
    // process manager and the speakers, and the muter comes last because it takes the manager.
    ProcessTestWorld world;
    std::shared_ptr<HDXProcessManager> processes = HDXProcessManager::create(nullptr);
    std::shared_ptr<HDXDevice> speakers = world.speakers();
    std::shared_ptr<HDXDeviceChangeMuter> muter = std::make_shared<HDXDeviceChangeMuter>(processes);
};

} // namespace

// The first extend would end at 4 s; the second, made at 1 s, moves the end to 5 s. At 4.9 s there
// are only the start and extend lines and the tap is still there, and at 5.1 s the one stop line
// has come.
TEST_F(DeviceChangeMuter, TwoExtendsInARowGiveOneStartOneExtendAndOneStop)
{
    ASSERT_TRUE(speakers);
    // The player runs before the first extend. One that starts during a muting ends it early, as
    // MoreActiveProcessesEndTheMutingEarly shows, and would spoil the timing here.
    world.addAudioProcess(101, "Player", "com.example.player", {}, {ProcessTestWorld::kSpeakersUID}, false, true);
    world.world.advance(100ms);
    extend();
    world.world.advance(1s);
    extend();
    world.world.advance(3900ms);
    const std::string device = speakers->description();
    EXPECT_EQ(debugger()->lines(), (std::vector<std::string>{
        "Starting device change mute for " + device, "Extending device change mute for " + device}))
        << "the first task, moved past, stopped nothing";
    EXPECT_NE(tapVariety(), "(none)");
    world.world.advance(200ms);
    EXPECT_EQ(debugger()->lines(), (std::vector<std::string>{"Starting device change mute for " + device,
        "Extending device change mute for " + device, "Stopping device change mute for " + device}));
    EXPECT_EQ(tapVariety(), "(none)");
}

// Each row looks 100 ms before and 100 ms after the expected end. A duration of 4 s ends between
// 3.9 s and 4.1 s, while 0.5 s and 0 s are held up to two seconds and end between 1.9 s and 2.1 s,
// just as 2 s does.
TEST_F(DeviceChangeMuter, EndsWhenItsDurationIsUpAndShortOnesAfterTheFirstTwoSeconds)
{
    ASSERT_TRUE(speakers);
    struct Row { const char* name; double duration; int lastMutedMs; };
    const Row rows[] = {
        {"the hooks' 4 s", 4.0, 3900},
        {"exactly 2 s", 2.0, 1900},
        {"half a second", 0.5, 1900},
        {"no time at all", 0.0, 1900},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's muting has stopped by now, so this extend logs a start and not an
        // extension, and the comparison covers this row alone.
        debugger()->clearLines();
        extend(row.duration);
        world.world.advance(std::chrono::milliseconds(row.lastMutedMs));
        EXPECT_NE(tapVariety(), "(none)");
        world.world.advance(200ms);
        EXPECT_EQ(tapVariety(), "(none)");
        EXPECT_EQ(debugger()->lines(), (std::vector<std::string>{"Starting device change mute for " + speakers->description(),
            "Stopping device change mute for " + speakers->description()}));
    }
}

// The player exists but is idle when the muting begins, hence old=[] in the expected line. It
// starts at 2.5 s, and by 2.8 s the muting is over, some seven seconds before its 10 s are up. The
// reason is logged ahead of the usual stop line.
TEST_F(DeviceChangeMuter, MoreActiveProcessesEndTheMutingEarly)
{
    ASSERT_TRUE(speakers);
    AudioObjectID player = world.addAudioProcess(202, "Player", "com.example.player", {}, {ProcessTestWorld::kSpeakersUID});
    world.world.advance(100ms);
    extend(10.0);
    world.world.advance(2500ms);
    world.hal->setProcessRunning(player, false, true);
    world.world.advance(300ms);
    // The loop keeps the last description it meets, which is enough because the test adds a single
    // process.
    std::string now;
    for (const auto& process : processes->runningProcesses())
        now = process->description();
    const std::string device = speakers->description();
    EXPECT_EQ(debugger()->lines(), (std::vector<std::string>{"Starting device change mute for " + device,
        "Stopping device change muting due to active device configuration change old=[] new=[" + now + "]",
        "Stopping device change mute for " + device}));
    EXPECT_EQ(tapVariety(), "(none)");
}

// The 10 s muting covers both looks at the variety, at 2.1 s and 2.3 s, so the change from system
// to application happens within one muting.
TEST_F(DeviceChangeMuter, TheTapFollowsTheDefaultAndItsDelegateOutlivesExtend)
{
    ASSERT_TRUE(speakers);
    extend(10.0);
    std::shared_ptr<HDXTapDelegate> delegate;
    muter->executor()->sync([&] { delegate = muter->tap()->delegate(); });
    ASSERT_TRUE(delegate) << "the daemon's later request for an IO context finds the delegate";
    world.world.advance(2100ms);
    EXPECT_EQ(tapVariety(), HDXTapVarietySystem) << "the speakers are the default output";
    world.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, world.addOutputDevice("Other"));
    world.world.advance(200ms);
    EXPECT_EQ(tapVariety(), HDXTapVarietyApplication);

    std::shared_ptr<HDXTap> tap;
    muter->executor()->sync([&] { tap = muter->tap(); });
    platform::foundation::Dictionary stream = TapTestSupport::contextArchive();
    stream.set(platform::foundation::Value("device"), HDXReference(*speakers, false).value());
    platform::foundation::Value archive(stream);
    auto config = HDXTapIOContextConfig::initWithArchive(&archive);
    ASSERT_TRUE(config) << config.error().message;
    // The bus has no daemon, so the test makes the requests itself. Both use the same tap and
    // config; a context kept and handed out again would show up as equal pointers.
    auto first = delegate->tapCreateIOContext(tap, config.value());
    auto second = delegate->tapCreateIOContext(tap, config.value());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "a fresh context for each request";
    EXPECT_NE(first->queue(), second->queue()) << "each on a real-time queue of its own";
    EXPECT_EQ(first->tap(), tap);
}

TEST_F(DeviceChangeMuter, ADeviceWhoseChangeDoesNotAffectPlaybackIsNotMuted)
{
    ASSERT_TRUE(speakers);
    // Replaces the fixture's answers: the second one now says that no device's change affects
    // playback, and both hooks have to respect it.
    TNAudioMutingDeviceRoles::install(nullptr, [](const HDXDevice&) { return false; });
    beginDeviceChangeMuting(speakers);
    beginSystemOutputChange(speakers);
    world.world.advance(1s);
    EXPECT_TRUE(debugger()->lines().empty());
    std::shared_ptr<HDXTap> tap;
    // The hooks use the device's own muter, which is not the fixture's `muter`; tapVariety() would
    // look at the wrong one.
    auto deviceMuter = HDXDeviceChangeMuter::of(*speakers);
    deviceMuter->executor()->sync([&] { tap = deviceMuter->tap(); });
    EXPECT_FALSE(tap);
    EXPECT_EQ(HDXDeviceChangeMuter::of(*speakers), deviceMuter) << "one muter per device";
}

namespace {

// The hooks as the engine runs them: the shared engine, the shared process
// manager and the roles the device activity answers, nothing installed.
class DeviceChangeMutingHooks : public ::testing::Test {
protected:
    DeviceChangeMutingHooks()
    {
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        // The engine settings alone, without the process list behind them.
        TNAudioProcessListLink::shared() = {};
        // The shared process manager listens to the HAL it first met: this test's own.
        HDXProcessManager::resetSharedProcessManager();
        // Asked for only after the link is emptied and the old process manager dropped, so an
        // engine built here meets neither.
        engine = TNAudio::shared();
        world.world.runUntilIdle();
    }
    ~DeviceChangeMutingHooks() override
    {
        // Past the muting and the enforcement, whose timers run on the world's clock.
        world.world.advance(15s);
        world.world.runUntilIdle();
        // Member destructors run after this body, so the manager is forgotten while the world is
        // still there, and the next test's first request makes one for its own HAL.
        HDXProcessManager::resetSharedProcessManager();
        TNAudioDaemon::setShared(nullptr);
    }

    // The speakers' muter's tap variety; "(none)" while no tap runs.
    std::string tapVariety()
    {
        // The hooks choose the muter themselves, so it is looked up by device; `of` gives the same
        // one for the same device.
        auto muter = HDXDeviceChangeMuter::of(*speakers);
        std::string variety;
        muter->executor()->sync([&] { variety = muter->tap() ? muter->tap()->config().variety() : "(none)"; });
        return variety;
    }
    // Whether the debug log holds `line`.
    static bool logged(const std::string& line)
    {
        const auto lines = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Waits for a running process to report itself active instead of for a fixed time, since the
    // manager learns of the new process only as the world runs. The wait is bounded at 5 s.
    void play()
    {
        world.addAudioProcess(101, "Player", "com.example.player", {}, {ProcessTestWorld::kSpeakersUID}, false, true);
        world.world.advanceUntil([] {
            for (const auto& process : HDXProcessManager::sharedProcessManager()->runningProcesses()) {
                if (process->isActive())
                    return true;
            }
            return false;
        }, 5s);
    }

    RemoteTestSupport::Directory bus; // no daemon: taps wait for one
    ProcessTestWorld world;
    // Member initialisers run before the constructor's body, so the fake daemon is installed
    // before the engine is asked for.
    std::shared_ptr<engine_test::FakeDaemon> daemon = engine_test::FakeDaemon::install();
    std::shared_ptr<TNAudio> engine;
    std::shared_ptr<HDXDevice> speakers = world.speakers();
};

} // namespace

// One muting is followed from start to end: system variety at 2.1 s, application variety at 2.3 s
// after another default is set, and no tap at 4.3 s, past the four seconds the hook mutes for.
TEST_F(DeviceChangeMutingHooks, APlayingDefaultOutputIsMutedAsTheDefaultAndTapsAreEnforced)
{
    ASSERT_TRUE(speakers);
    play();
    // Playing alone does not turn enforcement on, so the later true comes from the hook.
    ASSERT_FALSE(engine->enforceOnDemandTaps());
    beginDeviceChangeMuting(speakers);
    world.world.runUntilIdle();
    EXPECT_TRUE(engine->enforceOnDemandTaps());
    EXPECT_TRUE(logged("Starting device change mute for " + speakers->description()))
        << "something plays on a plain device, so its change affects playback";
    world.world.advance(2100ms);
    EXPECT_EQ(tapVariety(), HDXTapVarietySystem) << "the speakers are the tracked system output";

    world.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, world.addOutputDevice("Other"));
    world.world.advance(200ms);
    EXPECT_EQ(tapVariety(), HDXTapVarietyApplication) << "the speakers are no longer the default";
    world.world.advance(2s);
    EXPECT_TRUE(logged("Stopping device change mute for " + speakers->description()));
    EXPECT_EQ(tapVariety(), "(none)");
}

// The same hook is called twice, first in silence and then with a player running. Only the second
// call turns enforcement on, so playback decides, and the missing tap shows that this hook starts
// no muting.
TEST_F(DeviceChangeMutingHooks, ASystemOutputChangeWhilePlayingEnforcesTapsWithoutMuting)
{
    ASSERT_TRUE(speakers);
    beginSystemOutputChange(speakers);
    world.world.runUntilIdle();
    EXPECT_FALSE(engine->enforceOnDemandTaps()) << "nothing plays";
    play();
    beginSystemOutputChange(speakers);
    world.world.runUntilIdle();
    EXPECT_TRUE(engine->enforceOnDemandTaps());
    EXPECT_EQ(tapVariety(), "(none)");
}
