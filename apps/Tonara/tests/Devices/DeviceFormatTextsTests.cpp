// DeviceFormatTextsTests: the rate and format texts of devices and streams, and the two device keys that follow the
// device's rate and connection.
#include "HDXDevice+TNDeviceFormatTexts.h"

#include <gtest/gtest.h>

#include "HDXBasicStream.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

namespace {

// The value initialisation zeroes whatever is not set here, such as the bytes per packet and per
// frame, so the expected texts rest on these five fields alone.
AudioStreamBasicDescription format(UInt32 formatID, UInt32 flags, UInt32 channels, UInt32 bits, double rate)
{
    AudioStreamBasicDescription desc {};
    desc.mFormatID = formatID;
    desc.mFormatFlags = flags;
    desc.mChannelsPerFrame = channels;
    desc.mBitsPerChannel = bits;
    desc.mSampleRate = rate;
    return desc;
}

// The four bytes are the characters of Core Audio's linear PCM identifier; a format with any other
// code counts as compressed in the cases below.
constexpr UInt32 kLPCM = 0x6C70636D;

TEST(DeviceFormatTexts, StreamIdentities)
{
    struct Case {
        const char* name;
        AudioStreamBasicDescription desc;
        const char* identity;
    };
    // In the PCM rows bit 0 of the flags decides the word: 9 has it set and reads Float, 12 has it
    // clear and reads Integer. The 24-bit row therefore says Float, because the bit depth has no
    // part in the choice. One control byte turns the whole code into eight hexadecimal digits
    // rather than just that byte, and a format ID of 0 gives "(none)" with neither channels nor
    // rate, although both are set.
    const Case cases[] = {
        {"stereo float at 48 kHz", format(kLPCM, 9, 2, 32, 48000), "2 ch 32-bit Float 48.0 kHz"},
        {"stereo float at 44.1 kHz", format(kLPCM, 9, 2, 32, 44100), "2 ch 32-bit Float 44.1 kHz"},
        {"16-bit integer", format(kLPCM, 12, 2, 16, 44100), "2 ch 16-bit Integer 44.1 kHz"},
        {"96 kHz keeps its fraction digit", format(kLPCM, 9, 8, 24, 96000), "8 ch 24-bit Float 96.0 kHz"},
        {"a compressed format by its code", format(0x61632D33, 0, 6, 0, 48000), "6 ch 'ac-3' 48.0 kHz"},
        {"a code beyond ASCII as Mac OS Roman", format(0x8061626D, 0, 2, 0, 48000), "2 ch '\u00C4abm' 48.0 kHz"},
        {"a code with a control byte in hexadecimal", format(0x0A616263, 0, 2, 0, 48000), "2 ch '0A616263' 48.0 kHz"},
        {"an invalid stream without a rate", format(0, 9, 2, 32, 48000), "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streamIdentity(HDXBasicStream(c.desc)), c.identity) << c.name;
    // The other text function has to give the same word for a description that is zero throughout.
    EXPECT_EQ(streamFormatDescription(HDXBasicStream(format(0, 0, 0, 0, 0))), "(none)");
}

TEST(DeviceFormatTexts, RateIdentities)
{
    // The identity keeps one decimal, so 44099.9 must not round up to 44100.0, and 48000 and
    // 48000.5 stay two different texts.
    EXPECT_EQ(sampleRateIdentity(44100), "44100.0");
    EXPECT_EQ(sampleRateIdentity(44099.9), "44099.9");
    EXPECT_NE(sampleRateIdentity(48000), sampleRateIdentity(48000.5)) << "rates apart by a fraction are told apart";
}

class DeviceRateTextsTest : public ::testing::Test {
protected:
    // The body runs after the members are initialised, so the device world already exists when the
    // swizzles go in.
    DeviceRateTextsTest() { installDeviceSwizzles(); }
    devices_test::DeviceTestWorld devices {R"({"devices": [
        {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "sampleRate": 44100, "sampleRates": [44100, 48000, 44099.7],
         "output": {"streams": [{"channels": 2}]}}]})"};
};

TEST_F(DeviceRateTextsTest, TheRateShowsItsWholeHertz)
{
    auto speakers = devices.device("Speakers", false);
    ASSERT_TRUE(speakers);
    // 44099.7 is the telling rate: the cast cuts it to 44099, so a display text that rounded to
    // 44100 would fail here.
    for (double rate : {44100.0, 48000.0, 44099.7}) {
        speakers->setSampleRate(rate);
        // Lets the work queued by the rate change finish, so that both readings below see the new
        // rate.
        devices.world.runUntilIdle();
        const std::string expected = std::to_string(static_cast<long long>(rate)) + " Hz";
        EXPECT_EQ(sampleRateDisplayString(*speakers), expected);
        // Held: the pointer read from it lives only as long as the value.
        const auto keyedValue = speakers->valueForKey("sampleRateDisplayString");
        const auto* keyed = keyedValue.get<std::string>();
        // The typed read gives a null pointer when the value is of another type, so this has to
        // stop the test before the dereference.
        ASSERT_TRUE(keyed);
        EXPECT_EQ(*keyed, expected);
    }
}

TEST_F(DeviceRateTextsTest, TheControlIsDisabledWhileTheDeviceIsGoneAndObserversAreTold)
{
    auto speakers = devices.device("Speakers", false);
    ASSERT_TRUE(speakers);
    // The callback writes here by reference. Declared before the observation, the vector is
    // destroyed after it and outlives the callback.
    std::vector<bool> told;
    auto observation = speakers->observe("sampleRateControlDisabled", platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change& change) {
            // A change whose new value is no Boolean is not recorded, so it shows up below as a
            // missing entry rather than as a wrong one.
            if (const bool* disabled = change.newValue.get<bool>())
                told.push_back(*disabled);
        });
    EXPECT_FALSE(sampleRateControlDisabled(*speakers));
    // The test's own shared pointer keeps the device object alive after its hardware is gone,
    // which is what lets it be asked again below.
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Speakers")));
    devices.world.runUntilIdle();
    EXPECT_TRUE(sampleRateControlDisabled(*speakers));
    const auto keyedValue = speakers->valueForKey("sampleRateControlDisabled");
    const auto* keyed = keyedValue.get<bool>();
    ASSERT_TRUE(keyed);
    EXPECT_TRUE(*keyed);
    // back() on an empty vector is undefined, hence the fatal check first. How many notices arrive
    // is left open; the last one has to say disabled.
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.back());
}

} // namespace
