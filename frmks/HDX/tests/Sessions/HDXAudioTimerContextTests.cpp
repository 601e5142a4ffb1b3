// HDXAudioTimerContextTests: start parameters, cycles on the virtual clock, mapping texts, discontinuities, start and stop rules.
#include "HDXAudioTimerContext.h"

#include "HDXDispatchQueue.h"
#include "HDXTimeBase.h"
#include "auclock.h"
#include "SessionTestSupport.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <regex>

using namespace session_test;
using namespace std::chrono_literals;
using platform::coreaudio::HAL;

namespace {

// About one 128-frame cycle at 48 kHz; boundaries themselves are read from the context's clock.
constexpr std::chrono::nanoseconds kCycle{2'666'667};

// Runs the timer context on a virtual clock, so cycles happen only when a test advances the world.
// The runner, the capture and the recording nodes write to one shared event log, which lets a test
// check the order across them. Starting, stopping and changing mappings go through the runner's
// queue.
class TimerContextTest : public ::testing::Test {
protected:
    void SetUp() override { HAL::setCurrent(m_hal); }
    void TearDown() override
    {
        // Tests may leave the context running, so it is stopped here on its queue and released
        // before the remaining work is drained. The HAL stays installed until that work is done.
        if (m_context)
            onQueue([&] { m_context->stop(); });
        m_context.reset();
        m_world.runUntilIdle();
        HAL::setCurrent(nullptr);
    }

    // Returns only when the work has run, so the work may capture locals by reference and its
    // results can be read straight afterwards.
    void onQueue(const std::function<void()>& work) { m_runner->queue()->dispatchSync(work); }

    // Replaces the context of an earlier call, so a test that loops must stop the old one first.
    // The nodes get their runner before the context is given them. The one capture is present even
    // without nodes, which is why its events appear in tests that pass none.
    std::shared_ptr<HDXAudioTimerContext> makeContext(std::vector<HDXDeviceNodePtr> inputs, std::vector<HDXDeviceNodePtr> outputs)
    {
        for (const auto& node : inputs)
            node->setSessionRunner(m_runner);
        for (const auto& node : outputs)
            node->setSessionRunner(m_runner);
        m_context = HDXAudioTimerContext::initWithSessionRunner(m_runner,
            HDXAudioContext::Captures{std::make_shared<FakeCapture>(m_log, "capture")},
            HDXAudioContext::Nodes{std::move(inputs), std::move(outputs)}, {});
        return m_context;
    }
    bool start()
    {
        // The virtual clock does not move between this reading and the start, so the epoch is also
        // the moment the context's own clock begins. advanceToBoundary() depends on that.
        m_epoch = HDXTimeBase::absoluteTime();
        bool started = false;
        onQueue([&] { started = m_context->start(); });
        return started;
    }
    // Moves the clock to `offset` from the host time of cycle boundary `cycle`
    // (128 frames each) of a clock at 48 kHz that started with the context.
    void advanceToBoundary(int64_t cycle, std::chrono::nanoseconds offset = 0ns)
    {
        // The boundary comes from a clock and not from multiples of kCycle, which is rounded up by
        // a third of a nanosecond: after 377 cycles it would be about 126 ns late, too coarse for
        // a check one nanosecond before a boundary.
        auclock* clock = auclock_create(m_epoch, 0, 48000);
        const uint64_t at = auclock_sampletime_to_abstime(clock, cycle * 128);
        auclock_destroy(clock);
        const auto target = std::chrono::nanoseconds(HDXTimeBase::absoluteToNanoseconds(at)) + offset;
        const auto now = std::chrono::nanoseconds(HDXTimeBase::absoluteToNanoseconds(HDXTimeBase::absoluteTime()));
        // The world moves by a distance, not to a point in time, so the target must lie ahead of
        // the current time.
        m_world.advance(target - now);
    }

    platform::testing::World m_world;
    std::shared_ptr<HAL> m_hal = HAL::create();
    EventLog m_log;
    std::shared_ptr<FakeRunner> m_runner = std::make_shared<FakeRunner>(m_log);
    std::shared_ptr<HDXAudioTimerContext> m_context;
    uint64_t m_epoch = 0;
};

// Keeps the order and the full text of the lines, including the newline that the expected strings
// end with.
std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (line.starts_with(prefix))
            found.push_back(line);
    }
    return found;
}

} // namespace

TEST_F(TimerContextTest, RunsAt128FramesAnd48kHzWhenTheRunnerAsksForNothing)
{
    makeContext({}, {});
    ZLLogCapture capture;
    ASSERT_TRUE(start());
    EXPECT_EQ(m_log.events().front(), "runner: started 128@48000");
    EXPECT_EQ(matching(capture.texts(), "Frame count"),
        (std::vector<std::string>{"Frame count 128, sample rate 48kHz [" + m_context->description() + "]\n"}));
    // Asserted first because the next line dereferences it.
    ASSERT_TRUE(m_context->osWorkGroup());
    EXPECT_EQ(m_context->osWorkGroup()->name(), "HDXAudioTimerContext");
}

TEST_F(TimerContextTest, TakesTheRunnersActualFormatBeforeTheRequestedOne)
{
    struct Row {
        uint32_t actualFrames;
        double actualRate;
        uint32_t requestedFrames;
        double requestedRate;
        const char* started;
    };
    // The first row sets both formats and the actual one wins; in the second the actual values are
    // 0, so the requested ones are used.
    for (const Row& row : {Row{512, 44100, 256, 96000, "runner: started 512@44100"},
             Row{0, 0, 256, 96000, "runner: started 256@96000"}}) {
        SCOPED_TRACE(row.started);
        // Without this the front event would still be the start of the row before.
        m_log.clear();
        m_runner->actualFrames = row.actualFrames;
        m_runner->actualRate = row.actualRate;
        m_runner->requestedFrames = row.requestedFrames;
        m_runner->requestedRate = row.requestedRate;
        makeContext({}, {});
        ASSERT_TRUE(start());
        EXPECT_EQ(m_log.events().front(), row.started);
        onQueue([&] { m_context->stop(); });
    }
}

TEST_F(TimerContextTest, EveryCycleRunsCapturesNodesAndTheRunnerInOrder)
{
    int blocks = 0;
    auto in = std::make_shared<RecordingNode>(m_log, "in", deviceWith("Mic", true, 2), 2, [&](uint64_t, HDXBuffer& buffer) {
        ++blocks;
        // There is no device behind the timer's cycles, so an input node's block gets silence.
        EXPECT_TRUE(buffer.isSilence());
    });
    auto out = std::make_shared<RecordingNode>(m_log, "out", deviceWith("Speakers", false, 2), 2, nullptr);
    makeContext({in}, {out});
    ASSERT_TRUE(start());
    // Drops the events of the start, so the first cycle can be compared as a complete list.
    m_log.clear();

    advanceToBoundary(1, -1ns);   // The first boundary is one whole cycle away.
    EXPECT_TRUE(m_runner->cycles().empty());
    advanceToBoundary(1);
    // The inputs and the capture finish before the runner's cycle, and the outputs finish after
    // it, so the runner works on this cycle's input and the outputs take what it produced.
    EXPECT_EQ(m_log.events(), (std::vector<std::string>{"capture: prepare", "in: complete", "capture: complete",
                                  "runner: cycle", "out: complete"}));
    advanceToBoundary(10);
    const auto cycles = m_runner->cycles();
    ASSERT_EQ(cycles.size(), 10u);
    for (size_t i = 1; i < cycles.size(); ++i)
        EXPECT_EQ(cycles[i] - cycles[i - 1], 128u);
    EXPECT_EQ(blocks, 10);
    // Each cycle ran inside the work interval.
    size_t starts = 0;
    // Only starts that returned status 0 count, so a refused interval would show as a missing one.
    for (const auto& call : m_context->osWorkGroup()->calls())
        starts += call.operation == platform::system::WorkGroup::Operation::IntervalStart && call.status == 0;
    EXPECT_EQ(starts, 10u);
}

TEST_F(TimerContextTest, MappingTextsAreLoggedWhenTheyChange)
{
    auto in = HDXDeviceNode::initWithDevice(deviceWith("Mic", true, 2), 2, std::nullopt, nullptr);
    auto out = HDXDeviceNode::initWithDevice(deviceWith("Speakers", false, 2), 2, std::nullopt, nullptr);
    makeContext({in}, {out});
    ZLLogCapture capture;
    ASSERT_TRUE(start());
    // The node's channel stands on the left and the device's on the right. The 0 goes with the
    // empty channel graph checked below: no device channel is mapped.
    EXPECT_EQ(matching(capture.texts(), "Mapped"), (std::vector<std::string>{"Mapped " + in->description() + " [1<0, 2<0]\n",
                                                      "Mapped " + out->description() + " [1>0, 2>0]\n"}));
    EXPECT_EQ(in->debugMappingsDescription(), "1<0, 2<0");
    EXPECT_TRUE(in->contextChannelGraph()->mappings().empty());

    capture.clear();
    // An update that leaves the mappings as they were must log nothing.
    onQueue([&] { m_context->updateChannelMap(); });
    EXPECT_TRUE(matching(capture.texts(), "Mapped").empty());
    onQueue([&] {
        in->updateChannelMappings(std::vector<HDXChannelMappingPtr>{HDXChannelMapping::create(HDXChannel(2), HDXChannel(2))});
        m_context->updateChannelMap();
    });
    // Only the input node changed, so the output's text is not logged again.
    EXPECT_EQ(matching(capture.texts(), "Mapped"), (std::vector<std::string>{"Mapped " + in->description() + " [2<0]\n"}));
}

TEST_F(TimerContextTest, ALateTimerAfterTheWarmUpLogsOneDiscontinuityAndGoesOnFromTheNewBoundary)
{
    makeContext({}, {});
    ASSERT_TRUE(start());
    // A second and a bit: more than 48000 samples timed.
    advanceToBoundary(377);
    // 377 cycles of 128 are 48256 samples, just past the 48000 of the warm-up; 375 cycles would
    // only equal it.
    ASSERT_EQ(m_runner->cycles().size(), 377u);
    ZLLogCapture capture;
    // Hold the queue up from just after a cycle until two and a half cycles past the next deadline.
    m_runner->queue()->dispatchAsync([] { platform::dispatch::sleepFor(kCycle * 7 / 2); });
    m_world.advance(4 * kCycle);
    const auto lines = matching(capture.texts(), "Timer clock discontinuity: ");
    ASSERT_EQ(lines.size(), 1u);
    std::smatch parts;
    ASSERT_TRUE(std::regex_search(lines[0], parts, std::regex(R"(: (\d+) -> (\d+) \((\d+)\), (\d+) -> (\d+) \((\d+)\))")));
    EXPECT_EQ(std::stoll(parts[3]), 256);   // A whole number of cycles.
    // Woken about half a cycle past that boundary.
    EXPECT_GE(std::stoll(parts[6]) - std::stoll(parts[3]), 0);
    EXPECT_LT(std::stoll(parts[6]) - std::stoll(parts[3]), 128);
    const int64_t boundary = std::stoll(parts[2]);
    EXPECT_EQ(boundary, std::stoll(parts[1]) + 256);

    // The cycles go on from the boundary the timer woke at, without another
    // line and without catching up: 377, the late one, then three more.
    advanceToBoundary(boundary / 128 + 3);
    // Boundary 383 has been reached with 381 cycles: 378 and 379 were skipped and are not made up.
    EXPECT_EQ(m_runner->cycles().size(), 377u + 1 + 3);
    EXPECT_EQ(matching(capture.texts(), "Timer clock discontinuity: ").size(), 1u);
}

TEST_F(TimerContextTest, StoppingWithoutStartingDoesNothingAndStoppingEndsTheCycles)
{
    makeContext({}, {});
    // Nothing was started, so not even the capture is told to stop. The same context can still be
    // started afterwards.
    onQueue([&] { m_context->stop(); });
    EXPECT_TRUE(m_log.events().empty());
    ASSERT_TRUE(start());
    m_world.advance(3 * kCycle);
    onQueue([&] { m_context->stop(); });
    EXPECT_FALSE(m_context->osWorkGroup());
    // Counted after the stop; the ten cycle lengths that follow must add nothing to it.
    const size_t cycles = m_runner->cycles().size();
    m_world.advance(10 * kCycle);
    EXPECT_EQ(m_runner->cycles().size(), cycles);
    EXPECT_EQ(m_log.events().back(), "capture: stop");
}

TEST(HDXAudioTimerContextDeathTest, StartingTwiceIsAProgrammingFault)
{
    // In this style the child process runs the test binary afresh instead of going on from a fork,
    // which suits code that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // World, HAL and runner are all built inside the statement, so they exist only in the child
    // that dies. The text at the end is matched against what the child writes to standard error.
    EXPECT_DEATH(
        {
            platform::testing::World world;
            auto hal = HAL::create();
            HAL::setCurrent(hal);
            EventLog log;
            auto runner = std::make_shared<FakeRunner>(log);
            auto context = HDXAudioTimerContext::initWithSessionRunner(runner, {}, {}, {});
            runner->queue()->dispatchSync([&] {
                // Both starts run in one piece of work on the queue, so no cycle and no stop can
                // come between them.
                context->start();
                context->start();
            });
        },
        "starts once");
}
