// TNAudioTapProcessorPoolTests: spare processors per setup, taking and giving back, and a processor's starts, formats and end.
// ProcessorPool is this file's fixture: a World, one processing queue, and a setup on it.
#include "TNAudioTapProcessorPool.h"

#include <gtest/gtest.h>

#include "CPAudioNode+TNAudioTap.h"
#include "HDXDispatchQueue.h"
#include "TNAudio/tests/Taps/TapGraphTestSupport.h"
#include "platform/Dispatch/testing/World.h"

using namespace tap_graph_test;

namespace {

TNAudioTapModel namedModel(std::string name, std::vector<TNAudioTapEffect> effects = {})
{
    return TNAudioTapModel(1.5f, false, std::move(effects), std::move(name), false, false);
}

// Each test gets its own pool and world, so spares never carry over from one test to the next.
// Work that the pool hands to a queue runs only when the test drives the world, which lets a test
// look at the state both before and after.
class ProcessorPool : public ::testing::Test {
protected:
    // Runs what the test left queued while the pool, the queue and the world still exist; gtest
    // destroys the members only after this returns.
    void TearDown() override { world.runUntilIdle(); }

    // Declared first, so it is built before the queue and the pool and destroyed after them.
    platform::testing::World world;
    const std::shared_ptr<HDXDispatchQueue> queue = HDXDispatchQueue::initWithName(std::string("tap processors"));
    const TNAudioTapProcessor::Setup setup{queue, 256, 48000, 2, false, false};
    TNAudioTapProcessorPool pool;
};

TEST_F(ProcessorPool, KeepsTwoPreparedSparesPerSetup)
{
    pool.prepare(setup, namedModel("Player"));
    const auto spares = pool.processors(setup);
    ASSERT_EQ(spares.size(), 2u);
    for (const auto& spare : spares) {
        EXPECT_FALSE(spare->started());
        EXPECT_EQ(spare->processor()->model().sourceName(), "Player");
        EXPECT_EQ(spare->processor()->graph()->frameCount(), 256u);
    }
    pool.prepare(setup, namedModel("Player"));
    // The lists are compared pointer by pointer and in order, so replacing or reordering a spare
    // would fail here just as adding one would.
    EXPECT_EQ(pool.processors(setup), spares) << "a full list gets no new processor";
}

TEST_F(ProcessorPool, KeepsSeparateListsForSetupsThatDifferInTheirKindAlone)
{
    struct Row { const char* name; bool background; bool isDummy; };
    const Row rows[] = {{"background", true, false}, {"dummy", false, true}};
    pool.prepare(setup, namedModel("Player"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The copy shares queue, frame count, rate and channels with `setup`, so one flag is all
        // that can keep the two lists apart.
        auto other = setup;
        other.background = row.background;
        other.isDummy = row.isDummy;
        EXPECT_NE(other, setup);
        EXPECT_TRUE(pool.processors(other).empty());
        pool.prepare(other, namedModel("Player"));
        EXPECT_EQ(pool.processors(other).size(), 2u);
        EXPECT_EQ(pool.processors(other)[0]->isDummyContext(), row.isDummy);
        EXPECT_EQ(pool.processors(other)[0]->background(), row.background);
    }
    EXPECT_EQ(pool.processors(setup).size(), 2u);
    // Three setups with two spares each: 3 x 2 = 6.
    EXPECT_EQ(pool.allProcessors().size(), 6u);
}

TEST_F(ProcessorPool, HandsOutTheOldestSpareAndAFreshProcessorWhenEmpty)
{
    pool.prepare(setup, namedModel("Player"));
    const auto first = pool.processors(setup)[0];
    // A spare keeps the model it was prepared with: "Later" is passed in, yet the name read back
    // is still "Player".
    EXPECT_EQ(pool.dequeue(setup, namedModel("Later")), first);
    EXPECT_EQ(first->processor()->model().sourceName(), "Player") << "the taker applies the current model";

    // Nothing was prepared for 512 frames, so this call has to build a processor, and then the
    // model passed in does count.
    auto other = setup;
    other.frames = 512;
    const auto fresh = pool.dequeue(other, namedModel("Fresh"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->processor()->model().sourceName(), "Fresh");
    EXPECT_EQ(fresh->processor()->graph()->frameCount(), 512u);
    EXPECT_TRUE(pool.processors(other).empty()) << "a fresh processor does not enter the pool";
}

TEST_F(ProcessorPool, InvalidatesOnTheMainQueueWhatAFullListCannotTake)
{
    pool.prepare(setup, namedModel("Player"));
    auto taken = pool.dequeue(setup, namedModel("Player"));
    // Made outside the pool, so giving it back would bring a list of two to three.
    auto extra = TNAudioTapProcessor::create(setup);
    pool.recycle(taken, setup);
    EXPECT_EQ(pool.processors(setup).size(), 2u) << "a list of one takes it back";

    pool.recycle(extra, setup);
    EXPECT_EQ(pool.processors(setup).size(), 2u);
    EXPECT_FALSE(extra->processor()->isInvalidated()) << "not on the caller's thread";
    // The recycle above only queued the invalidation; this runs it. The spare at the front of the
    // list must come through untouched.
    world.runUntilIdle();
    EXPECT_TRUE(extra->processor()->isInvalidated());
    EXPECT_FALSE(pool.processors(setup)[0]->processor()->isInvalidated());
}

TEST_F(ProcessorPool, ReconfiguresOnlyOnANewFormatAndEndsStartedAgain)
{
    auto processor = pool.dequeue(setup, namedModel("Player"));
    processor->start();
    // The buffer's identity is the evidence here: one rebuilt for the same format would have the
    // same frame count, so comparing sizes would miss it.
    const auto buffer = processor->processor()->mixBuffer();
    processor->configure(256, 2, 48000);
    EXPECT_TRUE(processor->processor()->graph()->isStarted());
    EXPECT_EQ(processor->processor()->mixBuffer(), buffer) << "the same format changes nothing";

    processor->configure(512, 2, 48000);
    EXPECT_TRUE(processor->started());
    EXPECT_TRUE(processor->processor()->graph()->isStarted());
    EXPECT_EQ(processor->processor()->mixBuffer()->frames(), 512u);

    // The other half of the rule: a new format restarts only a processor that was running, so this
    // one takes its four channels and stays stopped.
    processor->stop();
    processor->configure(128, 4, 44100);
    EXPECT_FALSE(processor->processor()->graph()->isStarted());
    EXPECT_EQ(processor->processor()->graph()->channelCount(), 4u);
}

TEST_F(ProcessorPool, InvalidatingTwiceTearsTheGraphDownOnce)
{
    auto supply = std::make_shared<NodeSupply>();
    auto background = setup;
    background.background = true;
    auto processor = TNAudioTapProcessor::create(background);
    processor->apply(namedModel("Player", {effectWith(std::make_shared<ProbeNode>(), supply)}), 256, 2, 48000);
    processor->start();
    // The supply has no spares, so its pop returns null and the node has to be made. That made
    // node is the borrowed one whose return is counted below.
    ASSERT_EQ(supply->makes, 1);
    processor->invalidate();
    // A second teardown that gave the node back again would bring `pushes` to 2.
    processor->invalidate();
    EXPECT_EQ(supply->pushes, 1) << "the borrowed node goes back once";
    EXPECT_FALSE(processor->started());
    EXPECT_FALSE(processor->processor()->graph()->isStarted());
    processor->apply(namedModel("After"), 256, 2, 48000);
    EXPECT_TRUE(processor->processor()->graph()->nodes().empty()) << "an invalidated graph takes no models";
}

} // namespace
