// RLYPollingTests: the bounded waits on the virtual clock: tries and pauses, time-outs, late tries that succeed,
// errors from the closure and cancellation during a pause.
#include "RLYPolling.h"

#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

using namespace std::chrono_literals;
using namespace platform::concurrency;

namespace {

constexpr const char* kOperation = "selectDevice(device:)";

struct Closures {
    std::function<bool()> condition;
    std::function<std::optional<int>()> result;
    // A try that takes this long on the clock before it answers.
    platform::dispatch::Duration tryDuration = 0ns;
};

Async<bool> slowCondition(const Closures* closures)
{
    co_await sleep(closures->tryDuration);
    co_return closures->condition();
}

Async<std::optional<int>> slowResult(const Closures* closures)
{
    co_await sleep(closures->tryDuration);
    co_return closures->result();
}

Async<void> waitWhile(double timeout, double step, const Closures* closures)
{
    if (closures->tryDuration == 0ns)
        co_await awaitWhileCondition(timeout, step, kOperation, closures->condition);
    else
        co_await awaitWhileCondition(timeout, step, kOperation, [closures] { return slowCondition(closures); });
}

Async<int> waitForResult(double timeout, double step, const Closures* closures)
{
    std::optional<int> value;
    if (closures->tryDuration == 0ns)
        value = co_await awaitResult(timeout, step, kOperation, closures->result);
    else
        value = co_await awaitResult(timeout, step, kOperation, [closures] { return slowResult(closures); });
    co_return value.value();
}

class PollingTest : public ::testing::Test {
protected:
    template<typename T>
    platform::dispatch::Duration finish(const Task<T>& task)
    {
        auto start = m_world.now();
        EXPECT_TRUE(m_world.advanceUntil([&] { return task.isFinished(); }, 60s));
        return m_world.now() - start;
    }
    template<typename T>
    std::string timedOutOperation(const Task<T>& task)
    {
        try {
            (void)task.result();
        } catch (const OperationTimeout& timeout) {
            return timeout.operation;
        } catch (...) {
            return "another error";
        }
        return "no error";
    }

    platform::testing::World m_world;
    std::atomic<int> m_tries {0};
};

TEST_F(PollingTest, AConditionThatIsFalseAtOnceEndsWithoutAPause)
{
    Closures closures {[this] { ++m_tries; return false; }, {}};
    auto task = runTask(waitWhile, 5.0, 0.1, &closures);
    EXPECT_EQ(finish(task), 0ns);
    EXPECT_NO_THROW(task.result());
    EXPECT_EQ(m_tries, 1);
}

TEST_F(PollingTest, AConditionThatStaysTrueTimesOutNamingTheOperation)
{
    Closures closures {[this] { ++m_tries; return true; }, {}};
    auto task = runTask(waitWhile, 1.0, 0.1, &closures);
    auto took = finish(task);
    EXPECT_GE(took, 1s);
    EXPECT_LE(took, 1100ms);
    EXPECT_EQ(timedOutOperation(task), kOperation);
    EXPECT_EQ(m_tries, 10);
}

TEST_F(PollingTest, AResultComesOnTheTryThatFindsItWithoutAFurtherPause)
{
    Closures closures {{}, [this]() -> std::optional<int> { return ++m_tries == 3 ? std::optional(42) : std::nullopt; }};
    auto task = runTask(waitForResult, 5.0, 0.25, &closures);
    EXPECT_EQ(finish(task), 500ms);
    EXPECT_EQ(task.result(), 42);
    EXPECT_EQ(m_tries, 3);

    Closures never {{}, [] { return std::optional<int>(); }};
    auto late = runTask(waitForResult, 0.5, 0.25, &never);
    finish(late);
    EXPECT_EQ(timedOutOperation(late), kOperation);
}

TEST_F(PollingTest, ATimeOutOfZeroOrLessNeverCallsTheClosure)
{
    for (double timeout : {-1.0, 0.0, std::nan("")}) {
        SCOPED_TRACE(timeout);
        Closures closures {[this] { ++m_tries; return false; }, [this] { ++m_tries; return std::optional(1); }};
        auto waiting = runTask(waitWhile, timeout, 0.1, &closures);
        auto resulting = runTask(waitForResult, timeout, 0.1, &closures);
        finish(waiting);
        finish(resulting);
        EXPECT_EQ(timedOutOperation(waiting), kOperation);
        EXPECT_EQ(timedOutOperation(resulting), kOperation);
        EXPECT_EQ(m_tries, 0);
    }
}

TEST_F(PollingTest, ATryThatBeganBeforeTheDeadlineDecidesEvenWhenItEndsAfterIt)
{
    // Each try takes 0.3 s: the second begins at 0.4 s, before the 0.5 s
    // deadline, and answers at 0.7 s. Its answer stands.
    Closures closures {[this] { return ++m_tries < 2; }, [this]() -> std::optional<int> {
        return ++m_tries < 2 ? std::nullopt : std::optional(7); }, 300ms};
    auto waiting = runTask(waitWhile, 0.5, 0.1, &closures);
    EXPECT_EQ(finish(waiting), 700ms);
    EXPECT_NO_THROW(waiting.result());

    m_tries = 0;
    auto resulting = runTask(waitForResult, 0.5, 0.1, &closures);
    EXPECT_EQ(finish(resulting), 700ms);
    EXPECT_EQ(resulting.result(), 7);

    // A try that still says "go on" is followed by its pause, after which the deadline has passed.
    Closures goingOn {[] { return true; }, {}, 300ms};
    auto timedOut = runTask(waitWhile, 0.5, 0.1, &goingOn);
    EXPECT_EQ(finish(timedOut), 800ms);
    EXPECT_EQ(timedOutOperation(timedOut), kOperation);
}

TEST_F(PollingTest, AnErrorOfTheClosureEndsTheWaitUnchanged)
{
    Closures closures {[]() -> bool { throw std::invalid_argument("picker gone"); },
        []() -> std::optional<int> { throw std::invalid_argument("picker gone"); }};
    auto waiting = runTask(waitWhile, 5.0, 0.1, &closures);
    auto resulting = runTask(waitForResult, 5.0, 0.1, &closures);
    EXPECT_EQ(finish(waiting), 0ns);
    finish(resulting);
    EXPECT_THROW(waiting.result(), std::invalid_argument);
    EXPECT_THROW(resulting.result(), std::invalid_argument);
}

TEST_F(PollingTest, CancellationDuringAPauseEndsWithTheCancellationError)
{
    Closures closures {[this] { ++m_tries; return true; }, [this] { ++m_tries; return std::optional<int>(); }};
    auto waiting = runTask(waitWhile, 5.0, 1.0, &closures);
    auto resulting = runTask(waitForResult, 5.0, 1.0, &closures);
    m_world.advance(1500ms);
    waiting.cancel();
    resulting.cancel();
    EXPECT_LE(finish(waiting), 0ns);
    EXPECT_LE(finish(resulting), 0ns);
    EXPECT_THROW(waiting.result(), CancellationError);
    EXPECT_THROW(resulting.result(), CancellationError);
    EXPECT_EQ(m_tries, 4);
}

TEST_F(PollingTest, PausesThatAreNegativeOrNotANumberDoNotPause)
{
    for (double step : {-1.0, std::nan("")}) {
        SCOPED_TRACE(step);
        m_tries = 0;
        Closures closures {[this] { return ++m_tries < 5; }, {}};
        auto task = runTask(waitWhile, 5.0, step, &closures);
        EXPECT_EQ(finish(task), 0ns);
        EXPECT_EQ(m_tries, 5);
    }
}

} // namespace
