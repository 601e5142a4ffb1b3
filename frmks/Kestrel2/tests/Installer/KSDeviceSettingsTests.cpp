// KSDeviceSettingsTests: the settings snapshot taken from and written back to the simulated audio system, with its gaps, and the UID lookups.
#include "KSDeviceSettings.h"

#include "HDXPropertyAddress.h"

#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace platform::coreaudio;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr AudioObjectPropertyScope kInput = kAudioObjectPropertyScopeInput;
constexpr AudioObjectPropertyScope kOutput = kAudioObjectPropertyScopeOutput;

// Describes one side of a device as a single stream of 32-bit samples with one frame per packet,
// so bytes per packet and per frame are both 4 times the channels: 8 for two channels. In
// `volumes`, key 0 is the side's main control and keys from 1 are channels; a channel left out has
// no control.
DeviceSideDescription side(UInt32 channels, std::map<UInt32, Float32> volumes, std::optional<bool> mute)
{
    DeviceSideDescription description;
    StreamDescription stream;
    stream.format = {48000, kAudioFormatLinearPCM, 9, 4 * channels, 1, 4 * channels, channels, 32, 0};
    description.streams.push_back(stream);
    description.volumes = std::move(volumes);
    description.mute = mute;
    return description;
}

// Three devices: a microphone and speaker pair whose channel 2 lacks a volume
// control (channel 3 has one), an aggregate, and an output-only device whose
// channels have mutes of their own.
class SettingsWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The functions under test find the audio system through the current HAL, so it is set
        // before a case runs and cleared in TearDown.
        HAL::setCurrent(m_hal);
        DeviceDescription interface;
        interface.uid = "Interface";
        interface.sampleRates = {{44100, 44100}, {48000, 48000}, {96000, 96000}};
        interface.sampleRate = 96000;
        interface.input = side(3, {{0, 0.5f}, {1, 0.25f}, {3, 0.75f}}, true);
        interface.output = side(2, {{0, 0.8f}, {1, 0.6f}, {2, 0.4f}}, false);
        m_interface = m_hal->addDevice(interface);

        DeviceDescription aggregate;
        aggregate.uid = "Aggregate";
        aggregate.transportType = kAudioDeviceTransportTypeAggregate;
        aggregate.output = side(2, {{0, 0.3f}}, std::nullopt);
        m_aggregate = m_hal->addDevice(aggregate);

        DeviceDescription speakers;
        speakers.uid = "Speakers";
        speakers.output = side(3, {}, std::nullopt);
        m_speakers = m_hal->addDevice(speakers);
        // The speakers get mutes on channels 1 and 2 of three and no main mute, so a list of their
        // mutes ends after two entries.
        setMute(m_speakers, kOutput, 1, true);
        setMute(m_speakers, kOutput, 2, false);
    }
    void TearDown() override { HAL::setCurrent(nullptr); }

    // Puts the mute straight into the simulated HAL, because a side's description has room for
    // just one mute and not for one per channel.
    void setMute(AudioObjectID device, AudioObjectPropertyScope scope, UInt32 element, bool muted)
    {
        m_hal->setProperty(device, {kFourCC("mute"), scope, element}, HALPropertyStore::scalar(muted ? 1 : 0, true));
    }

    std::shared_ptr<HAL> m_hal = HAL::create();
    AudioObjectID m_interface = 0;
    AudioObjectID m_aggregate = 0;
    AudioObjectID m_speakers = 0;
};

Array floats(std::initializer_list<float> values)
{
    Array array;
    for (float value : values)
        array.append(value);
    return array;
}

} // namespace

TEST_F(SettingsWorld, SnapshotHoldsWhatEachDeviceGivesAndStopsAtTheFirstGap)
{
    const Value snapshot = KSGetDeviceSettings();
    const Value* interface = snapshot.find("Interface");
    ASSERT_TRUE(interface);
    // The "ivs" list starts at channel 1 and ends at the first channel without a control: channel
    // 2 has none, so it holds 0.25 alone and channel 3's 0.75 is left out. The output has both
    // channels and gives 0.6 and 0.4. The main volumes, 0.5 and 0.8, have keys of their own.
    EXPECT_EQ(*interface,
        Value(Dictionary {{"r", 96000.0}, {"iv", 0.5f}, {"ivs", floats({0.25f})}, {"im", true}, {"ov", 0.8f}, {"ovs", floats({0.6f, 0.4f})},
            {"om", false}}))
        << interface->description();

    const Value* aggregate = snapshot.find("Aggregate");
    ASSERT_TRUE(aggregate);
    // The whole dictionary is compared, so an extra key fails too: this device has no mute and no
    // channel volumes, and neither leaves an empty entry behind.
    EXPECT_EQ(*aggregate, Value(Dictionary {{"ov", 0.3f}})) << "an aggregate keeps its volumes but no rate";

    const Value* speakers = snapshot.find("Speakers");
    ASSERT_TRUE(speakers);
    EXPECT_FALSE(speakers->find("iv")) << "no input channels, no input keys";
    // Three channels but two mutes: the list ends where channel 3 has none.
    EXPECT_EQ(*speakers->find("oms"), Value(Array {true, false}));
    EXPECT_TRUE(speakers->find("r"));
    EXPECT_EQ(snapshot.count(), 3u);
}

TEST_F(SettingsWorld, RestoringWritesEveryKeptValueBackAndSkipsWhatCannotBeWritten)
{
    const Value snapshot = KSGetDeviceSettings();
    // The audio service restarted and reset everything.
    auto scalar = [&](AudioObjectID device, AudioObjectPropertyScope scope, UInt32 element) {
        return GetDeviceVolume(device, scope, element);
    };
    // The values written here differ from the snapshot's, so a value that matches it afterwards
    // must have been restored and not merely left alone.
    SetDeviceVolume(m_interface, kInput, 0, 1.0f);
    SetDeviceVolumes(m_interface, kOutput, {1.0f, 1.0f});
    SetDeviceMute(m_interface, kInput, 0, false);
    SetDeviceMutes(m_speakers, kOutput, {false, true});
    ASSERT_TRUE(HDXPropertyAddress::deviceSampleRate().setDouble(44100, m_interface));
    // One property now refuses writes; the rest are still restored.
    m_hal->setWriteStatus(m_interface, {kFourCC("volm"), kOutput, 0}, kAudioHardwareIllegalOperationError);
    // The refusal is already in place, so this write does not take and the volume stays at 0.8.
    // The restore below is refused as well, which is why the last check still reads 0.8.
    SetDeviceVolume(m_interface, kOutput, 0, 0.1f);

    KSSetDeviceSettings(snapshot);
    EXPECT_EQ(scalar(m_interface, kInput, 0), 0.5f);
    // Channels 1 and 2 share a device and side with the refused main volume, so their return to
    // 0.6 and 0.4 shows that one failed write does not end the restore.
    EXPECT_EQ(scalar(m_interface, kOutput, 1), 0.6f);
    EXPECT_EQ(scalar(m_interface, kOutput, 2), 0.4f);
    EXPECT_EQ(GetDeviceMute(m_interface, kInput, 0), true);
    EXPECT_EQ(GetDeviceMutes(m_speakers, kOutput, 3), (std::vector<bool> {true, false}));
    EXPECT_EQ(HDXPropertyAddress::deviceSampleRate().doubleForObjectID(m_interface), 96000.0);
    EXPECT_EQ(scalar(m_interface, kOutput, 0), 0.8f) << "the refusal was not written, nor did it stop the rest";
}

TEST_F(SettingsWorld, RestoringSkipsDevicesThatAreGoneAndEntriesOfTheWrongKind)
{
    // Made by hand, with one usable value: "Unplugged" matches no device, "iv" is text, and "ivs"
    // holds text. Just the output volume 0.2 can be applied, and the input keeps the fixture's 0.5
    // and 0.25.
    Dictionary snapshot;
    snapshot.set("Unplugged", Dictionary {{"ov", 0.1f}});
    snapshot.set("Interface", Dictionary {{"iv", "loud"}, {"ivs", Array {Value("x")}}, {"ov", 0.2f}});
    KSSetDeviceSettings(snapshot);
    EXPECT_EQ(GetDeviceVolume(m_interface, kInput, 0), 0.5f);
    EXPECT_EQ(GetDeviceVolume(m_interface, kInput, 1), 0.25f);
    EXPECT_EQ(GetDeviceVolume(m_interface, kOutput, 0), 0.2f);
    // A snapshot that is not a dictionary at all has to be tolerated; the case passes this step by
    // returning from the call.
    KSSetDeviceSettings(Value("not a snapshot"));
}

TEST_F(SettingsWorld, LookupsTranslateUIDsAndDefaultDevices)
{
    const std::string interface = "Interface";
    const std::string missing = "Missing";
    EXPECT_EQ(KSDeviceIDFromUID(&interface), m_interface);
    EXPECT_EQ(KSDeviceIDFromUID(&missing), kAudioObjectUnknown);
    EXPECT_EQ(KSDeviceIDFromUID(nullptr), kAudioObjectUnknown);
    // Zero tries means that no lookup is made, so even a connected device comes back as unknown.
    EXPECT_EQ(KSDeviceIDFromUIDWithRetries(&interface, 0), kAudioObjectUnknown);

    ASSERT_TRUE(KSSetDeviceID(kFourCC("dOut"), m_speakers));
    EXPECT_EQ(KSResolveDeviceUID(kFourCC("dOut")), "Speakers");
    EXPECT_EQ(KSResolveDeviceUIDWithRetries(kFourCC("dOut"), 2), "Speakers");
    // A selector that names no default device gives an empty result, not an empty UID.
    EXPECT_FALSE(KSResolveDeviceUID(kFourCC("none")));
}

TEST_F(SettingsWorld, RetriesWaitOneSecondBetweenTriesAndNotAfterTheLast)
{
    // Time here is the world's own: the waits pass through advance(), so the case takes no real
    // seconds and can stop one nanosecond before a deadline.
    platform::testing::World world;
    std::atomic<bool> done {false};
    // Starts at 1 because kAudioObjectUnknown is 0; a zero at the end then proves that the lookup
    // returned and stored its result.
    std::atomic<AudioObjectID> found {1};
    auto queue = platform::dispatch::Queue::createSerial("test.retries");
    queue->async([&] {
        const std::string uid = "NeverConnected";
        // Three tries have two waits between them: at 0, 1 and 2 seconds. The call therefore ends
        // at 2 seconds exactly; a wait after the last try would move that to 3.
        found = KSDeviceIDFromUIDWithRetries(&uid, 3);
        done = true;
    });
    // One nanosecond short of the second wait's end the call must still be waiting, and the next
    // nanosecond must finish it.
    world.advance(std::chrono::seconds(2) - std::chrono::nanoseconds(1));
    EXPECT_FALSE(done.load());
    world.advance(std::chrono::nanoseconds(1));
    EXPECT_TRUE(done.load());
    EXPECT_EQ(found.load(), kAudioObjectUnknown);
}
