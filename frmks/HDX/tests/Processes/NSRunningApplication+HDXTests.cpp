// NSRunningApplication+HDXTests: snapshot tables, instance order, the deferred release on the virtual clock, the update notification.
#include "NSRunningApplication+HDX.h"
#include "ProcessTestSupport.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::observation::NotificationCenter;

// Lookups by identifier and by pid are answered from one stored list. Entries with a pid of 0 or
// below stay in that list but are passed over when searching by identifier.
TEST(NSRunningApplicationHDX, LookupsAnswerFromTheSnapshot)
{
    platform::testing::World world;
    ScriptedProcesses processes({},
        {application(10, "com.example.Browser", "/Applications/Browser.app"), application(0, "com.example.Ghost"),
            application(11, ""), application(12, "com.example.Browser"), application(-3, "com.example.Negative")});
    struct Row {
        const char* name;
        std::string bundleID;
        bool running;
        pid_t pid;
        size_t instances;
    };
    // Pids 10 and 12 share an identifier: the single lookup returns 10, the first in the list,
    // while the instance count is 2. A failed search gives pid 0, which is why an entry with pid 0
    // could not be told from no result.
    const Row rows[] = {
        {"two instances, the first in the workspace's order", "com.example.Browser", true, 10, 2},
        {"pid 0 is skipped", "com.example.Ghost", false, 0, 0},
        {"negative pid is skipped", "com.example.Negative", false, 0, 0},
        {"empty identifier", "", false, 0, 0},
        {"unknown", "com.example.None", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hdx_isRunningWithBundleIdentifier(row.bundleID), row.running);
        EXPECT_EQ(hdx_processIdentifierWithBundleIdentifier(row.bundleID), row.pid);
        EXPECT_EQ(hdx_runningApplicationsWithBundleIdentifier(row.bundleID).size(), row.instances);
    }
    EXPECT_EQ(hdx_bundleIdentifierWithProcessIdentifier(12), "com.example.Browser");
    EXPECT_EQ(hdx_bundleIdentifierWithProcessIdentifier(11), std::nullopt) << "an application without an identifier";
    EXPECT_EQ(hdx_bundleURLWithProcessIdentifier(10)->path(), "/Applications/Browser.app");
    EXPECT_EQ(hdx_bundleURLWithProcessIdentifier(12), std::nullopt);
    EXPECT_EQ(hdx_bundleIdentifierWithProcessIdentifier(0), std::nullopt);
    EXPECT_EQ(HDXGetRunningApplicationsSnapshot()->size(), 5u) << "the whole list, skipped ones included";
    // The cast selects the pointer form of the function, where null means not running.
    EXPECT_FALSE(hdx_isRunningWithBundleIdentifier(static_cast<const std::string*>(nullptr)));
}

// Readers may still use a list after it was replaced, so the old one is kept for sixty seconds.
// The test measures that time on the virtual clock.
TEST(NSRunningApplicationHDX, ReplacedListsAreHeldSixtySecondsAndEveryRefreshIsAnnounced)
{
    platform::testing::World world;
    ScriptedProcesses processes({}, {application(10, "com.example.A")});
    int updates = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        std::string(HDXRunningApplicationsSnapshotDidUpdateNotification), nullptr, nullptr, [&](auto&) { ++updates; });
    world.advance(60s);   // Lets go of what earlier refreshes replaced.
    // Later counts are compared with this baseline and not with a fixed number.
    size_t held = HDXDeferredRunningApplicationSnapshotCount();
    // A weak pointer, so that the test does not itself keep the replaced list alive.
    std::weak_ptr<const HDXRunningApplications> replaced = HDXGetRunningApplicationsSnapshot();

    // The same list again still refreshes and is still announced.
    processes.workspace->setApplications({application(10, "com.example.A")});
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(HDXDeferredRunningApplicationSnapshotCount(), held + 1);
    world.advance(59s);
    EXPECT_FALSE(replaced.expired());
    // 59 s and 1 s make the full 60 s, the moment at which the old list must be gone.
    world.advance(1s);
    EXPECT_TRUE(replaced.expired());
    EXPECT_EQ(HDXDeferredRunningApplicationSnapshotCount(), held);

    // A change posted from another thread reaches the snapshot on the main queue.
    std::thread([&] { processes.workspace->setApplications({application(20, "com.example.B")}); }).join();
    // The other thread has finished, but the main queue has not run, so the snapshot still lacks
    // the new application.
    EXPECT_EQ(hdx_processIdentifierWithBundleIdentifier("com.example.B"), 0);
    world.runUntilIdle();
    EXPECT_EQ(hdx_processIdentifierWithBundleIdentifier("com.example.B"), 20);
    EXPECT_EQ(updates, 2);
}
