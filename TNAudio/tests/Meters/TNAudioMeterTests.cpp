// TNAudioMeterTests: what a meter asks of the daemon stand-in as devices, activity and switches change, on the virtual clock.
#include "TNAudioMeter.h"

#include "MeterTestWorld.h"

#include "HDXChannelMapping.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXMeteredLevel.h"
#include "MWAppController.h"
#include "MWDebugCenter.h"

#include "platform/AppKit/Workspace.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Foundation/Array.h"

#include <gtest/gtest.h>

#include <cstring>

using meter_test::bundleReference;
using meter_test::MeterTestWorld;
using platform::observation::Observable;
using Strategy = TNMeterActivationStrategy;
using Kinds = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

// A world with one meter made through the manager and left to settle. The
// activity rules show with two devices: a meter of the system output alone
// meters it whatever plays there.
class OneMeter : public ::testing::Test {
protected:
    // Returns after settling, so the meter's first update has already run and a test can check its
    // state at once. The pointer is also kept in the fixture, and a second call just overwrites
    // it: a test that needs one meter after another has to destroy the earlier one through the
    // manager first, as the process list test does.
    std::shared_ptr<TNAudioMeter> makeMeter(HDXDeviceSet devices, std::vector<HDXProcessReference> processes, bool exclusive,
        Strategy strategy, std::optional<std::string> variety = std::nullopt)
    {
        meter = TNAudioMeterManager::shared()->createMeter(
            TNAudioMeterConfig(std::move(variety), std::move(devices), std::move(processes), exclusive, strategy));
        test.settle();
        return meter;
    }
    // Gives an empty string while there is no daemon meter, so a comparison with a recorded UID
    // fails instead of dereferencing null. Tests that switch the meter off copy this value
    // beforehand, because it can no longer be asked for afterwards.
    std::string daemonUID() const { return meter->daemonMeter() ? meter->daemonMeter()->uid() : ""; }
    // The device UIDs of one recorded request's sources, in order.
    static std::vector<std::string> sourceDevices(const meter_test::RecordingMeterDaemon::Request& request)
    {
        std::vector<std::string> uids;
        // A source without a device UID adds an empty string, so the result keeps one entry per
        // source and a missing UID shows up as a mismatch, not as a shorter list.
        for (const auto& source : request.config.sources())
            uids.push_back(source.deviceReference().deviceUID().value_or(""));
        return uids;
    }

    // Declared before the meter, so it is built first and destroyed last; the fixture lets go of
    // its meter while the world still exists.
    MeterTestWorld test;
    std::shared_ptr<TNAudioMeter> meter;
};

// Counts the announcements of "active", before and after.
struct ActiveAnnouncements {
    // With Prior the observer is called before the change, marked isPrior, and once more after it;
    // the conditional picks which counter to raise. The callback holds this object's address, so
    // the object must stay where it was built for as long as the token lives.
    explicit ActiveAnnouncements(TNAudioMeter& meter)
        : token(meter.observe("active", Observable::Prior | Observable::New, [this](const Observable::Change& change) {
            ++(change.isPrior ? willChange : didChange);
        }))
    {
    }
    int willChange = 0;
    int didChange = 0;
    // Declared last so that both counters are already zero when observing starts, and so that the
    // token is released before them.
    std::shared_ptr<Observable::Observation> token;
};

} // namespace

TEST_F(OneMeter, ADisabledStrategyNeverMetersAndDrawsDisabled)
{
    makeMeter({test.device("Speakers")}, {}, true, Strategy::disabled);
    // Playback starts after the meter exists, so a meter that reacted to activity would leave a
    // request in the recorder.
    test.play(501, true);
    test.settle();
    EXPECT_TRUE(meter->disabled());
    EXPECT_FALSE(meter->active());
    EXPECT_TRUE(meter->drawDisabled());
    // An empty record is stricter than an inactive meter: it also rules out a daemon meter that
    // was created and deleted again.
    EXPECT_TRUE(test.recorder->kinds().empty());
}

TEST_F(OneMeter, AnExclusivePassiveMeterFollowsPlaybackOnAnIdleOutput)
{
    // Set before the meter is made, so that the log compared at the end covers the meter's whole
    // life.
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    makeMeter({test.device("Speakers"), test.device("Headphones")}, {}, true, Strategy::passive);
    EXPECT_FALSE(meter->active());
    EXPECT_TRUE(meter->drawDisabled());

    test.play(501, true);
    test.settle();
    ASSERT_TRUE(meter->active());
    // Saved while the meter is active, since the delete request is matched against it after the
    // meter has let the daemon meter go.
    const std::string uid = daemonUID();
    EXPECT_TRUE(test.daemonHolds(uid));
    EXPECT_FALSE(meter->drawDisabled());

    test.play(501, false);
    test.settle();
    EXPECT_FALSE(meter->active());
    // Starting playback has to send one create and stopping it one delete, with nothing between
    // them; that is why the delete is read at index 1 below.
    EXPECT_EQ(test.recorder->kinds(), (Kinds {"create", "delete"}));
    EXPECT_EQ(test.recorder->requests()[1].uid, uid);
    EXPECT_FALSE(test.daemonHolds(uid));
    // The whole log is compared, so creation and destruction each have to be written once and in
    // this order.
    EXPECT_EQ(MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines(),
        (std::vector<std::string> {meter->description() + " creating meter", meter->description() + " destroying meter"}));
}

TEST_F(OneMeter, AProcessMeterMetersTheDefaultOutputOnlyWhileOneOfItsProcessesPlaysThere)
{
    makeMeter({test.device("Speakers"), test.device("Headphones")}, {bundleReference("com.example.player")}, false,
        Strategy::alwaysActive);
    EXPECT_FALSE(meter->active());
    // Activity on the device is not enough: process 502 is outside the list, so the meter has to
    // stay idle. Process 501, started next, is the one the list's reference covers.
    test.play(502, true);   // Another application.
    test.settle();
    EXPECT_FALSE(meter->active());
    test.play(501, true);
    test.settle();
    ASSERT_TRUE(meter->active());
    const auto requests = test.recorder->requests();
    // Stops the test before the indexing below, and shows that playback by the unlisted process
    // sent the daemon nothing.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, "create");
    EXPECT_EQ(sourceDevices(requests[0]), (std::vector<std::string> {"Speakers"}));
    // The daemon gets the process as the text of its reference, with the exclusive flag off, so
    // the list names what to meter and not what to leave out.
    const auto& source = requests[0].config.sources()[0];
    EXPECT_FALSE(source.isExclusive());
    EXPECT_EQ(source.processReferences(), (std::vector<std::string> {bundleReference("com.example.player").string()}));
    EXPECT_TRUE(source.deviceReference().isOnDemand());
    EXPECT_EQ(requests[0].config.channelCount(), 2u);
}

TEST_F(OneMeter, ProcessListsHoldBackOnlyMetersThatAreNotExclusive)
{
    // The exclusive flag decides what an empty list means. An exclusive meter leaves out the
    // listed processes, so an empty list leaves out nobody and it meters; the other kind takes in
    // just the listed ones, so an empty list gives it nothing to meter.
    struct Row {
        const char* what;
        bool exclusive;
        bool meters;
    };
    const Row rows[] = {{"exclusive, no processes", true, true}, {"not exclusive, no processes", false, false}};
    // Playing before either meter is made, so the rows differ in nothing but the flag.
    test.play(501, true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        makeMeter({test.device("Speakers"), test.device("Headphones")}, {}, row.exclusive, Strategy::alwaysActive);
        EXPECT_EQ(meter->active(), row.meters);
        // Resetting the pointer drops just the fixture's reference; the manager has to be told as
        // well. Settling then lets the work this causes finish before the next row makes its
        // meter.
        TNAudioMeterManager::shared()->destroyMeter(meter);
        meter.reset();
        test.settle();
    }
}

// A meter of the default output's role follows the system's switch with the same daemon meter.
TEST_F(OneMeter, ANewSystemOutputIsMergedIntoTheSameDaemonMeter)
{
    // The placeholder stands for a role, not for a device, so the configuration stays the same
    // below while the device it resolves to goes from Speakers to Headphones.
    makeMeter({virtualDefaultOutput()}, {}, true, Strategy::alwaysActive);
    ASSERT_TRUE(meter->active());
    const std::string uid = daemonUID();
    test.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, test.hal->deviceForUID("Headphones"));
    test.settle();
    const auto requests = test.recorder->requests();
    // Two requests, a create and then an update of the same UID, leave no room for a delete and a
    // second create.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, "create");
    EXPECT_EQ(sourceDevices(requests[0]), (std::vector<std::string> {"Speakers"}));
    EXPECT_EQ(requests[1].kind, "update");
    EXPECT_EQ(requests[1].uid, uid);
    EXPECT_EQ(sourceDevices(requests[1]), (std::vector<std::string> {"Headphones"}));
    // The existing source was brought up to date, not replaced.
    EXPECT_EQ(requests[1].config.sources()[0].uid(), requests[0].config.sources()[0].uid());
    EXPECT_TRUE(test.daemonHolds(uid));
}

// The alert sounds are metered on whichever device plays them, with no wait
// for activity or for the sound server to play.
TEST_F(OneMeter, TheAlertSoundMeterFollowsTheEffectsDeviceWithoutWaitingForActivity)
{
    // Made directly through the manager, because this configuration comes ready-made and makeMeter
    // would build its own.
    meter = TNAudioMeterManager::shared()->createMeter(TNAudioMeterConfig::systemSoundEffects());
    test.settle();
    ASSERT_TRUE(meter->active());
    // The default output stays where it was and just the effects device moves, so an update here
    // shows which of the two roles the meter follows.
    test.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::SoundEffects, test.hal->deviceForUID("Headphones"));
    test.settle();
    const auto requests = test.recorder->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, "create");
    EXPECT_EQ(requests[0].config.variety(), HDXMeterVarietySystem);
    EXPECT_EQ(sourceDevices(requests[0]), (std::vector<std::string> {"Speakers"}));
    // The process is read from a second copy of the configuration, so the test does not depend on
    // which process that is.
    EXPECT_EQ(requests[0].config.sources()[0].processReferences(),
        (std::vector<std::string> {TNAudioMeterConfig::systemSoundEffects().processes[0].string()}));
    EXPECT_EQ(requests[1].kind, "update");
    EXPECT_EQ(sourceDevices(requests[1]), (std::vector<std::string> {"Headphones"}));
}

// No redirect stands for every connected output; of those only the system
// output is metered while nothing plays elsewhere.
TEST_F(OneMeter, NoRedirectOffersEveryConnectedOutput)
{
    makeMeter({noRedirectDevice()}, {}, true, Strategy::enforcedActive);
    // A set, because the order of the devices does not matter here. A device without a UID would
    // add an empty name and fail the comparison.
    std::set<std::string> candidates;
    for (const auto& device : meter->meteredDevices())
        candidates.insert(device->deviceUID().value_or(""));
    EXPECT_EQ(candidates, (std::set<std::string> {"Speakers", "Surround", "Headphones", "Spare1", "Spare2"}));
    // The candidates and the devices really metered are separate answers: five outputs are on
    // offer, but with nothing playing the meter resolves to one.
    EXPECT_EQ(meter->resolvedDevices(), (HDXDeviceSet {test.device("Speakers")}));
}

TEST_F(OneMeter, SwitchesOffDeleteTheDaemonMeterAtTheNextUpdateWithOneAnnouncement)
{
    struct Row {
        const char* what;
        std::function<void(MeterTestWorld&, TNAudioMeter&)> off;
        std::function<void(MeterTestWorld&, TNAudioMeter&)> on;
    };
    // The state is set before the notification is posted, so a handler that reads it when called
    // sees the new value.
    auto session = [](bool active) {
        MWSetActiveSession(active);
        platform::appkit::Workspace::shared().notificationCenter().post(active
                ? platform::appkit::WorkspaceSessionDidBecomeActiveNotification
                : platform::appkit::WorkspaceSessionDidResignActiveNotification);
    };
    const Row rows[] = {
        {"meters disabled in the engine", [](MeterTestWorld&, TNAudioMeter&) { TNAudio::shared()->setMetersEnabled(false); },
            [](MeterTestWorld&, TNAudioMeter&) { TNAudio::shared()->setMetersEnabled(true); }},
        {"another user's session", [&](MeterTestWorld&, TNAudioMeter&) { session(false); },
            [&](MeterTestWorld&, TNAudioMeter&) { session(true); }},
        // Disabling alone schedules nothing: the next update acts on it.
        {"the meter disabled",
            [](MeterTestWorld&, TNAudioMeter& m) {
                m.setDisabled(true);
                m.scheduleUpdate();
            },
            [](MeterTestWorld&, TNAudioMeter& m) {
                m.setDisabled(false);
                m.scheduleUpdate();
            }},
    };
    makeMeter({test.device("Speakers")}, {}, true, Strategy::alwaysActive);
    // One meter goes through all the rows, so each row has to hand it on active; the first check
    // of the next row verifies that, and the request list after the loop covers the last one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(meter->active());
        // Read afresh in each row, because switching back on creates another daemon meter.
        const std::string uid = daemonUID();
        // Made after the meter is active and checked before it is switched on again, so the counts
        // cover the switching off alone.
        ActiveAnnouncements announced(*meter);
        row.off(test, *meter);
        test.settle();
        EXPECT_FALSE(meter->active());
        EXPECT_EQ(meter->peakStereoMax(), 0);
        EXPECT_EQ(announced.willChange, 1);
        EXPECT_EQ(announced.didChange, 1);
        EXPECT_FALSE(test.daemonHolds(uid));
        row.on(test, *meter);
        test.settle();
    }
    // One create from the start, then a delete and a create for each of the three rows: seven
    // requests. An extra update or a repeated delete in any row would break the list.
    EXPECT_EQ(test.recorder->kinds(), (Kinds {"create", "delete", "create", "delete", "create", "delete", "create"}));
}

TEST_F(OneMeter, ABurstOfChangesLeadsToOneUpdateAFifthOfASecondAfterTheDebounce)
{
    makeMeter({test.device("Speakers")}, {}, true, Strategy::alwaysActive);
    int updates = 0;
    // The token has to stay in scope, since the subscription ends with it. It is declared after
    // the counter it writes to and so goes first.
    auto token = meter->objectWillChange().sink([&](const platform::combine::Void&) { ++updates; });
    test.hal->removeDevice(test.hal->deviceForUID("Spare1"));
    // Lets the removal be heard before the clock moves, so that its delay is counted from this
    // moment.
    test.world.runUntilIdle();
    test.world.advance(50ms);
    test.hal->removeDevice(test.hal->deviceForUID("Spare2"));
    test.world.runUntilIdle();
    // The second removal comes 50 ms after the first and starts the wait again. At 299 ms after
    // it, which is 349 ms after the first, nothing may have happened yet; the next millisecond
    // completes 300 ms, a debounce of 100 plus the delay of 200. A wait counted from the first
    // removal would already have ended and failed the check below.
    test.world.advance(299ms);
    EXPECT_EQ(updates, 0);
    test.world.advance(1ms);
    // One update publishes the candidates and the metered devices.
    EXPECT_EQ(updates, 2);
    // Settling once more shows that the first removal left no update of its own behind.
    test.settle();
    EXPECT_EQ(updates, 2);
}

TEST_F(OneMeter, AlwaysActiveOnABluetoothInputWaitsForActivityUnlessAnEnforcedMeterKeepsItMetered)
{
    // The second argument asks for the input side of the device.
    auto headsetMic = test.device("HeadsetMic", true);
    makeMeter({headsetMic}, {}, true, Strategy::alwaysActive);
    EXPECT_FALSE(meter->active());
    auto enforced = TNAudioMeterManager::shared()->createMeter(
        TNAudioMeterConfig(std::nullopt, {headsetMic}, {}, true, Strategy::enforcedActive));
    test.settle();
    EXPECT_TRUE(enforced->active());
    // The first meter is asked to look again by hand, now that an enforced meter is active on the
    // same input; its strategy and the microphone's activity have not changed, so the other meter
    // is the one reason for it to become active.
    meter->scheduleUpdate();
    test.settle();
    EXPECT_TRUE(meter->active());
    // Destroying the enforced meter reschedules the meters it kept metering.
    TNAudioMeterManager::shared()->destroyMeter(enforced);
    // Drops the test's own reference too, so that it cannot keep the destroyed meter alive while
    // the other one is judged.
    enforced.reset();
    test.settle();
    EXPECT_FALSE(meter->active());
}

TEST_F(OneMeter, ChannelsFromTheThirdOnFollowTheLayoutOnlyForApplicationMeters)
{
    auto surround = test.device("Surround");
    // The rows can differ only because this layout is out of numeric order. With channels 1 to 6
    // in sequence each variety would give the same mapping and the test would prove nothing.
    ASSERT_EQ(surround->preferredChannelsForCurrentLayout(), (std::vector<UInt32> {1, 2, 5, 6, 3, 4}));
    struct Row {
        std::optional<std::string> variety;
        std::vector<std::string> sources;   // Destinations 1 to 6.
    };
    const Row rows[] = {
        {std::string(HDXMeterVarietyApplication), {"L", "R", "5", "6", "3", "4"}},
        {std::string(HDXMeterVarietySystem), {"L", "R", "3", "4", "5", "6"}},
        {std::nullopt, {"L", "R", "3", "4", "5", "6"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variety.value_or("none"));
        // Hides the fixture's meter on purpose of scope: this one is made without the manager and
        // is asked for its sources directly, so no daemon request or settling is involved.
        auto meter = TNAudioMeter::create(TNAudioMeterConfig(row.variety, {surround}, {}, true, Strategy::alwaysActive));
        const auto sources = meter->sourcesForDevices({surround});
        ASSERT_EQ(sources.size(), 1u);
        std::vector<std::string> mapped;
        // Raised before each comparison, so the destinations have to run 1, 2, 3 and so on without
        // a gap. The application row, for example, has to send device channel 5 to destination 3.
        uint64_t destination = 0;
        for (const auto& mapping : sources[0].channelMappings()) {
            mapped.push_back(mapping->source().description());
            EXPECT_EQ(mapping->destination().number(), ++destination);
        }
        EXPECT_EQ(mapped, row.sources);
    }
}

namespace {

// The output side of `device` as one stream of `channels` channels, as the HAL reports a reconfigured device.
void setOutputChannels(platform::coreaudio::HAL& hal, AudioObjectID device, UInt32 channels)
{
    platform::coreaudio::StoredProperty configuration;
    const UInt32 count = 1;
    // The bytes follow the AudioBufferList structure: a header that begins with the number of
    // buffers, then the buffers themselves. Resizing with zero also clears any padding between the
    // count and the first buffer.
    configuration.bytes.resize(kAudioBufferListHeaderSize, 0);
    std::memcpy(configuration.bytes.data(), &count, sizeof count);
    // All channels sit in a single interleaved buffer, whose size grows with their number: 4
    // channels give 8192 bytes. The data pointer is null because a stream configuration describes
    // the shape and carries no samples.
    const AudioBuffer buffer {channels, channels * 512 * 4, nullptr};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&buffer);
    configuration.bytes.insert(configuration.bytes.end(), bytes, bytes + sizeof buffer);
    hal.setProperty(device, {kFourCC("slay"), kAudioObjectPropertyScopeOutput, 0}, std::move(configuration));
}

// The preferred layout of the output side of `device`: one channel per label.
void setOutputLayout(platform::coreaudio::HAL& hal, AudioObjectID device, const std::vector<AudioChannelLabel>& labels)
{
    platform::coreaudio::StoredProperty layout;
    AudioChannelLayout header;
    // This tag tells a reader to take the channels from the descriptions that follow, so the count
    // set next has to equal the number of labels appended below.
    header.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
    header.mNumberChannelDescriptions = UInt32(labels.size());
    const auto* headerBytes = reinterpret_cast<const uint8_t*>(&header);
    // Copies just the header part. The structure itself ends in an array of one description, and
    // copying it whole would put an extra entry before the real ones.
    layout.bytes.assign(headerBytes, headerBytes + kAudioChannelLayoutHeaderSize);
    for (AudioChannelLabel label : labels) {
        AudioChannelDescription description;
        description.mChannelLabel = label;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&description);
        layout.bytes.insert(layout.bytes.end(), bytes, bytes + sizeof description);
    }
    layout.settable = true;
    hal.setProperty(device, {kFourCC("srnd"), kAudioObjectPropertyScopeOutput, 0}, std::move(layout));
}

} // namespace

// The daemon meters the layout's channels: more channels on a stereo device
// change nothing it is sent, while the same kind of change with a wider
// layout updates the daemon meter once.
TEST_F(OneMeter, AChannelCountChangeReachesTheDaemonOnlyWhenTheMeteredChannelsChange)
{
    auto speakers = test.device("Speakers");
    makeMeter({speakers}, {}, true, Strategy::alwaysActive);
    ASSERT_TRUE(meter->active());
    const std::string uid = daemonUID();
    // Forgets the create, so that what is recorded from here on comes from the changes below.
    test.recorder->clear();

    setOutputChannels(*test.hal, test.id("Speakers"), 4);
    test.settle();
    // The device has to have noticed its four channels before an empty record means anything;
    // otherwise the test would also pass if the change had never arrived.
    ASSERT_EQ(speakers->channelCount(), 4u);
    ASSERT_EQ(speakers->preferredChannelsForCurrentLayout(), (std::vector<UInt32> {1, 2}));
    EXPECT_TRUE(test.recorder->requests().empty()) << "the metered channels stayed the same";
    EXPECT_EQ(daemonUID(), uid);

    // Ls and Rs after the front pair.
    setOutputLayout(*test.hal, test.id("Speakers"), {1, 2, 5, 6});
    // Six channels against four labels: the daemon is expected to get 4, which tells the layout's
    // channels from the device's. Both properties are changed before settling, so that they lead
    // to a single update.
    setOutputChannels(*test.hal, test.id("Speakers"), 6);
    test.settle();
    // The labels 1, 2, 5 and 6 name speaker positions, whereas the result numbers the device's
    // channels; the third label therefore becomes channel 3, not 5.
    ASSERT_EQ(speakers->preferredChannelsForCurrentLayout(), (std::vector<UInt32> {1, 2, 3, 4}));
    const auto requests = test.recorder->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, "update");
    EXPECT_EQ(requests[0].uid, uid);
    EXPECT_EQ(requests[0].config.channelCount(), 4u);
    EXPECT_EQ(requests[0].config.sources()[0].channelMappings().size(), 4u);
}

TEST_F(OneMeter, ReadoutsAreTheLargestChannelOfTheDaemonsLevels)
{
    makeMeter({test.device("Speakers")}, {}, true, Strategy::alwaysActive);
    ASSERT_TRUE(meter->active());
    // One row per channel, each holding clip, peak and RMS in that order. The largest peak, -3, is
    // in the second row and the largest RMS, -20, in the first, so each readout needs its own
    // maximum; taking all three from the loudest channel would fail.
    platform::foundation::Array levels;
    levels.append(platform::foundation::Value(platform::foundation::Array {0.0f, -14.0f, -20.0f}));
    levels.append(platform::foundation::Value(platform::foundation::Array {1.0f, -3.0f, -25.0f}));
    auto reply = test.recorder->client()->control(platform::foundation::Dictionary {
        {"command", "setMeterLevels"}, {"uid", daemonUID()}, {"levels", platform::foundation::Value(std::move(levels))}});
    ASSERT_EQ(reply.find("error"), nullptr);
    EXPECT_FLOAT_EQ(meter->clipStereoMax(), 1.0f);
    // Peak and RMS are converted from the daemon's values by HDXMeteredLevel, while the clip value
    // above is passed on as it came.
    EXPECT_FLOAT_EQ(meter->peakStereoMax(), HDXMeteredLevel(-3.0f));
    EXPECT_FLOAT_EQ(meter->rmsStereoMax(), HDXMeteredLevel(-20.0f));
    // The readouts have to fall to zero at once, without settling, even though the daemon meter is
    // not deleted until a later update.
    meter->setDisabled(true);
    EXPECT_EQ(meter->peakStereoMax(), 0);
    EXPECT_EQ(meter->clipStereoMax(), 0);
}

// Two updates that both wait for a daemon meter end with the later one's;
// the other is deleted when it is replaced.
TEST_F(OneMeter, OverlappingUpdatesKeepTheDaemonMeterCreatedLast)
{
    makeMeter({test.device("Speakers"), test.device("Headphones")}, {}, true, Strategy::passive);
    ASSERT_FALSE(meter->active());
    // Playing, heard by the meter, but the delayed update it schedules not yet due.
    test.hal->setProcessRunning(test.process(501), false, true);
    test.world.runUntilIdle();
    platform::dispatch::Semaphore release;
    // This job occupies the manager queue until the semaphore is signalled, which holds both
    // updates at the point where they need that queue. It refers to a local semaphore, so the
    // signal has to be given before the test returns.
    TNAudioMeter::meterManagerQueue()->async([&] { release.wait(); });
    auto first = platform::concurrency::runTask([](std::shared_ptr<TNAudioMeter> m) { return m->update(); }, meter);
    // Lets the first update reach its wait before the second starts, which fixes the order of the
    // two creates.
    test.world.runUntilIdle();
    auto second = platform::concurrency::runTask([](std::shared_ptr<TNAudioMeter> m) { return m->update(); }, meter);
    test.world.runUntilIdle();
    // These two checks must not end the test early: returning here would leave the queue waiting
    // on a semaphore that is being destroyed.
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    release.signal();
    test.world.runUntil([&] { return first.isFinished() && second.isFinished(); });
    test.world.runUntilIdle();
    const auto requests = test.recorder->requests();
    // At least three and not exactly three, because the delayed update is still pending and may
    // add to the record; the checks below rely on the first three alone.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, "create");
    EXPECT_EQ(requests[1].kind, "create");
    EXPECT_EQ(requests[2].kind, "delete");
    EXPECT_EQ(requests[2].uid, requests[0].uid);
    EXPECT_EQ(daemonUID(), requests[1].uid);
    EXPECT_TRUE(test.daemonHolds(requests[1].uid));
    EXPECT_FALSE(test.daemonHolds(requests[0].uid));
}

TEST_F(OneMeter, TheInactiveMeterIsOneDisabledMeterOfNothing)
{
    const auto& inactive = TNAudioMeter::inactive();
    // Compares the pointers, so both calls have to give the same object and not merely equal ones.
    EXPECT_EQ(inactive, TNAudioMeter::inactive());
    EXPECT_EQ(inactive->config(),
        TNAudioMeterConfig(std::string(HDXMeterVarietySystem), {}, {}, false, Strategy::disabled));
    test.play(501, true);
    // Asks for an update outright while something plays, the strongest prompt a meter gets here,
    // and still nothing may be sent.
    inactive->scheduleUpdate();
    test.settle();
    EXPECT_TRUE(inactive->disabled());
    EXPECT_TRUE(inactive->drawDisabled());
    EXPECT_FALSE(inactive->active());
    // The shared inactive meter is not among the manager's meters, so code that goes through that
    // list does not meet it.
    EXPECT_TRUE(TNAudioMeterManager::shared()->allMeters().empty());
    EXPECT_TRUE(test.recorder->kinds().empty());
}
