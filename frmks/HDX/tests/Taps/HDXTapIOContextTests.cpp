// HDXTapIOContextTests: the daemon's 5000 answered with a context or an "error" and no rights, the formats a
// context sees, IO cycles through the shared area, missed cycles, stop and start, and invalidation.
#include "TapTestSupport.h"

#include "HDXDispatchQueue.h"
#include "HDXTapIOSequence.h"
#include "ZLLogCapture.h"

#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace TapTestSupport;

TEST(HDXTapIOSequence, ConsecutiveNumbersValidateAndTheFirstGapIsReportedOnce)
{
    struct Row {
        const char* what;
        std::vector<uint32_t> numbers;
        std::vector<std::optional<uint64_t>> reports;
    };
    const Row rows[] = {
        {"5, 6, 8, 9 after a start", {5, 6, 8, 9}, {std::nullopt, std::nullopt, 1, std::nullopt}},
        {"a run of disturbed cycles", {1, 2, 5, 9, 10, 11, 13}, {std::nullopt, std::nullopt, 2, std::nullopt, std::nullopt, std::nullopt, 1}},
        {"the wrap is consecutive", {2147483645, 2147483646, 1, 2}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a gap across the wrap", {2147483645, 2147483646, 2}, {std::nullopt, std::nullopt, 1}},
        {"a gap to just before the wrap", {10, 11, 2147483646}, {std::nullopt, std::nullopt, 2147483634}},
        {"nothing before two in a row", {7, 3, 9}, {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HDXTapIOSequence sequence;
        std::vector<std::optional<uint64_t>> reports;
        for (uint32_t number : row.numbers)
            reports.push_back(sequence.take(number));
        EXPECT_EQ(reports, row.reports);
    }
    EXPECT_EQ(HDXTapIOSequence::next(2147483646), 1u);
    EXPECT_EQ(HDXTapIOSequence::next(1), 2u);
}

namespace {

HDXTapConfig tapConfig(uint32_t frames, double rate = 0)
{
    HDXTapConfig config;
    config.setFrameCount(frames);
    config.setSampleRate(rate);
    return config;
}

} // namespace

TEST(HDXTapIOContext, TheIOBlockSeesTheTapsFormatAndAConverterIsMadeOnlyWhenTheFormatsDiffer)
{
    struct Row {
        const char* what;
        uint32_t tapFrames;
        double tapRate;
        bool converter;
        uint32_t frames;
        double rate;
    };
    const Row rows[] = {
        {"the daemon's frames and rate", 0, 0, false, 512, 48000},
        {"a tap of 256 frames", 256, 0, true, 256, 48000},
        {"a tap of 512 frames", 512, 0, false, 512, 48000},
        {"a tap at 44.1 kHz", 0, 44100, true, 512, 44100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ServedTap served(tapConfig(row.tapFrames, row.tapRate));
        DaemonSide side = served.create(Dictionary {{"config", contextArchive()}});
        ASSERT_FALSE(side.error) << *side.error;
        ASSERT_TRUE(served.delegate->made);
        auto& context = *served.delegate->made;
        EXPECT_EQ(context.converter() != nullptr, row.converter);
        EXPECT_EQ(context.config().frameCount(), row.frames);
        EXPECT_EQ(context.config().sampleRate(), row.rate);
        EXPECT_EQ(context.contextFrameCount(), 512u);
        EXPECT_TRUE(mach::isValidName(side.server) && mach::isValidName(side.signal));
        EXPECT_EQ(served.tap->contexts().size(), 1u);
        (void)mach::deallocate(side.server);
        (void)mach::deallocate(side.signal);
        EXPECT_TRUE(context.invalidated.wait(std::chrono::seconds(5)));
    }
}

// Every failure of 5000 travels in the reply's "error", with both port fields
// null; the daemon's counts and rate are bounded before anything is allocated.
TEST(HDXTapIOContext, ARequestThatMakesNoContextIsAnsweredWithAnErrorAndNoRights)
{
    auto withConfig = [](const char* key, Value value) {
        Dictionary config = contextArchive();
        config.set(Value(key), std::move(value));
        return orbaudiod::archive(Dictionary {{"config", config}});
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> body;
        const char* error;
        bool refuses = false;
        bool delegate = true;
        double tapRate = 0;
    };
    const Row rows[] = {
        {"no bytes", {}, "invalid argument"},
        {"bytes that are no archive", {1, 2, 3, 4}, "unarchive failed"},
        {"no \"config\"", orbaudiod::archive(Dictionary {{"cfg", contextArchive()}}), "archive not valid"},
        {"a rate of 0", withConfig("rate", Value(0.0)), "sample rate not valid"},
        {"a rate of a terahertz", withConfig("rate", Value(1.0e12)), "sample rate not valid"},
        {"a rate that is no number", withConfig("rate", Value(NAN)), "sample rate not valid"},
        {"four billion frames", withConfig("frames", Value(int64_t(4294967295))), "frame count not valid"},
        {"no frames", withConfig("frames", Value(0)), "frame count not valid"},
        {"5000 channels", withConfig("channels", Value(5000)), "channel count not valid"},
        {"an output map", withConfig("map", HDXChannelMap::create({}, false)->archive()), "channel map not valid"},
        {"an unknown device", withConfig("device", Value(HDXDeviceReference::initWithDeviceUID("NoSuchDevice", false)->string())),
            "device not available"},
        {"a muting mode of its own", withConfig("mute", Value("sometimes")), "muting mode not valid"},
        {"a tap without a delegate", orbaudiod::archive(Dictionary {{"config", contextArchive()}}), "delegate not valid", false, false},
        {"a delegate that refuses", orbaudiod::archive(Dictionary {{"config", contextArchive()}}), "IO context not valid", true},
        {"a tap rate no converter reaches", orbaudiod::archive(Dictionary {{"config", contextArchive()}}), "IO context not valid",
            false, true, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ServedTap served(tapConfig(0, row.tapRate));
        served.delegate->refuses = row.refuses;
        if (!row.delegate)
            served.tap->setDelegate(nullptr);
        DaemonSide side = served.createWithBytes(row.body);
        ASSERT_TRUE(side.error);
        EXPECT_EQ(*side.error, row.error);
        EXPECT_EQ(side.server, mach::MACH_PORT_NULL);
        EXPECT_EQ(side.signal, mach::MACH_PORT_NULL);
        EXPECT_TRUE(served.tap->contexts().empty());
    }
}

namespace {

// A context made by a 5000 and started on an area of the daemon's format.
struct RunningContext {
    ServedTap served;
    DaemonSide side;
    std::shared_ptr<HDXRemoteIOBuffer> area;
    std::shared_ptr<RecordingContext> context;

    explicit RunningContext(const HDXTapConfig& config = HDXTapConfig {})
        : served(config)
    {
        side = served.create(Dictionary {{"config", contextArchive()}});
        EXPECT_FALSE(side.error) << side.error.value_or("");
        context = served.delegate->made;
        area = HDXRemoteIOBuffer::initWithChannelCount(2, 512);
        area->setSampleRate(48000);
    }
    ~RunningContext()
    {
        // The daemon lets the context go; it invalidates on its queue.
        for (mach::PortName port : {side.server, side.signal}) {
            if (mach::isValidName(port))
                (void)mach::deallocate(port);
        }
        if (context) {
            EXPECT_TRUE(context->invalidated.wait(std::chrono::seconds(5)));
        }
    }
};

HDXTapConfig defaultFormat()
{
    return tapConfig(0);
}

} // namespace

TEST(HDXTapIOContext, EachSignalledCycleRunsTheIOBlockOnTheInputAndAnswersInTheOutputBlock)
{
    RunningContext run(defaultFormat());
    ASSERT_TRUE(run.context);
    ASSERT_TRUE(startIO(run.side, *run.area));
    EXPECT_EQ(run.context->starts.load(), 1);
    for (uint32_t cycle = 1; cycle <= 4; ++cycle) {
        ASSERT_TRUE(runCycle(run.side, *run.area, cycle, 512 * cycle, 0.25f * cycle));
        EXPECT_FLOAT_EQ(outputSample(*run.area, 0), 0.125f * cycle);
        EXPECT_FLOAT_EQ(outputSample(*run.area, 1023), 0.125f * cycle);
    }
    EXPECT_EQ(run.context->cycles.load(), 4);
    ASSERT_TRUE(stopIO(run.side));
    EXPECT_EQ(run.context->stops.load(), 1);
}

TEST(HDXTapIOContext, AConvertingContextRunsTheIOBlockOnTapBlocksAndAnswersEveryCycle)
{
    RunningContext run(tapConfig(256));
    ASSERT_TRUE(run.context && run.context->converter());
    ASSERT_TRUE(startIO(run.side, *run.area));
    for (uint32_t cycle = 1; cycle <= 3; ++cycle)
        ASSERT_TRUE(runCycle(run.side, *run.area, cycle, 512 * cycle, 1.0f));
    EXPECT_EQ(run.context->cycles.load(), 6) << "two tap blocks a cycle";
    // One tap block of latency: the first 256 frames of the first cycle were silence.
    EXPECT_FLOAT_EQ(outputSample(*run.area, 1023), 0.5f);
}

TEST(HDXTapIOContext, AThousandSteadyCyclesTakeNoLockAndAllocateNothing)
{
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "this build's sanitizer replaces the functions the guard counts";
    struct Row {
        const char* name;
        uint32_t tapFrames;   // 0: the daemon's own format, no converter.
    };
    for (const Row row : {Row {"the daemon's format", 0}, Row {"converted to 256-frame tap blocks", 256}}) {
        SCOPED_TRACE(row.name);
        RunningContext run(tapConfig(row.tapFrames));
        ASSERT_TRUE(run.context);
        ASSERT_TRUE(startIO(run.side, *run.area));
        uint32_t number = 1;
        for (; number <= 10; ++number)
            ASSERT_TRUE(runCycle(run.side, *run.area, number, 512 * number, 0.5f));
        RealTimeGuard guard;
        for (; number <= 1010; ++number)
            ASSERT_TRUE(runCycle(run.side, *run.area, number, 512 * number, 0.5f));
        EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
        EXPECT_EQ(guard.locks(), 0u) << guard.report();
        ASSERT_TRUE(stopIO(run.side));
    }
}

TEST(HDXTapIOContext, AMissedCycleIsLoggedOnceWithItsDuration)
{
    RunningContext run(defaultFormat());
    ASSERT_TRUE(run.context);
    ASSERT_TRUE(startIO(run.side, *run.area));
    ZLLogCapture log;
    int64_t sampleTime = 1000;
    for (uint32_t number : {5u, 6u, 8u, 9u, 2147483646u, 1u}) {
        sampleTime += 512;
        ASSERT_TRUE(runCycle(run.side, *run.area, number, sampleTime, 0.5f));
    }
    std::vector<std::string> missed;
    for (const std::string& text : log.texts()) {
        if (text.starts_with("IO cycle missed: "))
            missed.push_back(text);
    }
    // 8 after 6 (one cycle of 512 frames at 48 kHz), then 2147483646 after 9.
    ASSERT_EQ(missed.size(), 2u);
    EXPECT_TRUE(missed[0].starts_with("IO cycle missed: 10.667ms [<HDXTapIOContext: ")) << missed[0];
    EXPECT_EQ(run.context->cycles.load(), 6) << "missed cycles are not repaired; every signalled one runs";
}

TEST(HDXTapIOContext, WhileACycleRunsTheSignalPortKeepsOneMoreSignalAndRefusesTheRest)
{
    RunningContext run(defaultFormat());
    ASSERT_TRUE(run.context);
    ASSERT_TRUE(startIO(run.side, *run.area));
    platform::dispatch::Semaphore entered {0};
    platform::dispatch::Semaphore release {0};
    std::atomic<bool> first {true};
    run.context->duringCycle = [&] {
        if (first.exchange(false)) {
            entered.signal();
            release.wait();
        }
    };
    auto signal = [&](uint32_t number) {
        mach::MessageHeader message = orbaudiod::tapwire::signal(run.side.signal, number);
        return mach::send(&message, mach::Timeout(std::chrono::nanoseconds(0)));
    };
    ASSERT_EQ(signal(1), mach::KERN_SUCCESS);
    ASSERT_TRUE(entered.wait(std::chrono::seconds(5)));
    // The cycle of 1 is running: the port holds one signal, and the daemon's
    // send of the next one, which never waits, is refused.
    EXPECT_EQ(signal(2), mach::KERN_SUCCESS);
    EXPECT_EQ(signal(3), mach::MACH_SEND_TIMED_OUT);
    release.signal();
    // The queued 2 runs; then 4, whose answer shows that nothing else was waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (run.context->cycles.load() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(run.context->cycles.load(), 2);
    ASSERT_TRUE(runCycle(run.side, *run.area, 4, 4096, 0.5f));
    EXPECT_EQ(run.context->cycles.load(), 3) << "1, 2 and 4 ran; 3 never reached the context";
    run.context->duringCycle = nullptr;
}

TEST(HDXTapIOContext, StartIsRefusedForAnAreaThatDoesNotMatchAndStopWhileIdleDoesNothing)
{
    RunningContext run(defaultFormat());
    ASSERT_TRUE(run.context);
    ZLLogCapture log;
    ASSERT_TRUE(stopIO(run.side));
    EXPECT_EQ(run.context->stops.load(), 0);
    EXPECT_FALSE(log.contains("Stopping"));

    auto otherFrames = HDXRemoteIOBuffer::initWithChannelCount(2, 256);
    auto otherChannels = HDXRemoteIOBuffer::initWithChannelCount(1, 512);
    for (const auto& area : {otherFrames, otherChannels}) {
        log.clear();
        ASSERT_TRUE(startIO(run.side, *area));
        EXPECT_TRUE(log.contains("IO context start: remote IO buffer not valid [<HDXTapIOContext: "));
        EXPECT_EQ(run.context->starts.load(), 0);
        EXPECT_FALSE(run.context->isRunning());
    }
    // A start while running replaces the area without a stop in between.
    ASSERT_TRUE(startIO(run.side, *run.area));
    auto second = HDXRemoteIOBuffer::initWithChannelCount(2, 512);
    ASSERT_TRUE(startIO(run.side, *second));
    EXPECT_EQ(run.context->starts.load(), 2);
    EXPECT_EQ(run.context->stops.load(), 0);
    ASSERT_TRUE(runCycle(run.side, *second, 1, 4096, 1.0f));
    EXPECT_FLOAT_EQ(outputSample(*second, 0), 0.5f);
}

// The daemon drops a context by giving up the server port's send right: the
// context stops, destroys both ports (so signals fail) and leaves the tap.
TEST(HDXTapIOContext, AContextTheDaemonDropsIsInvalidatedForGood)
{
    ServedTap served(defaultFormat());
    DaemonSide side = served.create(Dictionary {{"config", contextArchive()}});
    ASSERT_FALSE(side.error);
    auto context = served.delegate->made;
    auto area = HDXRemoteIOBuffer::initWithChannelCount(2, 512);
    ASSERT_TRUE(startIO(side, *area));
    ASSERT_TRUE(runCycle(side, *area, 1, 512, 1.0f));

    ZLLogCapture log;
    ASSERT_EQ(mach::deallocate(side.server), mach::KERN_SUCCESS);
    ASSERT_TRUE(context->invalidated.wait(std::chrono::seconds(5)));
    context->queue()->dispatchSync([] { });
    EXPECT_TRUE(context->isInvalidated());
    EXPECT_EQ(context->stops.load(), 1) << "the running IO was stopped";
    EXPECT_EQ(context->invalidations.load(), 1);
    EXPECT_TRUE(log.contains("Invalidating [<HDXTapIOContext: "));
    EXPECT_TRUE(served.tap->contexts().empty());

    // The signal port died with it: the daemon's next signal cannot be delivered, and no IO block runs.
    const int cycles = context->cycles.load();
    mach::MessageHeader signal = orbaudiod::tapwire::signal(side.signal, 2);
    EXPECT_NE(mach::send(&signal, mach::Timeout(std::chrono::milliseconds(100))), mach::KERN_SUCCESS);
    context->queue()->dispatchSync([] { });
    EXPECT_EQ(context->cycles.load(), cycles);
    (void)mach::deallocate(side.signal);
}

TEST(HDXTapDeathTest, AConfigOfAnotherUIDIsAProgrammingFault)
{
    HDXTapConfig config;
    auto tap = HDXTap::initWithConfig(config);
    HDXTapConfig other;
    EXPECT_DEATH(tap->updateWithConfig(other), "");
}

TEST(HDXTap, IsConnectedBetweenConnectAndDisconnectAndDescribesItselfByUID)
{
    HDXTapConfig config;
    config.setUID("TAP-7");
    auto tap = HDXTap::initWithConfig(config);
    EXPECT_FALSE(tap->isConnected());
    mach::PortName port = mach::MACH_PORT_NULL;
    ASSERT_EQ(mach::allocate(mach::Right::Receive, &port), mach::KERN_SUCCESS);
    tap->connect(port);
    EXPECT_TRUE(tap->isConnected());
    tap->disconnect();
    EXPECT_FALSE(tap->isConnected());
    EXPECT_TRUE(tap->description().starts_with("<HDXTap: 0x")) << tap->description();
    EXPECT_TRUE(tap->description().ends_with(", TAP-7>")) << tap->description();
    EXPECT_EQ(tap->configArchive(), config.archive());
}
