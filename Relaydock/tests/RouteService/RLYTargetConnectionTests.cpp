// RLYTargetConnectionTests: connecting through a scripted picker window, the volume chosen and pushed or pulled, the
// output device's change handler (disconnects before and after the first connection, one device assigned twice), the
// errors a connection ends with, and the output state after the connection.
#include "RLYTargetConnection.h"

#include "AVOutputContextProtocol.h"
#include "RLYNetworkDevice.h"
#include "RLYNowPlaying.h"
#include "RLYOverrideKeys.h"
#include "RLYSystemAudioOutputContext.h"

#include "PWHelper.h"
#include "PWScriptedPlayer.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceReference.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXProcessState.h"
#include "ZLLogCapture.h"

#include "platform/Concurrency/Task.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Routing/OutputContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using platform::concurrency::Async;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::routing::OutputContext;
using platform::routing::OutputContextClass;
using platform::routing::OutputDevice;
using platform::routing::OutputDeviceDescription;

namespace {

// The receiver's ID in the routing, the target's MAC override and the base of both UIDs below,
// which ties the three views of one receiver together.
constexpr const char* kMac = "AA:BB:CC:DD:EE:FF";
// The UID of the program's own device for the receiver, with its prefix before the MAC. The
// system's UID below begins with the MAC itself, so the two cannot be confused.
const std::string kConnectedUID = std::string(RLYDeviceUIDPrefix) + kMac;
const std::string kSystemAirPlayUID = std::string(kMac) + "-Kitchen-airplay";

// The parent's device of the receiver: a MAC, a last volume and a mute the test sets, announced as the library does.
class TargetDevice : public HDXDevice {
public:
    TargetDevice() : HDXDevice(PassKey(), false)
    {
        m_reference = HDXDeviceReference::initWithAttributes(Dictionary {{"uid", Value(kConnectedUID)}, {"i", Value(false)}});
    }
    // The overrides and the observation helper are set up only after construction, so tests have
    // to use this and not the constructor; makeWorld needs the overrides to store the MAC.
    static std::shared_ptr<TargetDevice> create()
    {
        auto made = std::make_shared<TargetDevice>();
        made->makeOverrides(*made->m_reference);
        made->makeKVOHelper();   // processes that play on it announce themselves there
        return made;
    }
    bool isMuted() const override { return m_muted; }
    double volume() const override { return m_level; }
    // The write stands between the two announcements, so an observer that reads the device on the
    // second one gets the new value. The connection follows the target's mute and volume through
    // such changes.
    bool setMuted(bool muted) override
    {
        willChangeValueForKey("isMuted");
        m_muted = muted;
        didChangeValueForKey("isMuted");
        return true;
    }
    bool setVolume(double volume) override
    {
        willChangeValueForKey("volume");
        m_level = volume;
        didChangeValueForKey("volume");
        return true;
    }

private:
    bool m_muted = false;
    double m_level = 1.0;
};

// The hidden picker: routes the context to its receiver and answers it, or fails as told.
class ScriptedWindow : public RLYPickerSelection {
public:
    ScriptedWindow(std::shared_ptr<OutputContext> context, std::shared_ptr<OutputDevice> receiver)
        : m_context(std::move(context))
        , m_receiver(std::move(receiver))
    {
    }
    // Ignores the device it is given and works on the context passed at construction. The routing
    // is in place before the answer is returned, as it would be after a real selection.
    Async<std::shared_ptr<AVOutputDeviceProtocol>> selectDevice(std::shared_ptr<HDXDevice>) override
    {
        // Thrown before the context is touched, so a failed selection leaves nothing routed. The
        // error reaches the code that awaits this call.
        if (failure)
            throw *failure;
        // The single device and the list are set separately, which is why the tests that lose the
        // route clear both.
        m_context->setOutputDevice(m_receiver);
        m_context->setOutputDevices({m_receiver});
        // Wraps the context anew, so the caller gets a view of the routed receiver and not the
        // receiver object itself.
        co_return AVOutputContextBinding::wrap(m_context)->outputDevice();
    }
    // The spelling has to match the one in RLYPickerSelection, or this would override nothing.
    // Both calls are recorded in one list, so a test can check their order as well.
    void stopBrowing() override { calls.push_back("stopBrowsing"); }
    void close() override { calls.push_back("close"); }

    std::optional<RLYDeviceConnectionError> failure;
    std::vector<std::string> calls;

private:
    std::shared_ptr<OutputContext> m_context;
    std::shared_ptr<OutputDevice> m_receiver;
};

// Plain uses the default shared context and the program's own device. SystemAudio uses a context
// tagged with the MAC and adds the system's AirPlay device to the audio system.
enum class Context { Plain, SystemAudio };

// An audio system holding the receiver's device (and, for the system-audio context, the system's AirPlay device),
// the receiver as the routing sees it, the target device and a connection whose process around it is recorded.
class TargetConnectionTest : public ::testing::Test {
public:
    // Runs while the members still exist, so the world can finish the work that dropping the
    // connection leaves behind.
    ~TargetConnectionTest() override { tearDownWorld(); }

    // Builds everything from the audio system up to the connection, and may be called again for
    // each row, since it first removes the previous world and resets the counters.
    void makeWorld(Context kind, bool withReceiversDevice = true)
    {
        tearDownWorld();
        messages.clear();
        exits.clear();
        outputDeviceChanges = 0;
        mirrorStarts = 0;
        // Without the receiver's device the system still has an output, the speakers, so the test
        // sees a missing receiver and not an empty system.
        std::string devices = withReceiversDevice ? device(kConnectedUID) : device("Speakers");
        if (kind == Context::SystemAudio)
            devices += ", " + device(kSystemAirPlayUID);
        auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": [)" + devices + "]}");
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create(description.value()).value());
        HDXDeviceManager::sharedDeviceManager();
        // The manager has to know the devices before the connection is made and looks for them.
        world.runUntilIdle();
        OutputContextClass::shared().reset();

        receiver = std::make_shared<OutputDevice>(OutputDeviceDescription {.name = "Kitchen", .ID = kMac, .volume = 1.0f});
        if (kind == Context::SystemAudio) {
            systemContext = RLYSystemAudioOutputContext::makeSystemContext(kMac);
        } else {
            systemContext = OutputContextClass::shared().defaultSharedOutputContext();
        }
        context = AVOutputContextBinding::wrap(systemContext);
        window = std::make_shared<ScriptedWindow>(systemContext, receiver);
        target = TargetDevice::create();
        // The override is where the connection gets the receiver's MAC; one row below removes it
        // to make connecting fail.
        target->setOverride(Value(kMac), RLYDeviceID);
        follower = RLYNowPlaying::create();
        // Messages and exits are recorded instead of leaving the process. No window maker is
        // given, because connect() passes the scripted window in directly. The callbacks capture
        // the fixture, so the connection must not outlive it.
        connection = RLYTargetConnection::create(context, target, RLYTargetConnectionEnvironment {
            .send = [this](const RLYServiceToAppMessage& message) { messages.push_back(message.kind); },
            .terminate = [this](int32_t code, const std::string& reason) { exits.emplace_back(code, reason); },
            .makePickerWindow = nullptr,
            .outputDeviceChanged = [this] { ++outputDeviceChanges; },
            .startMirror = [this] { ++mirrorStarts; },
            .isRendering = [this] { return rendering; },
            .needsDevicesUpdate = [] { },
            .nowPlaying = follower,
        });
    }
    // Takes things down from the top: the connection and the follower first, then the device
    // manager they use, and the HAL last. The world runs in between, so queued work still finds
    // what lies below it.
    void tearDownWorld()
    {
        connection.reset();
        follower.reset();
        world.runUntilIdle();
        if (HDXDeviceManager::existingDeviceManager()) {
            HDXDeviceManager::resetSharedDeviceManager();
            world.runUntilIdle();
        }
        OutputContextClass::shared().reset();
        platform::coreaudio::HAL::setCurrent(nullptr);
    }
    // The name is "Kitchen" whatever the UID, so devices can be told apart only by UID. Each
    // starts at full volume and unmuted, which the expected values below rely on.
    static std::string device(const std::string& uid)
    {
        return R"({"uid": ")" + uid + R"(", "name": "Kitchen", "output": {"streams": [{"channels": 2}], "volume": 1.0, "mute": false}})";
    }

    // Runs the connection to its end: nothing when it succeeded, else what it threw.
    std::exception_ptr connect()
    {
        auto task = platform::concurrency::runDetached([this]() -> Async<void> { co_await connection->connectToTargetDevice(window); });
        // The 60 s pass on the virtual clock, well beyond the connection's own limit of about 10
        // s, so only a connection that is stuck reaches them.
        if (!world.advanceUntil([&] { return task.isFinished(); }, 60s)) {
            ADD_FAILURE() << "the connection had not ended after 60 s";
            // A non-null result makes the caller's check fail too, so the test does not go on with
            // an unfinished connection.
            return std::make_exception_ptr(std::runtime_error("unfinished"));
        }
        try {
            // Throws again whatever the connection ended with; the catch hands it back as a
            // pointer, so one helper serves both the tests that succeed and those that fail.
            task.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    void updateOutputState()
    {
        auto task = platform::concurrency::runDetached([this]() -> Async<void> { co_await connection->updateOutputState(); });
        // The task's end is awaited first, then whatever it queued, such as messages or an exit,
        // so a test can check the records right after this call.
        world.runUntil([&] { return task.isFinished(); });
        world.runUntilIdle();
    }
    std::shared_ptr<HDXDevice> connectedDevice(const std::string& uid) const
    {
        return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false);
    }
    // The output device as a new view of the same system object.
    std::shared_ptr<AVOutputDeviceProtocol> receiverView() const { return AVOutputContextBinding::wrap(systemContext)->outputDevice(); }

    // Keeps stored settings, such as the last volume, in a scratch directory. As the first member
    // it is destroyed last, after the world and the objects that may still use it.
    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    std::shared_ptr<OutputDevice> receiver;
    std::shared_ptr<OutputContext> systemContext;
    std::shared_ptr<AVOutputContextProtocol> context;
    std::shared_ptr<ScriptedWindow> window;
    std::shared_ptr<TargetDevice> target;
    std::shared_ptr<RLYNowPlaying> follower;
    std::shared_ptr<RLYTargetConnection> connection;
    std::vector<RLYServiceToAppMessage::Kind> messages;
    std::vector<std::pair<int32_t, std::string>> exits;
    int outputDeviceChanges = 0;
    int mirrorStarts = 0;
    // Read through the environment's callback on each question, so a test can change it while
    // connected.
    bool rendering = false;
};

using Kind = RLYServiceToAppMessage::Kind;

// Each row sets the receiver's volume, the stored volume and the mute before connecting, then
// reads three places: the connected device's volume and mute, and the receiver's volume.
TEST_F(TargetConnectionTest, ConnectingChoosesTheVolumeAndPushesItUnlessTheSystemKeepsIt)
{
    struct Case {
        const char* name;
        Context context;
        std::optional<double> lastVolume;
        bool muted;
        float receiverVolume;
        double connectedVolume;   // what the connected device gets
        float pushed;             // what the receiver's output device holds afterwards
    };
    // The row without a last volume comes first: the rows share the receiver's UID, and the settings file's change
    // notice of an earlier row's stored volume reaches the store as a real event, unordered with the virtual clock,
    // so it could bring 0.4 back after the row had removed it.
    const Case cases[] = {
        {"no last volume: the output device's", Context::Plain, std::nullopt, false, 0.6f, 0.6, 0.6f},
        {"a last volume of 0.4", Context::Plain, 0.4, false, 1.0f, 0.4, 0.4f},
        {"muted", Context::Plain, 0.4, true, 1.0f, 0.4, 0.0f},
        {"an associated audio device", Context::SystemAudio, 0.4, false, 1.0f, 0.4, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeWorld(c.context);
        receiver->setVolume(c.receiverVolume);
        setRlyLastVolume(*target, c.lastVolume);
        target->setMuted(c.muted);
        ASSERT_EQ(connect(), nullptr);
        world.runUntilIdle();

        // The context decides which audio device is the connected one: the system's AirPlay
        // device, or the program's own.
        auto connected = connectedDevice(c.context == Context::SystemAudio ? kSystemAirPlayUID : kConnectedUID);
        ASSERT_NE(connected, nullptr);
        // The tolerance is for float values read as double: 0.6f is about 0.60000002, which
        // differs from 0.6 by far less than 1e-6.
        EXPECT_NEAR(connected->volume(), c.connectedVolume, 1e-6);
        EXPECT_EQ(connected->isMuted(), c.muted);
        // Muting pushes 0 to the receiver while the connected device keeps its 0.4. With an
        // associated device nothing is pushed, so the receiver stays at 1.0.
        EXPECT_FLOAT_EQ(receiver->volume(), c.pushed);
        EXPECT_EQ(messages, (std::vector<Kind> {Kind::deviceConnecting, Kind::deviceConnected}));
        EXPECT_EQ(window->calls, (std::vector<std::string> {"close", "stopBrowsing"}));
        EXPECT_EQ(outputDeviceChanges, 1);
        messages.clear();
    }
}

// Checks both directions in turn: a change at the receiver has to reach the connected device, then
// a change of the target has to reach the receiver. With an associated device neither may happen.
TEST_F(TargetConnectionTest, TheVolumeFollowsBothWaysWithoutAnAssociatedDeviceOnly)
{
    struct Case {
        const char* name;
        Context context;
        float receiverVolume;   // set on the receiver, then the context's volume notice
        bool connectedMuted;
        double connectedVolume;
    };
    const Case cases[] = {
        {"0 mutes and keeps the volume", Context::Plain, 0.0f, true, 0.4},
        {"0.7 sets it and unmutes", Context::Plain, 0.7f, false, 0.7},
        // The receiver's own device is not the connected one here: it keeps what it had.
        {"nothing with an associated device", Context::SystemAudio, 0.0f, false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeWorld(c.context);
        // Gives the connected device a start of 0.4 in the plain rows, so "keeps the volume" can
        // be told from a reset to 0 or to 1.0.
        setRlyLastVolume(*target, 0.4);
        ASSERT_EQ(connect(), nullptr);
        world.runUntilIdle();
        auto own = connectedDevice(kConnectedUID);
        ASSERT_NE(own, nullptr);
        // Connecting leaves the device unmuted, so without this the row would pass even if 0.7 did
        // not lift a mute.
        if (c.context == Context::Plain && c.connectedMuted == false)
            own->setMuted(true);   // to see it unmuted
        world.runUntilIdle();

        receiver->setVolume(c.receiverVolume);
        // The context's value only triggers the notice and differs on purpose. With 0.7 on the
        // receiver it is 0.71, and the check below accepts only 0.7, so the volume has to be read
        // from the receiver.
        systemContext->setVolume(c.receiverVolume + 0.01f);
        // The notice takes effect after 100 ms. The clock gets there in two steps, with queued
        // work run after each.
        world.advance(99ms);
        world.runUntilIdle();
        world.advance(1ms);
        world.runUntilIdle();
        EXPECT_EQ(own->isMuted(), c.connectedMuted);
        EXPECT_NEAR(own->volume(), c.connectedVolume, 1e-6);

        // The target device's changes reach the receiver, unless the system keeps its volume.
        target->setVolume(0.25);
        world.runUntilIdle();
        EXPECT_FLOAT_EQ(receiver->volume(), c.context == Context::Plain ? 0.25f : c.receiverVolume);
        target->setMuted(true);
        world.runUntilIdle();
        // In the plain rows muting the target shows up as 0 at the receiver. In the last row the
        // receiver keeps the volume the test gave it.
        EXPECT_FLOAT_EQ(receiver->volume(), c.context == Context::Plain ? 0.0f : c.receiverVolume);
    }
}

TEST_F(TargetConnectionTest, ALostOutputDeviceEndsTheProcessOnlyAfterTheFirstConnection)
{
    makeWorld(Context::Plain);
    ASSERT_EQ(connect(), nullptr);
    world.runUntilIdle();
    messages.clear();

    // Still connecting: reported, no exit.
    connection->setConnectedOutputDevice(nullptr);
    world.runUntilIdle();
    EXPECT_EQ(messages, std::vector<Kind> {Kind::deviceWasDisconnected});
    EXPECT_TRUE(exits.empty());

    // Before the first connection completed, a device that comes back is not reported.
    connection->setConnectedOutputDevice(receiverView());
    world.runUntilIdle();
    EXPECT_EQ(messages, std::vector<Kind> {Kind::deviceWasDisconnected});

    // From here on a loss also ends the process, and a device that comes back is reported.
    connection->setHasCompletedInitialConnect();
    // The receiver was assigned again above, so this is a real change from a device to none;
    // assigning none twice in a row would test nothing.
    connection->setConnectedOutputDevice(nullptr);
    world.runUntilIdle();
    connection->setConnectedOutputDevice(receiverView());
    world.runUntilIdle();
    // The first entry is left from the loss while connecting; the other two come from the loss and
    // the return after completion.
    EXPECT_EQ(messages, (std::vector<Kind> {Kind::deviceWasDisconnected, Kind::deviceWasDisconnected, Kind::deviceConnected}));
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], (std::pair<int32_t, std::string> {2, "target device disconnected"}));
}

TEST_F(TargetConnectionTest, TheSameOutputDeviceAssignedTwiceDoesNothing)
{
    makeWorld(Context::Plain);
    ASSERT_EQ(connect(), nullptr);
    // With the first connection completed, a wrongly noticed change would have more visible
    // effects, so the empty message list below says more.
    connection->setHasCompletedInitialConnect();
    world.runUntilIdle();
    messages.clear();
    const int changes = outputDeviceChanges;

    // Started after connecting, so the log line of the connection's own device change is not
    // captured.
    ZLLogCapture capture;
    connection->setConnectedOutputDevice(receiverView());   // another view of the very same receiver
    world.runUntilIdle();
    EXPECT_FALSE(capture.contains("AVOutputContext device changed"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(outputDeviceChanges, changes);

    // An equal receiver's new object is a change.
    auto renewed = std::make_shared<OutputDevice>(OutputDeviceDescription {.name = "Kitchen", .ID = kMac});
    // The name and the ID are the same but the object is another. The handler therefore has to
    // compare which system object lies behind a view, and not its ID.
    systemContext->setOutputDevice(renewed);
    connection->setConnectedOutputDevice(receiverView());
    world.runUntilIdle();
    EXPECT_TRUE(capture.contains("AVOutputContext device changed"));
    EXPECT_EQ(outputDeviceChanges, changes + 1);
    EXPECT_TRUE(messages.empty());   // only a device coming back after none is reported
}

TEST_F(TargetConnectionTest, ConnectingFailsWithTheErrorsTheExitCodesAreMadeOf)
{
    struct Case {
        const char* name;
        // Runs after makeWorld and before connecting, so it can spoil one part of an otherwise
        // working setup.
        std::function<void(TargetConnectionTest&)> arrange;
        std::optional<RLYDeviceConnectionError::Code> code;   // none: a time-out
        std::vector<Kind> sent;
        std::vector<std::string> windowCalls;
    };
    // The MAC is checked first, so without it nothing is sent and the window is not touched. Once
    // the picker is in use, the window is closed and its browsing stopped, whether the picker or
    // the later wait fails.
    const Case cases[] = {
        {"no MAC", [](TargetConnectionTest& t) { t.target->setOverride(std::nullopt, RLYDeviceID); },
            RLYDeviceConnectionError::Code::incompleteTXTRecord, {}, {}},
        {"the picker's error", [](TargetConnectionTest& t) { t.window->failure = RLYDeviceConnectionError {RLYDeviceConnectionError::Code::sliderNotFound}; },
            RLYDeviceConnectionError::Code::sliderNotFound, {Kind::deviceConnecting}, {"close", "stopBrowsing"}},
        {"the system's device never comes", [](TargetConnectionTest& t) { t.systemContext->setAssociatedAudioDeviceID("Missing-airplay"); },
            std::nullopt, {Kind::deviceConnecting}, {"close", "stopBrowsing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeWorld(Context::Plain);
        c.arrange(*this);
        const auto started = world.now();
        auto error = connect();
        // Has to stop the test, because rethrowing a null pointer is undefined. An error of a type
        // other than the two caught below escapes and fails the test as well.
        ASSERT_NE(error, nullptr);
        try {
            std::rethrow_exception(error);
        } catch (const RLYDeviceConnectionError& connectionError) {
            ASSERT_TRUE(c.code.has_value());
            EXPECT_EQ(connectionError.code, *c.code);
        } catch (const OperationTimeout& timeout) {
            EXPECT_FALSE(c.code.has_value());
            EXPECT_EQ(timeout.operation, "connectToTargetDevice(window:)");
            // The limit is 10 s on the virtual clock, and the second bound makes sure that the
            // connection does not wait noticeably longer.
            EXPECT_GE(world.now() - started, 10s);
            EXPECT_LT(world.now() - started, 11s);
        }
        EXPECT_EQ(messages, c.sent);
        EXPECT_EQ(window->calls, c.windowCalls);
        messages.clear();
    }
}

TEST_F(TargetConnectionTest, TheOutputStateRunsTheMirrorTellsTheFollowerAndEndsALostRoute)
{
    makeWorld(Context::Plain);
    ASSERT_EQ(connect(), nullptr);
    connection->setHasCompletedInitialConnect();
    world.runUntilIdle();

    rendering = true;
    // The follower and the mirror react to this call and not to the flag itself, so each change of
    // the flag is followed by an update.
    updateOutputState();
    EXPECT_TRUE(follower->active());
    EXPECT_EQ(mirrorStarts, 1);
    rendering = false;
    updateOutputState();
    EXPECT_FALSE(follower->active());
    EXPECT_TRUE(exits.empty());

    // The context no longer routes anywhere: the route is gone.
    systemContext->setOutputDevice(nullptr);
    // Both the single device and the list are cleared, since the picker set both. The loss is then
    // found by the update, without the test assigning a null device itself.
    systemContext->setOutputDevices({});
    updateOutputState();
    ASSERT_FALSE(exits.empty());
    EXPECT_EQ(exits[0], (std::pair<int32_t, std::string> {2, "target device disconnected"}));
    EXPECT_EQ(connection->connectedOutputDevice(), nullptr);
}

TEST_F(TargetConnectionTest, TheConnectedDeviceIsLostOnlyOnceItWasSeenConnected)
{
    // Without the receiver's device the connected device is a placeholder that never was connected.
    makeWorld(Context::Plain, false);
    ASSERT_EQ(connect(), nullptr);
    connection->setHasCompletedInitialConnect();
    world.advance(1s);
    // Although the program's audio device is missing, the routed output device stays: absence
    // alone does not count as a loss.
    EXPECT_NE(connection->connectedOutputDevice(), nullptr);
    EXPECT_EQ(messages, (std::vector<Kind> {Kind::deviceConnecting, Kind::deviceConnected}));
    EXPECT_TRUE(exits.empty());

    makeWorld(Context::Plain);
    ASSERT_EQ(connect(), nullptr);
    connection->setHasCompletedInitialConnect();
    // Gives the connection time to see the device as connected, which is what makes the removal
    // below count as a loss.
    world.advance(1s);
    auto& hal = *platform::coreaudio::HAL::current();
    // Removes the audio device only; the context still routes to the receiver. The loss therefore
    // has to be noticed from the audio system's side.
    ASSERT_TRUE(hal.removeDevice(hal.deviceForUID(kConnectedUID)));
    world.advance(1s);
    EXPECT_EQ(connection->connectedOutputDevice(), nullptr);
    EXPECT_EQ(messages, (std::vector<Kind> {Kind::deviceConnecting, Kind::deviceConnected, Kind::deviceWasDisconnected}));
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].first, 2);
}

TEST_F(TargetConnectionTest, PlayingApplicationsArePausedOnceHoweverOftenTheRouteIsLost)
{
    makeWorld(Context::Plain);
    // The player's record is shared by the process, so it is emptied before the test and again at
    // its end.
    PWScriptedPlayer::reset();
    auto state = HDXProcessState::initWithReference(*HDXProcessReference::initWithProcessID(602));
    state->setProcessID(602);
    state->setName("hlxagent");
    state->setActive(true);
    // The process plays on the target device, which makes it one of the applications to pause when
    // the route is lost.
    state->setActiveDevices({target});
    auto process = HDXProcess::initWithState(state);
    ASSERT_TRUE(process->isExempt());
    ASSERT_EQ(connect(), nullptr);
    world.runUntilIdle();

    // Two losses while still connecting, each followed by the receiver's return, so that the
    // second is a change again and not a repeated null.
    for (int lost = 0; lost < 2; ++lost) {
        connection->setConnectedOutputDevice(nullptr);
        world.runUntilIdle();
        connection->setConnectedOutputDevice(receiverView());
        world.runUntilIdle();
    }
    connection->setHasCompletedInitialConnect();
    systemContext->setOutputDevice(nullptr);
    systemContext->setOutputDevices({});
    updateOutputState();
    // The whole list is compared, so a second pause for a later loss would fail here.
    EXPECT_EQ(PWScriptedPlayer::sentCommands(), std::vector<int> {kPWCommandPause});
    // Each loss is still reported, although only one pause is sent: two from the loop and one from
    // the update after the first connection was completed.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), Kind::deviceWasDisconnected), 3);
    PWScriptedPlayer::reset();
}

} // namespace
