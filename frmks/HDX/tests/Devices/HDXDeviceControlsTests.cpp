// Tests of device controls: volume snapping and its 250 ms settling window on the virtual clock, channel fallbacks, balance, rates, overrides.
#include "DeviceTestWorld.h"
#include "HDXDeviceOverrides.h"
#include "HDXPropertyAddress.h"
#include "platform/CoreAudio/HALPropertyStore.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using devices_test::DeviceTestWorld;
using platform::coreaudio::HALCall;

namespace {

// Changes settings through HDXDevice and checks them against the simulated HAL, which halVolume()
// and callCount() ask directly, so the value a device object holds can be told from the one the
// hardware has. Speakers has a main volume control, a mute and a pan; Pair has only a volume on
// each of channels 1 and 2. A volume write opens a 250 ms settling window, so tests advance the
// clock by 300 ms where the next step must start with it closed.
const char* kControlsWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "sampleRates": [44100, 48000],
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false, "pan": 0.25}},
    {"uid": "Pair", "name": "Pair", "transport": "usb ",
     "output": {"streams": [{"channels": 2}], "volume": {"1": 0.5, "2": 0.5}}}
  ],
  "defaults": {"output": "Speakers"}
})";

constexpr AudioObjectPropertyScope kOutput = kAudioObjectPropertyScopeOutput;

// Reads the volume from the HAL, past any value held by HDXDevice. An unreadable control gives -1,
// which no expected volume equals.
float halVolume(AudioObjectID device, AudioObjectPropertyElement element)
{
    return HDXPropertyAddress::deviceVolumeScalar(kOutput, element).floatForObjectID(device).value_or(-1);
}

class HDXDeviceControls : public ::testing::Test {
protected:
    // Must stay the first member: the two below are initialised from it, and its constructor has
    // already started the manager and run the world until idle, so the devices can be looked up.
    DeviceTestWorld m_world{kControlsWorld};
    std::shared_ptr<HDXDevice> m_speakers = m_world.device("Speakers", false);
    AudioObjectID m_speakersID = m_world.id("Speakers");
};

TEST_F(HDXDeviceControls, VolumeSnapsToTheEnds)
{
    struct Case {
        double requested;
        float written;
    };
    // 0.9995 becomes 1 and 0.0005 becomes 0, while 0.999 is written as it is, so snapping at the
    // top begins above 0.999.
    for (Case c : {Case{0.9995, 1.0f}, Case{0.0005, 0.0f}, Case{0.5, 0.5f}, Case{0.999, 0.999f}}) {
        SCOPED_TRACE(c.requested);
        ASSERT_TRUE(m_speakers->setVolume(c.requested));
        EXPECT_EQ(halVolume(m_speakersID, 0), c.written);
        // Closes the settling window, so that each case starts without a pending write.
        m_world.world.advance(300ms);
    }
}

TEST_F(HDXDeviceControls, AWrittenVolumeHoldsForTheSettlingWindowThenTheDeviceIsReadOnce)
{
    ASSERT_TRUE(m_speakers->setVolume(0.2));
    EXPECT_DOUBLE_EQ(m_speakers->volume(), 0.2);
    EXPECT_TRUE(m_speakers->_volumeSetPending());

    // The device reports something else within the window: the written value stays.
    m_world.hal->setProperty(m_speakersID, {kFourCC("volm"), kOutput, 0}, platform::coreaudio::HALPropertyStore::float32(0.5f, true));
    m_world.world.advance(100ms);
    EXPECT_DOUBLE_EQ(m_speakers->volume(), 0.2);
    // Each write restarts the window. They come at 0, 100 and 200 ms, so it closes at 450 ms, not
    // at the 250 or 350 ms of the earlier writes.
    ASSERT_TRUE(m_speakers->setVolume(0.3));
    m_world.world.advance(100ms);
    ASSERT_TRUE(m_speakers->setVolume(0.4));

    // Full refreshes read the name; count them.
    auto refreshes = [&] { return m_world.hal->callCount(m_speakersID, kFourCC("lnam"), HALCall::GetData); };
    size_t before = refreshes();
    // Moves to 449 ms, past the point where the first two windows would have closed; a refresh
    // counted here would come from one of them.
    m_world.world.advance(249ms);
    EXPECT_EQ(refreshes(), before) << "the window closed early";
    EXPECT_DOUBLE_EQ(m_speakers->volume(), 0.4);
    m_world.world.advance(1ms);
    EXPECT_FALSE(m_speakers->_volumeSetPending());
    // Three writes lead to one full refresh, not one each.
    EXPECT_EQ(refreshes(), before + 1);
    m_world.world.runUntilIdle();
    // The volume now comes from the device as a float. 0.4f widened to double is not 0.4, so the
    // expected value is widened in the same way.
    EXPECT_DOUBLE_EQ(m_speakers->volume(), double(halVolume(m_speakersID, 0)));
}

TEST_F(HDXDeviceControls, WithoutAMainControlEveryStereoChannelIsWritten)
{
    auto pair = m_world.device("Pair", false);
    AudioObjectID pairID = m_world.id("Pair");
    // Pair has no volume on element 0, so the write has to go to elements 1 and 2 instead.
    ASSERT_TRUE(pair->setVolume(0.7));
    EXPECT_FLOAT_EQ(halVolume(pairID, 1), 0.7f);
    EXPECT_FLOAT_EQ(halVolume(pairID, 2), 0.7f);

    m_world.world.advance(300ms);
    // Only channel 1 refuses from here on. The call still succeeds, because channel 2 accepts the
    // value.
    m_world.hal->setWriteStatus(pairID, {kFourCC("volm"), kOutput, 1}, OSStatus(kFourCC("nope")));
    EXPECT_TRUE(pair->setVolume(0.3)) << "one channel took it";
    EXPECT_FLOAT_EQ(halVolume(pairID, 2), 0.3f);
    m_world.hal->setWriteStatus(pairID, {kFourCC("volm"), kOutput, 2}, OSStatus(kFourCC("nope")));
    // The refusal set on channel 1 is still in force, so now no channel takes the write and the
    // call fails.
    EXPECT_FALSE(pair->setVolume(0.9));
    m_world.world.advance(300ms);
}

TEST_F(HDXDeviceControls, BalanceIsThePanAroundTheMiddle)
{
    struct Case {
        double balance;
        float pan;
    };
    // The pan is (balance + 1) / 2 after the balance is clamped to -1..1: 0.5 gives 0.75, and 5 is
    // clamped to 1 and gives 1.0.
    for (Case c : {Case{1, 1.0f}, Case{-1, 0.0f}, Case{5, 1.0f}, Case{-5, 0.0f}, Case{0.5, 0.75f}}) {
        SCOPED_TRACE(c.balance);
        ASSERT_TRUE(m_speakers->setBalance(c.balance));
        // The HAL's notice of the previous case's write refreshes the device from another thread; what it read
        // before this write may land after it, until this write's own notice puts it right.
        m_world.world.runUntilIdle();
        EXPECT_FLOAT_EQ(HDXPropertyAddress::deviceStereoPan(kOutput, 0).floatForObjectID(m_speakersID).value_or(-1), c.pan);
        EXPECT_DOUBLE_EQ(m_speakers->balance(), std::clamp(c.balance, -1.0, 1.0));
    }
}

TEST_F(HDXDeviceControls, ThePanReadsAsABalanceAroundTheMiddle)
{
    // The world's speakers report a pan of 0.25.
    EXPECT_DOUBLE_EQ(m_speakers->balance(), -0.5);
    // Pair describes no pan, so its balance reads as the middle. For the speakers the pan is
    // turned back into a balance: 2 * 0.25 - 1 = -0.5.
    EXPECT_DOUBLE_EQ(m_world.device("Pair", false)->balance(), 0.0) << "no balance control";
}

TEST_F(HDXDeviceControls, RatesSourcesAndFormatsOutsideTheOfferAreRefusedWithoutAWrite)
{
    // Counts writes that reached the HAL, so a refusal made beforehand can be told from a write
    // the HAL turned down.
    auto writes = [&](AudioObjectPropertySelector selector) { return m_world.hal->callCount(m_speakersID, selector, HALCall::SetData); };
    // The world offers 44100 and 48000 for this device, so 96000 has to be refused before anything
    // is written.
    EXPECT_FALSE(m_speakers->setSampleRate(96000));
    EXPECT_EQ(writes(kFourCC("nsrt")), 0u);
    EXPECT_TRUE(m_speakers->setSampleRate(44100));
    EXPECT_EQ(writes(kFourCC("nsrt")), 1u);
    std::string unknown = "Line In";
    EXPECT_FALSE(m_speakers->setSource(&unknown));
    EXPECT_FALSE(m_speakers->setSource(nullptr));
    EXPECT_EQ(writes(kFourCC("ssrc")), 0u);
    HDXBasicStream odd = HDXBasicStream::withVirtualChannelCount(7, 12345);
    EXPECT_FALSE(m_speakers->setStreamFormat(odd));
    // The format already in use is accepted and still written: the stream counts one write below.
    EXPECT_TRUE(m_speakers->setStreamFormat(m_speakers->streamFormat()));
    // The physical format belongs to the device's first stream of the side, not to the device.
    AudioObjectID stream = HDXDeviceQueries::shared()._devicePrimaryStreamID(m_speakersID, kAudioObjectPropertyScopeOutput);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(m_world.hal->callCount(stream, kFourCC("pft "), HALCall::SetData), 1u);
    EXPECT_EQ(writes(kFourCC("pft ")), 0u);
}

TEST_F(HDXDeviceControls, ADisconnectedDeviceRefusesEverySetting)
{
    m_world.hal->removeDevice(m_speakersID);
    m_world.world.runUntilIdle();
    // The fixture's pointer keeps the object alive after its hardware has gone, so its setters can
    // still be called.
    ASSERT_FALSE(m_speakers->isConnected());
    std::string source = "Internal";
    EXPECT_FALSE(m_speakers->setMuted(true));
    EXPECT_FALSE(m_speakers->setVolume(0.1));
    EXPECT_FALSE(m_speakers->setBalance(0));
    // 48000 is a rate the device offered, and the format below is its own, so these refusals come
    // from the disconnection and not from the value.
    EXPECT_FALSE(m_speakers->setSampleRate(48000));
    EXPECT_FALSE(m_speakers->setSource(&source));
    EXPECT_FALSE(m_speakers->setStreamFormat(m_speakers->streamFormat()));
}

TEST_F(HDXDeviceControls, OverridesDecideWhatTheDeviceOffers)
{
    ASSERT_TRUE(m_speakers->hasVolume());
    m_speakers->setOverride(platform::foundation::Value(false), HDXDeviceHasVolumeKey);
    EXPECT_FALSE(m_speakers->hasVolume());
    // Without a volume control the device reads as full volume, whatever the hardware is set to.
    EXPECT_EQ(m_speakers->volume(), 1.0);
    EXPECT_TRUE(m_speakers->setVolume(0.25)) << "the device itself still changes";
    EXPECT_FLOAT_EQ(halVolume(m_speakersID, 0), 0.25f);
    // An empty value removes the override, and the 0.25 written meanwhile shows through. It is
    // exact as a float, so the double comparison holds.
    m_speakers->setOverride(std::nullopt, HDXDeviceHasVolumeKey);
    EXPECT_TRUE(m_speakers->hasVolume());
    EXPECT_DOUBLE_EQ(m_speakers->volume(), 0.25);

    ASSERT_TRUE(m_speakers->setMuted(true));
    m_world.world.runUntilIdle();
    EXPECT_TRUE(m_speakers->isMuted());
    m_speakers->setOverride(platform::foundation::Value(false), HDXDeviceHasMuteKey);
    // The hardware is still muted; without a mute control the device just no longer reports it.
    EXPECT_FALSE(m_speakers->isMuted());
    m_world.world.advance(300ms);
}

} // namespace
