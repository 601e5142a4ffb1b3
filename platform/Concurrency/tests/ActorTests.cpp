// ActorTests: actors run one job at a time yet re-enter at every suspension; the main actor shares the main queue's order.
#include "platform/Concurrency/Concurrency.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::concurrency;
using platform::dispatch::Duration;
using platform::dispatch::Queue;
using platform::testing::World;

namespace {

// Checks actor isolation and main queue order by running tasks in a World and comparing the
// sequence of entries they leave in a Log. Tasks add entries while the test polls size(), hence
// the mutex. Account also records whether two jobs were ever inside it together or one ran off its
// executor, and the tests read those flags once the tasks have finished.
struct Log {
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(std::string entry)
    {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    size_t size()
    {
        std::lock_guard lock(mutex);
        return entries.size();
    }
};

// Checks the balance, then waits before it withdraws: the classic interleaving.
class Account : public Actor {
public:
    Account() : Actor("test.account") { }

    Async<void> withdraw(std::string who, int amount, Duration delay, Log* log)
    {
        co_await hopTo(*this);
        enterJob();
        bool covered = m_balance >= amount;
        log->add(who + " sees " + std::to_string(m_balance));
        leaveJob();
        if (!covered)
            co_return;
        // leaveJob() comes before this suspension because other jobs may enter the actor
        // meanwhile; staying marked as inside would report their entry as an overlap.
        co_await sleep(delay);
        enterJob();
        // Uses the check made before the sleep and does not repeat it, so the balance can go below
        // zero.
        m_balance -= amount;
        log->add(who + " leaves " + std::to_string(m_balance));
        leaveJob();
    }

    int balance() const { return m_balance; }
    bool sawOverlap() const { return m_overlap; }
    bool sawForeignThread() const { return m_foreign; }

private:
    void enterJob()
    {
        // exchange() returns the old value, so true means that another job had entered and not yet
        // left.
        if (m_inside.exchange(true))
            m_overlap = true;
        if (!executor()->isCurrent() || !isCurrent())
            m_foreign = true;
    }
    void leaveJob() { m_inside = false; }

    int m_balance = 100;  // Isolated to the actor.
    std::atomic<bool> m_inside{false};
    std::atomic<bool> m_overlap{false};
    std::atomic<bool> m_foreign{false};
};

} // namespace

TEST(Actor, ReentersAtEverySuspensionButRunsOneJobAtATime)
{
    World world;
    Account account;
    Log log;
    // Passes pointers because the task keeps decayed copies of its arguments, and the test needs
    // its own account and log to be used.
    auto first = runDetached([](Account* a, Log* log) { return a->withdraw("first", 80, 50ms, log); }, &account, &log);
    // Lets the first task make its check before the second exists, which fixes the order of the
    // first two entries.
    world.runUntil([&] { return log.size() == 1; });
    auto second = runDetached([](Account* a, Log* log) { return a->withdraw("second", 80, 10ms, log); }, &account, &log);
    // Covers both sleeps: the second wakes after 10ms and leaves 100 - 80 = 20, the first after
    // 50ms and leaves 20 - 80 = -60.
    world.advance(50ms);
    ASSERT_TRUE(first.isFinished() && second.isFinished());
    // Both checked the balance while the first was suspended, so both withdrew.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"first sees 100", "second sees 100", "second leaves 20", "first leaves -60"}));
    EXPECT_EQ(account.balance(), -60);
    EXPECT_FALSE(account.sawOverlap());
    EXPECT_FALSE(account.sawForeignThread());
}

TEST(Actor, MainActorJobsAndMainQueueBlocksShareOneOrder)
{
    World world;
    Log log;
    Queue::main()->async([&] { log.add("block 1"); });
    // Called outside any task, so it inherits the main queue and its first job lines up behind
    // block 1.
    auto task = runTask(
        [](Log* log) -> Async<void> {
            log->add("task, part 1");
            // Queues the rest of the task again, behind block 2, which was added before any job
            // ran.
            co_await yield();
            log->add("task, part 2");
        },
        &log);
    Queue::main()->async([&] { log.add("block 2"); });
    world.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(log.entries, (std::vector<std::string>{"block 1", "task, part 1", "block 2", "task, part 2"}));
}

TEST(Actor, HoppingToTheMainActorFromAnotherQueue)
{
    World world;
    std::atomic<bool> onMain{false};
    // A detached task starts on a global queue, so the flag can only become true if the hop moved
    // it.
    auto task = runDetached(
        [](std::atomic<bool>* onMain) -> Async<void> {
            co_await hopTo(MainActor::shared());
            *onMain = Queue::main()->isCurrent() && MainActor::isCurrent();
        },
        &onMain);
    world.runUntil([&] { return task.isFinished(); });
    EXPECT_TRUE(onMain);
}
