// NotificationCenterTests: filters, synchronous and queued delivery, and removal.
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

using namespace platform::observation;
using platform::dispatch::Queue;
using platform::testing::World;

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
        syncOnPoster = Queue::currentLabel() == "test.poster" && n.userInfo.isNull();
    });
    auto later = center.addObserver("Changed", nullptr, Queue::main(), [&](const Notification&) {
        asyncOnMain = platform::dispatch::isMainThread();
        ++queued;
    });
    auto dropped = center.addObserver("Changed", nullptr, Queue::main(), [&](const Notification&) { ++queued; });
    Queue::createSerial("test.poster")->sync([&] {
        center.post("Changed");
        EXPECT_TRUE(syncOnPoster);
        EXPECT_EQ(queued.load(), 0);
    });
    dropped.reset();  // A delivery already queued for it is skipped.
    world.runUntilIdle();
    EXPECT_TRUE(asyncOnMain.load());
    EXPECT_EQ(queued.load(), 1);
    center.removeObserver(later);
    center.post("Changed");
    world.runUntilIdle();
    EXPECT_EQ(queued.load(), 1);
}
