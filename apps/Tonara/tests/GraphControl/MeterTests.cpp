// MeterTests: the meters' hold and decay from one and two origins, their frame rates and what each change asks
// for, the meter controller's deliveries, batches and meter timer, and what a view reads of either kind of meter, all
// on the virtual clock.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GraphControlTesting.h"
#include "HDXTimeBase.h"
#include "TNAudioMeter.h"
#include "TNAudioMeterProtocol.h"
#include "TNMeter.h"
#include "TNGraphStatePasses.h"
#include "TNMeterController.h"
#include "TNMeteringWanted.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Transaction.h"

using namespace std::chrono_literals;
using graphtesting::debugLines;
using graphtesting::debugger;
using platform::combine::AnyCancellable;
using platform::combine::Void;
using platform::dispatch::durationFromSeconds;

namespace {

// For levels that have decayed, where the elapsed time goes through floating-point arithmetic;
// levels still in their hold are compared with EXPECT_FLOAT_EQ.
constexpr float kTolerance = 1e-4f;

const TNMeterAddress kGraph {"graph", "levelMeter"};
const TNMeterAddress kSource {"TNSource:Music::music", "levelMeter"};
const TNMeterAddress kSelected {"selected", "levelMeter"};

// The meter controller as the state passes reach it, their batches counted.
class CountingBatches final : public TNStateMeterSink {
public:
    // The counter belongs to the fixture, which takes this sink out again in its destructor before
    // the counter goes away.
    explicit CountingBatches(std::atomic<int>& batches) : m_batches(batches) { }
    void beginDeliveryBatch() override
    {
        ++m_batches;
        TNMeterController::shared().beginDeliveryBatch();
    }
    void endDeliveryBatch() override { TNMeterController::shared().endDeliveryBatch(); }
    bool isMeteringWanted(const std::vector<TNMeterAddress>& addresses) override
    {
        return TNMeterController::shared().isMeteringWanted(addresses);
    }
    void deliverLevels(const TNStateLevels& levels, const TNMeterTargets& targets) override
    {
        TNMeterController::shared().deliverLevels(WLLevelMeterSnapshot{levels.clip, levels.peak, levels.rms}, targets);
    }

private:
    std::atomic<int>& m_batches;
};

// The controller on the virtual clock, with graph control's update and state-pass requests counted.
class MeterTest : public ::testing::Test {
protected:
    MeterTest()
    {
        // No request in these tests may be marked immediate; the others are counted, so a test can
        // compare the number before and after a change.
        TNGraphController::setUpdateRequestHandler([this](bool immediately) {
            EXPECT_FALSE(immediately);
            ++graphUpdates;
        });
        // Each state request runs one delivery batch; nothing here asks for full passes, so each is a meter pass.
        TNSetStateMeterSink(std::make_shared<CountingBatches>(meterPasses));
        HDXTimeBase::setSignpostSink([this](HDXTimeBase::SignpostMark mark, uint64_t, const std::string&, const std::string& message) {
            if (mark == HDXTimeBase::SignpostMark::Begin && message == "updateMeterTimer")
                ++timerActions;
        });
        debugger()->clearLines();
    }
    ~MeterTest() override
    {
        // Order matters: letting go of the meters queues timer work, which has to run while the
        // handlers are still installed. The handlers capture this fixture, so they come out last,
        // after the reset and its own follow-up work have settled.
        meters.clear();
        settle();
        TNMeterController::shared().resetForTesting();
        settle();
        HDXTimeBase::setSignpostSink(nullptr);
        TNSetStateMeterSink(nullptr);
        TNGraphController::setUpdateRequestHandler(nullptr);
    }

    std::shared_ptr<TNMeter> make(const TNMeterAddress& address, double fps = 0)
    {
        // Under the controller's lock the timer queue cannot look at the meter between its
        // registration and its first frame rate. The vector becomes a second owner, so a test that
        // wants a meter gone has to clear it as well as its own pointer.
        std::lock_guard lock(TNMeterController::shared().lock());
        std::shared_ptr<TNMeter> meter = TNMeterController::shared().makeMeter(address);
        meter->setFps(fps);
        meters.push_back(meter);
        return meter;
    }
    // The timer computations on their queue, then what they post to the main queue.
    void settle()
    {
        // An empty sync waits for everything queued before it. The order cannot be swapped: the
        // computations post their actions to the main queue, and running that queue first would
        // leave them behind.
        TNMeterController::shared().updateQueue()->sync([] { });
        world.runUntilIdle();
    }
    // Work that graph control's update queue would do, on one of its threads (a sync would run it here).
    static void offMain(std::function<void()> work)
    {
        TNGraphController::updateQueue()->async(std::move(work));
        // Waits for the work, so a caller's block may refer to its locals.
        TNGraphController::updateQueue()->sync([] { });
    }

    platform::testing::World world;
    std::vector<std::shared_ptr<TNMeter>> meters;
    std::atomic<int> graphUpdates{0};
    std::atomic<int> meterPasses{0};
    int timerActions = 0;
};

TEST_F(MeterTest, NewLevelsAreHeldForTwoFramesThenFallByAThirdOfAUnitASecond)
{
    struct Row {
        const char* label;
        double fps;
        double hold;
    };
    // The hold is two frames: 2 / 30 s, or 2 / 4 = 0.5 s. At 0 fps there is no frame length, and
    // 0.2 s is used.
    const Row rows[] = {
        {"at 30 fps", 30, 2.0 / 30},
        {"at 4 fps", 4, 0.5},
        {"not metering", 0, 0.2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto meter = TNMeter::create(kGraph);
        meter->setFps(row.fps);
        const double start = TNMeter::now();
        meter->applyLevels(kGraph, {0.9f, 0.8f, 0.5f});
        EXPECT_DOUBLE_EQ(meter->holdUntil(), start + row.hold);

        // Nine tenths of the hold, then the last tenth and one second more: the decay counts from
        // the end of the hold, not from the delivery. At 0.3 a second, 0.8 becomes 0.5.
        world.advance(durationFromSeconds(row.hold * 0.9));
        EXPECT_FLOAT_EQ(meter->peakStereoMax(), 0.8f) << "a read during the hold changes nothing";
        EXPECT_FLOAT_EQ(meter->clipStereoMax(), 0.9f);

        world.advance(durationFromSeconds(row.hold * 0.1) + 1s);
        EXPECT_NEAR(meter->clipStereoMax(), 0.6f, kTolerance);
        EXPECT_NEAR(meter->peakStereoMax(), 0.5f, kTolerance);
        EXPECT_NEAR(meter->rmsStereoMax(), 0.2f, kTolerance);

        // After two seconds of decay 0.6 has gone: 0.8 is down to 0.2, and 0.5 would be at -0.1
        // but stops at 0.
        world.advance(1s);
        EXPECT_NEAR(meter->peakStereoMax(), 0.2f, kTolerance);
        EXPECT_FLOAT_EQ(meter->rmsStereoMax(), 0.0f) << "never below 0";
    }
}

TEST_F(MeterTest, ActiveFollowsTheFrameRateAndTheMaxima)
{
    auto meter = TNMeter::create(kGraph);
    // A new subscriber is sent the current value, which is the first false in the list checked at
    // the end.
    std::vector<bool> published;
    AnyCancellable token = meter->activePublisher().sink([&](const bool& active) { published.push_back(active); });
    meter->applyLevels(kGraph, {0, 0.5f, 0});
    world.runUntilIdle();
    EXPECT_FALSE(meter->active()) << "levels at 0 fps do not make it active";

    meter->setFps(30);
    meter->applyLevels(kGraph, {0, 0.5f, 0});
    EXPECT_FALSE(meter->active()) << "published from the main queue, not at once";
    world.runUntilIdle();
    EXPECT_TRUE(meter->active());

    // Time enough for 0.5 to decay, which takes 0.5 / 0.3, about 1.7 s, after the hold. The decay
    // is worked out when a maximum is read, so active stays true until the peak is read below.
    world.advance(3s);
    EXPECT_TRUE(meter->active()) << "nothing reads the maxima yet";
    EXPECT_FLOAT_EQ(meter->peakStereoMax(), 0.0f);
    world.runUntilIdle();
    EXPECT_FALSE(meter->active()) << "decayed to 0 on that read";

    meter->applyLevels(kGraph, {0, 0.5f, 0});
    world.runUntilIdle();
    ASSERT_TRUE(meter->active());
    meter->setFps(0);
    world.runUntilIdle();
    EXPECT_FALSE(meter->active()) << "no longer metering";
    EXPECT_EQ(published, (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(MeterTest, AFadeDecaysAnOriginsLastLevelsFromNowAndIgnoresAnUnknownOrigin)
{
    auto meter = TNMeter::create(kGraph);
    meter->setFps(10);
    int mixes = 0;
    AnyCancellable token = meter->didMix().sink([&](const Void&) { ++mixes; });

    meter->fadeLevels(kSource);
    EXPECT_EQ(mixes, 0) << "no levels from that origin";

    meter->applyLevels(kGraph, {0.7f, 0.6f, 0.4f});
    EXPECT_EQ(mixes, 1);
    // Half of the 0.2 s hold, so the levels are still whole when the fade begins. One second later
    // the peak is 0.6 - 0.3 = 0.3; with the old hold in force it would be 0.33.
    world.advance(100ms);
    meter->fadeLevels(kGraph);
    EXPECT_EQ(mixes, 2);
    EXPECT_DOUBLE_EQ(meter->holdUntil(), TNMeter::now()) << "the hold of 0.2 s ends at the fade";
    EXPECT_FLOAT_EQ(meter->peakStereoMax(), 0.6f);
    world.advance(1s);
    EXPECT_NEAR(meter->peakStereoMax(), 0.3f, kTolerance);

    meter->fadeLevels(kSource);
    EXPECT_EQ(mixes, 2) << "still nothing from the other origin";
}

TEST_F(MeterTest, AGraphThatGoesAwayFadesAtItsAddressAndEveryCandidate)
{
    auto atGraph = make(kGraph);
    auto atSource = make(kSource);
    settle();
    TNMeterController::shared().deliverLevels({0, 0.5f, 0}, TNMeterTargets(kGraph, {kSource}));
    // Neither meter has a frame rate, so no candidate is metered and these levels go to kSelected,
    // where no meter is registered. The delivery before went to kGraph for the same reason.
    offMain([] { TNMeterController::shared().deliverLevels({0, 0.5f, 0}, TNMeterTargets(kSelected, {kSource})); });
    world.runUntilIdle();
    ASSERT_FLOAT_EQ(atGraph->peakStereoMax(), 0.5f);
    ASSERT_FLOAT_EQ(atSource->peakStereoMax(), 0.0f) << "levels of kSelected reach nobody";

    int mixes = 0;
    AnyCancellable graphMixes = atGraph->didMix().sink([&](const Void&) { ++mixes; });
    AnyCancellable sourceMixes = atSource->didMix().sink([&](const Void&) { ++mixes; });
    // What a controller does as it goes away, from graph control's queue.
    offMain([] { TNMeterFadeLevels(TNMeterTargets(kGraph, {kSource, kGraph})); });
    // The fade was asked for off the main thread and so waits for the main queue. kGraph is named
    // twice, as the graph and as a candidate, yet its meter fades once.
    EXPECT_EQ(mixes, 0);
    world.runUntilIdle();
    EXPECT_EQ(mixes, 1) << "only the graph's meter held its levels";
    EXPECT_DOUBLE_EQ(atGraph->holdUntil(), TNMeter::now());
    world.advance(1s);
    EXPECT_NEAR(atGraph->peakStereoMax(), 0.2f, kTolerance);
}

// Views let go of their meters on the main thread while the controller's queue works out the timer from the
// same tables; a meter whose last owner went during that walk used to prune the tables under it.
TEST_F(MeterTest, MetersLetGoOfWhileTheTimerIsWorkedOutLeaveItsTablesWhole)
{
    // The clash depends on timing, hence the many rounds. In each one the reset on the main thread
    // can fall into the walk that was just scheduled, and the two addresses take turns so that
    // both table entries come and go.
    for (int round = 0; round < 20000; ++round) {
        std::shared_ptr<TNMeter> meter = TNMeterController::shared().makeMeter(round % 2 ? kGraph : kSource);
        TNMeterController::shared().scheduleMeterTimerUpdate();
        meter.reset();
    }
    settle();
    EXPECT_FALSE(TNMeterController::shared().meterTimerInterval());
    EXPECT_FALSE(TNMeterController::shared().isMeteringWanted({kGraph, kSource}));
}

TEST_F(MeterTest, ANewMeterStartsWithWhatItsAddressShows)
{
    auto first = make(kSource, 10);
    first->applyLevels(kGraph, {0.4f, 0.6f, 0.2f});
    world.advance(100ms);
    // Made 100 ms into the 0.2 s hold, while the first meter still shows its full levels. It takes
    // over the end of that hold too, although its own frame rate is 0.
    auto second = make(kSource);
    EXPECT_FLOAT_EQ(second->clipStereoMax(), 0.4f);
    EXPECT_FLOAT_EQ(second->peakStereoMax(), 0.6f);
    EXPECT_DOUBLE_EQ(second->holdUntil(), first->holdUntil());
    int mixes = 0;
    AnyCancellable token = second->didMix().sink([&](const Void&) { ++mixes; });
    // A fade ignores an unknown origin, so the mix shows that the levels were handed over with
    // their origin and not just as maxima.
    second->fadeLevels(kGraph);
    EXPECT_EQ(mixes, 1) << "it holds the origin's levels too";
    auto elsewhere = make(kSelected);
    EXPECT_FLOAT_EQ(elsewhere->peakStereoMax(), 0.0f);
}

TEST_F(MeterTest, MetersAreTouchedOnTheMainThreadOnly)
{
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of carrying on from a fork, which suits a program that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto meter = TNMeter::create(kGraph);
    EXPECT_DEATH(std::thread([&] { meter->applyLevels(kGraph, {0, 0.5f, 0}); }).join(), "TNMeter.applyLevels off the main thread");
    // Reading is covered as well, because a read works out the decay and so can change the meter.
    EXPECT_DEATH(std::thread([&] { (void)meter->peakStereoMax(); }).join(), "off the main thread");
}

TEST_F(MeterTest, TwoOriginsShowTheLargerReadingsAndHoldForTheLoudest)
{
    auto meter = TNMeter::create(kSource);
    meter->setFps(10);  // a hold of 0.2 s
    meter->applyLevels(kGraph, {0.9f, 0.5f, 0.1f});
    world.advance(100ms);
    // Each maximum is chosen by itself: clip 0.9 from kGraph, peak 0.8 and rms 0.3 from kSelected.
    // The hold follows kSelected, so a higher clip does not make an origin the louder one.
    meter->applyLevels(kSelected, {0.2f, 0.8f, 0.3f});
    const double second = TNMeter::now();
    EXPECT_FLOAT_EQ(meter->clipStereoMax(), 0.9f) << "each maximum from the origin that has it";
    EXPECT_FLOAT_EQ(meter->peakStereoMax(), 0.8f);
    EXPECT_FLOAT_EQ(meter->rmsStereoMax(), 0.3f);
    EXPECT_DOUBLE_EQ(meter->holdUntil(), second + 0.2) << "held for the louder origin's reading";

    // The quieter origin reports again: its hold is later, but the louder origin's still rules.
    world.advance(50ms);
    // This reading alone would hold until second + 0.25. If the latest hold won, the expected end
    // would move; it stays at second + 0.2.
    meter->applyLevels(kGraph, {0.9f, 0.5f, 0.1f});
    EXPECT_DOUBLE_EQ(meter->holdUntil(), second + 0.2);
    EXPECT_FLOAT_EQ(meter->peakStereoMax(), 0.8f);
}

TEST_F(MeterTest, AnOriginWhoseLevelsDecayedToNothingIsForgotten)
{
    auto meter = TNMeter::create(kSource);
    int mixes = 0;
    AnyCancellable token = meter->didMix().sink([&](const Void&) { ++mixes; });
    meter->applyLevels(kGraph, {0.1f, 0.1f, 0.1f});
    // Levels of 0.1 are gone about 0.33 s after the hold of 0.2 s, well within the 2 s. The next
    // delivery recomputes the meter and drops the origin.
    world.advance(2s);
    meter->applyLevels(kSelected, {0.5f, 0.5f, 0.5f});
    ASSERT_EQ(mixes, 2);
    meter->fadeLevels(kGraph);
    EXPECT_EQ(mixes, 2) << "the decayed origin left at the last recompute, so there is nothing to fade";
    meter->fadeLevels(kSelected);
    EXPECT_EQ(mixes, 3);
}

TEST_F(MeterTest, FrameRateChangesAskForATimerUpdateAndCrossingZeroForAGraphUpdate)
{
    struct Row {
        const char* label;
        double from;
        double to;
        bool timerUpdate;
        bool graphUpdate;
    };
    // A meter counts as metering above 0 fps. From -1 to 0 the rate changes, which asks for the
    // timer, but the meter was off before and stays off, so the graph is not asked to update.
    const Row rows[] = {
        {"30 to 60", 30, 60, true, false},
        {"0 to 30", 0, 30, true, true},
        {"30 to 0", 30, 0, true, true},
        {"60 to 60", 60, 60, false, false},
        {"-1 to 0", -1, 0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Never registered: the timer stays off, so the graph updates counted are the meter's own.
        auto meter = TNMeter::create(kGraph);
        meter->setFps(row.from);
        // Lets the requests of the starting rate run out, so that the differences below belong to
        // the second change.
        settle();
        const int updatesBefore = graphUpdates;
        const int actionsBefore = timerActions;
        meter->setFps(row.to);
        settle();
        EXPECT_EQ(graphUpdates - updatesBefore, row.graphUpdate ? 1 : 0);
        EXPECT_EQ(timerActions - actionsBefore, row.timerUpdate ? 1 : 0);
        EXPECT_FALSE(TNMeterController::shared().meterTimerInterval()) << "disable without a timer changes nothing";
    }
}

TEST_F(MeterTest, TheTimerRunsAtTheHighestFrameRateWhileAnyMeterMeters)
{
    auto row = make(kSource, 30);
    settle();
    // The timer is already running at 30; a faster meter restarts it at 60, which is why two
    // enabled lines are expected.
    auto menu = make(kGraph, 60);
    settle();
    ASSERT_TRUE(TNMeterController::shared().meterTimerInterval());
    EXPECT_NEAR(*TNMeterController::shared().meterTimerInterval(), 1.0 / 60, 1e-9);
    EXPECT_EQ(debugLines("TNMeterManager meter timer enabled fps: "),
        (std::vector<std::string>{"TNMeterManager meter timer enabled fps: 30.0\n", "TNMeterManager meter timer enabled fps: 60.0\n"}));

    meterPasses = 0;
    world.advance(1s);
    EXPECT_NEAR(meterPasses.load(), 60, 1) << "each tick asks for a meter state pass";

    row->setFps(0);
    settle();
    EXPECT_NEAR(*TNMeterController::shared().meterTimerInterval(), 1.0 / 60, 1e-9);

    // Gone and unwatched: the last meter's departure takes the timer down and asks graph control to drop the meters.
    meters.clear();
    row.reset();
    const int updatesBefore = graphUpdates;
    menu.reset();
    settle();
    EXPECT_FALSE(TNMeterController::shared().meterTimerInterval());
    EXPECT_EQ(graphUpdates - updatesBefore, 1);
    EXPECT_EQ(debugLines("TNMeterManager meter timer disabled").size(), 1U);
    meterPasses = 0;
    world.advance(1s);
    EXPECT_EQ(meterPasses, 0);
}

TEST_F(MeterTest, TheLatestTimerRequestWins)
{
    auto meter = make(kGraph);
    settle();
    const int actionsBefore = timerActions;
    {
        // Both requests are made before the timer queue runs either computation.
        std::lock_guard lock(TNMeterController::shared().lock());
        // The first request is out of date by the time the queue gets to it, so one action runs
        // and the timer takes 60.
        meter->setFps(30);
        meter->setFps(60);
    }
    settle();
    EXPECT_EQ(timerActions - actionsBefore, 1);
    EXPECT_NEAR(*TNMeterController::shared().meterTimerInterval(), 1.0 / 60, 1e-9);

    // A computation that has already posted its action is outrun by a newer request on the main queue.
    TNMeterController::shared().updateQueue()->sync([&] { });
    const int actionsThen = timerActions;
    // This block is queued on the main queue first. The sync below then makes the computation for
    // 20 fps post its action behind it, so 15 is asked for before that action runs; the action
    // finds itself outdated and just the one for 15 fps counts.
    platform::dispatch::Queue::main()->async([&] { meter->setFps(15); });
    meter->setFps(20);
    TNMeterController::shared().updateQueue()->sync([] { });
    settle();
    EXPECT_EQ(timerActions - actionsThen, 1);
    EXPECT_NEAR(*TNMeterController::shared().meterTimerInterval(), 1.0 / 15, 1e-9);
}

TEST_F(MeterTest, AnUnchangedTimerStillAsksForAGraphUpdate)
{
    auto first = make(kGraph, 60);
    settle();
    const int updatesBefore = graphUpdates;
    // 30 is below the running 60, so the timer is left alone and no second enabled line appears.
    auto second = make(kSource, 30);
    settle();
    EXPECT_EQ(graphUpdates - updatesBefore, 2) << "the meter crossing 0, and the timer left as it was";
    EXPECT_EQ(debugLines("TNMeterManager meter timer enabled fps: ").size(), 1U);
}

TEST_F(MeterTest, LevelsGoToTheMeteredCandidatesElseToTheGraphsOwnAddress)
{
    const TNMeterTargets targets(kGraph, {kSource, kSelected});
    auto atGraph = make(kGraph);
    auto atSource = make(kSource);
    auto atSelected = make(kSelected);
    settle();

    TNMeterController::shared().deliverLevels({0, 0.4f, 0}, targets);
    EXPECT_FLOAT_EQ(atGraph->peakStereoMax(), 0.4f) << "nobody meters a candidate";
    EXPECT_FLOAT_EQ(atSource->peakStereoMax(), 0.0f);

    // From here one candidate is metered, and levels go there instead of to kGraph. The clock has
    // not moved, so the 0.4 still shown at kGraph is the first delivery, neither decayed nor
    // replaced.
    atSelected->setFps(30);
    TNMeterController::shared().deliverLevels({0, 0.6f, 0}, targets);
    EXPECT_FLOAT_EQ(atSelected->peakStereoMax(), 0.6f);
    EXPECT_FLOAT_EQ(atSource->peakStereoMax(), 0.0f) << "a candidate nobody meters";
    EXPECT_FLOAT_EQ(atGraph->peakStereoMax(), 0.4f) << "the graph's own address only when no candidate is metered";

    // Levels for addresses without meters are dropped.
    TNMeterController::shared().deliverLevels({0, 0.6f, 0}, TNMeterTargets({"other", "levelMeter"}, {}));
}

TEST_F(MeterTest, AMainThreadDeliveryIsAppliedAtOnce)
{
    auto meter = make(kGraph, 30);
    settle();
    // The count runs on across the whole process, so tests compare it before and after.
    const uint64_t commits = platform::quartz::Transaction::commitCount();
    TNMeterController::shared().deliverLevels({0.3f, 0.2f, 0.1f}, TNMeterTargets(kGraph, {kGraph}));
    EXPECT_FLOAT_EQ(meter->peakStereoMax(), 0.2f) << "before the main queue runs";
    world.runUntilIdle();
    EXPECT_EQ(platform::quartz::Transaction::commitCount(), commits) << "no flush followed";
}

TEST_F(MeterTest, DeliveriesOfABatchReachTheMetersInOneOrderedFlushAfterItEnds)
{
    auto atGraph = make(kGraph, 30);
    auto atSource = make(kSource, 30);
    settle();
    std::vector<std::string> mixed;
    AnyCancellable graphMixes = atGraph->didMix().sink([&](const Void&) { mixed.push_back("graph " + std::to_string(atGraph->peakStereoMax())); });
    AnyCancellable sourceMixes = atSource->didMix().sink([&](const Void&) { mixed.push_back("source " + std::to_string(atSource->peakStereoMax())); });

    const uint64_t commits = platform::quartz::Transaction::commitCount();
    offMain([] {
        TNMeterController::shared().beginDeliveryBatch();
        TNMeterController::shared().deliverLevels({0, 0.1f, 0}, TNMeterTargets(kSource, {kSource}));
        TNMeterController::shared().deliverLevels({0, 0.2f, 0}, TNMeterTargets(kGraph, {kGraph}));
        // A nested batch, closed when the block ends. It closes the inner level only; the one
        // opened by beginDeliveryBatch() stays open across both blocks until endDeliveryBatch().
        TNMeterController::DeliveryBatch inner;
        TNMeterController::shared().deliverLevels({0, 0.3f, 0}, TNMeterTargets(kSource, {kSource}));
    });
    world.runUntilIdle();
    EXPECT_TRUE(mixed.empty()) << "the outer batch is still open";
    offMain([] {
        TNMeterController::shared().deliverLevels({0, 0.4f, 0}, TNMeterTargets(kGraph, {kGraph}));
        TNMeterController::shared().endDeliveryBatch();
    });
    EXPECT_TRUE(mixed.empty()) << "the flush waits for the main queue";
    world.runUntilIdle();
    // The two deliveries to kSource are both applied, in turn with those to kGraph, and not merged
    // into the latest one.
    EXPECT_EQ(mixed, (std::vector<std::string>{"source 0.100000", "graph 0.200000", "source 0.300000", "graph 0.400000"}));
    EXPECT_EQ(platform::quartz::Transaction::commitCount() - commits, 1U) << "one display transaction";
}

// What a level view draws from whichever meter it is given.
struct Shown {
    // The defaults describe a meter that shows nothing, so an empty Shown is the expectation for
    // an idle one.
    bool active = false;
    float clip = 0, peak = 0, rms = 0;
};

Shown shownBy(TNAudioMeterProtocol& meter)
{
    // Braces evaluate left to right, so active is read before the maxima. A read that decays the
    // levels to 0 therefore still returns the earlier active, and the change shows in a later
    // call, once the main queue has run.
    return {meter.active(), meter.clipStereoMax(), meter.peakStereoMax(), meter.rmsStereoMax()};
}

TEST_F(MeterTest, AViewReadsASourcesMeterAndTheEnginesMeterAlike)
{
    auto source = make(kSource, 30);
    settle();
    // Graph control's state pass delivers on its own queue, inside a batch; the view sees the flush.
    offMain([] {
        TNMeterController::DeliveryBatch batch;
        TNMeterController::shared().deliverLevels({0.9f, 0.7f, 0.5f}, TNMeterTargets(kGraph, {kSource}));
    });
    world.runUntilIdle();
    std::shared_ptr<TNAudioMeterProtocol> engine = TNAudioMeterProtocolFor(TNAudioMeter::inactive());
    ASSERT_TRUE(engine);

    struct Row {
        const char* label;
        TNAudioMeterProtocol& meter;
        Shown shown;
    };
    const Row rows[] = {
        {"a source's meter with levels", *source, {true, 0.9f, 0.7f, 0.5f}},
        {"a source's meter nobody registered", *TNMeter::inactiveMeter(), {}},
        {"the engine's meter that meters nothing", *engine, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Shown shown = shownBy(row.meter);
        EXPECT_EQ(shown.active, row.shown.active);
        EXPECT_FLOAT_EQ(shown.clip, row.shown.clip);
        EXPECT_FLOAT_EQ(shown.peak, row.shown.peak);
        EXPECT_FLOAT_EQ(shown.rms, row.shown.rms);
    }

    // Read through the protocol, a source's meter still decays: held for two frames, then 0.3 a second.
    world.advance(durationFromSeconds(2.0 / 30) + 1s);
    const Shown decayed = shownBy(*source);
    EXPECT_NEAR(decayed.clip, 0.6f, kTolerance);
    EXPECT_NEAR(decayed.peak, 0.4f, kTolerance);
    EXPECT_NEAR(decayed.rms, 0.2f, kTolerance);
    world.advance(2s);
    EXPECT_FLOAT_EQ(shownBy(*source).peak, 0.0f);
    world.runUntilIdle();
    EXPECT_FALSE(shownBy(*source).active) << "decayed to nothing";
}

TEST_F(MeterTest, TwoMetersAreEqualWhenTheyAreTheSameMeter)
{
    auto first = make(kSource, 30);
    auto second = make(kSource, 30);
    const std::shared_ptr<TNAudioMeterProtocol> engine = TNAudioMeterProtocolFor(TNAudioMeter::inactive());
    const std::shared_ptr<TNAudioMeterProtocol> engineAgain = TNAudioMeterProtocolFor(TNAudioMeter::inactive());
    ASSERT_TRUE(engine && engineAgain);
    EXPECT_EQ(TNAudioMeterProtocolFor(nullptr), nullptr);

    struct Row {
        const char* label;
        const TNAudioMeterProtocol& one;
        const TNAudioMeterProtocol& other;
        bool equal;
    };
    // Equality is identity and not content: two meters at one address with one frame rate differ,
    // while the engine's meter is equal to itself even through two separate calls of
    // TNAudioMeterProtocolFor().
    const Row rows[] = {
        {"a source's meter and itself", *first, *first, true},
        {"two views' meters of one source", *first, *second, false},
        {"the engine's meter reached twice", *engine, *engineAgain, true},
        {"a source's meter and the engine's", *first, *engine, false},
        {"the unregistered source meter and the engine's", *TNMeter::inactiveMeter(), *engine, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Compared both ways, since the two sides can be of different kinds and must agree on the
        // answer.
        EXPECT_EQ(row.one == row.other, row.equal);
        EXPECT_EQ(row.other == row.one, row.equal);
    }
}

} // namespace

using graphtesting::GraphControlTest;
using graphtesting::TestSource;

TEST_F(GraphControlTest, ASourcesMeterIsWatchedAtItsOwnAddressOrOnTheDevice)
{
    auto music = std::make_shared<TestSource>("Music");
    auto speakers = device("Speakers");
    auto other = device("Speakers2");
    ASSERT_TRUE(speakers && other);
    TNMeterController& controller = TNMeterController::shared();
    EXPECT_FALSE(TNIsMeteringWanted(*music, speakers)) << "no meter at all";

    std::shared_ptr<TNMeter> onSpeakers;
    {
        std::lock_guard lock(controller.lock());
        onSpeakers = controller.makeMeter(TNMeterAddress::levelMeter(*music, *speakers));
    }
    EXPECT_FALSE(TNIsMeteringWanted(*music, speakers)) << "a meter at 0 fps";
    onSpeakers->setFps(30);
    EXPECT_TRUE(TNIsMeteringWanted(*music, speakers));
    EXPECT_FALSE(TNIsMeteringWanted(*music, other));
    // Without a device there is just the source's own address to ask, and no meter exists there
    // yet.
    EXPECT_FALSE(controller.isMeteringWanted(*music, nullptr));

    std::shared_ptr<TNMeter> row;
    {
        std::lock_guard lock(controller.lock());
        row = controller.makeMeter(TNMeterAddress::forSource(*music));
    }
    row->setFps(60);
    EXPECT_TRUE(TNIsMeteringWanted(*music, other)) << "the source's own meter, whatever the device";
    EXPECT_TRUE(controller.isMeteringWanted(*music, nullptr));
    EXPECT_FALSE(TNIsMeteringWanted(*std::make_shared<TestSource>("Talk"), other));

    // The controller is shared between tests. Both meters go first, then the timer work they
    // queued runs, first on its queue and then on the main queue, and the reset comes last, when
    // nothing is pending.
    row.reset();
    onSpeakers.reset();
    controller.updateQueue()->sync([] { });
    devices.world.runUntilIdle();
    controller.resetForTesting();
}
