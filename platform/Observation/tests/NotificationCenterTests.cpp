// NotificationCenterTests: filters, synchronous and queued delivery, and removal.
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

using namespace platform::observation;
using platform::dispatch::Queue;
using platform::testing::World;

// An empty filter name or a null filter object lets anything through, and a filter that gives both
// must match on both. The three posts are A from sender, A from other and B from sender, so name A
// hears two, sender hears two, and A with sender hears one.
TEST(NotificationCenter, DeliversToObserversWhoseFiltersMatch)
{
    auto sender = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    struct Row {
        const char* name;
        std::string filterName;
        const void* filterObject;
        int expected;  // of the three posts below
    };
    const Row rows[] = {
        {"every name, any object", "", nullptr, 3},
        {"one name", "A", nullptr, 2},
        {"one object", "", sender.get(), 2},
        {"name and object", "A", sender.get(), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NotificationCenter center;
        int heard = 0;
        // The token has to live in a variable for the whole iteration: ignoring the result would
        // remove the observer before the first post.
        auto token = center.addObserver(row.filterName, row.filterObject, nullptr, [&](const Notification&) { ++heard; });
        center.post("A", sender);
        center.post("A", other);
        center.post("B", sender);
        EXPECT_EQ(heard, row.expected);
    }
}

TEST(NotificationCenter, QueuedObserversHearAsynchronouslyOnTheirQueue)
{
    World world;
    NotificationCenter center;
    bool syncOnPoster = false;
    std::atomic<bool> asyncOnMain{false};
    std::atomic<int> queued{0};
    auto immediate = center.addObserver("Changed", nullptr, nullptr, [&](const Notification& n) {
        // The label is read inside the callback, so it names the queue the callback runs on. The
        // post passes no user info, which must arrive as null.
        syncOnPoster = Queue::currentLabel() == "test.poster" && n.userInfo.isNull();
    });
    auto later = center.addObserver("Changed", nullptr, Queue::main(), [&](const Notification&) {
        asyncOnMain = platform::dispatch::isMainThread();
        ++queued;
    });
    auto dropped = center.addObserver("Changed", nullptr, Queue::main(), [&](const Notification&) { ++queued; });
    // The post runs on a labelled queue so that its synchronous observer can be told apart from
    // one called elsewhere. sync() returns after the block, so these checks are over before the
    // token below is dropped.
    Queue::createSerial("test.poster")->sync([&] {
        center.post("Changed");
        EXPECT_TRUE(syncOnPoster);
        EXPECT_EQ(queued.load(), 0);
    });
    dropped.reset();  // A delivery already queued for it is skipped.
    world.runUntilIdle();
    EXPECT_TRUE(asyncOnMain.load());
    // Two observers were queued, but the one whose token went away before the queue ran does not
    // count: one call, not two.
    EXPECT_EQ(queued.load(), 1);
    // Removal through the centre works while the token is still held, so the second post leaves
    // the count at one.
    center.removeObserver(later);
    center.post("Changed");
    world.runUntilIdle();
    EXPECT_EQ(queued.load(), 1);
}

// Registers 20000 observers per row and keeps a token for each multiple of keepEvery: none, 2858
// (0, 7, ... 19999), 10000 or all of them. The survivors must be heard in the order they were
// added.
TEST(NotificationCenter, ADroppedTokenTakesItsObserverAndTheLiveOnesKeepHearingInOrder)
{
    struct Row {
        const char* name;
        int keepEvery;  // 0: every token is dropped as soon as it is made
    };
    const Row rows[] = {
        {"every observer dropped at once", 0},
        {"one kept in seven", 7},
        {"half kept", 2},
        {"every observer kept", 1},
    };
    constexpr int added = 20000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NotificationCenter center;
        std::vector<int> heard;
        std::vector<std::shared_ptr<NotificationCenter::Observer>> kept;
        for (int i = 0; i < added; ++i) {
            // The index is captured by value, so what lands in heard identifies the observer. A
            // token not moved into kept dies at the end of this iteration and takes its observer
            // along.
            auto token = center.addObserver("Changed", nullptr, nullptr, [&heard, i](const Notification&) {
                heard.push_back(i);
            });
            // keepEvery is tested first because zero would make the remainder a division by zero.
            if (row.keepEvery && i % row.keepEvery == 0)
                kept.push_back(std::move(token));
        }
        EXPECT_EQ(center.observerCount(), kept.size());
        center.post("Changed");
        std::vector<int> expected;
        // The same guard ends the loop at once for zero, where a step of zero would not advance.
        for (int i = 0; row.keepEvery && i < added; i += row.keepEvery)
            expected.push_back(i);
        EXPECT_EQ(heard, expected);

        if (kept.size() > 2) {
            // Removed by the centre, then by dropping its token: the others stay as they were.
            center.removeObserver(kept[1]);
            // Erasing destroys the token itself, while the one at index 1 stays in kept although
            // its observer is gone. Hence the count is one less than kept: with all 20000 kept,
            // 19999 tokens and 19998 observers.
            kept.erase(kept.begin() + 2);
            EXPECT_EQ(center.observerCount(), kept.size() - 1);
            heard.clear();
            center.post("Changed");
            // Takes out the second and third survivors, for example 7 and 14 when one in seven is
            // kept.
            expected.erase(expected.begin() + 1, expected.begin() + 3);
            EXPECT_EQ(heard, expected);
        }
    }
}

TEST(NotificationCenter, ATokenMayOutliveItsCentre)
{
    std::shared_ptr<NotificationCenter::Observer> token;
    {
        NotificationCenter center;
        NotificationCenter other;
        token = center.addObserver("Changed", nullptr, nullptr, [](const Notification&) { });
        auto ofOther = other.addObserver("Changed", nullptr, nullptr, [](const Notification&) { });
        // Each centre counts its own tokens: the other's first token is no token of this one.
        center.removeObserver(ofOther);
        EXPECT_EQ(center.observerCount(), 1u);
        EXPECT_EQ(other.observerCount(), 1u);
    }
    // The centre was destroyed at the end of the block above, so dropping the token must cope with
    // having nothing left to unregister from.
    token.reset();
}
