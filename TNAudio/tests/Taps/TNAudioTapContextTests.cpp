// TNAudioTapContextTests: a tap context's gate, starting mode, switch to buffered processing, invalidation and capture boost, and the dummy runner's cycle.
// TapContext is this file's fixture: the simulated audio system with a wired and a Bluetooth output, a tap queue and a context queue.
#include "TNAudioTapContext.h"

#include "platform/Defaults/testing/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "HDXBuffer.h"
#include "HDXDeviceManager.h"
#include "HDXDispatchQueue.h"
#include "HDXTap.h"
#include "MWDebugCenter.h"
#include "TNAudio.h"
#include "TNAudioDummyTapRunner.h"
#include "TNAudioMixBuffer.h"
#include "TNAudioStandardDefaults.h"
#include "TNAudioTapProcessor.h"
#include "frmks/HDX/tests/Processes/ProcessTestWorld.h"

namespace {

// Every sample gets the same value, so the gain a cycle applied can be read straight off the
// result: 0.25 in and 0.5 out means the audio was doubled exactly once.
std::shared_ptr<HDXBuffer> filled(uint32_t channels, uint32_t frames, double rate, float value)
{
    auto buffer = HDXBuffer::create(channels, frames, rate, true);
    std::fill(buffer->samples(), buffer->samples() + buffer->sampleCount(), value);
    return buffer;
}

bool allEqual(const HDXBuffer& buffer, float value)
{
    return std::all_of(buffer.samples(), buffer.samples() + buffer.sampleCount(), [value](float sample) { return sample == value; });
}

// Member order matters here: the settings folder is declared first, so it is in place before the
// world and the queues are built and goes only after them.
class TapContext : public ::testing::Test {
protected:
    // The latency mode is read from the standard defaults: a settings folder of the test's own, so that tests
    // running beside each other never read one another's mode.
    platform::defaults::testing::ScratchDirectory settings;

    TapContext()
    {
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        auto bluetooth = world.addOutputDevice("Headset");
        (void)bluetooth;
        world.world.runUntilIdle();
        // Adding the headset may log lines of its own. Clearing them after the world is idle
        // leaves each test with only what it caused, which logged() depends on.
        debugger()->clearLines();
    }
    ~TapContext() override
    {
        // The destructor's body runs before the members go, so the mode is reset and the context
        // queue settled while the settings folder, the world and both queues still exist.
        TNAudioDefaultsSet(TNAudioLatencyModeKey, std::nullopt);
        world.settle(contextQueue);
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }
    // Whether a debug line holds `text`; other parts of the engine write there too.
    static bool logged(const std::string& text)
    {
        // The lines are held in a local so that both ends of the search below come from the same
        // list.
        const auto lines = debugger()->lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // The context's starting mode depends on the latency setting, so a test that needs a certain
    // mode must write that setting before calling this. Without a device the context runs on the
    // wired speakers, and without a tap it gets a null one.
    std::shared_ptr<TNAudioTapContext> makeContext(uint32_t frames = 512, double rate = 48000, uint32_t channels = 2,
        std::shared_ptr<HDXDevice> device = nullptr, std::shared_ptr<HDXTap> tap = nullptr)
    {
        HDXTapIOContextConfig config("context", device ? device : world.speakers(), "application");
        config.setChannelCount(channels);
        config.setFrameCount(frames);
        config.setSampleRate(rate);
        auto context = TNAudioTapContext::create(tap, std::move(config), tapQueue, contextQueue);
        // Doubling tells the three possible outcomes apart: an input of 0.25 comes back as 0.5
        // when processed, 0.25 when passed through and 0 when silenced.
        context->setOnProcess([](HDXBuffer& buffer) { buffer.applyGain(2.0f); });
        return context;
    }
    // The block has run by the time this returns, so expectations can follow directly; an empty
    // block serves to wait for work queued earlier.
    void onContextQueue(const std::function<void()>& block) { contextQueue->dispatchSync(block); }
    // Stands in for the daemon: the base class calls these on the tap's queue.
    void cycle(TNAudioTapContext& context, HDXBuffer& buffer)
    {
        tapQueue->dispatchSync([&] { context.processIO(0, buffer); });
    }

    ProcessTestWorld world;
    const std::shared_ptr<HDXDispatchQueue> tapQueue = HDXDispatchQueue::initWithName(std::string("tap"));
    // The context queue is separate from the tap's so that a test can block it while IO cycles go
    // on running on the tap queue.
    const std::shared_ptr<HDXDispatchQueue> contextQueue = HDXDispatchQueue::initWithName(std::string("tap context"));
};

TEST_F(TapContext, IsSilentBeforeIOStartsAndAfterItStops)
{
    auto context = makeContext();
    auto before = filled(2, 512, 48000, 0.25f);
    cycle(*context, *before);
    // Zero rather than 0.25 shows that a closed gate overwrites the input instead of letting the
    // captured sound through. Each phase uses a fresh buffer because a cycle writes its result in
    // place.
    EXPECT_TRUE(allEqual(*before, 0.0f));

    tapQueue->dispatchSync([&] { context->willStartIO(); });
    auto during = filled(2, 512, 48000, 0.25f);
    cycle(*context, *during);
    EXPECT_TRUE(allEqual(*during, 0.5f)) << "processed directly while started";

    tapQueue->dispatchSync([&] { context->didStopIO(); });
    auto after = filled(2, 512, 48000, 0.25f);
    cycle(*context, *after);
    EXPECT_TRUE(allEqual(*after, 0.0f));
}

TEST_F(TapContext, StartsBufferedOnBluetoothInHighLatencyAndAtVeryHighRates)
{
    auto description = platform::coreaudio::DeviceDescription();
    description.uid = "Headset BT";
    description.name = "Headset BT";
    description.transportType = kAudioDeviceTransportTypeBluetooth;
    platform::coreaudio::StreamDescription stream;
    // The sizes have to agree: two channels of 32-bit samples make 8 bytes a frame, and at one
    // frame a packet the packet is 8 bytes too.
    stream.format = {48000, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
    description.output = platform::coreaudio::DeviceSideDescription();
    description.output->streams.push_back(stream);
    const auto bluetoothID = world.hal->addDevice(description);
    world.world.runUntilIdle();
    const auto bluetooth = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(bluetoothID, false);
    // A null device has to stop the test here, because makeContext would replace it with the
    // speakers and the Bluetooth row would then check a wired output.
    ASSERT_NE(bluetooth, nullptr);

    struct Row { const char* name; std::shared_ptr<HDXDevice> device; const char* latency; double rate; bool buffered; };
    // Each buffered row has a single cause: the Bluetooth and 176.4 kHz rows keep the low latency
    // mode, and the high latency rows keep the wired speakers at 48 kHz. The rate at which
    // buffering begins is only pinned to lie above 96 kHz and at or below 176.4 kHz.
    const Row rows[] = {
        {"wired, low latency, 96 kHz", nullptr, "low", 96000, false},
        {"wired, medium latency", nullptr, "medium", 48000, false},
        {"Bluetooth", bluetooth, "low", 48000, true},
        {"high latency", nullptr, "high", 48000, true},
        {"the older buffered setting", nullptr, "buffered", 48000, true},
        {"176.4 kHz", nullptr, "low", 176400, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TNAudioDefaultsSet(TNAudioLatencyModeKey, platform::foundation::Value(std::string(row.latency)));
        EXPECT_EQ(makeContext(512, row.rate, 2, row.device)->bufferedMode(), row.buffered);
    }
}

TEST_F(TapContext, SwitchesToBufferedModeForGoodAfterOneSlowCycle)
{
    auto context = makeContext(512, 48000);
    // The limit is a quarter of the cycle's length: 512 frames at 48 kHz last 10.667 ms, and a
    // quarter of that is 2.667 ms. The 2.6 ms and 3 ms below fall on either side of it.
    EXPECT_NEAR(context->allowedNonBufferedProcessingTime(), 0.0026667, 1e-6);
    onContextQueue([&] { context->checkProcessingTime(0.0026); });
    EXPECT_FALSE(context->bufferedMode());
    onContextQueue([&] { context->checkProcessingTime(0.003); });
    EXPECT_TRUE(context->bufferedMode());
    onContextQueue([&] { context->checkProcessingTime(0.0); });
    EXPECT_TRUE(context->bufferedMode()) << "nothing switches back";
    EXPECT_TRUE(logged(context->description() + " switching to buffered mode. Processing time=3.000ms allowed=2.667ms"));
}

TEST_F(TapContext, ReturnsOnlyProcessedAudioInBufferedMode)
{
    TNAudioDefaultsSet(TNAudioLatencyModeKey, platform::foundation::Value(std::string("high")));
    auto context = makeContext(512, 48000);
    ASSERT_TRUE(context->bufferedMode());
    tapQueue->dispatchSync([&] { context->willStartIO(); });

    // The context queue is held, so nothing is processed during the first cycle.
    std::mutex lock;
    std::condition_variable released;
    bool hold = true;
    // The wait checks the flag as well as the signal, so it cannot hang if the release comes
    // before this block has begun to run. The block borrows locals by reference and must finish
    // before the test ends.
    contextQueue->dispatchAsync([&] {
        std::unique_lock guard(lock);
        released.wait(guard, [&] { return !hold; });
    });
    auto first = filled(2, 512, 48000, 0.25f);
    // This has to return while the context queue is blocked, so a buffered cycle must not wait for
    // its processing; if it did, the test would hang here.
    cycle(*context, *first);
    EXPECT_TRUE(allEqual(*first, 0.0f)) << "nothing processed yet, and the input does not come back as it was";
    {
        std::lock_guard guard(lock);
        hold = false;
    }
    released.notify_all();
    // This waits behind the held block and the work the first cycle queued, so that cycle's audio
    // is ready before the second one asks for it.
    onContextQueue([] { });

    // A different input shows whose audio comes back: the second cycle's own would be 0.125
    // doubled, 0.25, while the first's is 0.25 doubled, 0.5.
    auto second = filled(2, 512, 48000, 0.125f);
    cycle(*context, *second);
    EXPECT_TRUE(allEqual(*second, 0.5f)) << "the first cycle's audio, processed";
}

TEST_F(TapContext, StaysDirectWhenTheTapAndTheIOHaveDifferentChannelCounts)
{
    HDXTapConfig tapConfig;
    tapConfig.setChannelCount(2);
    tapConfig.setFrameCount(512);
    tapConfig.setSampleRate(48000);
    auto tap = HDXTap::initWithConfig(tapConfig, tapQueue);
    TNAudioDefaultsSet(TNAudioLatencyModeKey, platform::foundation::Value(std::string("high")));
    auto context = makeContext(512, 48000, 6, nullptr, tap);
    ASSERT_NE(context, nullptr);
    // The mix buffer takes its channel count from the tap, not from the six-channel IO.
    EXPECT_EQ(context->mixBuffer()->channelCount(), 2u);
    EXPECT_FALSE(context->bufferedMode());
    // A full second is far beyond the 2.667 ms limit, so only the channel mismatch can be what
    // keeps the context direct.
    onContextQueue([&] { context->checkProcessingTime(1.0); });
    EXPECT_FALSE(context->bufferedMode()) << "a slow cycle does not switch it either";
    EXPECT_TRUE(logged(context->description() + " stays in direct mode: the IO has 6 channels and the tap 2"));
    auto buffer = filled(6, 512, 48000, 0.25f);
    tapQueue->dispatchSync([&] { context->willStartIO(); });
    cycle(*context, *buffer);
    EXPECT_TRUE(allEqual(*buffer, 0.5f));
}

TEST_F(TapContext, InvalidatingCallsTheOwnersClosuresOnceEach)
{
    struct Row { const char* name; bool started; int stops; };
    const Row rows[] = {{"started", true, 1}, {"stopped", false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto context = makeContext();
        int stops = 0, invalidations = 0, processed = 0;
        // These replace the doubling closure from makeContext, and they are set on the context
        // queue before IO starts.
        onContextQueue([&] {
            context->setOnDidStop([&] { ++stops; });
            context->setOnDidInvalidate([&] { ++invalidations; });
            context->setOnProcess([&](HDXBuffer&) { ++processed; });
        });
        if (row.started)
            tapQueue->dispatchSync([&] { context->willStartIO(); });
        // The counts are read as soon as this returns, so the owner's closures must have run by
        // then. The stop closure is due only if IO was running, while the invalidation closure is
        // due either way.
        context->invalidateContext();
        EXPECT_EQ(stops, row.stops);
        EXPECT_EQ(invalidations, 1);
        EXPECT_FALSE(context->started());
        auto buffer = filled(2, 512, 48000, 0.25f);
        cycle(*context, *buffer);
        EXPECT_EQ(processed, 0) << "the closures are gone";
    }
}

TEST_F(TapContext, BoostsCaptureByHalfTheDefaultOutputsChannels)
{
    struct Row { const char* name; uint32_t channels; bool aggregate; std::vector<uint32_t> outputs; float gain; };
    // The rows fit half the channel count, never below 1, so mono gives 1 rather than 0.5. For an
    // aggregate the count is capped by its widest output: 8 channels over outputs of 2 and 4 count
    // as 4 and give 2, where adding the outputs up would give 3.
    const Row rows[] = {
        {"mono", 1, false, {}, 1.0f},
        {"stereo", 2, false, {}, 1.0f},
        {"six channels", 6, false, {}, 3.0f},
        {"eight channels", 8, false, {}, 4.0f},
        {"an aggregate reporting 4 of an 8-channel output", 4, true, {8}, 2.0f},
        {"an aggregate of two narrower outputs", 8, true, {2, 4}, 2.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FLOAT_EQ(TNAudioTapContext::captureBoostGainFor(row.channels, row.aggregate, row.outputs), row.gain);
    }
}

TEST_F(TapContext, ADummyCycleMixesTheTapsAudioThroughItsProcessor)
{
    TNAudioTapProcessor::Setup setup{contextQueue, 512, 48000, 2, true, true};
    auto processor = TNAudioTapProcessor::create(setup);
    processor->apply(TNAudioTapModel(2.0f, false, {}, "Player", false, true), 512, 2, 48000);
    auto runner = TNAudioDummyTapRunner::create(contextQueue, 512, 2, 48000, processor);

    // The buffer starts out non-zero so that the silence expected below has to be written by the
    // cycle and cannot be left over.
    std::fill(runner->buffer()->samples(), runner->buffer()->samples() + runner->buffer()->sampleCount(), 0.5f);
    runner->sessionRunnerPerformIOCycle(*runner->runner(), 0);
    EXPECT_TRUE(allEqual(*runner->buffer(), 0.0f)) << "no mix buffers and a stopped processor: silence";

    auto mix = TNAudioMixBuffer::create(512, 2, 48000);
    onContextQueue([&] {
        runner->addMixBuffer(mix);
        runner->sessionRunnerDidStart(*runner->runner(), 512, 48000);
    });
    EXPECT_TRUE(processor->started());
    for (int written = 0; written < 4; ++written)
        mix->write(*filled(2, 512, 48000, 0.25f));
    onContextQueue([&] { runner->sessionRunnerPerformIOCycle(*runner->runner(), 0); });
    // The earlier cycle left this buffer at zero, so 0.5 can only be the mix buffer's 0.25 times
    // the model's volume of 2. Only the last sample is checked, and loosely, so the start of the
    // block may differ.
    EXPECT_NEAR(runner->buffer()->samples()[runner->buffer()->sampleCount() - 1], 0.5f, 0.01f) << "mixed, then doubled";

    onContextQueue([&] { runner->sessionRunnerDidStop(*runner->runner()); });
    EXPECT_FALSE(processor->started());
    // Invalidating the runner must reach through to the processor it was given; the test's own
    // pointer keeps that alive to be checked afterwards.
    runner->invalidate();
    EXPECT_TRUE(processor->processor()->isInvalidated());
}

} // namespace
