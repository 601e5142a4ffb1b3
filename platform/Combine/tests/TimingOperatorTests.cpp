// TimingOperatorTests: debounce, throttle, delay and receiveOn as timelines on the virtual clock.
#include "platform/Combine/Combine.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::combine;
using platform::dispatch::Duration;
using platform::dispatch::Queue;
using platform::testing::World;

namespace {

using Event = std::pair<int, int>;  // Milliseconds after the start, value.
using Timeline = std::vector<Event>;

// Sends `inputs` at their times through `operation`, finishes at `finishAt`,
// and gives what came out and when.
Timeline run(const Timeline& inputs, int finishAt, const std::function<Publisher<int>(Publisher<int>)>& operation,
    int* finishedAt = nullptr)
{
    // Declared first so that it is destroyed last, after the token and the subject that use its
    // queue.
    World world;
    PassthroughSubject<int> subject;
    const auto start = world.now();
    // Times are read from the monotonic clock relative to the start, so the expected values in the
    // tables are plain offsets.
    auto elapsed = [start] {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
            platform::dispatch::MonotonicClock::now() - start).count());
    };
    Timeline outputs;
    AnyCancellable token = operation(subject.publisher()).sink(
        [&](const Completion&) {
            if (finishedAt)
                *finishedAt = elapsed();
        },
        [&](const int& value) { outputs.emplace_back(elapsed(), value); });
    // All inputs are scheduled up front at absolute times, so a slow step cannot shift later ones.
    // The capture names value again because a structured binding cannot be captured directly in
    // C++17.
    for (const auto& [at, value] : inputs)
        Queue::main()->after(start + std::chrono::milliseconds(at), [subject, value = value] { subject.send(value); });
    Queue::main()->after(start + std::chrono::milliseconds(finishAt), [subject] { subject.send(Completion::finished()); });
    // Runs 1000 ms past the finish, so deliveries that an operator holds back beyond it are still
    // recorded.
    world.advance(std::chrono::milliseconds(finishAt + 1000));
    return outputs;
}

} // namespace

TEST(TimingOperators, Debounce)
{
    struct Row {
        const char* name;
        Timeline inputs;
        Timeline expected;
    };
    // In the first row each value restarts the 300 ms timer, so only 3 comes out, at 250 + 300 =
    // 550. In the second the gap of 400 is longer than the due time, so both pass, each 300 later.
    // The finish at 2000 is after all of these and plays no part.
    const Row rows[] = {
        {"a burst gives its last value once it is quiet", {{0, 1}, {100, 2}, {250, 3}}, {{550, 3}}},
        {"values further apart than the due time all pass", {{0, 1}, {400, 2}}, {{300, 1}, {700, 2}}},
        {"a value exactly at the due time restarts it", {{0, 1}, {299, 2}, {598, 3}}, {{898, 3}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.inputs, 2000, [](Publisher<int> p) { return p.debounce(300ms, Queue::main()); }), row.expected);
    }
}

TEST(TimingOperators, DebounceDeliversThePendingValueWhenTheUpstreamFinishes)
{
    int finishedAt = -1;
    // The finish at 200 comes before the timer would fire at 100 + 300 = 400, so the completion
    // has to bring the value 2 with it.
    Timeline outputs = run({{0, 1}, {100, 2}}, 200, [](Publisher<int> p) { return p.debounce(300ms, Queue::main()); }, &finishedAt);
    EXPECT_EQ(outputs, (Timeline{{200, 2}}));
    EXPECT_EQ(finishedAt, 200);
}

TEST(TimingOperators, Throttle)
{
    struct Row {
        const char* name;
        bool latest;
        Timeline inputs;
        Timeline expected;
    };
    // Value 1 passes and opens a window to 100, in which 2 and 3 arrive. One of them goes out at
    // 100 and opens a window to 200, which holds 4. After 4 goes out, the window to 300 stays
    // empty, so 5 at 400 passes at once.
    const Timeline burst{{0, 1}, {30, 2}, {60, 3}, {150, 4}, {400, 5}};
    const Row rows[] = {
        {"latest: the first at once, then the latest of each interval", true, burst, {{0, 1}, {100, 3}, {200, 4}, {400, 5}}},
        {"first: the first at once, then the first of each interval", false, burst, {{0, 1}, {100, 2}, {200, 4}, {400, 5}}},
        {"a lone value passes at once", true, {{50, 7}}, {{50, 7}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool latest = row.latest;
        EXPECT_EQ(run(row.inputs, 2000, [latest](Publisher<int> p) { return p.throttle(100ms, Queue::main(), latest); }),
            row.expected);
    }
}

TEST(TimingOperators, DelayShiftsValuesAndTheCompletion)
{
    int finishedAt = -1;
    // Values 2 and 3 share a time and must keep their order. Value 4 is still waiting when the
    // upstream finishes at 600, and comes out at 750, before the completion at 600 + 250 = 850.
    Timeline outputs = run({{0, 1}, {10, 2}, {10, 3}, {500, 4}}, 600,
        [](Publisher<int> p) { return p.delay(250ms, Queue::main()); }, &finishedAt);
    EXPECT_EQ(outputs, (Timeline{{250, 1}, {260, 2}, {260, 3}, {750, 4}}));
    EXPECT_EQ(finishedAt, 850);
}

TEST(TimingOperators, ReceiveOnIsAlwaysAsynchronous)
{
    World world;
    PassthroughSubject<int> subject;
    std::vector<std::string> log;
    AnyCancellable token = subject.publisher().receiveOn(Queue::main()).sink([&](const int& value) {
        log.push_back("received " + std::to_string(value) + (Queue::main()->isCurrent() ? " on main" : " elsewhere"));
    });
    // If delivery were direct, "received 1" would be logged before "sent 1".
    Queue::main()->async([&] {
        subject.send(1);  // Sent on the very queue it is received on.
        log.push_back("sent 1");
    });
    world.runUntilIdle();
    // join() makes sure the send is over before the queue runs; the log then shows that delivery
    // moved to the main queue.
    std::thread([&] { subject.send(2); }).join();
    world.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"sent 1", "received 1 on main", "received 2 on main"}));
}

TEST(TimingOperators, CancellingDropsScheduledDeliveries)
{
    World world;
    PassthroughSubject<int> subject;
    int received = 0;
    AnyCancellable token = subject.publisher().delay(100ms, Queue::main()).sink([&](const int&) { ++received; });
    subject.send(1);
    world.advance(50ms);
    token.cancel();
    // The clock reaches 150, past the 100 at which the delivery was due, so a zero count means it
    // was dropped and not just late.
    world.advance(100ms);
    EXPECT_EQ(received, 0);
}
