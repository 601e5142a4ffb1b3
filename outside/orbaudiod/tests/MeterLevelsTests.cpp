// MeterLevelsTests: levels measured from the processes a meter's sources select, and meters following processes that start and stop playing.
#include "MeterLevels.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"

#include <gtest/gtest.h>

#include <atomic>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace coreaudio = platform::coreaudio;

namespace {

const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": false,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
  ],
  "defaults": {"output": "Speakers"}
})";

class MeterLevelsTest : public ::testing::Test {
protected:
    MeterLevelsTest()
    {
        auto description = coreaudio::AudioWorldReader::read(kWorld);
        hal = coreaudio::HAL::create(description.value()).value();
        coreaudio::HAL::setCurrent(hal);
    }
    ~MeterLevelsTest() override { coreaudio::HAL::setCurrent(nullptr); }

    // A meter of one source: the player (or everything but it) on the speakers, channel 1 to `to`.
    static Dictionary config(bool exclusive, uint32_t to, const char* device = R"({"uid":"Speakers","i":false})")
    {
        Dictionary mapping {{"src", Value(1)}, {"dst", Value(int64_t(to))}, {"mc", Value(1.0)}};
        Dictionary source {{"uid", Value("s")}, {"dref", Value(device)}, {"ex", Value(exclusive)}, {"v", Value(1.0)},
            {"prefs", Value(Array {Value(R"({"bid":"com.example.player"})")})},
            {"map", Value(Dictionary {{"input", Value(true)}, {"mappings", Value(Array {Value(mapping)})}})}};
        return Dictionary {{"channel-count", Value(2)}, {"sources", Value(Array {Value(source)})}};
    }
    void play(bool playing)
    {
        hal->setProcessRunning(hal->processForPID(501), false, playing);
        hal->listeners().notificationQueue()->sync([] { });
    }

    std::shared_ptr<coreaudio::HAL> hal;
};

} // namespace

TEST_F(MeterLevelsTest, ASourceMetersOnlyWhatItSelectsOnItsChannels)
{
    play(true);
    struct Row {
        const char* what;
        Dictionary config;
        float peaks[2];
    };
    const float silence = orbaudiod::MeterLevels::kSilenceDecibels;
    const Row rows[] = {
        {"the player on channel 1", config(false, 1), {-6, silence}},
        {"the player on channel 2", config(false, 2), {silence, -6}},
        {"everything but the player", config(true, 1), {silence, silence}},
        {"the default output", config(false, 1, R"({"i":false,"dt":"d"})"), {-6, silence}},
        {"an input device", config(false, 1, R"({"uid":"Speakers","i":true})"), {silence, silence}},
        {"a channel past the meter", config(false, 3), {silence, silence}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto levels = orbaudiod::MeterLevels::measure(row.config, 2);
        ASSERT_EQ(levels.size(), 2u);
        for (size_t channel = 0; channel < 2; ++channel) {
            EXPECT_NEAR(levels[channel].peak, row.peaks[channel], 0.05);
            EXPECT_EQ(levels[channel].clip, 0.0f);
        }
    }
}

TEST_F(MeterLevelsTest, TheWatchHearsProcessesStartAndStopPlayingMoveAndTheAudioServiceRestart)
{
    std::atomic<int> changes = 0;
    float lastPeak = 0;
    auto watch = std::make_unique<orbaudiod::PlayingProcessesWatch>([&] {
        ++changes;
        lastPeak = orbaudiod::MeterLevels::measure(config(false, 1), 2)[0].peak;
    });
    play(true);
    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(lastPeak, -6, 0.05);
    play(false);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(lastPeak, orbaudiod::MeterLevels::kSilenceDecibels);

    // A process that comes later is followed too.
    coreaudio::ProcessDescription late;
    late.pid = 600;
    late.outputDeviceUIDs = {"Speakers"};
    const AudioObjectID added = hal->addProcess(late);
    hal->listeners().notificationQueue()->sync([] { });
    const int afterAdding = changes;
    hal->setProcessRunning(added, false, true);
    hal->listeners().notificationQueue()->sync([] { });
    EXPECT_EQ(changes, afterAdding + 1);

    // And where it plays: one that moves to another device leaves what selected it on the last one, as a tap's feed
    // must hear, or it waits for the next change.
    hal->setProperty(added, {kFourCC("pdv#"), kAudioObjectPropertyScopeOutput, 0},
        coreaudio::HALPropertyStore::uint32Array({hal->deviceForUID("Headphones")}));
    hal->listeners().notificationQueue()->sync([] { });
    EXPECT_EQ(changes, afterAdding + 2) << "a process that moves is heard";

    // The next service may list the same processes playing as the last one did, which no listener of the list or
    // of a process hears: whoever follows them must look again, or a feed stopped while no service answered would
    // wait for the next change.
    hal->restartService();
    hal->listeners().notificationQueue()->sync([] { });
    EXPECT_EQ(changes, afterAdding + 3) << "a restart of the audio service is heard";

    watch.reset();
    play(true);
    hal->restartService();
    hal->listeners().notificationQueue()->sync([] { });
    EXPECT_EQ(changes, afterAdding + 3) << "a watch that went hears nothing";
}
