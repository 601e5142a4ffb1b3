// AggregateDeviceTests: aggregates made from their description dictionary, their composition, and IO cycles that read their taps.
#include "platform/CoreAudio/AggregateDevice.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/ProcessTap.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

using namespace platform::coreaudio;
using namespace platform::coreaudio::testing;
using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Runs aggregate devices against a small simulated audio system: one microphone, one pair of
// speakers, and a process playing a tone on them. SetUp builds that system, makes it the current
// one and taps the process; each test then passes description(), changed where needed, to the
// creation call and checks what came out through the HAL object or the property calls. The IO
// tests register a block, start the device, advance the simulated clock and stop it before looking
// at what was captured or recorded. The frame counts they expect follow from how far the clock is
// advanced.
class AggregateDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The speakers' second stream has no channels, so tests can see that such a stream keeps
        // its place in channel lists and recordings. The tone's 1000 Hz and -6 dB are the figures
        // the tap test measures again.
        auto world = AudioWorldReader::read(R"({
            "devices": [
                {"uid": "Mic", "input": {"streams": [{"channels": 2}]}},
                {"uid": "Speakers", "output": {"streams": [{"channels": 2}, {"channels": 0}]}}
            ],
            "processes": [
                {"pid": 101, "output": ["Speakers"], "runningOutput": true, "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
            ]
        })");
        ASSERT_TRUE(world.ok()) << world.error().message;
        auto created = HAL::create(world.value());
        ASSERT_TRUE(created.ok());
        hal = created.value();
        // Must come before the tap is made: AudioHardwareCreateProcessTap works on the current
        // audio system, not on one passed to it.
        HAL::setCurrent(hal);
        player = hal->processForPID(101);
        const auto tapDescription = CATapDescription::withProcesses({player}, "Speakers", 0);
        ASSERT_EQ(AudioHardwareCreateProcessTap(tapDescription, &tap), 0);
        // An aggregate's description names its taps by UID, not by object identifier, so the UID
        // is kept from the description the tap was made with.
        tapUID = tapDescription.uuid();
    }
    // Runs even when an ASSERT in SetUp fails, so the next test does not start with this one's
    // system as the current one.
    void TearDown() override { HAL::setCurrent(nullptr); }

    // A valid description with the given UID, which tests take as it is or alter by one key. It
    // names the sub-device "Unplugged", which the world lacks: creation must accept a member that
    // is not there. It reads tapUID, so it is only useful after SetUp.
    Dictionary description(std::string uid) const
    {
        return Dictionary {
            {"uid", Value(std::move(uid))},
            {"name", Value("Session aggregate")},
            {"private", Value(1)},
            {"stacked", Value(0)},
            {"master", Value("Mic")},
            {"clock", Value("Mic")},
            {"subdevices", Value(Array {Value(Dictionary {{"uid", Value("Mic")}}), Value(Dictionary {{"uid", Value("Unplugged")}})})},
            {"tapautostart", Value(true)},
            {"taps", Value(Array {Value(Dictionary {{"uid", Value(tapUID)}, {"drift", Value(1)}})})},
        };
    }

    // Simulated time: IO cycles come from clock.advance(), not from waiting. Declared before hal,
    // so it is constructed first and destroyed after the fixture's reference to the audio system
    // is gone.
    platform::testing::World clock;
    std::shared_ptr<HAL> hal;
    AudioObjectID player = 0;
    AudioObjectID tap = 0;
    std::string tapUID;
};

} // namespace

TEST_F(AggregateDevice, CompositionListsSubDevicesAndTapsWithTheirChannels)
{
    AudioObjectID aggregate = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description("Agg-1"), &aggregate), kAudioHardwareNoError);
    EXPECT_EQ(hal->objectClass(aggregate), kAudioAggregateDeviceClassID);
    EXPECT_EQ(hal->deviceForUID("Agg-1"), aggregate);
    // The microphone's stream, then the tap's.
    EXPECT_EQ(hal->streamChannels(aggregate, true), (std::vector<UInt32> {2, 2}));
    // The microphone has no output and the speakers are only tapped, not a sub-device here, so the
    // aggregate has nothing to play on.
    EXPECT_TRUE(hal->streamChannels(aggregate, false).empty());

    // The composition is the description as the aggregate holds it, with channel counts added to
    // the sub-devices. The values keep the kinds they were given: "private" reads back as an
    // integer, "tapautostart" as a flag.
    auto composition = hal->storedProperty(aggregate, {kFourCC("acom"), kAudioObjectPropertyScopeGlobal, 0});
    ASSERT_TRUE(composition && composition->object && composition->object->dictionary());
    const Dictionary& read = *composition->object->dictionary();
    EXPECT_EQ(read.find("private")->integerValue(), 1);
    EXPECT_EQ(read.find("tapautostart")->boolValue(), true);
    const Array& subDevices = *read.find("subdevices")->array();
    ASSERT_EQ(subDevices.size(), 2u);
    EXPECT_EQ(*subDevices[0].find("uid")->string(), "Mic");
    EXPECT_EQ(subDevices[0].find("channels-in")->integerValue(), 2);
    // The missing sub-device stays in the composition, in its place, with no input channels.
    EXPECT_EQ(subDevices[1].find("channels-in")->integerValue(), 0);
    const Array& taps = *read.find("taps")->array();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(*taps[0].find("uid")->string(), tapUID);
    EXPECT_EQ(taps[0].find("drift")->integerValue(), 1);
    auto active = hal->storedProperty(aggregate, {kFourCC("agrp"), kAudioObjectPropertyScopeGlobal, 0});
    ASSERT_TRUE(active);
    // Exactly one identifier: the active list holds the microphone alone, while the composition
    // above still lists two sub-devices.
    ASSERT_EQ(active->bytes.size(), sizeof(AudioObjectID));
    AudioObjectID first = 0;
    std::memcpy(&first, active->bytes.data(), sizeof first);
    EXPECT_EQ(first, hal->deviceForUID("Mic"));
    // One clock for every member, the unplugged one too: nothing corrected, read as any caller reads it.
    const AudioObjectPropertyAddress correction {kAudioAggregateDevicePropertyDriftCorrection, kAudioObjectPropertyScopeGlobal, 0};
    // Room for one value more than expected, filled with ones, so that the returned size shows the
    // real count and the zeros are known to have been written. Three members, the microphone, the
    // unplugged device and the tap, give 3 * 8 = 24 bytes.
    Float64 corrections[4] = {1, 1, 1, 1};
    UInt32 size = sizeof corrections;
    ASSERT_EQ(AudioObjectGetPropertyData(aggregate, &correction, 0, nullptr, &size, corrections), kAudioHardwareNoError);
    EXPECT_EQ(size, 3 * sizeof(Float64));
    EXPECT_EQ(std::vector<Float64>(corrections, corrections + 3), (std::vector<Float64> {0, 0, 0}));
    // Starts as true so that the false checked below must come from the call.
    Boolean settable = true;
    EXPECT_EQ(AudioObjectIsPropertySettable(aggregate, &correction, &settable), kAudioHardwareNoError);
    EXPECT_FALSE(settable);

    EXPECT_EQ(AudioHardwareDestroyAggregateDevice(aggregate), kAudioHardwareNoError);
    EXPECT_FALSE(hal->objectExists(aggregate));
    // A destroyed aggregate's identifier is no longer accepted, and an ordinary device is refused
    // with the same error and stays in place.
    EXPECT_EQ(AudioHardwareDestroyAggregateDevice(aggregate), kAudioHardwareBadDeviceError);
    EXPECT_EQ(AudioHardwareDestroyAggregateDevice(hal->deviceForUID("Mic")), kAudioHardwareBadDeviceError);
    EXPECT_TRUE(hal->objectExists(hal->deviceForUID("Mic")));
}

TEST_F(AggregateDevice, MalformedDescriptionsAreRefusedAndMakeNothing)
{
    // Made first so that the "UID in use" row has something to collide with; the device count is
    // taken afterwards and so includes it.
    AudioObjectID made = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description("Agg-1"), &made), kAudioHardwareNoError);
    const size_t devices = hal->devices().size();
    struct Case {
        const char* name;
        const char* key;
        Value value;
    };
    const Case cases[] = {
        {"UID in use", "uid", Value("Agg-1")},
        {"empty UID", "uid", Value("")},
        {"UID not a string", "uid", Value(7)},
        {"sub-devices not a list", "subdevices", Value("Mic")},
        {"sub-device without UID", "subdevices", Value(Array {Value(Dictionary {{"drift", Value(1)}})})},
        {"tap not a dictionary", "taps", Value(Array {Value(tapUID)})},
        {"name not a string", "name", Value(3)},
        {"private not a flag", "private", Value("yes")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts from a valid description with an unused UID and replaces one key, so a
        // refusal can only be due to that key.
        Dictionary bad = description("Agg-2");
        bad.set(Value(row.key), row.value);
        AudioObjectID aggregate = 0;
        EXPECT_EQ(AudioHardwareCreateAggregateDevice(bad, &aggregate), kAudioHardwareIllegalOperationError);
        // A refused creation leaves the caller's identifier untouched and adds no device.
        EXPECT_EQ(aggregate, 0u);
        EXPECT_EQ(hal->devices().size(), devices);
    }
    // Fails one creation with the given status; the same description then succeeds. That also
    // shows that neither the refused rows nor the failed creation left "Agg-2" taken.
    failNextAggregateDeviceCreations(kAudioHardwareUnspecifiedError);
    AudioObjectID aggregate = 0;
    EXPECT_EQ(AudioHardwareCreateAggregateDevice(description("Agg-2"), &aggregate), kAudioHardwareUnspecifiedError);
    EXPECT_EQ(AudioHardwareCreateAggregateDevice(description("Agg-2"), &aggregate), kAudioHardwareNoError);
}

TEST_F(AggregateDevice, AnIOCycleReadsTheToneATapHears)
{
    AudioObjectID aggregate = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description("Agg-1"), &aggregate), kAudioHardwareNoError);
    // The block captures these locals by reference, so the device has to be stopped before they go
    // out of scope. The mutex guards the two vectors between the block and the checks.
    std::mutex lock;
    std::vector<float> microphone, tapped;
    auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>(
        [&](const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*) {
            // Inside the block a failed ASSERT returns from the block only; the test itself goes
            // on.
            ASSERT_EQ(input->mNumberBuffers, 2u);
            std::lock_guard guard(lock);
            for (UInt32 index = 0; index < 2; ++index) {
                // Buffers come in the order of the input streams: 0 is the microphone, 1 the tap.
                // Samples are interleaved floats, so the byte size divided by the size of a float
                // counts the samples of both channels.
                const auto* samples = static_cast<const float*>(input->mBuffers[index].mData);
                (index == 0 ? microphone : tapped).insert((index == 0 ? microphone : tapped).end(), samples,
                    samples + input->mBuffers[index].mDataByteSize / sizeof(float));
            }
        });
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcIDWithBlock(&proc, aggregate, nullptr, block), kAudioHardwareNoError);
    ASSERT_EQ(AudioDeviceStart(aggregate, proc), kAudioHardwareNoError);
    // 210 ms at 48 kHz is 10080 frames, which holds 19 whole cycles of 512 (9728 frames) and part
    // of a twentieth.
    clock.advance(210ms);
    ASSERT_EQ(AudioDeviceStop(aggregate, proc), kAudioHardwareNoError);

    std::lock_guard guard(lock);
    // The first cycle's input is from before the start: silence. Then 18
    // cycles of 512 frames: 192 whole periods of 1 kHz.
    ASSERT_GE(tapped.size(), size_t(19 * 512) * 2);
    EXPECT_EQ(rms(std::vector<float>(tapped.begin(), tapped.begin() + 1024), 2, 0), 0);
    tapped.erase(tapped.begin(), tapped.begin() + 1024);
    // Only ever shortens: at least 18 * 512 = 9216 frames remain after the silent cycle is
    // removed. At 48 frames to a period that is exactly 192 periods, and amplitudeAt is exact only
    // for whole periods.
    tapped.resize(size_t(9216) * 2);
    for (size_t channel = 0; channel < 2; ++channel) {
        EXPECT_NEAR(decibels(amplitudeAt(tapped, 2, channel, 1000, 48000)), -6, 0.05);
        // Twice the tone's frequency also fits the window a whole number of times, so a clean tone
        // leaves practically nothing here; gaps or distortion in the tapped signal could.
        EXPECT_LT(amplitudeAt(tapped, 2, channel, 2000, 48000), 1e-3);
    }
    // Nothing feeds the microphone in this test, so its buffer must stay silent: the tapped tone
    // must not leak into it.
    EXPECT_EQ(rms(microphone, 2, 0), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(aggregate, proc), kAudioHardwareNoError);
}

TEST_F(AggregateDevice, ChannelsCanAppearAfterTheDevice)
{
    // Makes the next aggregate's channel layout unavailable for three queries. Size and data
    // queries are counted apart: each kind fails three times below and succeeds on the fourth.
    delayNextAggregateChannels(3);
    AudioObjectID aggregate = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description("Agg-1"), &aggregate), kAudioHardwareNoError);
    const AudioObjectPropertyAddress layout {kFourCC("slay"), kAudioObjectPropertyScopeInput, 0};
    UInt32 size = 0;
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_NE(AudioObjectGetPropertyDataSize(aggregate, &layout, 0, nullptr, &size), kAudioHardwareNoError);
    ASSERT_EQ(AudioObjectGetPropertyDataSize(aggregate, &layout, 0, nullptr, &size), kAudioHardwareNoError);
    // Sized from the successful query above, since the layout's length depends on how many buffers
    // it describes.
    std::vector<uint8_t> bytes(size);
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_NE(AudioObjectGetPropertyData(aggregate, &layout, 0, nullptr, &size, bytes.data()), kAudioHardwareNoError);
    ASSERT_EQ(AudioObjectGetPropertyData(aggregate, &layout, 0, nullptr, &size, bytes.data()), kAudioHardwareNoError);
    // One buffer for the microphone and one for the tap, as in an aggregate whose channels are
    // there at once.
    EXPECT_EQ(reinterpret_cast<const AudioBufferList*>(bytes.data())->mNumberBuffers, 2u);

    // Only the next aggregate is late.
    AudioObjectID prompt = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description("Agg-2"), &prompt), kAudioHardwareNoError);
    EXPECT_EQ(AudioObjectGetPropertyDataSize(prompt, &layout, 0, nullptr, &size), kAudioHardwareNoError);
}

TEST_F(AggregateDevice, ItsCyclesReadWhatSubDevicesCaptureAndPlayOnThem)
{
    Dictionary both = description("Agg-1");
    // Puts the speakers in the place of the unplugged device, which gives the aggregate output
    // streams.
    both.set(Value("subdevices"), Value(Array {Value(Dictionary {{"uid", Value("Mic")}}), Value(Dictionary {{"uid", Value("Speakers")}})}));
    AudioObjectID aggregate = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(both, &aggregate), kAudioHardwareNoError);
    EXPECT_EQ(hal->streamChannels(aggregate, true), (std::vector<UInt32> {2, 2}));
    // Both of the speakers' streams appear, the one without channels included, so stream indexes
    // match those of the device.
    EXPECT_EQ(hal->streamChannels(aggregate, false), (std::vector<UInt32> {2, 0}));

    const AudioObjectID mic = hal->deviceForUID("Mic");
    const AudioObjectID speakers = hal->deviceForUID("Speakers");
    // A constant that a float holds exactly, so the block can compare samples with == instead of a
    // tolerance.
    hal->io().setInputGenerator(mic, [](AudioBufferList& input, const AudioTimeStamp&) {
        auto* samples = static_cast<float*>(input.mBuffers[0].mData);
        std::fill(samples, samples + input.mBuffers[0].mDataByteSize / sizeof(float), 0.25f);
    });
    hal->io().setRecording(speakers, true);
    // Starts true and stays false after the first wrong sample. With no cycles at all it would
    // still be true, so the cycle count below is needed to give it meaning.
    std::atomic<bool> heardMicrophone {true};
    std::atomic<int> cycles {0};
    auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>(
        [&](const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList* output, const AudioTimeStamp*) {
            const auto* captured = static_cast<const float*>(input->mBuffers[0].mData);
            for (UInt32 index = 0; index < input->mBuffers[0].mDataByteSize / sizeof(float); ++index)
                heardMicrophone = heardMicrophone && captured[index] == 0.25f;
            auto* played = static_cast<float*>(output->mBuffers[0].mData);
            std::fill(played, played + output->mBuffers[0].mDataByteSize / sizeof(float), 0.5f);
            ++cycles;
        });
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcIDWithBlock(&proc, aggregate, nullptr, block), kAudioHardwareNoError);
    ASSERT_EQ(AudioDeviceStart(aggregate, proc), kAudioHardwareNoError);
    // 50 ms at 48 kHz is 2400 frames: four whole cycles of 512 (2048 frames), the fifth
    // incomplete.
    clock.advance(50ms);
    ASSERT_EQ(AudioDeviceStop(aggregate, proc), kAudioHardwareNoError);

    EXPECT_EQ(cycles, 4);
    EXPECT_TRUE(heardMicrophone);
    // The speakers did not run themselves; what the aggregate played on them is recorded as theirs.
    const auto recorded = hal->io().takeRecording(speakers);
    ASSERT_EQ(recorded.size(), 4u);
    for (const auto& cycle : recorded) {
        ASSERT_EQ(cycle.streams.size(), 2u);
        // 512 frames of two channels make 1024 samples. They are exactly what the block wrote, so
        // the tone of the process playing to the speakers is not mixed into the aggregate's
        // cycles.
        EXPECT_EQ(cycle.streams[0], std::vector<float>(1024, 0.5f));
        // A stream without channels still has an entry in the recording, an empty one, so later
        // indexes would not shift.
        EXPECT_TRUE(cycle.streams[1].empty());
    }
    EXPECT_EQ(hal->io().cycleCount(speakers), 0u);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(aggregate, proc), kAudioHardwareNoError);
}

TEST_F(AggregateDevice, ADeviceRunningBesideAnAggregateOverItRecordsEachCycleUnderTheRunThatPlayedIt)
{
    // Two timelines play on the speakers: their own run (the player's tone) and the aggregate's (a constant). A
    // listener that joined their cycles in arrival order would hear neither, so each cycle names its run.
    Dictionary over = description("Agg-1");
    over.set(Value("subdevices"), Value(Array {Value(Dictionary {{"uid", Value("Mic")}}), Value(Dictionary {{"uid", Value("Speakers")}})}));
    AudioObjectID aggregate = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(over, &aggregate), kAudioHardwareNoError);
    const AudioObjectID speakers = hal->deviceForUID("Speakers");
    // Recording is switched on before either run starts, so both are captured from their first
    // cycle.
    hal->io().setRecording(speakers, true);
    auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>(
        [](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output, const AudioTimeStamp*) {
            auto* played = static_cast<float*>(output->mBuffers[0].mData);
            std::fill(played, played + output->mBuffers[0].mDataByteSize / sizeof(float), 0.5f);
        });
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcIDWithBlock(&proc, aggregate, nullptr, block), kAudioHardwareNoError);
    // Starts the speakers themselves with no IO proc; their cycles then carry just what the
    // processes play. The matching stopIO below passes the same null proc.
    ASSERT_EQ(hal->startIO(speakers, nullptr), kAudioHardwareNoError);
    ASSERT_EQ(AudioDeviceStart(aggregate, proc), kAudioHardwareNoError);
    clock.advance(50ms);
    ASSERT_EQ(AudioDeviceStop(aggregate, proc), kAudioHardwareNoError);
    ASSERT_EQ(hal->stopIO(speakers, nullptr), kAudioHardwareNoError);

    size_t own = 0, aggregated = 0;
    for (const auto& cycle : hal->io().takeRecording(speakers)) {
        ASSERT_FALSE(cycle.streams.empty());
        const std::vector<float>& left = cycle.streams[0];
        // The constant tells the two sources apart by content, independently of the run the cycle
        // names: a tone cannot be 0.5 in every sample. all_of is true for an empty list, so an
        // empty stream would count as constant.
        const bool constant = std::all_of(left.begin(), left.end(), [](float sample) { return sample == 0.5f; });
        if (cycle.run == aggregate) {
            EXPECT_TRUE(constant) << "the aggregate's cycle at " << cycle.sampleTime;
            ++aggregated;
        } else {
            // Only two runs can play on the speakers here, so a cycle that is not the aggregate's
            // has to name the speakers themselves.
            EXPECT_EQ(cycle.run, speakers);
            EXPECT_FALSE(constant) << "the speakers' own cycle at " << cycle.sampleTime;
            ++own;
        }
    }
    // Without these two checks the loop would also pass if one of the runs, or both, had recorded
    // nothing.
    EXPECT_GT(own, 0u);
    EXPECT_GT(aggregated, 0u);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(aggregate, proc), kAudioHardwareNoError);
}
