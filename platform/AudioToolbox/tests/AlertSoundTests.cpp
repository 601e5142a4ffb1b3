// AlertSoundTests: the alert sound heard on the sound-effects device alone, at the alert volume, gone once played,
// refused where there is no such device, and heard through the audio-system server as in process.
#include "platform/AudioToolbox/AlertSound.h"

#include "platform/AudioToolbox/AudioServices.h"
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/testing/DeviceListening.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using platform::audiotoolbox::AlertSound;
using platform::audiotoolbox::AudioServicesTesting;
using namespace platform::coreaudio;
using namespace platform::coreaudio::testing;

namespace {

// Must equal the sample rate of the devices in kTwoOutputs, since frequencies and lengths are
// worked out from it. At this rate the window below is 2400 / 48000 = 0.05 s, which holds 44
// periods of 880 Hz.
constexpr double kRate = 48000;
// 50 ms: whole periods of the chime's 880 Hz.
constexpr size_t kWindow = 2400;

// Runs the alert sound in process against a HAL built from a JSON description. Time moves only
// when a test advances `clock`, so the moments before and after the end of the chime can be
// checked exactly.
class AlertSoundTest : public ::testing::Test {
protected:
    void SetUp() override { AudioServicesTesting::reset(); }
    void TearDown() override
    {
        // The current HAL is shared by the whole process, so it is taken away before the next test
        // builds its own.
        HAL::setCurrent(nullptr);
        AudioServicesTesting::reset();
    }

    void makeWorld(const char* description)
    {
        auto world = AudioWorldReader::read(description);
        ASSERT_TRUE(world.ok()) << world.error().message;
        hal = HAL::create(world.value()).value();
        HAL::setCurrent(hal);
    }

    // The first channel of what `device` played since its recording began.
    std::vector<float> heardOn(AudioObjectID device)
    {
        std::vector<float> heard;
        for (const RecordedCycle& cycle : hal->io().takeRecording(device)) {
            // Samples are interleaved, so a step of 2 picks indices 0, 2, 4 and so on, the left
            // channel. This needs a first stream of two channels.
            for (size_t i = 0; i < cycle.streams[0].size(); i += 2)
                heard.push_back(cycle.streams[0][i]);
        }
        return heard;
    }

    platform::testing::World clock;
    std::shared_ptr<HAL> hal;
};

// The default output and the sound-effects device differ on purpose: with a single device the test
// could not tell which of the two roles the chime followed.
constexpr const char* kTwoOutputs = R"({
    "devices": [{"uid": "Speakers", "sampleRate": 48000, "output": {"streams": [{"channels": 2}]}},
                {"uid": "Headphones", "sampleRate": 48000, "output": {"streams": [{"channels": 2}]}}],
    "defaults": {"output": "Headphones", "soundEffects": "Speakers"}
})";

TEST_F(AlertSoundTest, TheChimePlaysOnTheSoundEffectsDeviceAtTheAlertVolumeAndEnds)
{
    makeWorld(kTwoOutputs);
    const AudioObjectID speakers = hal->deviceForUID("Speakers");
    const AudioObjectID headphones = hal->deviceForUID("Headphones");
    // Started without a procedure, so the headphones run through the test and whatever they record
    // comes from elsewhere.
    ASSERT_EQ(AudioDeviceStart(headphones, nullptr), kAudioHardwareNoError);
    struct Case {
        Float32 volume;
        double expectedDecibels;   // Of the first window, against the chime at full volume.
    };
    double fullLevel = 0;
    // The order of the rows matters: full volume comes first and sets fullLevel, against which the
    // second is measured. Half the amplitude is 20 * log10(0.5), about -6.02 dB.
    for (const Case row : {Case {1, 0}, Case {0.5f, -6.02}}) {
        SCOPED_TRACE(row.volume);
        ASSERT_EQ(AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, sizeof row.volume, &row.volume), 0);
        hal->io().setRecording(speakers, true);
        hal->io().setRecording(headphones, true);
        ASSERT_EQ(AlertSound::play(), kAudioHardwareNoError);
        EXPECT_EQ(hal->io().procedureCount(speakers), 1u);
        // Stops 10 ms short of the end, so the procedure must still be there; the next advance
        // goes past the end and the time allowed for clearing up.
        clock.advance(AlertSound::kLength - 10ms);
        EXPECT_EQ(hal->io().procedureCount(speakers), 1u) << "still playing";
        clock.advance(AlertSound::kPatience);
        EXPECT_EQ(hal->io().procedureCount(speakers), 0u) << "gone once played";
        EXPECT_FALSE(hal->io().isRunning(speakers));

        const std::vector<float> heard = heardOn(speakers);
        const size_t length = size_t(kRate * std::chrono::duration<double>(AlertSound::kLength).count());
        // Both slices below take iterators into this list, so a recording that is too short has to
        // end the test here.
        ASSERT_GE(heard.size(), length);
        const std::vector<float> start(heard.begin(), heard.begin() + kWindow);
        const double level = decibels(amplitudeAt(start, 1, 0, AlertSound::kFrequency, kRate));
        if (row.volume == 1) {
            fullLevel = level;
            EXPECT_GT(level, -20) << "a chime one hears";
        }
        EXPECT_NEAR(level - fullLevel, row.expectedDecibels, 0.05);
        // Whatever was recorded past the chime's length must be exactly zero, not merely quiet.
        const std::vector<float> after(heard.begin() + long(length), heard.end());
        EXPECT_EQ(rms(after, 1, 0), 0) << "silence after the chime";
        EXPECT_EQ(rms(heardOn(headphones), 1, 0), 0) << "nothing on the default output that is not the sound-effects device";
    }
}

// The one device has input alone, so nothing can take the sound-effects role and play() has to
// report a bad device.
TEST_F(AlertSoundTest, NoSoundEffectsDeviceIsRefusedAndLeavesNothing)
{
    makeWorld(R"({"devices": [{"uid": "Mic", "input": {"streams": [{"channels": 1}]}}]})");
    EXPECT_EQ(AlertSound::play(), kAudioHardwareBadDeviceError);
    // Lets the time of a whole chime pass, so that a procedure added late would also be noticed.
    clock.advance(AlertSound::kLength + AlertSound::kPatience);
    EXPECT_EQ(hal->io().procedureCount(hal->deviceForUID("Mic")), 0u);
}

TEST(AlertSoundThroughTheServer, TheChimeReachesTheSoundEffectsDeviceOfTheSharedAudioSystem)
{
    RemoteTestSupport::Directory directory;
    SharedAudioSystem audio(directory.path(), kTwoOutputs, "org.tonara.audio-system.alert-sound", SharedAudioSystem::Ending::WithTheTest);
    // Asked for only after the shared audio system has been set up, so that the backend is the one
    // in force for this test.
    HALBackend& backend = *HALBackend::current();
    const AudioObjectID speakers = deviceNamed("Speakers", backend);
    ASSERT_NE(speakers, 0u);
    backend.setRecording(speakers, true);
    ASSERT_EQ(AlertSound::play(), kAudioHardwareNoError);
    // The server's devices run on the real clock: what they played is read as it comes, for a while at most.
    std::vector<HeardRun> runs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends as soon as the first run holds a full window, or after ten seconds. In the second case
    // the assertions below fail instead of the test hanging.
    while ((runs.empty() || runs.front().left.size() < kWindow) && std::chrono::steady_clock::now() < deadline) {
        addToRuns(runs, backend.takeRecording(speakers));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    backend.setRecording(speakers, false);
    // All that was heard must form one run, since the window measured below is taken from the
    // first run alone.
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_GE(runs.front().left.size(), kWindow);
    const std::vector<float> start(runs.front().left.begin(), runs.front().left.begin() + kWindow);
    // The same -20 dB floor as in process. The level is not compared more closely, as this test
    // sets no alert volume.
    EXPECT_GT(decibels(amplitudeAt(start, 1, 0, AlertSound::kFrequency, kRate)), -20);
}

} // namespace
