// The daemon's start as its executable does it: the process-lookup snapshot is installed on the main
// thread first, so a graph queue's first lookup never waits for a main thread that waits on that queue.
#include "Daemon.h"
#include "NSRunningApplication+HDX.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(DaemonLaunch, AGraphQueuesFirstLookupWhileTheMainThreadWaitsOnItReturns)
{
    RemoteTestSupport::Directory directory;
    HDXInstallApplicationSnapshotAtLaunch();
    auto daemon = orbaudiod::Daemon::start({});
    ASSERT_TRUE(daemon.ok()) << daemon.error().message;

    // Installed lazily from this queue, the snapshot would wait for the main thread, which waits here.
    auto graphQueue = platform::dispatch::Queue::createSerial("com.velmora.orbaudiod.test.graph");
    std::atomic<bool> answered {false};
    std::atomic<pid_t> found {-1};
    graphQueue->async([&] {
        found = hdx_processIdentifierWithBundleIdentifier("com.velmora.launch-test.absent");
        answered = true;
    });
    graphQueue->sync([] {});
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(found.load(), 0);
    daemon.value()->stop();
}

} // namespace
