// HDXAudioIOContextTests: one device's IO procedure on the simulated system: each cycle's sample and host time, and the formats it follows or passivates on.
#include "HDXAudioIOContext.h"

#include "HDXTimeBase.h"

#include "../Devices/DeviceTestWorld.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The numbers in the tests rest on this world: the offsets 24 and 16 give the 536 and 528 frames
// below, and the channel counts 2 and 1 are the left sides of the passivation texts. Each device
// has one direction only, so a cycle carries input or output and not both.
const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}], "safetyOffset": 24}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "input": {"streams": [{"channels": 1}], "safetyOffset": 16}}
  ],
  "defaults": {"output": "Speakers", "input": "Mic"}
})";

struct Cycle {
    uint64_t hostTime = 0;
    uint64_t sampleTime = 0;
    uint32_t frames = 0;
};

// Stands in for the session side of the context. Cycles may arrive on the IO thread while a test
// reads them, so the lists sit behind the mutex, while the counter is atomic and can be read
// without it.
class RecordingDelegate : public HDXAudioIOContextDelegate {
public:
    void audioIOContextDidAdjustFrameCount(HDXAudioIOContext&, uint32_t) override { }
    void audioIOContextDidChangeConfig(HDXAudioIOContext&) override { ++configChanges; }
    void audioIOContextPerformIO(HDXAudioIOContext&, uint64_t, uint64_t hostTime, uint64_t sampleTime, uint32_t frames, double,
        const std::array<std::span<const HDXIOVec>, 2>& samples) noexcept override
    {
        std::lock_guard lock(mutex);
        cycles.push_back({hostTime, sampleTime, frames});
        // Side 0 is input and side 1 is output. Only the descriptors are copied; the samples they
        // point at still belong to the caller, so a test may follow the pointers only while that
        // buffer lives.
        for (size_t side = 0; side < 2; ++side)
            lastSamples[side].assign(samples[side].begin(), samples[side].end());
    }
    // Returns a copy, so a test can walk the cycles without holding the lock while the device goes
    // on running.
    std::vector<Cycle> recorded() const
    {
        std::lock_guard lock(mutex);
        return cycles;
    }

    std::atomic<int> configChanges = 0;
    mutable std::mutex mutex;
    std::vector<Cycle> cycles;   // Guarded by mutex.
    std::array<std::vector<HDXIOVec>, 2> lastSamples;   // The last cycle's descriptors; guarded by mutex.
};

// Drives one context in two ways: start() followed by an advance of the virtual clock lets the
// simulated device call the procedure, while cycleByHand() calls it directly. Tests that loop over
// rows stop, invalidate and reset the context themselves before the next start().
class IOContextTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Still set only when a test left early, for instance on a failed ASSERT; a finished row
        // has already reset it.
        if (m_context) {
            m_context->stop();
            m_context->invalidate();
        }
        // Drains work that is still queued while the context, the delegate and the world all
        // exist.
        world.world.runUntilIdle();
    }
    void start(const char* uid, bool converterAllowed = false)
    {
        m_context = HDXAudioIOContext::initWithDeviceID(world.id(uid));
        ASSERT_NE(m_context, nullptr);
        // The delegate and the converter setting go in before the start, so the first cycle is
        // already recorded and already follows the chosen rule.
        m_context->setDelegate(m_delegate);
        m_context->setConverterAllowed(converterAllowed);
        // Zero frames and a zero rate name no format of the test's own; the cycles are then
        // expected at the device's 512 frames and 48 kHz.
        uint32_t frames = 0;
        double rate = 0;
        ASSERT_TRUE(m_context->startWithFrameCount(frames, rate));
    }
    // The device's own stamps of each cycle, as its IO engine handed them to the procedure.
    void observeStamps(const char* uid, bool input)
    {
        // Captures the fixture by pointer and is copied into the engine's callback, so the
        // callback must not be called after the fixture is gone.
        auto keep = [this](const AudioTimeStamp& stamp) {
            std::lock_guard lock(m_mutex);
            m_stamps.push_back(stamp);
        };
        if (input) {
            world.hal->io().setInputGenerator(world.id(uid), [keep](AudioBufferList&, const AudioTimeStamp& stamp) { keep(stamp); });
        } else {
            world.hal->io().setOutputObserver(world.id(uid), [keep](const AudioBufferList&, const AudioTimeStamp& stamp) { keep(stamp); });
        }
    }
    // One cycle of 512 frames handed to the procedure by the test itself, its
    // `channels` in one buffer of the input or the output list (the other list
    // empty); `samples` receives the buffer. True when the cycle passivated.
    bool cycleByHand(bool input, UInt32 channels, std::vector<float>& samples)
    {
        // At least one channel's worth of floats is allocated, so a cycle of zero channels still
        // has a real buffer: 4 channels give 2048 floats, 0 channels give 512.
        samples.assign(size_t(512) * std::max<UInt32>(channels, 1), 0.0f);
        AudioBufferList carrying;
        carrying.mNumberBuffers = 1;
        carrying.mBuffers[0] = AudioBuffer {channels, UInt32(samples.size() * sizeof(float)), samples.data()};
        AudioBufferList none;
        AudioTimeStamp stamp;
        // Larger than the 536 frames an output cycle is moved back, so the unsigned sample time
        // stays above zero: 4096 - 536 = 3560.
        stamp.mSampleTime = 4096;
        stamp.mHostTime = 1'000'000'000;
        // Runs the procedure on the test's own thread, so the delegate's record is complete when
        // this returns. One stamp serves as both the input and the output time.
        return m_context->_deviceIO(stamp, stamp, input ? &carrying : &none, input ? &none : &carrying);
    }
    std::vector<AudioTimeStamp> stamps() const
    {
        std::lock_guard lock(m_mutex);
        return m_stamps;
    }

    // Declared first and therefore destroyed last, after the context and the delegate that use its
    // devices.
    devices_test::DeviceTestWorld world{kWorld};
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<HDXAudioIOContext> m_context;
    mutable std::mutex m_mutex;
    std::vector<AudioTimeStamp> m_stamps;   // Guarded by m_mutex.
};

} // namespace

// Pairs the stamps seen at the engine with the times handed to the delegate, index by index. That
// works only if both lists begin with the same cycle and neither grows during the comparison.
TEST_F(IOContextTest, ACyclesTimeIsTheStampMovedByTheBufferAndTheSafetyOffset)
{
    struct Row {
        const char* uid;
        bool input;
        int64_t frameOffset;   // From the stamp the cycle is timed by.
    };
    const Row rows[] = {
        {"Speakers", false, -(512 + 24)},   // An output-only cycle: the output stamp, 536 frames back.
        {"Mic", true, 512 + 16},            // With input: the input stamp, a buffer and the input offset on.
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uid);
        {
            // The lock ends with this block, because the stamp callback takes the same mutex once
            // the device runs.
            std::lock_guard lock(m_mutex);
            m_stamps.clear();
        }
        // Installed before the start, so that stamp 0 belongs to cycle 0.
        observeStamps(row.uid, row.input);
        start(row.uid);
        // 50 ms at 48 kHz are 2400 frames, a little over four cycles of 512, which leaves room for
        // the three required below.
        world.world.advance(50ms);
        m_context->stop();
        m_context->invalidate();
        m_context.reset();
        const auto cycles = m_delegate->recorded();
        const auto seen = stamps();
        ASSERT_GE(cycles.size(), 3u);
        // There may be more stamps than cycles but not fewer, since every cycle index is looked up
        // in the stamps.
        ASSERT_GE(seen.size(), cycles.size());
        // Host ticks per frame. With a tick of one nanosecond this would be about 20833.3, and 536
        // frames would be about 11.17 million ticks.
        const double ticksPerFrame = HDXTimeBase::absoluteFrequency() / 48000.0;
        for (size_t index = 0; index < cycles.size(); ++index) {
            SCOPED_TRACE(index);
            // The generator sees the input stamp, the observer the output stamp, of the same cycle.
            const AudioTimeStamp& stamp = seen[index];
            // Compared as signed numbers because the output offset is negative. A stamp of 4096
            // gives 3560 for the speakers and 4624 for the microphone.
            EXPECT_EQ(int64_t(cycles[index].sampleTime), int64_t(stamp.mSampleTime) + row.frameOffset);
            const double expectedHost = double(stamp.mHostTime) + double(row.frameOffset) * ticksPerFrame;
            EXPECT_LE(std::fabs(double(cycles[index].hostTime) - expectedHost), ticksPerFrame)
                << "the host time moves with the sample time, within a frame";
            EXPECT_EQ(cycles[index].frames, 512u);
        }
        {
            // Both rows share one delegate here, so its cycles are cleared to let the next row
            // count from index 0 again.
            std::lock_guard lock(m_delegate->mutex);
            m_delegate->cycles.clear();
        }
        if (row.input) {
            world.hal->io().setInputGenerator(world.id(row.uid), nullptr);
        } else {
            world.hal->io().setOutputObserver(world.id(row.uid), nullptr);
        }
    }
}

TEST_F(IOContextTest, ABufferHalvedMidRunPassivatesOnceWithoutConversionAndIsFollowedWithIt)
{
    struct Row {
        const char* name;
        bool converterAllowed;
        bool passivates;
    };
    const Row rows[] = {{"without conversion", false, true}, {"with conversion", true, false}};
    const AudioObjectPropertyAddress frameSize {kFourCC("fsiz"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before left the device at 256 frames; each row has to start at 512 for the
        // change to read 512 -> 256.
        UInt32 frames = 512;
        ASSERT_EQ(AudioObjectSetPropertyData(world.id("Speakers"), &frameSize, 0, nullptr, sizeof frames, &frames), kAudioHardwareNoError);
        m_delegate = std::make_shared<RecordingDelegate>();
        start("Speakers", row.converterAllowed);
        world.world.advance(30ms);
        // Opened only after the first cycles have run, so it holds nothing from the start.
        ZLLogCapture capture;
        frames = 256;
        ASSERT_EQ(AudioObjectSetPropertyData(world.id("Speakers"), &frameSize, 0, nullptr, sizeof frames, &frames), kAudioHardwareNoError);
        // No virtual time passes between the change and this count, so whatever comes beyond it
        // was handed on after the change.
        const size_t before = m_delegate->recorded().size();
        // At 256 frames this is about nine cycles. They give a repeated passivation the chance to
        // show, and give the converting row more than the three further cycles it needs.
        world.world.advance(50ms);
        const auto cycles = m_delegate->recorded();
        const auto texts = capture.texts();
        // The lines are counted rather than merely looked for, since several cycles of 256 frames
        // follow and only the first may log.
        const auto lines = std::count_if(texts.begin(), texts.end(),
            [](const std::string& text) { return text.find("Passivating due to frame count change (512 -> 256)") != std::string::npos; });
        EXPECT_EQ(lines, row.passivates ? 1 : 0);
        EXPECT_EQ(m_delegate->configChanges.load(), row.passivates ? 1 : 0);
        EXPECT_EQ(m_context->isPassivated(), row.passivates);
        if (row.passivates) {
            EXPECT_EQ(cycles.size(), before) << "a passive procedure hands nothing on";
        } else {
            // An ASSERT, because the lines below reach for the last two cycles and need them to
            // exist.
            ASSERT_GT(cycles.size(), before + 3);
            EXPECT_EQ(cycles.back().frames, 256u);
            EXPECT_EQ(cycles.back().sampleTime - cycles[cycles.size() - 2].sampleTime, 256u);
        }
        m_context->stop();
        m_context->invalidate();
        m_context.reset();
    }
}

// The first row is the control: a cycle made by hand with the device's own channel count passes
// through, so the passivation in the other rows comes from the channel count alone.
TEST_F(IOContextTest, ACycleWithAnotherChannelCountPassivatesOnceAndHandsNothingOn)
{
    struct Row {
        const char* name;
        const char* uid;
        bool input;           // Which list of the cycle carries the channels.
        UInt32 channels;
        const char* line;     // Nothing: the cycle matches and is handed on.
    };
    const Row rows[] = {
        {"the speakers' own two channels", "Speakers", false, 2, nullptr},
        {"four output channels", "Speakers", false, 4, "Passivating due to output channel count change (2 -> 4)"},
        {"no output channels", "Speakers", false, 0, "Passivating due to output channel count change (2 -> 0)"},
        {"two input channels", "Mic", true, 2, "Passivating due to input channel count change (1 -> 2)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_delegate = std::make_shared<RecordingDelegate>();
        // Started but never cycled by the simulated device: each cycle here is the test's own.
        start(row.uid);
        ZLLogCapture capture;
        std::vector<float> samples;
        const bool passive = cycleByHand(row.input, row.channels, samples);
        // The row's text decides all the expectations. Without one the cycle is not passive,
        // changes no config and is recorded once; with one it is passive, reports one change and
        // is not recorded.
        EXPECT_EQ(passive, row.line != nullptr);
        EXPECT_EQ(m_delegate->configChanges.load(), row.line ? 1 : 0);
        EXPECT_EQ(m_delegate->recorded().size(), row.line ? 0u : 1u);
        if (row.line) {
            EXPECT_TRUE(capture.contains(row.line)) << ::testing::PrintToString(capture.texts());
        }
        m_context->stop();
        m_context->invalidate();
        m_context.reset();
    }
}

TEST_F(IOContextTest, AWideDeviceIsHandedOnWithADescriptorForEveryChannel)
{
    struct Row {
        const char* name;
        const char* uid;
        bool input;
        UInt32 channels;
    };
    const Row rows[] = {
        {"300 output channels", "Speakers", false, 300},
        {"260 input channels", "Mic", true, 260},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const AudioObjectPropertyScope scope = row.input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
        // The device reports one stream of that many channels.
        std::vector<uint8_t> layout(sizeof(AudioBufferList), 0);
        // The struct already has room for one buffer, so its plain size is the whole layout of a
        // single stream. Only the channel count matters here, hence no data and a size of 0.
        AudioBufferList reported;
        reported.mNumberBuffers = 1;
        reported.mBuffers[0] = AudioBuffer {row.channels, 0, nullptr};
        std::memcpy(layout.data(), &reported, sizeof reported);
        // Stored before the start, so the context counts the wide layout as its own channels.
        world.hal->setProperty(world.id(row.uid), {kFourCC("slay"), scope, 0}, platform::coreaudio::StoredProperty {layout});
        m_delegate = std::make_shared<RecordingDelegate>();
        start(row.uid);
        // If the counts differed, the cycle below would passivate instead of being described.
        ASSERT_EQ(m_context->channelCount(row.input), row.channels);
        std::vector<float> samples;
        EXPECT_FALSE(cycleByHand(row.input, row.channels, samples));
        ASSERT_EQ(m_delegate->recorded().size(), 1u);
        // Held to the end of the loop body. recorded() takes the same mutex, so it has to be
        // called before this line.
        std::lock_guard lock(m_delegate->mutex);
        const auto& described = m_delegate->lastSamples[row.input ? 0 : 1];
        ASSERT_EQ(described.size(), size_t(row.channels));
        // The channels are interleaved in one buffer: channel 300 of 300 begins at float 299, and
        // its next frame lies 300 floats further on.
        EXPECT_EQ(described.back().samples, samples.data() + (row.channels - 1));
        EXPECT_EQ(described.back().stride, row.channels);
        EXPECT_TRUE(m_delegate->lastSamples[row.input ? 1 : 0].empty());
        m_context->stop();
        m_context->invalidate();
        m_context.reset();
    }
}
