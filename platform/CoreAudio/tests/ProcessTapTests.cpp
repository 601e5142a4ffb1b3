// ProcessTapTests: process taps made and destroyed at run time, their descriptions as the audio system keeps them, and scripted refusals.
#include "platform/CoreAudio/ProcessTap.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"

#include <gtest/gtest.h>

using namespace platform::coreaudio;

namespace {

// Process taps are created from descriptions, queried and destroyed through the AudioHardware
// calls, and the status codes and formats that come back are checked. Those calls work on the
// current HAL, so each test installs a small world before its first call and clears it at the end.
// No world here has processes, since only the taps themselves matter and nothing is rendered.
std::shared_ptr<HAL> worldWithSpeakers()
{
    auto world = AudioWorldReader::read(R"({"devices": [{"uid": "Speakers", "output": {"streams": [{"channels": 2}]}}]})");
    EXPECT_TRUE(world.ok());
    auto hal = HAL::create(world.value());
    EXPECT_TRUE(hal.ok());
    HAL::setCurrent(hal.value());
    return hal.value();
}

} // namespace

TEST(ProcessTap, MadeTapsCarryTheirDescriptionUntilDestroyed)
{
    auto hal = worldWithSpeakers();
    // 7 and 9 name no process in this world, and creation still succeeds. A description made this
    // way reports both "excluding" and "exclusive" as true.
    auto description = CATapDescription::excludingProcesses({7, 9}, "Speakers", 0);
    description.setName("tap");
    description.setMuteBehavior(CATapDescription::kMutedWhenTapped);
    AudioObjectID tap = 0;
    ASSERT_EQ(AudioHardwareCreateProcessTap(description, &tap), 0);
    EXPECT_NE(tap, 0u);
    const auto json = description.json();
    EXPECT_EQ(json["uid"], description.uuid());
    EXPECT_EQ(json["deviceUID"], "Speakers");
    EXPECT_EQ(json["stream"], 0);
    EXPECT_EQ(json["excluding"], true);
    EXPECT_EQ(json["exclusive"], true);
    EXPECT_EQ(json["processes"], nlohmann::json::array({7, 9}));
    EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), 0);
    // The ID stops being valid with the first call, so destroying it again is an error and not a
    // silent success.
    EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), kAudioHardwareBadObjectError);
    HAL::setCurrent(nullptr);
}

TEST(ProcessTap, RefusesUnknownDevicesAndScriptedCreations)
{
    auto hal = worldWithSpeakers();
    AudioObjectID tap = 0;
    // The device UID is checked at creation, even with no process to tap.
    EXPECT_EQ(AudioHardwareCreateProcessTap(CATapDescription::withProcesses({}, "Nowhere", 0), &tap), kAudioHardwareBadDeviceError);
    // Scripts the next three creations to succeed, fail and succeed. They are mixdowns, which name
    // no device, so the refusal can come only from the script.
    failNextProcessTapCreations(kAudioHardwareUnspecifiedError, 1, 1);
    EXPECT_EQ(AudioHardwareCreateProcessTap(CATapDescription::stereoMixdownOfProcesses({}), &tap), 0);
    EXPECT_EQ(AudioHardwareCreateProcessTap(CATapDescription::stereoMixdownOfProcesses({}), &tap), kAudioHardwareUnspecifiedError);
    EXPECT_EQ(AudioHardwareCreateProcessTap(CATapDescription::stereoMixdownOfProcesses({}), &tap), 0);
    HAL::setCurrent(nullptr);
}

// A tap's format, which sizes the input streams of the aggregates it joins, has the channels of what it taps.
TEST(ProcessTap, ATapHasEveryChannelOfTheStreamItTaps)
{
    auto world = AudioWorldReader::read(
        R"({"devices": [{"uid": "Interface", "output": {"streams": [{"channels": 2}, {"channels": 6}]}}]})");
    ASSERT_TRUE(world.ok());
    auto hal = HAL::create(world.value());
    ASSERT_TRUE(hal.ok());
    HAL::setCurrent(hal.value());
    // Takes the description by value, so the caller's copy stays as it was.
    auto monoOf = [](CATapDescription description) {
        description.setMono(true);
        return description;
    };
    struct Row {
        const char* what;
        CATapDescription description;
        UInt32 channels;
    };
    // The width comes from the tapped stream, not from the device's first one, and excluding
    // processes does not change it. Mono overrides it with 1, and a mixdown, having no stream, is
    // 2.
    const Row rows[] = {
        {"the first, stereo stream", CATapDescription::withProcesses({}, "Interface", 0), 2},
        {"the six-channel stream", CATapDescription::withProcesses({}, "Interface", 1), 6},
        {"the six-channel stream, leaving processes out", CATapDescription::excludingProcesses({7}, "Interface", 1), 6},
        {"a mono tap of the six channels", monoOf(CATapDescription::withProcesses({}, "Interface", 1)), 1},
        {"a stereo mixdown", CATapDescription::stereoMixdownOfProcesses({}), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AudioObjectID tap = 0;
        ASSERT_EQ(AudioHardwareCreateProcessTap(row.description, &tap), 0);
        const AudioObjectPropertyAddress format {kFourCC("tfmt"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        AudioStreamBasicDescription read {};
        UInt32 size = sizeof read;
        ASSERT_EQ(AudioObjectGetPropertyData(tap, &format, 0, nullptr, &size, &read), 0);
        EXPECT_EQ(read.mChannelsPerFrame, row.channels);
        // Four bytes for each channel's sample, all channels in one frame: six channels make 24
        // bytes.
        EXPECT_EQ(read.mBytesPerFrame, 4 * row.channels);
        EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), 0);
    }
    HAL::setCurrent(nullptr);
}
