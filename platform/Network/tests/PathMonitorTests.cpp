// PathMonitorTests: the simulated path reaches started monitors on their queues.
#include "platform/Network/PathMonitor.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using platform::dispatch::Queue;
using platform::network::Path;
using platform::network::PathMonitor;
using platform::network::PathStatus;

// Drives the simulated path through several changes and compares everything a monitor heard with
// one exact list. The World is run until idle after each step, so that reports queued on the main
// queue are delivered before the next one.
TEST(PathMonitor, HearsTheCurrentPathOnStartThenEachChangeUntilCancelled)
{
    platform::testing::World world;
    platform::network::setSimulatedPathStatus(PathStatus::Satisfied);
    std::vector<PathStatus> heard;
    auto monitor = PathMonitor::create();
    monitor->setPathUpdateHandler([&](Path path) { heard.push_back(path.status); });
    // The current path can be read before start(), without any report having been delivered.
    EXPECT_EQ(monitor->currentPath().status, PathStatus::Satisfied);
    monitor->start(Queue::main());
    world.runUntilIdle();
    platform::network::setSimulatedPathStatus(PathStatus::Unsatisfied);
    // Setting the same status again must not be reported: the expected list holds Unsatisfied
    // once.
    platform::network::setSimulatedPathStatus(PathStatus::Unsatisfied);
    world.runUntilIdle();
    EXPECT_EQ(monitor->currentPath().status, PathStatus::Unsatisfied);
    platform::network::setSimulatedPathStatus(PathStatus::Satisfied);
    world.runUntilIdle();
    monitor->cancel();
    platform::network::setSimulatedPathStatus(PathStatus::Unsatisfied);
    world.runUntilIdle();
    EXPECT_EQ(heard, (std::vector{PathStatus::Satisfied, PathStatus::Unsatisfied, PathStatus::Satisfied}));
    // The simulated status outlives this test, so it is set back for those that follow.
    platform::network::setSimulatedPathStatus(PathStatus::Satisfied);
}
