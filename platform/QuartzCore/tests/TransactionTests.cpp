// TransactionTests: the order of a commit's handlers and completions, nesting, actions switched off, and the
// implicit transaction, on the virtual clock.
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transaction.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::quartz;
using namespace std::chrono_literals;

namespace {

// Writes down what a commit runs as strings in one list, so the order of phases, nested
// transactions and completions is checked by comparing vectors. note() makes a closure that
// appends its text when it is called, and the tests hand such closures over as handlers or
// completions. Handlers run inside the outermost commit(), while completions and the implicit
// transaction need the World's queue, so the moment of runUntilIdle() matters. The last test uses
// no list and reads a layer's presented values.
class TransactionOrder : public ::testing::Test {
protected:
    std::function<void()> note(std::string what)
    {
        // The closure keeps a pointer to the fixture, so whatever is queued has to run before the
        // test ends.
        return [this, what = std::move(what)] { events.push_back(what); };
    }
    // The count is taken when the handler runs, which shows whether the commit was already counted
    // at that moment.
    void noteCommitCount(const char* when) { events.push_back(std::string(when) + " commits=" + std::to_string(Transaction::commitCount() - startCommits)); }

    platform::testing::World world;
    std::vector<std::string> events;
    // The count is static and earlier tests may have raised it, so tests compare the difference
    // from here.
    const uint64_t startCommits = Transaction::commitCount();
};

} // namespace

TEST_F(TransactionOrder, PreCommitThenCommitThenPostCommitThenCompletionsInnerFirst)
{
    Transaction::begin(std::nullopt, note("outer completion"));
    Transaction::addCommitHandler(note("pre-commit"), TransactionPhase::PreCommit);
    Transaction::addCommitHandler([this] { noteCommitCount("post-commit"); }, TransactionPhase::PostCommit);
    // Added last but expected first: the phase decides the order, and the order of adding counts
    // only within a phase.
    Transaction::addCommitHandler(note("pre-layout"), TransactionPhase::PreLayout);
    Transaction::begin();
    Transaction::setCompletionBlock(note("inner completion"));
    // Added in the inner transaction, yet it runs in the outer commit, after the pre-commit
    // handler that was there before.
    Transaction::addCommitHandler(note("pre-commit added inside"), TransactionPhase::PreCommit);
    Transaction::commit();
    EXPECT_TRUE(events.empty()) << "an inner commit is no commit of the tree";
    Transaction::commit();
    // The post-commit entry reads 1, so the commit is counted before that phase begins.
    EXPECT_EQ(events, (std::vector<std::string> {"pre-layout", "pre-commit", "pre-commit added inside", "post-commit commits=1"}))
        << "handlers run in the outermost commit, completions later";
    world.runUntilIdle();
    // Both completions were queued by the commit. The inner one comes first, since its transaction
    // ended first.
    EXPECT_EQ(events.back(), "outer completion");
    EXPECT_EQ(events[events.size() - 2], "inner completion");
}

TEST_F(TransactionOrder, AHandlerMayAddToALaterPhaseButNotToOneThatIsPast)
{
    bool refused = true;
    Transaction::begin();
    // Capturing by reference holds here because handlers run inside commit(), while the locals are
    // still alive.
    Transaction::addCommitHandler(
        [&] {
            events.push_back("pre-commit");
            EXPECT_TRUE(Transaction::addCommitHandler(note("post-commit from pre-commit"), TransactionPhase::PostCommit));
            // The phase that is running still takes handlers, so this one runs in the same pass,
            // before post-commit.
            EXPECT_TRUE(Transaction::addCommitHandler(note("pre-commit from pre-commit"), TransactionPhase::PreCommit));
        },
        TransactionPhase::PreCommit);
    // By now the pre-commit phase is over, so adding returns false and the "never" note must not
    // show up in the list.
    Transaction::addCommitHandler(
        [&] { refused = !Transaction::addCommitHandler(note("never"), TransactionPhase::PreCommit); }, TransactionPhase::PostCommit);
    Transaction::commit();
    world.runUntilIdle();
    EXPECT_TRUE(refused);
    EXPECT_EQ(events, (std::vector<std::string> {"pre-commit", "pre-commit from pre-commit", "post-commit from pre-commit"}));
}

TEST_F(TransactionOrder, ATransactionBegunByAHandlerJoinsTheRunningCommit)
{
    Transaction::begin();
    Transaction::addCommitHandler(
        [&] {
            // This begin and commit happen while the outer commit is running, so they start no
            // commit of their own: the handler goes to the running one's post-commit phase, and
            // the count rises by 1, not 2.
            Transaction::begin();
            Transaction::addCommitHandler(note("joined post-commit"), TransactionPhase::PostCommit);
            Transaction::commit();
        },
        TransactionPhase::PreCommit);
    Transaction::commit();
    EXPECT_EQ(events, (std::vector<std::string> {"joined post-commit"}));
    EXPECT_EQ(Transaction::commitCount() - startCommits, 1u);
}

TEST_F(TransactionOrder, TheImplicitTransactionCommitsAtTheNextTurnOrWhenFlushed)
{
    // No transaction is open, so this opens the implicit one, which waits for the next turn of the
    // main queue.
    Transaction::addCommitHandler(note("implicit pre-commit"), TransactionPhase::PreCommit);
    EXPECT_TRUE(events.empty());
    world.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string> {"implicit pre-commit"}));

    events.clear();
    Transaction::addCommitHandler(note("flushed"), TransactionPhase::PostCommit);
    // The implicit transaction is already open from the line before, so this one nests in it and
    // its commit runs no handlers.
    Transaction::begin();
    Transaction::flush();
    EXPECT_TRUE(events.empty()) << "inside an explicit transaction a flush waits";
    Transaction::commit();
    EXPECT_TRUE(events.empty()) << "the explicit one was nested in the implicit one";
    Transaction::flush();
    EXPECT_EQ(events, (std::vector<std::string> {"flushed"}));
    world.runUntilIdle();
    EXPECT_EQ(events.size(), 1u) << "the scheduled turn finds nothing left to commit";
    // One commit by the turn and one by the flush; neither the nested commit nor the empty turn
    // adds to it.
    EXPECT_EQ(Transaction::commitCount() - startCommits, 2u);
}

TEST(TransactionActions, DisabledActionsMakeChangesJumpAndNestedTransactionsInheritIt)
{
    platform::testing::World world;
    auto layer = Layer::create();
    layer->setOpacity(0);
    Transaction::begin(Animation::linear(200ms));
    Transaction::setDisableActions(true);
    layer->setOpacity(1);
    EXPECT_EQ(layer->presentationOpacity(), 1.0) << "no animation while actions are off";
    // The inner transaction brings an animation of its own, but the inherited setting outweighs it
    // and the scale jumps.
    Transaction::begin(Animation::linear(100ms));
    EXPECT_TRUE(Transaction::disableActions());
    layer->setScale(2);
    EXPECT_EQ(layer->presentationScale(), 2.0);
    Transaction::setDisableActions(false);
    // Actions are on again here, so the opacity goes from the presented 1 to 0.5 over the inner
    // 100 ms.
    layer->setOpacity(0.5);
    EXPECT_EQ(layer->presentationOpacity(), 1.0) << "switched back on in the inner transaction only";
    Transaction::commit();
    // The setting belongs to a transaction, so the end of the inner one brings back the outer
    // one's.
    EXPECT_TRUE(Transaction::disableActions());
    Transaction::commit();
    EXPECT_FALSE(Transaction::disableActions());
    world.advance(100ms);
    EXPECT_NEAR(layer->presentationOpacity(), 0.5, 1e-9);
}
