#include <gtest/gtest.h>

#include <chrono>

#include "GraphControlTesting.h"

using namespace graphtesting;
using namespace std::chrono_literals;

namespace {

// The scheduling as it runs, on the virtual clock; the passes counted.
class GraphSchedulingTest : public GraphControlTest {
protected:
    GraphSchedulingTest()
    {
        TNGraphController::setUpdateRequestHandler(nullptr);
        TNProxyPlayerClearRecording();
    }
    ~GraphSchedulingTest() override
    {
        TNGraphController::classState().asleep = false;
        devices.world.advance(3s);
        drainUpdateQueue();
        TNProxyPlayerClearRecording();
    }
    void advance(platform::dispatch::Duration duration)
    {
        devices.world.advance(duration);
        drainUpdateQueue();
    }
    size_t proxyStarts()
    {
        size_t starts = 0;
        for (const auto& call : TNProxyPlayerRecordedCalls())
            starts += call.kind == TNProxyPlayerCall::Kind::Start ? 1 : 0;
        return starts;
    }

    // The passes run since the test began, by their first line.
    size_t passes() { return debugLines("TNGraphController updating controllers").size(); }
};

} // namespace

TEST_F(GraphSchedulingTest, FiveRequestsWithinATenthOfASecondGiveOnePassAFifthOfASecondAfterTheLast)
{
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            advance(25ms);
        TNGraphController::updateWithImmediately(false);
    }
    advance(199ms);
    EXPECT_EQ(passes(), 0U);
    advance(1ms);
    EXPECT_EQ(passes(), 1U);
    advance(1s);
    EXPECT_EQ(passes(), 1U);
    // Each request asked for the proxy players first.
    EXPECT_EQ(proxyStarts(), 5U);
    EXPECT_EQ(debugLines("TNGraphController updating controllers").size(), 1U);
}

TEST_F(GraphSchedulingTest, AnImmediateRequestRunsAPassAtOnceAndStillTheDeferredOne)
{
    TNGraphController::updateWithImmediately(true);
    drainUpdateQueue();
    EXPECT_EQ(passes(), 1U);
    advance(200ms);
    EXPECT_EQ(passes(), 2U);

    // A later request supersedes the deferred pass, not the immediate one.
    TNGraphController::updateWithImmediately(true);
    advance(100ms);
    TNGraphController::updateWithImmediately(false);
    advance(100ms);
    EXPECT_EQ(passes(), 3U);
    advance(100ms);
    EXPECT_EQ(passes(), 4U);
}

TEST_F(GraphSchedulingTest, NothingRunsWhileAsleep)
{
    TNGraphController::classState().asleep = true;
    TNGraphController::updateWithImmediately(true);
    TNGraphController::updateWithImmediately(false);
    advance(300ms);
    EXPECT_EQ(passes(), 0U);
    EXPECT_EQ(proxyStarts(), 0U);
    // Waking does not bring the requests made meanwhile back.
    TNGraphController::classState().asleep = false;
    advance(1s);
    EXPECT_EQ(passes(), 0U);
    // The synchronisation is asked for by its caller, asleep or not.
    TNGraphController::classState().asleep = true;
    EXPECT_TRUE(TNGraphController::updateQueue()->sync([] { return TNGraphController::syncProxyPlayerProcesses(); }));
    EXPECT_EQ(TNProxyPlayerRecordedCalls().size(), 1U);
}

TEST_F(GraphSchedulingTest, ALaterSmoothingSupersedesTheEarliersReturnToATenth)
{
    auto smoothing = [] { return TNGraphController::classState().smoothing.load(); };
    ASSERT_EQ(smoothing(), 0.1);
    TNGraphController::updateWithVolumeSmoothingWithDuration(2);
    drainUpdateQueue();
    EXPECT_EQ(smoothing(), 2);
    advance(1s);
    EXPECT_EQ(passes(), 1U);
    TNGraphController::updateWithVolumeSmoothingWithDuration(0.5);
    drainUpdateQueue();
    EXPECT_EQ(smoothing(), 0.5);
    advance(499ms);
    EXPECT_EQ(smoothing(), 0.5);
    advance(1ms);
    EXPECT_EQ(smoothing(), 0.1);
    // The return asked for one more pass; the first call's return, at 2 s, finds a newer generation and does nothing.
    advance(200ms);
    EXPECT_EQ(passes(), 3U);
    advance(1s);
    EXPECT_EQ(smoothing(), 0.1);
    EXPECT_EQ(passes(), 3U);
}

TEST_F(GraphSchedulingTest, APreviewAsksForNoPass)
{
    TNGraphController::classState().runningForPreviews = true;
    TNGraphController::updateWithImmediately(true);
    TNGraphController::updateWithImmediately(false);
    advance(300ms);
    TNGraphController::classState().runningForPreviews = false;
    EXPECT_EQ(passes(), 0U);
    EXPECT_EQ(proxyStarts(), 0U);
}

TEST_F(GraphSchedulingTest, ABurstOfRequestsRefreshesTheEffectHostsOnceAfterTheLast)
{
    auto hosting = std::make_shared<TestSource>("Hosting");
    hosting->hostsFX = true;
    TNGraphController::setModelSourcesProvider([hosting] { return std::vector<std::shared_ptr<TNModelSource>>{hosting}; });
    // Nothing but the refresh chooses a host before the pass at 0.2 s.
    ASSERT_EQ(hosting->sharedEffectHostDevice(), nullptr);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            advance(20ms);
        TNGraphController::updateWithImmediately(false);
    }
    // The first request's refresh was due 10 ms ago, the second's now: both superseded.
    advance(49ms);
    EXPECT_EQ(hosting->sharedEffectHostDevice(), nullptr);
    advance(1ms);
    EXPECT_EQ(hosting->sharedEffectHostDevice(), device("Speakers"));
    EXPECT_EQ(passes(), 0U);

    // A request while asleep refreshes nothing, then or later.
    advance(1s);
    EXPECT_EQ(passes(), 1U);
    hosting->setSharedEffectHostDevice(nullptr);
    TNGraphController::classState().asleep = true;
    TNGraphController::updateWithImmediately(false);
    advance(300ms);
    TNGraphController::classState().asleep = false;
    advance(1s);
    EXPECT_EQ(hosting->sharedEffectHostDevice(), nullptr);
    TNGraphController::setModelSourcesProvider(nullptr);
}
