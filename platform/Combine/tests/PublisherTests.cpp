// PublisherTests: tokens, subjects, published values, the untimed operators and values as a stream.
#include "platform/Combine/Combine.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Concurrency/Concurrency.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::combine;
using platform::concurrency::Async;
using platform::concurrency::AsyncStream;
using platform::testing::World;

namespace {

// Tests the parts of the library that need no timers, by sending values through a subject or a
// published value and comparing what a sink recorded. The helper below subscribes, runs the
// sending code and returns the values; its token dies on return, which ends that subscription, so
// one subject can serve several checks in a row. Tests that also watch completions write them into
// a log of strings, which fixes their order relative to the values. The stream tests run a
// consumer task on a World and let it go idle between steps.
template<typename T>
std::vector<T> collect(const Publisher<T>& publisher, const std::function<void()>& send)
{
    std::vector<T> values;
    AnyCancellable token = publisher.sink([&](const T& value) { values.push_back(value); });
    send();
    return values;
}

} // namespace

TEST(AnyCancellable, ReleasingTheLastCopyCancelsOnce)
{
    int cancels = 0;
    {
        AnyCancellable token([&] { ++cancels; });
        AnyCancellable copy = token;
        // The set makes a third holder of the same token; cancelling has to wait until all three
        // are gone at the end of the scope.
        std::unordered_set<AnyCancellable> set{token};
        EXPECT_EQ(set.count(copy), 1u) << "copies are one token";
    }
    EXPECT_EQ(cancels, 1);
}

TEST(AnyCancellable, CancelAllEmptiesTheCollectionInItsOrder)
{
    std::vector<int> order;
    std::vector<AnyCancellable> list;
    // The temporary token dies at the end of the statement, so it is the copy in the list that
    // keeps the subscription from being cancelled at once.
    for (int i = 0; i < 3; ++i)
        AnyCancellable([&order, i] { order.push_back(i); }).store(list);
    // With this extra copy, merely emptying the list would not release token 1. Finding 1 in the
    // order shows that cancelAll() cancels explicitly.
    AnyCancellable kept = list[1];
    cancelAll(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    kept.cancel();
    EXPECT_EQ(order.size(), 3u) << "a token cancels once, whoever else holds it";

    std::unordered_set<AnyCancellable> empty;
    cancelAll(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(Subject, PassthroughAndCurrentValue)
{
    PassthroughSubject<int> passthrough;
    EXPECT_EQ(collect(passthrough.publisher(), [&] { passthrough.send(1); passthrough.send(2); }), (std::vector<int>{1, 2}));

    CurrentValueSubject<std::string> current("a");
    // The current value "a" arrives on subscribing, before anything is sent; the passthrough
    // subject above has no such first value.
    EXPECT_EQ(collect(current.publisher(), [&] { current.send("b"); }), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(current.value(), "b");
}

TEST(Subject, AfterItsCompletionSendsAreDroppedAndNewSubscribersHearTheEnd)
{
    PassthroughSubject<int> subject;
    std::vector<std::string> log;
    AnyCancellable token = subject.publisher().sink(
        [&](const Completion& c) { log.push_back(c.isFinished() ? "finished" : "failed"); },
        [&](const int& v) { log.push_back(std::to_string(v)); });
    subject.send(1);
    subject.send(Completion::failure(std::make_exception_ptr(std::runtime_error("gone"))));
    subject.send(2);
    // This subscriber joins after the failure and hears only the completion, neither the earlier 1
    // nor the dropped 2.
    AnyCancellable late = subject.publisher().sink(
        [&](const Completion& c) { log.push_back(c.isFinished() ? "late finished" : "late failed"); },
        [&](const int&) { log.push_back("late value"); });
    EXPECT_EQ(log, (std::vector<std::string>{"1", "failed", "late failed"}));
}

TEST(Subject, ACancelledSubscriptionHearsNothingMore)
{
    PassthroughSubject<int> subject;
    int received = 0;
    AnyCancellable token = subject.publisher().sink([&](const int&) { ++received; });
    subject.send(1);
    token.cancel();
    subject.send(2);
    EXPECT_EQ(received, 1);
}

TEST(Published, AnnouncesBeforeItChangesAndSendsTheCurrentValueFirst)
{
    Published<int> volume(10);
    std::vector<std::pair<int, int>> seen;  // (announced, stored while announcing)
    // The sink reads the stored value while it is being told the new one. For set(20) it sees the
    // pair 20, 10, because the store happens after the announcement.
    AnyCancellable token = volume.publisher().sink([&](const int& value) { seen.emplace_back(value, volume.get()); });
    volume.set(20);
    volume = 30;
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{10, 10}, {20, 10}, {30, 20}}));
    EXPECT_EQ(volume.get(), 30);
}

TEST(Published, AnnouncementCounts)
{
    struct Row {
        const char* name;
        std::vector<int> sets;
        std::function<Publisher<int>(Publisher<int>)> operation;
        int expected;
    };
    // The value on subscribing counts too, so three sets give 4. For sets 0, 0, 1, 1, 0 the stream
    // is 0, 0, 0, 1, 1, 0, and removeDuplicates() leaves 0, 1, 0, which is 3. In the last row the
    // repeated 0 is removed and dropFirst() takes the one that is left.
    const Row rows[] = {
        {"the current value alone", {}, [](Publisher<int> p) { return p; }, 1},
        {"every set announces, equal or not", {0, 0, 1}, [](Publisher<int> p) { return p; }, 4},
        {"dropFirst skips the current value", {0, 0, 1}, [](Publisher<int> p) { return p.dropFirst(); }, 3},
        {"removeDuplicates counts changes only", {0, 0, 1, 1, 0}, [](Publisher<int> p) { return p.removeDuplicates(); }, 3},
        {"setting the same value after dropFirst and removeDuplicates", {0},
            [](Publisher<int> p) { return p.removeDuplicates().dropFirst(); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new value for each row, so no row starts from what the previous one set.
        Published<int> value(0);
        int announcements = 0;
        AnyCancellable token = row.operation(value.publisher()).sink([&](const int&) { ++announcements; });
        for (int v : row.sets)
            value.set(v);
        EXPECT_EQ(announcements, row.expected);
    }
}

TEST(Operators, MapFilterDropFirstRemoveDuplicates)
{
    PassthroughSubject<int> subject;
    auto send = [&] {
        for (int v : {1, 1, 2, 3, 3, 4})
            subject.send(v);
    };
    EXPECT_EQ(collect(subject.publisher().map([](int v) { return v * 10; }), send), (std::vector<int>{10, 10, 20, 30, 30, 40}));
    EXPECT_EQ(collect(subject.publisher().filter([](int v) { return v % 2 == 1; }), send), (std::vector<int>{1, 1, 3, 3}));
    // dropFirst(2) counts values, not distinct ones: it drops both 1s.
    EXPECT_EQ(collect(subject.publisher().dropFirst(2), send), (std::vector<int>{2, 3, 3, 4}));
    // Only neighbours are compared, which is enough here because equal inputs stand next to each
    // other.
    EXPECT_EQ(collect(subject.publisher().removeDuplicates(), send), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(collect(subject.publisher().map([](int) {}), send).size(), 6u) << "mapping to nothing makes a signal";
}

TEST(Operators, MergeFinishesWhenAllDoAndFailsAtTheFirstFailure)
{
    PassthroughSubject<int> a, b;
    std::vector<std::string> log;
    AnyCancellable token = a.publisher().merge(b.publisher()).sink(
        [&](const Completion& c) { log.push_back(c.isFinished() ? "finished" : "failed"); },
        [&](const int& v) { log.push_back(std::to_string(v)); });
    a.send(1);
    b.send(2);
    // One finished input does not end the merge: the 3 from b still passes, and "finished" is
    // logged once, after b ends too.
    a.send(Completion::finished());
    b.send(3);
    b.send(Completion::finished());
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3", "finished"}));

    PassthroughSubject<int> c, d;
    log.clear();
    AnyCancellable failing = merge<int>({c.publisher(), d.publisher()}).sink(
        [&](const Completion& done) { log.push_back(done.isFinished() ? "finished" : "failed"); },
        [&](const int& v) { log.push_back(std::to_string(v)); });
    c.send(Completion::failure(std::make_exception_ptr(std::runtime_error("x"))));
    // The other input is still open, but the merged publisher has already failed, so 4 must not
    // appear.
    d.send(4);
    EXPECT_EQ(log, (std::vector<std::string>{"failed"}));
}

TEST(Operators, CombineLatestWaitsForEachThenSendsEveryChange)
{
    PassthroughSubject<int> number;
    CurrentValueSubject<std::string> text("a");
    std::vector<std::tuple<int, std::string>> seen;
    AnyCancellable token = combineLatest(number.publisher(), text.publisher()).sink([&](const std::tuple<int, std::string>& t) {
        seen.push_back(t);
    });
    // The number has no value yet, so nothing is sent; "b" replaces "a" as the latest text. The
    // first tuple is therefore 1, "b", and "a" is never seen.
    text.send("b");
    number.send(1);
    text.send("c");
    number.send(2);
    EXPECT_EQ(seen, (std::vector<std::tuple<int, std::string>>{{1, "b"}, {1, "c"}, {2, "c"}}));
}

TEST(Operators, ValuesAsAStreamForATask)
{
    World world;
    PassthroughSubject<int> subject;
    // The stream is passed as a parameter and the lambda captures nothing, so the coroutine does
    // not depend on the lambda object living on.
    auto consumer = platform::concurrency::runTask(
        [](AsyncStream<int> stream) -> Async<int> {
            int sum = 0;
            for (;;) {
                std::optional<int> value = co_await stream.next();
                if (!value)
                    co_return sum;
                sum += *value;
            }
        },
        subject.publisher().values());
    // Lets the consumer start and suspend in next() before the first value is sent.
    world.runUntilIdle();
    subject.send(1);
    subject.send(2);
    world.runUntilIdle();
    // The last value and the completion are sent with no run between them; the consumer must still
    // read 3 before the end, giving 1 + 2 + 3 = 6.
    subject.send(3);
    subject.send(Completion::finished());
    world.runUntilIdle();
    ASSERT_TRUE(consumer.isFinished());
    EXPECT_EQ(consumer.result(), 6);
}

TEST(Operators, CancellingTheStreamsConsumerEndsTheSubscription)
{
    World world;
    std::atomic<int> cancels{0};
    // This publisher sends nothing and never completes, so the consumer stays in next() until it
    // is cancelled. Its token only counts cancellations.
    Publisher<int> counted([&cancels](Subscriber<int>) { return AnyCancellable([&cancels] { ++cancels; }); });
    auto consumer = platform::concurrency::runTask(
        [](AsyncStream<int> stream) -> Async<void> {
            std::optional<int> value = co_await stream.next();
            (void)value;
        },
        counted.values());
    world.runUntilIdle();
    // The consumer is waiting at this point, and the subscription must still be alive.
    EXPECT_EQ(cancels, 0);
    consumer.cancel();
    world.runUntilIdle();
    EXPECT_TRUE(consumer.isFinished());
    EXPECT_EQ(cancels, 1);
}
