// IO procedures on the test bed's graph: what they play is heard, what is played to them they hear, on the graph's clock.
#include "MonitorRecorder.h"
#include "PipeWireTestBed.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Foundation/Value.h"
#include "platform/CoreAudio/PipeWireIO.h"
#include "platform/CoreAudio/PipeWireSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Dispatch/Clock.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <regex>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace platform::coreaudio {
namespace {

using testing::MonitorRecorder;
using testing::PipeWireTestBed;

constexpr double kRate = 48000;

AudioObjectPropertyAddress address(const char (&selector)[5])
{
    return {kFourCC(selector), kAudioObjectPropertyScopeGlobal, 0};
}

// A sine written by an IO procedure, its phase carried from cycle to cycle;
// `silent` turns it into silence without stopping it.
struct Tone {
    double frequency = 1000;
    float amplitude = 0.25f;
    double phase = 0;
    std::atomic<bool> silent {false};

    static OSStatus play(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
        const AudioTimeStamp*, void* data)
    {
        auto& tone = *static_cast<Tone*>(data);
        if (!output || output->mNumberBuffers == 0 || !output->mBuffers[0].mData)
            return 0;
        AudioBuffer& buffer = output->mBuffers[0];
        auto* samples = static_cast<Float32*>(buffer.mData);
        const UInt32 channels = buffer.mNumberChannels;
        const UInt32 frames = buffer.mDataByteSize / (sizeof(Float32) * channels);
        const double step = 2 * std::numbers::pi * tone.frequency / kRate;
        const bool silent = tone.silent.load(std::memory_order_relaxed);
        for (UInt32 frame = 0; frame < frames; ++frame) {
            const auto value = silent ? 0.0f : tone.amplitude * float(std::sin(tone.phase));
            tone.phase += step;
            for (UInt32 channel = 0; channel < channels; ++channel)
                samples[frame * channels + channel] = value;
        }
        tone.phase = std::fmod(tone.phase, 2 * std::numbers::pi);
        return 0;
    }
};

// Each cycle's time stamps and frames, kept in room made before the cycles run.
struct CycleLog {
    struct Entry {
        Float64 sampleTime = 0;
        UInt64 hostTime = 0;
        UInt32 frames = 0;
        Float64 outputSampleTime = 0;
        // The period the time stamps give the cycle (now to the output time): its frames at the rate it ran.
        UInt64 periodNanoseconds = 0;
    };
    std::array<Entry, 8192> entries {};
    std::atomic<size_t> count {0};

    static OSStatus log(AudioObjectID, const AudioTimeStamp* now, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
        const AudioTimeStamp* outputTime, void* data)
    {
        auto& log = *static_cast<CycleLog*>(data);
        const size_t index = log.count.load(std::memory_order_relaxed);
        if (index == log.entries.size() || !output || output->mNumberBuffers == 0)
            return 0;
        const AudioBuffer& buffer = output->mBuffers[0];
        log.entries[index] = {now->mSampleTime, now->mHostTime, UInt32(buffer.mDataByteSize / (sizeof(Float32) * buffer.mNumberChannels)),
            outputTime->mSampleTime, dispatch::hostTimeToNanoseconds(outputTime->mHostTime - now->mHostTime)};
        log.count.store(index + 1, std::memory_order_release);
        return 0;
    }
};

// What an input procedure hears, kept in room made before the cycles run.
struct Capture {
    std::vector<Float32> samples = std::vector<Float32>(size_t(kRate) * 10);
    std::atomic<size_t> count {0};

    static OSStatus hear(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList*,
        const AudioTimeStamp*, void* data)
    {
        auto& capture = *static_cast<Capture*>(data);
        if (!input || input->mNumberBuffers == 0 || !input->mBuffers[0].mData)
            return 0;
        const auto* samples = static_cast<const Float32*>(input->mBuffers[0].mData);
        const size_t available = input->mBuffers[0].mDataByteSize / sizeof(Float32);
        const size_t at = capture.count.load(std::memory_order_relaxed);
        const size_t taken = std::min(available, capture.samples.size() - at);
        std::copy_n(samples, taken, capture.samples.begin() + std::ptrdiff_t(at));
        capture.count.store(at + taken, std::memory_order_release);
        return 0;
    }
};

// A stereo null sink and a mono null source, the graph mirrored in a world of the test's own.
class PipeWireIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (const std::string missing = PipeWireTestBed::missingPrograms(); !missing.empty())
            GTEST_SKIP() << "no PipeWire graph can be started here, without " << missing;
        bed = PipeWireTestBed::start(why);
        ASSERT_NE(bed, nullptr) << why;
        ASSERT_TRUE(makeNodes());
        hal = HAL::create();
        system = PipeWireSystem::start(hal, {std::chrono::milliseconds(100), std::chrono::milliseconds(5000)});
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(eventually([&] { return hal->devices().size() == 2; })) << hal->devices().size();
        sink = hal->deviceForUID("tonara-io-sink");
        source = hal->deviceForUID("tonara-io-source");
        ASSERT_NE(sink, kAudioObjectUnknown);
        ASSERT_NE(source, kAudioObjectUnknown);
    }

    void TearDown() override
    {
        system.reset();
        hal.reset();
        bed.reset();
    }

    bool makeNodes()
    {
        return bed->createSink("tonara-io-sink", "IO Sink", "FL FR") && bed->createSource("tonara-io-source", "IO Source", "MONO");
    }

    bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 15s)
    {
        return testing::eventually(condition, deadline, 10ms, [&] {
            if (system)
                system->roundTrip(200ms);
        });
    }

    // Waits until the device has run `cycles` more cycles.
    bool cyclesPass(AudioObjectID device, uint64_t cycles)
    {
        const uint64_t from = hal->io().cycleCount(device);
        return eventually([&] { return hal->io().cycleCount(device) >= from + cycles; });
    }

    std::unique_ptr<PipeWireTestBed> bed;
    std::shared_ptr<HAL> hal;
    std::unique_ptr<PipeWireSystem> system;
    AudioObjectID sink = kAudioObjectUnknown;
    AudioObjectID source = kAudioObjectUnknown;
};

// The longest run of frames (of channel 0) quieter than `floor`, from `first` on.
size_t longestQuiet(const std::vector<float>& samples, size_t channels, size_t first, float floor)
{
    size_t longest = 0;
    size_t run = 0;
    for (size_t frame = first; frame < samples.size() / channels; ++frame) {
        run = std::fabs(samples[frame * channels]) < floor ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

size_t firstLoud(const std::vector<float>& samples, size_t channels, float floor)
{
    for (size_t frame = 0; frame < samples.size() / channels; ++frame) {
        if (std::fabs(samples[frame * channels]) >= floor)
            return frame;
    }
    return samples.size() / channels;
}

// A few seconds rather than the minute a listener would give it: CI runs every test three times.
TEST_F(PipeWireIOTest, AToneAProcedurePlaysIsHeardOnTheSinksMonitorAtItsLevelAndFrequencyWithNoGap)
{
    auto recorder = MonitorRecorder::start("tonara-io-sink", true, 2, uint32_t(kRate));
    ASSERT_NE(recorder, nullptr);
    Tone tone;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(sink, &Tone::play, &tone, &proc), 0);
    ASSERT_EQ(hal->startIO(sink, proc), 0);
    EXPECT_TRUE(hal->io().isRunning(sink));
    ASSERT_TRUE(eventually([&] { return recorder->frames() > uint64_t(kRate) * 3; }, 20s));
    EXPECT_EQ(hal->stopIO(sink, proc), 0);
    EXPECT_FALSE(hal->io().isRunning(sink));
    EXPECT_EQ(hal->destroyIOProc(sink, proc), 0);

    const std::vector<float> heard = recorder->samples();
    const size_t onset = firstLoud(heard, 2, 0.01f);
    ASSERT_LT(onset + size_t(kRate) * 2, heard.size() / 2) << "the tone was not heard for two seconds";
    // Two whole seconds of the tone, from a cycle after its first, one channel at a time.
    for (size_t channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        std::vector<float> steady;
        for (size_t frame = onset + 4096; frame < onset + 4096 + 96000; ++frame)
            steady.push_back(heard[frame * 2 + channel]);
        EXPECT_NEAR(testing::upperWindowLevel(steady, 1000, kRate), testing::decibels(0.25), 0.5);
        EXPECT_LT(testing::upperWindowLevel(steady, 1500, kRate), -60);
    }
    // A sine at this level is never quiet for more than a few frames around
    // its crossings; a lost cycle is. Where the graph itself skipped periods
    // on a loaded machine, they are counted and told instead.
    if (hal->io().skippedPeriods(sink) == 0) {
        EXPECT_LT(longestQuiet(std::vector<float>(heard.begin() + std::ptrdiff_t(onset * 2), heard.begin() + std::ptrdiff_t((onset + 96000) * 2)),
                      2, 0, 0.001f),
            8u);
    }
}

TEST_F(PipeWireIOTest, StoppingAndStartingAgainLeaveNoStaleSamples)
{
    auto recorder = MonitorRecorder::start("tonara-io-sink", true, 2, uint32_t(kRate));
    ASSERT_NE(recorder, nullptr);
    Tone tone;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(sink, &Tone::play, &tone, &proc), 0);
    ASSERT_EQ(hal->startIO(sink, proc), 0);
    ASSERT_TRUE(eventually([&] { return firstLoud(recorder->samples(), 2, 0.01f) < recorder->frames(); }));
    ASSERT_TRUE(cyclesPass(sink, 10));
    ASSERT_EQ(hal->stopIO(sink, proc), 0);
    const uint64_t stoppedAt = recorder->frames();
    ASSERT_TRUE(eventually([&] { return recorder->frames() > stoppedAt + 24000; }));
    // Started again, it plays silence: whatever is heard from then on is what was left over.
    tone.silent = true;
    const uint64_t cycles = hal->io().cycleCount(sink);
    ASSERT_EQ(hal->startIO(sink, proc), 0);
    ASSERT_TRUE(eventually([&] { return hal->io().cycleCount(sink) > cycles + 20; }));
    const uint64_t restartedAt = recorder->frames();
    ASSERT_TRUE(eventually([&] { return recorder->frames() > restartedAt + 24000; }));
    EXPECT_EQ(hal->stopIO(sink, proc), 0);
    EXPECT_EQ(hal->destroyIOProc(sink, proc), 0);

    const std::vector<float> heard = recorder->samples();
    // Two graph cycles after the stop, the sink carries nothing but silence, through the restart and after.
    size_t loud = 0;
    for (size_t sample = size_t(stoppedAt + 2 * 8192) * 2; sample < heard.size(); ++sample)
        loud += std::fabs(heard[sample]) > 1e-6f;
    EXPECT_EQ(loud, 0u);
}

// The serial of the graph's node named `name` (which, unlike its id, no later node is given), or nothing.
std::string graphNodeSerial(PipeWireTestBed& bed, const std::string& name)
{
    const std::optional<std::string> listed = bed.run({"pw-cli", "ls", "Node"});
    if (!listed)
        return {};
    const std::regex entryStart("(^|\n)[ \t]*id [0-9]+,");
    const std::regex serial("object\\.serial = \"([0-9]+)\"");
    std::vector<size_t> starts;
    for (auto it = std::sregex_iterator(listed->begin(), listed->end(), entryStart); it != std::sregex_iterator(); ++it)
        starts.push_back(size_t(it->position()));
    for (size_t index = 0; index < starts.size(); ++index) {
        const size_t end = index + 1 < starts.size() ? starts[index + 1] : listed->size();
        const std::string entry = listed->substr(starts[index], end - starts[index]);
        std::smatch match;
        if (entry.find("node.name = \"" + name + "\"") != std::string::npos && std::regex_search(entry, match, serial))
            return match[1].str();
    }
    return {};
}

// A device stopped and started again at once (as a session's restart does) plays on through the node it had, still
// linked, so the sink hears no more than a cycle's gap; one stopped for good has its node ended a while later.
TEST_F(PipeWireIOTest, ADeviceStartedAgainAtOncePlaysOnThroughItsNodeAndOneStoppedForGoodLosesItSoonAfter)
{
    const std::string ours = "tonara-io.tonara-io-sink.output";
    auto recorder = MonitorRecorder::start("tonara-io-sink", true, 2, uint32_t(kRate));
    ASSERT_NE(recorder, nullptr);
    Tone tone;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(sink, &Tone::play, &tone, &proc), 0);
    ASSERT_EQ(hal->startIO(sink, proc), 0);
    ASSERT_TRUE(eventually([&] { return firstLoud(recorder->samples(), 2, 0.01f) < recorder->frames(); }));
    const std::string node = graphNodeSerial(*bed, ours);
    ASSERT_FALSE(node.empty());
    ASSERT_TRUE(cyclesPass(sink, 10));
    const uint64_t restartedAt = recorder->frames();
    for (int restart = 0; restart < 3; ++restart) {
        ASSERT_EQ(hal->stopIO(sink, proc), 0);
        EXPECT_FALSE(hal->io().isRunning(sink));
        ASSERT_EQ(hal->startIO(sink, proc), 0);
        ASSERT_TRUE(cyclesPass(sink, 5));
    }
    EXPECT_EQ(graphNodeSerial(*bed, ours), node);
    ASSERT_TRUE(eventually([&] { return recorder->frames() > restartedAt + 24000; }));
    const std::vector<float> heard = recorder->samples();
    if (hal->io().skippedPeriods(sink) == 0) {
        EXPECT_LE(longestQuiet(heard, 2, size_t(restartedAt), 0.001f), 1024u + 8u);
    }

    ASSERT_EQ(hal->stopIO(sink, proc), 0);
    EXPECT_EQ(hal->destroyIOProc(sink, proc), 0);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] { return graphNodeSerial(*bed, ours).empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::nanoseconds(PipeWireIO::kKeptFor) + 2s);
    EXPECT_GT(std::chrono::steady_clock::now() - stopped, std::chrono::nanoseconds(PipeWireIO::kKeptFor) / 2);
}

// What a cycle ran at, as its time stamps say: its frames, and the one of `rates` its period fits best.
struct CycleShape {
    UInt32 frames = 0;
    double rate = 0;
    bool operator==(const CycleShape&) const = default;

    static CycleShape of(const CycleLog::Entry& entry, const std::array<double, 2>& rates)
    {
        const double rate = entry.periodNanoseconds ? entry.frames * 1e9 / double(entry.periodNanoseconds) : 0;
        return {entry.frames, std::fabs(rate - rates[0]) < std::fabs(rate - rates[1]) ? rates[0] : rates[1]};
    }
};

TEST_F(PipeWireIOTest, SampleTimesAdvanceByTheCyclesFramesAndHostTimesByItsPeriodAcrossAQuantumOrRateChange)
{
    // The bed's graph allows 44100 and 48000.
    struct Row {
        const char* change;
        bool rate;
    } rows[] = {{"quantum", false}, {"rate", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        CycleLog log;
        AudioDeviceIOProcID proc = nullptr;
        ASSERT_EQ(hal->createIOProc(sink, &CycleLog::log, &log, &proc), 0);
        ASSERT_EQ(hal->startIO(sink, proc), 0);
        ASSERT_TRUE(cyclesPass(sink, 20));
        UInt32 frames = 0;
        UInt32 size = sizeof frames;
        ASSERT_EQ(hal->getPropertyData(sink, address("fsiz"), 0, nullptr, size, &frames), 0);
        Float64 rate = 0;
        size = sizeof rate;
        ASSERT_EQ(hal->getPropertyData(sink, address("nsrt"), 0, nullptr, size, &rate), 0);
        const CycleShape before {frames, rate};
        CycleShape wanted = before;
        if (row.rate) {
            wanted.rate = rate == 44100 ? 48000 : 44100;
            ASSERT_EQ(hal->setPropertyData(sink, address("nsrt"), 0, nullptr, sizeof wanted.rate, &wanted.rate), 0);
        } else {
            wanted.frames = frames == 256 ? 512 : 256;
            ASSERT_EQ(hal->setPropertyData(sink, address("fsiz"), 0, nullptr, sizeof wanted.frames, &wanted.frames), 0);
        }
        const std::array<double, 2> rates {before.rate, wanted.rate};
        // The graph runs at it, and the world says so.
        ASSERT_TRUE(eventually([&] {
            const size_t count = log.count.load(std::memory_order_acquire);
            return count > 0 && CycleShape::of(log.entries[count - 1], rates) == wanted;
        }));
        ASSERT_TRUE(cyclesPass(sink, 20));
        UInt32 framesAfter = 0;
        size = sizeof framesAfter;
        ASSERT_EQ(hal->getPropertyData(sink, address("fsiz"), 0, nullptr, size, &framesAfter), 0);
        EXPECT_EQ(framesAfter, wanted.frames);
        Float64 rateAfter = 0;
        size = sizeof rateAfter;
        ASSERT_EQ(hal->getPropertyData(sink, address("nsrt"), 0, nullptr, size, &rateAfter), 0);
        EXPECT_EQ(rateAfter, wanted.rate);
        EXPECT_EQ(hal->stopIO(sink, proc), 0);
        EXPECT_EQ(hal->destroyIOProc(sink, proc), 0);

        const size_t count = log.count.load(std::memory_order_acquire);
        ASSERT_GT(count, 40u);
        const uint64_t skipped = hal->io().skippedPeriods(sink);
        size_t jumps = 0;
        double hostSpan = 0;
        double periodSpan = 0;
        size_t periods = 0;
        bool sawBefore = false;
        bool sawWanted = false;
        for (size_t index = 1; index < count; ++index) {
            const CycleLog::Entry& previous = log.entries[index - 1];
            const CycleLog::Entry& entry = log.entries[index];
            const CycleShape shape = CycleShape::of(entry, rates);
            const CycleShape previousShape = CycleShape::of(previous, rates);
            sawBefore = sawBefore || shape == before;
            sawWanted = sawWanted || shape == wanted;
            EXPECT_EQ(entry.outputSampleTime - entry.sampleTime, entry.frames);
            // Only the graph's skipped cycles, each counted, break the count, across the change too.
            if (entry.sampleTime - previous.sampleTime != previous.frames) {
                ++jumps;
                continue;
            }
            // The graph pauses while it takes the new quantum or rate: the steps around the change are no period of either.
            if (shape != previousShape || (index > 1 && CycleShape::of(log.entries[index - 2], rates) != previousShape))
                continue;
            periodSpan += previous.frames / previousShape.rate * 1e9;
            hostSpan += double(dispatch::hostTimeToNanoseconds(entry.hostTime - previous.hostTime));
            ++periods;
        }
        EXPECT_TRUE(sawBefore);
        EXPECT_TRUE(sawWanted);
        EXPECT_LE(jumps, skipped);
        // The bed's graph runs from a timer that a loaded machine wakes late, a
        // few per cent behind the period (its rate difference stays 1): host time
        // follows the graph's clock, not the nominal period, so the bound is loose.
        ASSERT_GT(periods, 0u);
        EXPECT_NEAR(hostSpan / periodSpan, 1.0, 0.15);
    }
}

TEST_F(PipeWireIOTest, ARateTheGraphDoesNotAllowIsRefusedWithTheHALsStatusAndChangesNothing)
{
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    ASSERT_EQ(hal->getPropertyData(sink, address("nsrt"), 0, nullptr, size, &rate), 0);
    const Float64 refused = 12345;
    EXPECT_EQ(hal->setPropertyData(sink, address("nsrt"), 0, nullptr, sizeof refused, &refused), kAudioHardwareIllegalOperationError);
    system->roundTrip(1s);
    Float64 now = 0;
    size = sizeof now;
    ASSERT_EQ(hal->getPropertyData(sink, address("nsrt"), 0, nullptr, size, &now), 0);
    EXPECT_EQ(now, rate);
    auto forced = bed->run({"pw-metadata", "-n", "settings", "0", "clock.force-rate"});
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->find("12345"), std::string::npos) << *forced;
}

TEST_F(PipeWireIOTest, IOCyclesMakeNoHeapCallAndTakeNoLock)
{
    if (!system::testing::RealTimeGuard::isAvailable())
        GTEST_SKIP() << "the guard is left out of sanitizer builds";
    Tone tone;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(sink, &Tone::play, &tone, &proc), 0);
    system::testing::RealTimeGuard guard;
    ASSERT_EQ(hal->startIO(sink, proc), 0);
    ASSERT_TRUE(cyclesPass(sink, 5));
    guard.reset();
    ASSERT_TRUE(cyclesPass(sink, 50));
    EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
    EXPECT_EQ(guard.locks(), 0u) << guard.report();
    EXPECT_EQ(hal->stopIO(sink, proc), 0);
    EXPECT_EQ(hal->destroyIOProc(sink, proc), 0);
}

// A WAV file of a mono float tone, for pw-play.
bool writeTone(const std::string& path, double frequency, float amplitude, double seconds)
{
    std::ofstream file(path, std::ios::binary);
    const auto frames = uint32_t(kRate * seconds);
    const uint32_t dataBytes = frames * 4;
    auto put32 = [&](uint32_t value) { file.write(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [&](uint16_t value) { file.write(reinterpret_cast<const char*>(&value), 2); };
    file.write("RIFF", 4);
    put32(36 + dataBytes);
    file.write("WAVEfmt ", 8);
    put32(16);
    put16(3); // IEEE float
    put16(1);
    put32(uint32_t(kRate));
    put32(uint32_t(kRate) * 4);
    put16(4);
    put16(32);
    file.write("data", 4);
    put32(dataBytes);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const float value = amplitude * float(std::sin(2 * std::numbers::pi * frequency * frame / kRate));
        file.write(reinterpret_cast<const char*>(&value), 4);
    }
    return bool(file);
}

TEST_F(PipeWireIOTest, AnInputProcedureOnANullSourceHearsWhatWasPlayedToIt)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tonara-io-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    const std::string scratch = name.data();
    const std::string wav = scratch + "/tone.wav";
    ASSERT_TRUE(writeTone(wav, 750, 0.5f, 2.0));

    Capture capture;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(source, &Capture::hear, &capture, &proc), 0);
    ASSERT_EQ(hal->startIO(source, proc), 0);
    ASSERT_TRUE(cyclesPass(source, 5));
    // The session manager links a player only to a sink: this one waits unlinked, and is linked to the source's input by hand.
    std::optional<std::string> played;
    std::thread player([&] {
        played = bed->run({"pw-play", "-P", "{ node.autoconnect = false node.name = tonara-io-feed }", "--channels", "1", wav}, 20s, {}, true);
    });
    bool linked = false;
    for (int attempt = 0; attempt < 200 && !linked; ++attempt) {
        linked = bed->run({"pw-link", "tonara-io-feed:output_MONO", "tonara-io-source:input_MONO"}).has_value();
        if (!linked)
            std::this_thread::sleep_for(10ms);
    }
    player.join();
    EXPECT_TRUE(linked);
    EXPECT_TRUE(played.has_value());
    EXPECT_EQ(hal->stopIO(source, proc), 0);
    EXPECT_EQ(hal->destroyIOProc(source, proc), 0);
    std::remove(wav.c_str());
    rmdir(scratch.c_str());

    const size_t count = capture.count.load(std::memory_order_acquire);
    const std::vector<float> heard(capture.samples.begin(), capture.samples.begin() + std::ptrdiff_t(count));
    EXPECT_NEAR(testing::upperWindowLevel(heard, 750, kRate), testing::decibels(0.5), 1.0) << count << " " << (played ? *played : "") << " rms " << testing::rms(heard, 1, 0);
}

TEST_F(PipeWireIOTest, AServerKilledDuringIOStopsTheProceduresCleanlyAndIOStartsAgainOnceItIsBack)
{
    Tone tone;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(sink, &Tone::play, &tone, &proc), 0);
    ASSERT_EQ(hal->startIO(sink, proc), 0);
    ASSERT_TRUE(cyclesPass(sink, 10));

    bed->killServer();
    ASSERT_TRUE(eventually([&] { return hal->devices().empty(); }));
    // The device went, and its procedures with it.
    EXPECT_FALSE(hal->io().isRunning(sink));
    EXPECT_EQ(hal->startIO(sink, proc), kAudioHardwareBadDeviceError);

    std::string why;
    ASSERT_TRUE(bed->restartServer(why)) << why;
    ASSERT_TRUE(makeNodes());
    ASSERT_TRUE(eventually([&] { return hal->devices().size() == 2; }));
    const AudioObjectID back = hal->deviceForUID("tonara-io-sink");
    ASSERT_NE(back, kAudioObjectUnknown);
    ASSERT_EQ(hal->createIOProc(back, &Tone::play, &tone, &proc), 0);
    ASSERT_EQ(hal->startIO(back, proc), 0);
    EXPECT_TRUE(cyclesPass(back, 10));
    EXPECT_EQ(hal->stopIO(back, proc), 0);
    EXPECT_EQ(hal->destroyIOProc(back, proc), 0);
}

// The daemon stand-in and the application play through the audio-system server, whose IO path runs on the graph too.
TEST_F(PipeWireIOTest, AToneAClientPlaysThroughTheAudioSystemServerIsHeardOnTheSinksMonitor)
{
    setenv("TONARA_AUDIO_SYSTEM", "pipewire", 1);
    auto recorder = MonitorRecorder::start("tonara-io-sink", true, 2, uint32_t(kRate));
    ASSERT_NE(recorder, nullptr);
    std::shared_ptr<HALBackend> backend = HALBackend::current();
    AudioObjectID device = 0;
    const bool found = eventually([&] {
        foundation::Value key(std::string("tonara-io-sink"));
        ObjectReference input = &key;
        AudioValueTranslation translation {&input, sizeof input, &device, sizeof device};
        UInt32 size = sizeof translation;
        (void)backend->getPropertyData(kAudioObjectSystemObject, {kFourCC("duid"), kAudioObjectPropertyScopeGlobal, 0}, 0, nullptr, size,
            &translation);
        return device != 0;
    });
    Tone tone;
    AudioDeviceIOProcID proc = nullptr;
    bool played = false;
    if (found && backend->createIOProc(device, &Tone::play, &tone, &proc) == 0) {
        played = backend->startIO(device, proc) == 0
            && eventually([&] { return firstLoud(recorder->samples(), 2, 0.01f) + uint64_t(kRate) < recorder->frames(); }, 20s);
        backend->stopIO(device, proc);
        backend->destroyIOProc(device, proc);
    }
    HALBackend::leaveSharedServer();
    unsetenv("TONARA_AUDIO_SYSTEM");
    ASSERT_TRUE(found) << "the server's world has no such device";
    ASSERT_TRUE(played) << "no second of the tone was heard";
    const std::vector<float> heard = recorder->samples();
    const size_t onset = firstLoud(heard, 2, 0.01f);
    std::vector<float> left;
    for (size_t frame = onset + 4096; frame < onset + size_t(kRate) && frame < heard.size() / 2; ++frame)
        left.push_back(heard[frame * 2]);
    EXPECT_NEAR(testing::upperWindowLevel(left, 1000, kRate), testing::decibels(0.25), 1.0);
}

TEST_F(PipeWireIOTest, AProcedureThatStopsItselfInItsCycleStopsTheDevice)
{
    struct Once {
        HAL* hal = nullptr;
        AudioObjectID device = 0;
        AudioDeviceIOProcID proc = nullptr;
        std::atomic<int> calls {0};
    } once;
    auto stopSelf = [](AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                        const AudioTimeStamp*, void* data) -> OSStatus {
        auto& once = *static_cast<Once*>(data);
        if (once.calls.fetch_add(1) == 0)
            once.hal->stopIO(once.device, once.proc);
        return 0;
    };
    once.hal = hal.get();
    once.device = sink;
    ASSERT_EQ(hal->createIOProc(sink, stopSelf, &once, &once.proc), 0);
    ASSERT_EQ(hal->startIO(sink, once.proc), 0);
    ASSERT_TRUE(eventually([&] { return !hal->io().isRunning(sink) && once.calls.load() > 0; }));
    // Stopped from its first cycle, it is called no more, although the stream may run a cycle or two before it goes.
    EXPECT_EQ(once.calls.load(), 1);
    EXPECT_EQ(hal->destroyIOProc(sink, once.proc), 0);
    EXPECT_EQ(hal->io().procedureCount(sink), 0u);
}

} // namespace
} // namespace platform::coreaudio
