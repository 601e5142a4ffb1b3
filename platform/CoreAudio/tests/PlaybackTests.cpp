// PlaybackTests: simulated applications' signals, what their devices play, and what process taps hear of them, measured.
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/HALPlayback.h"
#include "platform/CoreAudio/ProcessTap.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>

using namespace platform::coreaudio;
using namespace platform::coreaudio::testing;
using namespace std::chrono_literals;

namespace {

// Simulated worlds are described in JSON, read into a HAL, and heard in three ways: by rendering a
// tap, by recording a device's IO cycles, or by asking the backend for a render. The sound is then
// judged by its amplitude at chosen frequencies and by its RMS. Processes are told apart by pitch,
// so one render shows who was heard and how loudly. The AudioHardware calls take no HAL, so each
// world is made current before they are used and cleared afterwards. A virtual clock is made
// before each HAL whose cycles or listeners the tests wait for.
constexpr double kRate = 48000;
// Whole periods of 1 kHz, 3 kHz and 500 Hz.
constexpr uint32_t kFrames = 4800;

// Processes 101 and 102 share the Speakers with different tones, and 103 plays noise alone on the
// Headphones. 104 has a signal but is not running output, so its 500 Hz must not be heard. The
// Speakers' second stream has no channels, for the case of tapping a stream that can carry
// nothing.
constexpr const char* kWorld = R"({
    "devices": [
        {"uid": "Speakers", "output": {"streams": [{"channels": 2}, {"channels": 0}]}},
        {"uid": "Headphones", "output": {"streams": [{"channels": 2}]}}
    ],
    "processes": [
        {"pid": 101, "output": ["Speakers"], "runningOutput": true, "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
        {"pid": 102, "output": ["Speakers"], "runningOutput": true, "signal": {"kind": "tone", "frequency": 3000, "level": -12}},
        {"pid": 103, "output": ["Headphones"], "runningOutput": true, "signal": {"kind": "noise", "level": -20, "seed": 7}},
        {"pid": 104, "output": ["Speakers"], "signal": {"kind": "tone", "frequency": 500}}
    ]
})";

// One channel of what was heard: the 1 kHz and 3 kHz tones at their levels or absent, and the noise or silence.
void expectHeard(const std::vector<float>& heard, uint32_t channels, uint32_t channel, std::optional<double> firstDecibels,
    std::optional<double> secondDecibels, bool hearsNoise)
{
    // Noise puts about 0.002 into every bin.
    const double absent = hearsNoise ? 0.01 : 1e-3;
    // In 4800 frames at 48 kHz the two tones complete 100 and 300 periods, so neither spills into
    // the other's measurement. A level of -6 dB is an amplitude of about 0.501, and -12 dB about
    // 0.251.
    const double atFirst = amplitudeAt(heard, channels, channel, 1000, kRate);
    const double atSecond = amplitudeAt(heard, channels, channel, 3000, kRate);
    if (firstDecibels) {
        EXPECT_NEAR(decibels(atFirst), *firstDecibels, 0.05);
    } else {
        EXPECT_LT(atFirst, absent);
    }
    if (secondDecibels) {
        EXPECT_NEAR(decibels(atSecond), *secondDecibels, 0.05);
    } else {
        EXPECT_LT(atSecond, absent);
    }
    // Noise at -20 dB has a peak of 0.1 and so an RMS near 0.058; the bound of 0.03 leaves room
    // for a short stretch to vary.
    if (hearsNoise) {
        // With no tone and no noise expected the samples must be exactly zero, not merely quiet.
        // When a tone is expected, its own energy makes the RMS nonzero, so this check is left
        // out.
        EXPECT_GT(rms(heard, channels, channel), 0.03);
    } else if (!firstDecibels && !secondDecibels) {
        EXPECT_EQ(rms(heard, channels, channel), 0);
    }
}

// Gives each test a fresh HAL built from kWorld, with the object IDs of its four processes.
// Members are destroyed in reverse order, so the HAL reference goes before the clock that was made
// ahead of it; keep them declared in that order.
class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto world = AudioWorldReader::read(kWorld);
        // A fatal failure in SetUp keeps the test body from running, so tests may use hal without
        // checking it. TearDown still runs.
        ASSERT_TRUE(world.ok()) << world.error().message;
        auto created = HAL::create(world.value());
        ASSERT_TRUE(created.ok());
        hal = created.value();
        HAL::setCurrent(hal);
        // Tap descriptions select processes by audio object ID, not by PID, so the IDs are looked
        // up once here.
        first = hal->processForPID(101);
        second = hal->processForPID(102);
        noisy = hal->processForPID(103);
        idle = hal->processForPID(104);
    }
    void TearDown() override { HAL::setCurrent(nullptr); }

    // The caller has to destroy the tap. The check is an EXPECT because a fatal assertion cannot
    // be used in a function that returns a value.
    AudioObjectID makeTap(CATapDescription description)
    {
        AudioObjectID tap = 0;
        EXPECT_EQ(AudioHardwareCreateProcessTap(description, &tap), 0);
        return tap;
    }
    // Renders kFrames of interleaved samples, always from the same position, so two calls differ
    // only by what the tap selects. The buffer starts at zero, so a tap that contributes nothing
    // reads as exact silence.
    std::vector<float> hear(AudioObjectID tap, uint32_t channels)
    {
        std::vector<float> samples(size_t(kFrames) * channels, 0.0f);
        hal->playback().renderTap(tap, samples.data(), channels, kFrames, 96000, kRate);
        return samples;
    }

    // Before the audio system, so that its IO cycles follow the virtual clock.
    platform::testing::World clock;
    // Still holds the HAL after TearDown has cleared the current one, until the fixture itself is
    // destroyed.
    std::shared_ptr<HAL> hal;
    AudioObjectID first = 0, second = 0, noisy = 0, idle = 0;
};

} // namespace

TEST(ProcessSignal, TonesAndNoiseHaveTheirLevelAndRepeatByFrame)
{
    std::vector<float> tone(kFrames, 0.0f);
    // The far start frame tests the phase arithmetic: a 32-bit float near 123456789 moves in steps
    // of 8 frames and would round it to 123456792. It also falls 21 frames into a 48-frame period,
    // so the level may not depend on starting at a zero crossing.
    ProcessSignal::tone(1000, -6).addTo(tone.data(), 1, kFrames, 123456789, kRate);
    EXPECT_NEAR(decibels(amplitudeAt(tone, 1, 0, 1000, kRate)), -6, 0.01);
    // 1100 Hz completes 110 whole periods in the buffer, so a pure 1 kHz tone adds nothing there
    // and anything found would be distortion.
    EXPECT_LT(amplitudeAt(tone, 1, 0, 1100, kRate), 1e-3);

    const ProcessSignal noise = ProcessSignal::noise(-20, 3);
    // Two separate zeroed buffers are filled from the same start frame. They can match only if the
    // noise depends on its seed and the frame position, and not on how often it was rendered
    // before.
    std::vector<float> once(kFrames, 0.0f), again(kFrames, 0.0f);
    noise.addTo(once.data(), 1, kFrames, 1000, kRate);
    noise.addTo(again.data(), 1, kFrames, 1000, kRate);
    EXPECT_EQ(once, again);
    // Uniform noise of peak a has an RMS of a / sqrt(3).
    EXPECT_NEAR(rms(once, 1, 0), 0.1 / std::sqrt(3.0), 0.005);
    // The level of noise is its peak: -20 dB is 0.1, with a little slack for float rounding.
    // ASSERT stops at the first sample out of range instead of reporting thousands.
    for (float sample : once)
        ASSERT_LE(std::abs(sample), 0.1f + 1e-6f);
    EXPECT_TRUE(ProcessSignal::silence().isSilent());
}

// A multichannel application: each output channel its own tone, in order, whatever the destination's width.
TEST(ProcessSignal, ChannelSignalsPlayEachOutputChannelItsOwn)
{
    // Position in the list is the output channel. The first two share a frequency but not a level,
    // so swapped channels would show up as a wrong level.
    const ProcessSignal played = ProcessSignal::channels({ProcessSignal::tone(1000, -6), ProcessSignal::tone(1000, -12),
        ProcessSignal::silence(), ProcessSignal::tone(2000, -18)});
    ASSERT_EQ(played.kind(), ProcessSignal::Kind::Channels);
    std::vector<float> six(size_t(kFrames) * 6, 0.0f);
    played.addTo(six.data(), 6, kFrames, 4096, kRate);
    struct Heard {
        size_t channel;
        double frequency;
        double level;
    };
    const Heard heard[] = {{0, 1000, -6}, {1, 1000, -12}, {3, 2000, -18}};
    for (const Heard& row : heard) {
        SCOPED_TRACE(row.channel);
        EXPECT_NEAR(decibels(amplitudeAt(six, 6, row.channel, row.frequency, kRate)), row.level, 0.01);
    }
    // Channel 2 is silent because its signal is silence, channels 4 and 5 because the list of four
    // has nothing for them; it does not start over to fill a wider output.
    for (size_t silent : {2u, 4u, 5u})
        EXPECT_LT(rms(six, 6, silent), 1e-6) << "channel " << silent;
    EXPECT_LT(amplitudeAt(six, 6, 3, 1000, kRate), 1e-3) << "the fourth channel has no part of the first's tone";

    std::vector<float> mono(kFrames, 0.0f);
    // A narrower output drops the later channels and does not fold them in. Adding the second tone
    // would give 0.501 + 0.251 = 0.752, about -2.5 dB, far outside the tolerance.
    played.addTo(mono.data(), 1, kFrames, 4096, kRate);
    EXPECT_NEAR(decibels(amplitudeAt(mono, 1, 0, 1000, kRate)), -6, 0.01) << "one channel hears the first";
    EXPECT_TRUE(ProcessSignal::channels({ProcessSignal::silence(), ProcessSignal::silence()}).isSilent());

    auto world = AudioWorldReader::read(R"({"processes": [{"pid": 5, "signal": {"kind": "channels", "channels": [
        {"kind": "tone", "frequency": 1000, "level": -6}, {"kind": "noise", "level": -20}]}}]})");
    ASSERT_TRUE(world.ok()) << world.error().message;
    EXPECT_EQ(world.value().processes[0].signal.kind(), ProcessSignal::Kind::Channels);
}

TEST(ProcessSignal, RecordingsLoopAndBadFilesAreRefused)
{
    const std::string path = ::testing::TempDir() + "/playback-recording.f32";
    // The file is bare 32-bit floats with no header, played here with a gain of -6.0206 dB, which
    // is one half.
    const float samples[] = {0.25f, -0.5f, 1.0f};
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(samples), sizeof samples);
    auto recording = ProcessSignal::recording(path, -6.0206);
    ASSERT_TRUE(recording.ok()) << recording.error().message;
    // Frame 0 gives 0.25 * 0.5 = 0.125. Frame 4 lies past the three samples and wraps to 4 mod 3 =
    // 1, giving -0.5 * 0.5 = -0.25.
    EXPECT_NEAR(recording.value().sampleAt(0, kRate), 0.125f, 1e-4);
    EXPECT_NEAR(recording.value().sampleAt(4, kRate), -0.25f, 1e-4);

    const std::string misaligned = ::testing::TempDir() + "/playback-misaligned.f32";
    // Five bytes are one whole float and one byte over, which must be refused and not rounded down
    // to one sample.
    std::ofstream(misaligned, std::ios::binary).write("abcde", 5);
    const std::string empty = ::testing::TempDir() + "/playback-empty.f32";
    // Opening the stream creates the file; nothing is written, so it exists with a length of zero,
    // unlike the missing file below.
    std::ofstream(empty, std::ios::binary).flush();
    for (const auto& [file, reason] : std::vector<std::pair<std::string, std::string>> {
             {misaligned, "is not a whole number of 32-bit float samples"},
             {empty, "holds no samples"},
             {::testing::TempDir() + "/playback-missing.f32", "cannot open"},
         }) {
        SCOPED_TRACE(file);
        auto refused = ProcessSignal::recording(file);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().message.find(reason), std::string::npos) << refused.error().message;
    }
    // The names are fixed, so files left behind when a fatal check ends the test early are
    // truncated by the next run's streams.
    std::remove(path.c_str());
    std::remove(misaligned.c_str());
    std::remove(empty.c_str());
}

TEST(ProcessSignal, WorldFileSignalsAreCheckedKeyByKey)
{
    // A signal to place in an otherwise valid world, and text its error must contain. That text
    // includes the path from the root of the world, down to the entry of a nested list.
    struct Case {
        const char* signal;
        const char* error;
    };
    // Two kinds of stray key are told apart: one that another kind of signal uses "does not
    // belong", as a frequency on noise, while one that no kind uses, as "volume", is unknown.
    // Channels may not nest, and faults inside a channel are reported with its index.
    const Case cases[] = {
        {R"({"kind": "tone"})", "processes[0].signal: missing \"frequency\""},
        {R"({"kind": "hum"})", "processes[0].signal.kind: expected \"silence\", \"tone\", \"noise\", \"file\" or \"channels\""},
        {R"({"kind": "channels"})", "processes[0].signal: missing \"channels\""},
        {R"({"kind": "channels", "level": -6, "channels": []})", "processes[0].signal.level: does not belong to a signal of kind \"channels\""},
        {R"({"kind": "tone", "frequency": 440, "channels": []})", "processes[0].signal.channels: does not belong to a signal of kind \"tone\""},
        {R"({"kind": "channels", "channels": [{"kind": "channels", "channels": []}]})",
            "processes[0].signal.channels[0].kind: a channel plays one signal, not channels of its own"},
        {R"({"kind": "channels", "channels": [{"kind": "tone"}]})", "processes[0].signal.channels[0]: missing \"frequency\""},
        {R"({"kind": "noise", "frequency": 3})", "processes[0].signal.frequency: does not belong to a signal of kind \"noise\""},
        {R"({"kind": "tone", "frequency": 440, "level": 40})", "processes[0].signal.level: expected a number from -200 to 24"},
        {R"({"kind": "tone", "frequency": 440, "volume": 1})", "processes[0].signal: unknown key \"volume\""},
        {R"({"kind": "file", "file": "/nonexistent/tone.f32"})", "processes[0].signal.file: cannot open \"/nonexistent/tone.f32\""},
        {R"({"level": -3})", "processes[0].signal: missing \"kind\""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.signal);
        // The tail closes the process, the list of processes and the world, so the signal is the
        // only thing that can be wrong.
        auto world = AudioWorldReader::read(std::string(R"({"processes": [{"pid": 5, "signal": )") + row.signal + "}]}");
        ASSERT_FALSE(world.ok());
        EXPECT_NE(world.error().message.find(row.error), std::string::npos) << world.error().message;
    }
    // The accepted counterpart of the rows above. Frequency and level are compared exactly, so
    // they must be kept as given, with the level still in decibels.
    auto world = AudioWorldReader::read(R"({"processes": [{"pid": 5, "signal": {"kind": "tone", "frequency": 440, "level": -3}}]})");
    ASSERT_TRUE(world.ok()) << world.error().message;
    EXPECT_EQ(world.value().processes[0].signal.kind(), ProcessSignal::Kind::Tone);
    EXPECT_EQ(world.value().processes[0].signal.frequency(), 440);
    EXPECT_EQ(world.value().processes[0].signal.levelDecibels(), -3);
}

TEST_F(Playback, TapsHearTheProcessesTheirDescriptionSelects)
{
    struct Case {
        const char* name;
        CATapDescription description;
        uint32_t channels;
        std::optional<double> firstDecibels;   // 1 kHz
        std::optional<double> secondDecibels;  // 3 kHz
        bool hearsNoise;
    };
    // Built ahead of the table because setMono changes the description in place. Both channels
    // carry the same tones, so their mean keeps -6 and -12 dB; a plain sum would be 6 dB louder.
    auto mono = CATapDescription::withProcesses({first, second}, "Speakers", 0);
    mono.setMono(true);
    // Leaving out the first process on the Speakers leaves only 3 kHz, since the idle process
    // plays nothing and the noise is on another device. A tap of a device does not follow a
    // process elsewhere, but the mixdown names no device and so hears the noise from the
    // Headphones too.
    const Case cases[] = {
        {"one process", CATapDescription::withProcesses({first}, "Speakers", 0), 2, -6, std::nullopt, false},
        {"all but one", CATapDescription::excludingProcesses({first}, "Speakers", 0), 2, std::nullopt, -12, false},
        {"mono", mono, 1, -6, -12, false},
        {"stream without channels", CATapDescription::withProcesses({first, second}, "Speakers", 1), 2, std::nullopt, std::nullopt, false},
        {"process not playing", CATapDescription::withProcesses({idle}, "Speakers", 0), 2, std::nullopt, std::nullopt, false},
        {"other device", CATapDescription::withProcesses({noisy}, "Speakers", 0), 2, std::nullopt, std::nullopt, false},
        {"mixdown", CATapDescription::stereoMixdownOfProcesses({first, noisy}), 2, -6, std::nullopt, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const AudioObjectID tap = makeTap(row.description);
        const std::vector<float> heard = hear(tap, row.channels);
        for (uint32_t channel = 0; channel < row.channels; ++channel)
            expectHeard(heard, row.channels, channel, row.firstDecibels, row.secondDecibels, row.hearsNoise);
        // The ID is used once more after its tap is destroyed, and must then give exact silence.
        // Two channels are enough here whatever the row's width.
        EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), 0);
        EXPECT_EQ(rms(hear(tap, 2), 2, 0), 0);
    }
}

TEST_F(Playback, DevicesPlayTheirProcessesUnlessATapMutesThem)
{
    const AudioObjectID speakers = hal->deviceForUID("Speakers");
    // Started without an IO proc, the device still runs its cycles, and what it plays comes from
    // the simulated processes alone.
    ASSERT_EQ(AudioDeviceStart(speakers, nullptr), kAudioHardwareNoError);
    // Records the device over 200 ms of virtual time and returns stream 0, interleaved. Its
    // measurement uses the first 9216 frames, so each call relies on takeRecording giving only the
    // cycles recorded since the last one.
    auto listen = [&] {
        hal->io().setRecording(speakers, true);
        // 200 ms are 9600 frames, or 18.75 cycles of 512, so at least 18 whole cycles are due. The
        // time is virtual: no cycle runs unless the clock is advanced.
        clock.advance(200ms);
        hal->io().setRecording(speakers, false);
        auto cycles = hal->io().takeRecording(speakers);
        std::vector<float> heard;
        for (const auto& cycle : cycles) {
            EXPECT_EQ(cycle.streams.size(), 2u);
            EXPECT_TRUE(cycle.streams[1].empty());
            heard.insert(heard.end(), cycle.streams[0].begin(), cycle.streams[0].end());
        }
        // Whole periods of both tones: 18 cycles of 512 frames are 9216 frames, 192 ms.
        EXPECT_GE(cycles.size(), 18u);
        // Drops any cycle beyond the eighteenth. A cut at 9216 frames holds 192, 576 and 96
        // periods of 1 kHz, 3 kHz and 500 Hz; another length could smear the tones into each
        // other.
        heard.resize(size_t(9216) * 2);
        return heard;
    };

    std::vector<float> heard = listen();
    for (size_t channel = 0; channel < 2; ++channel) {
        EXPECT_NEAR(decibels(amplitudeAt(heard, 2, channel, 1000, kRate)), -6, 0.05);
        EXPECT_NEAR(decibels(amplitudeAt(heard, 2, channel, 3000, kRate)), -12, 0.05);
        // Process 104 names the Speakers as its output but is not running, so its 500 Hz must be
        // missing.
        EXPECT_LT(amplitudeAt(heard, 2, channel, 500, kRate), 1e-3);
    }

    // A tap with the default mute behavior only listens: the device goes on playing what is
    // tapped.
    auto unmuted = CATapDescription::withProcesses({first}, "Speakers", 0);
    const AudioObjectID listening = makeTap(unmuted);
    heard = listen();
    EXPECT_NEAR(decibels(amplitudeAt(heard, 2, 0, 1000, kRate)), -6, 0.05);

    // A second tap on the same process, while the first still exists. One muting tap is enough to
    // silence the process on its device, and the other process there is not touched.
    auto muted = CATapDescription::withProcesses({first}, "Speakers", 0);
    muted.setMuteBehavior(CATapDescription::kMutedWhenTapped);
    const AudioObjectID muting = makeTap(muted);
    heard = listen();
    EXPECT_LT(amplitudeAt(heard, 2, 0, 1000, kRate), 1e-3);
    EXPECT_NEAR(decibels(amplitudeAt(heard, 2, 0, 3000, kRate)), -12, 0.05);

    // A signal set by the test is heard from the next cycle on.
    ASSERT_TRUE(hal->setProcessSignal(second, ProcessSignal::tone(500, -20)));
    // The ID of a device is refused, as signals belong to processes.
    EXPECT_FALSE(hal->setProcessSignal(speakers, ProcessSignal::tone(500, -20)));
    heard = listen();
    // The new signal replaces the old one and is not added to it. The 500 Hz now heard comes from
    // process 102, not from the idle process that has the same frequency.
    EXPECT_LT(amplitudeAt(heard, 2, 0, 3000, kRate), 1e-3);
    EXPECT_NEAR(decibels(amplitudeAt(heard, 2, 0, 500, kRate)), -20, 0.05);

    EXPECT_EQ(AudioHardwareDestroyProcessTap(muting), 0);
    EXPECT_EQ(AudioHardwareDestroyProcessTap(listening), 0);
    EXPECT_EQ(AudioDeviceStop(speakers, nullptr), kAudioHardwareNoError);
}

// An application that leaves its output to the system plays on the default output and moves with it, however the
// default changes; the devices it plays on are announced as the HAL announces them.
TEST(PlaybackFollowingTheDefault, AProcessThatFollowsTheDefaultOutputMovesWithIt)
{
    platform::testing::World clock;
    // Process 201 names no output and follows the default; 202 names the Speakers and serves as
    // the one that must not move. The Mic has no output, which makes it a device the default
    // output must refuse.
    auto world = AudioWorldReader::read(R"({
        "devices": [{"uid": "Speakers", "output": {"streams": [{"channels": 2}]}},
                    {"uid": "Headphones", "output": {"streams": [{"channels": 2}]}},
                    {"uid": "Mic", "input": {"streams": [{"channels": 1}]}}],
        "processes": [{"pid": 201, "input": ["Mic"], "followsDefaultOutput": true, "runningOutput": true,
                       "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
                      {"pid": 202, "output": ["Speakers"], "runningOutput": true,
                       "signal": {"kind": "tone", "frequency": 3000, "level": -12}}],
        "defaults": {"output": "Speakers"}
    })");
    ASSERT_TRUE(world.ok()) << world.error().message;
    std::shared_ptr<HAL> hal = HAL::create(world.value()).value();
    HAL::setCurrent(hal);
    const AudioObjectID speakers = hal->deviceForUID("Speakers");
    const AudioObjectID headphones = hal->deviceForUID("Headphones");
    const AudioObjectID mic = hal->deviceForUID("Mic");
    const AudioObjectID follower = hal->processForPID(201);
    const AudioObjectID pinned = hal->processForPID(202);
    auto devicesOf = [&](AudioObjectID process, AudioObjectPropertyScope scope) {
        return hal->uint32Array(process, {kFourCC("pdv#"), scope, 0});
    };
    // What the processes play on one device, as a tap of both there hears it: the follower's 1 kHz, the other's 3 kHz.
    auto heardOn = [&](const char* uid) {
        // The tap lives for one measurement only, so it cannot affect the next. The pair holds the
        // follower's level first and the other's second.
        AudioObjectID tap = 0;
        EXPECT_EQ(AudioHardwareCreateProcessTap(CATapDescription::withProcesses({follower, pinned}, uid, 0), &tap), 0);
        std::vector<float> samples(size_t(kFrames) * 2, 0.0f);
        hal->playback().renderTap(tap, samples.data(), 2, kFrames, 0, kRate);
        EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), 0);
        return std::pair(decibels(amplitudeAt(samples, 2, 0, 1000, kRate)), decibels(amplitudeAt(samples, 2, 0, 3000, kRate)));
    };
    std::vector<std::vector<UInt32>> announced;
    AudioObjectPropertyAddress devices {kFourCC("pdv#"), kAudioObjectPropertyScopeOutput, 0};
    // Each call stores the device list as read at that moment, so the number of entries is the
    // number of announcements. The block refers to locals of this test and must be removed before
    // they go; the same shared pointer is given to the add and remove calls.
    auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32, const AudioObjectPropertyAddress*) { announced.push_back(devicesOf(follower, kAudioObjectPropertyScopeOutput)); });
    ASSERT_EQ(AudioObjectAddPropertyListenerBlock(follower, &devices, platform::dispatch::Queue::main(), block), kAudioHardwareNoError);

    EXPECT_EQ(devicesOf(follower, kAudioObjectPropertyScopeOutput), std::vector<UInt32> {speakers}) << "the world's default";
    // The global scope joins both directions, here with the input device first. Vectors compare in
    // order, so the order is checked too.
    EXPECT_EQ(devicesOf(follower, kAudioObjectPropertyScopeGlobal), (std::vector<UInt32> {mic, speakers}));
    EXPECT_NEAR(heardOn("Speakers").first, -6, 0.05);

    // One change of the default, the device the follower should be on afterwards, and whether that
    // is a move. Where it is none, no announcement may come.
    struct Switch {
        const char* how;
        std::function<void()> change;
        AudioObjectID playsOn;
        bool moves = true;
    };
    // The rows build on each other: headphones, speakers, a refusal that stays on the speakers,
    // headphones, and speakers again after the unplugging. They cannot be reordered, and the last
    // must stay last because it removes the headphones. A fatal assertion inside a row leaves only
    // its lambda, and the checks after it still run.
    const Switch switches[] = {
        {"a program sets the default", [&] {
             const AudioObjectPropertyAddress output {kFourCC("dOut"), kAudioObjectPropertyScopeGlobal, 0};
             ASSERT_EQ(AudioObjectSetPropertyData(kAudioObjectSystemObject, &output, 0, nullptr, sizeof headphones, &headphones), 0);
         }, headphones},
        {"a script sets it back", [&] { ASSERT_TRUE(hal->setDefaultDevice(DefaultDevice::Output, speakers)); }, speakers},
        {"the default is refused a device that cannot take it", [&] { EXPECT_FALSE(hal->setDefaultDevice(DefaultDevice::Output, mic)); },
            speakers, false},
        {"once more to the headphones", [&] { ASSERT_TRUE(hal->setDefaultDevice(DefaultDevice::Output, headphones)); }, headphones},
        {"the headphones unplugged: the default goes back", [&] { ASSERT_TRUE(hal->removeDevice(headphones)); }, speakers},
    };
    for (const Switch& each : switches) {
        SCOPED_TRACE(each.how);
        announced.clear();
        each.change();
        // Listener blocks are delivered on the main queue, which runs with the virtual clock.
        // Without this the list would be read before any announcement arrived.
        clock.runUntilIdle();
        EXPECT_EQ(devicesOf(follower, kAudioObjectPropertyScopeOutput), std::vector<UInt32> {each.playsOn});
        EXPECT_EQ(devicesOf(follower, kAudioObjectPropertyScopeGlobal), (std::vector<UInt32> {mic, each.playsOn}));
        EXPECT_EQ(devicesOf(pinned, kAudioObjectPropertyScopeOutput), std::vector<UInt32> {speakers}) << "the other stays";
        EXPECT_EQ(announced.size(), each.moves ? 1u : 0u) << "one announcement a move";
        // A level below -60 dB is an amplitude under 0.001, the limit for an absent tone elsewhere
        // in these tests.
        const auto [speakersFollower, speakersPinned] = heardOn("Speakers");
        EXPECT_NEAR(speakersPinned, -12, 0.05);
        if (each.playsOn == speakers)
            EXPECT_NEAR(speakersFollower, -6, 0.05);
        else
            EXPECT_LT(speakersFollower, -60) << "it left the speakers";
        // Asked only when the follower should be there. After the last switch the UID names no
        // device, and a tap on it could not be made.
        if (each.playsOn == headphones) {
            const auto [headphonesFollower, headphonesPinned] = heardOn("Headphones");
            EXPECT_NEAR(headphonesFollower, -6, 0.05);
            EXPECT_LT(headphonesPinned, -60);
        }
    }
    ASSERT_EQ(AudioObjectRemovePropertyListenerBlock(follower, &devices, platform::dispatch::Queue::main(), block), kAudioHardwareNoError);
    HAL::setCurrent(nullptr);
}

// An application that chose its devices by UID loses one that is unplugged and plays (or records) there again once
// it is plugged back in; one that follows the default output stays where the default is.
TEST(PlaybackOnChosenDevices, AProcessComesBackToADeviceItChoseWhenItIsPluggedBackIn)
{
    platform::testing::World clock;
    auto world = AudioWorldReader::read(R"({
        "devices": [{"uid": "Speakers", "output": {"streams": [{"channels": 2}]}},
                    {"uid": "Interface", "output": {"streams": [{"channels": 6}]}},
                    {"uid": "Mic", "input": {"streams": [{"channels": 1}]}}],
        "processes": [{"pid": 301, "input": ["Mic"], "output": ["Interface"], "runningOutput": true,
                       "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
                      {"pid": 302, "followsDefaultOutput": true, "runningOutput": true,
                       "signal": {"kind": "tone", "frequency": 3000, "level": -12}}],
        "defaults": {"output": "Speakers"}
    })");
    ASSERT_TRUE(world.ok()) << world.error().message;
    std::shared_ptr<HAL> hal = HAL::create(world.value()).value();
    HAL::setCurrent(hal);
    const AudioObjectID speakers = hal->deviceForUID("Speakers");
    const AudioObjectID chooser = hal->processForPID(301);
    const AudioObjectID follower = hal->processForPID(302);
    auto devicesOf = [&](AudioObjectID process, AudioObjectPropertyScope scope) {
        return hal->uint32Array(process, {kFourCC("pdv#"), scope, 0});
    };
    // Measures channel 5, the last of six, which a tone placed only on a front pair would not
    // reach.
    auto heardOnInterface = [&] {
        AudioObjectID tap = 0;
        EXPECT_EQ(AudioHardwareCreateProcessTap(CATapDescription::withProcesses({chooser, follower}, "Interface", 0), &tap), 0);
        std::vector<float> samples(size_t(kFrames) * 6, 0.0f);
        hal->playback().renderTap(tap, samples.data(), 6, kFrames, 0, kRate);
        EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), 0);
        return std::pair(decibels(amplitudeAt(samples, 6, 5, 1000, kRate)), decibels(amplitudeAt(samples, 6, 5, 3000, kRate)));
    };
    // The same UIDs as in the world above. The UID is what ties a device that comes back to the
    // process that chose it, so the device is looked up again by UID after each return.
    const char* kInterface = R"({"uid": "Interface", "output": {"streams": [{"channels": 6}]}})";
    const char* kMic = R"({"uid": "Mic", "input": {"streams": [{"channels": 1}]}})";

    ASSERT_TRUE(hal->removeDevice(hal->deviceForUID("Interface")));
    ASSERT_TRUE(hal->removeDevice(hal->deviceForUID("Mic")));
    // The default output is still present, yet the chooser does not fall back to it.
    EXPECT_TRUE(devicesOf(chooser, kAudioObjectPropertyScopeGlobal).empty()) << "it plays and records nowhere while they are out";
    ASSERT_TRUE(hal->addDriverDevice(kInterface).ok());
    const AudioObjectID replugged = hal->deviceForUID("Interface");
    EXPECT_EQ(devicesOf(chooser, kAudioObjectPropertyScopeOutput), std::vector<UInt32> {replugged});
    // Input and output come back separately: the interface has returned, but the microphone is
    // still out.
    EXPECT_TRUE(devicesOf(chooser, kAudioObjectPropertyScopeInput).empty());
    ASSERT_TRUE(hal->addDriverDevice(kMic).ok());
    const AudioObjectID mic = hal->deviceForUID("Mic");
    EXPECT_EQ(devicesOf(chooser, kAudioObjectPropertyScopeInput), std::vector<UInt32> {mic});
    // Unlike the list in the test above, the output comes first here; the interface was plugged in
    // before the microphone.
    EXPECT_EQ(devicesOf(chooser, kAudioObjectPropertyScopeGlobal), (std::vector<UInt32> {replugged, mic}));
    ASSERT_TRUE(hal->addDriverDevice(R"({"uid": "Headphones", "output": {"streams": [{"channels": 2}]}})").ok());
    EXPECT_EQ(devicesOf(chooser, kAudioObjectPropertyScopeGlobal), (std::vector<UInt32> {replugged, mic})) << "nor a device it did not choose";
    EXPECT_EQ(devicesOf(follower, kAudioObjectPropertyScopeOutput), std::vector<UInt32> {speakers}) << "the default's follower stays";
    const auto [chosen, followed] = heardOnInterface();
    EXPECT_NEAR(chosen, -6, 0.05) << "on every channel of the interface";
    EXPECT_LT(followed, -60);
    HAL::setCurrent(nullptr);
}

// Through the process's backend: on the server variant of this suite the same
// renders cross the wire and are answered from the world the server holds.
TEST_F(Playback, RenderedPlaybackIsWhatTheListedProcessesPlayWhereAsked)
{
    // This muting tap exists for the whole table, so the rows differ only in whether the render
    // leaves muted processes out.
    auto muted = CATapDescription::withProcesses({first}, "Speakers", 0);
    muted.setMuteBehavior(CATapDescription::kMutedWhenTapped);
    const AudioObjectID muting = makeTap(muted);
    const AudioObjectID speakers = hal->deviceForUID("Speakers");
    const AudioObjectID headphones = hal->deviceForUID("Headphones");
    struct Case {
        const char* name;
        AudioObjectID device;
        std::vector<AudioObjectID> processes;
        bool leavingOutMuted;
        std::optional<double> firstDecibels;   // 1 kHz
        std::optional<double> secondDecibels;  // 3 kHz
        bool hearsNoise;
    };
    // A process must be listed, running and, unless the device is unknown, playing on that device
    // to be heard. IDs that are no processes are passed over and do not spoil the render: the
    // result is silence of full length.
    const Case cases[] = {
        {"both tones on their device", speakers, {first, second}, false, -6, -12, false},
        {"only the listed one", speakers, {second}, false, std::nullopt, -12, false},
        {"what the device carries leaves the muted one out", speakers, {first, second}, true, std::nullopt, -12, false},
        {"a meter hears the muted one", speakers, {first}, false, -6, std::nullopt, false},
        {"a process on another device", headphones, {first, noisy}, false, std::nullopt, std::nullopt, true},
        {"on any device", kAudioObjectUnknown, {first, noisy}, false, -6, std::nullopt, true},
        {"a process not running output", speakers, {idle}, false, std::nullopt, std::nullopt, false},
        {"no processes", speakers, {}, false, std::nullopt, std::nullopt, false},
        {"objects that are no processes", speakers, {speakers, 9999}, false, std::nullopt, std::nullopt, false},
    };
    auto system = HALBackend::current();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<Float32> played = system->renderPlayback(row.device, row.processes, row.leavingOutMuted, kFrames, 96000, kRate);
        // The result is mono, one sample per frame. The size is checked first because the
        // measurement reads all kFrames samples.
        ASSERT_EQ(played.size(), kFrames);
        expectHeard(played, 1, 0, row.firstDecibels, row.secondDecibels, row.hearsNoise);
    }
    // A render larger than one message arrives whole, sample for sample as in process.
    constexpr uint32_t kLong = 3 * 48000;
    const std::vector<AudioObjectID> both {first, second};
    const std::vector<Float32> whole = system->renderPlayback(speakers, both, false, kLong, 12345, kRate);
    // Samples depend on the frame position, so two renders from 12345 can be compared for exact
    // equality, here the backend's against the HAL's own.
    EXPECT_EQ(whole, hal->renderPlayback(speakers, both, false, kLong, 12345, kRate));
    EXPECT_EQ(whole.size(), kLong);
    // What cannot be rendered renders nothing.
    EXPECT_TRUE(system->renderPlayback(speakers, both, false, HALBackend::kMaxRenderedFrames + 1, 0, kRate).empty());
    // An empty result marks a request that cannot be met, while silence comes back as zeros of the
    // length asked for. The rate needs care with NaN, which compares false with everything and
    // would pass a plain test for a rate of zero or less.
    EXPECT_TRUE(system->renderPlayback(speakers, both, false, 16, 0, 0).empty());
    EXPECT_TRUE(system->renderPlayback(speakers, both, false, 16, 0, std::nan("")).empty());
    EXPECT_EQ(AudioHardwareDestroyProcessTap(muting), 0);
}
