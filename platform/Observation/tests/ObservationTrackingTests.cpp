// ObservationTrackingTests: which reads arm a change call, how often it runs, on which thread, and nested scopes.
#include "platform/Observation/ObservationTracking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace platform::observation;

namespace {

// Two tracked values, as a model object keeps them.
class Model {
public:
    // Reports the read to the registrar before loading. Any key other than "a" selects the second
    // value.
    int value(const std::string& key) const
    {
        m_registrar.access(key);
        return key == "a" ? m_a.load() : m_b.load();
    }
    void set(const std::string& key, int value)
    {
        // The assignment sits inside the callable because the registrar fires the armings first
        // and then runs it, so callbacks still find the old value.
        m_registrar.withMutation(key, [&] { (key == "a" ? m_a : m_b) = value; });
    }

private:
    ObservationRegistrar m_registrar;
    // Atomic because the registrar runs the change without holding its lock and so does not
    // protect the values; some tests write them from other threads.
    std::atomic<int> m_a {0};
    std::atomic<int> m_b {0};
};

} // namespace

TEST(ObservationTracking, CallsOnceForTheNextChangeOfAKeyRead)
{
    struct Row {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> writes;
        int expectedCalls;
    };
    // Two keys read in one scope share a single arming, so the second write finds it spent.
    // Reading a key twice is reduced to one entry before arming, and a scope with no reads arms
    // nothing.
    const Row rows[] = {
        {"a key read, then changed", {"a"}, {"a"}, 1},
        {"a key read, another changed", {"a"}, {"b"}, 0},
        {"changed twice", {"a"}, {"a", "a"}, 1},
        {"two keys read, both changed", {"a", "b"}, {"b", "a"}, 1},
        {"read twice, changed once", {"a", "a"}, {"a"}, 1},
        {"nothing read", {}, {"a", "b"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Model model;
        int calls = 0;
        withObservationTracking([&] {
            for (const auto& key : row.reads)
                model.value(key);
        }, [&] { ++calls; });
        for (const auto& key : row.writes)
            model.set(key, 7);
        EXPECT_EQ(calls, row.expectedCalls);
    }
}

TEST(ObservationTracking, EachArmingIsItsOwnAndReadsOutsideAScopeArmNothing)
{
    Model model;
    model.value("a");   // No scope: nothing is recorded.
    int calls = 0;
    auto arm = [&] { withObservationTracking([&] { model.value("a"); }, [&] { ++calls; }); };
    arm();
    model.set("a", 1);
    // The write before this one took the arming out of the registrar, so this one has nothing to
    // call.
    model.set("a", 2);
    EXPECT_EQ(calls, 1);
    arm();
    arm();
    model.set("a", 3);
    EXPECT_EQ(calls, 3) << "two armings, two calls";
}

// Armings are stored per registrar, so the same key name in another object leads to a different
// list.
TEST(ObservationTracking, ObjectsAreApartEvenUnderOneKeyName)
{
    Model read;
    Model other;
    int calls = 0;
    withObservationTracking([&] { read.value("a"); }, [&] { ++calls; });
    other.set("a", 1);
    EXPECT_EQ(calls, 0);
    read.set("a", 1);
    EXPECT_EQ(calls, 1);
}

TEST(ObservationTracking, RunsOnTheWritingThreadBeforeTheChange)
{
    Model model;
    std::atomic<int> calls {0};
    std::thread::id calledOn;
    // A value the model does not hold here, so a callback that did not run cannot be mistaken for
    // one that read 0.
    int valueWhenCalled = -1;
    withObservationTracking([&] { model.value("a"); }, [&] {
        ++calls;
        // These plain variables are written on the writer thread and read after join(), which
        // orders the two accesses.
        calledOn = std::this_thread::get_id();
        valueWhenCalled = model.value("a");
    });
    std::thread::id writer;
    std::thread thread([&] {
        writer = std::this_thread::get_id();
        model.set("a", 5);
        model.set("a", 6);
    });
    thread.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(calledOn, writer);
    EXPECT_EQ(valueWhenCalled, 0) << "told before the value changes";
    EXPECT_EQ(model.value("a"), 6);
}

TEST(ObservationTracking, ArmingAgainFromTheCallbackWatchesOn)
{
    Model model;
    std::vector<int> seen;
    // The lambda reaches itself through the std::function, captured by reference, so arm must stay
    // alive while the model can still call it. Arming again inside the callback is not fired by
    // the same write: that write has already taken the key's old list out.
    std::function<void()> arm = [&] {
        withObservationTracking([&] { seen.push_back(model.value("a")); }, [&] { arm(); });
    };
    arm();
    // The first arm() saw 0, this write calls back while the value is still 0, and the next one
    // while it is 1.
    model.set("a", 1);
    model.set("a", 2);
    // Each call reads the value still in place, as the change follows it.
    EXPECT_EQ(seen, (std::vector<int> {0, 0, 1}));
}

// When the inner scope ends, its reads are appended to the outer one, so the outer arming covers
// both a and b while the inner covers b alone. A write to b therefore calls both, and a write to a
// just the outer.
TEST(ObservationTracking, NestedScopesKeepTheirOwnArmingsAndTheOuterSeesInnerReads)
{
    struct Row {
        const char* name;
        std::string write;
        int expectedOuter;
        int expectedInner;
    };
    const Row rows[] = {
        {"the outer scope's own key", "a", 1, 0},
        {"the inner scope's key", "b", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Model model;
        int outer = 0;
        int inner = 0;
        withObservationTracking([&] {
            model.value("a");
            withObservationTracking([&] { model.value("b"); }, [&] { ++inner; });
        }, [&] { ++outer; });
        model.set(row.write, 1);
        EXPECT_EQ(outer, row.expectedOuter);
        EXPECT_EQ(inner, row.expectedInner);
    }
}

TEST(ObservationTracking, ScopesOfOtherThreadsDoNotSeeThisThreadsReads)
{
    Model model;
    int calls = 0;
    // The innermost scope is a thread-local pointer, so the new thread has none and its read is
    // not recorded. The join keeps that read within the run of apply, which shows that timing is
    // not the reason.
    withObservationTracking([&] { std::thread([&] { model.value("a"); }).join(); }, [&] { ++calls; });
    model.set("a", 1);
    EXPECT_EQ(calls, 0);
}

// The writers take separate key lists that hold the same arming, and its mutex lets the first one
// claim the callback. Both lists are removed in each round, so nothing carries over to the next.
// Round 0 writes the 0 already stored and still calls, since the registrar does not compare
// values.
TEST(ObservationTracking, ConcurrentWritersCallOnceInAll)
{
    Model model;
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> calls {0};
        withObservationTracking([&] { model.value("a"); model.value("b"); }, [&] { ++calls; });
        std::thread first([&] { model.set("a", round); });
        std::thread second([&] { model.set("b", round); });
        first.join();
        second.join();
        ASSERT_EQ(calls.load(), 1) << "round " << round;
    }
}
