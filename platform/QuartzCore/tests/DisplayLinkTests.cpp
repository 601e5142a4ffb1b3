// DisplayLinkTests: frames on the virtual clock, and a link whose frame its World dropped at its end turning invalid
// unless it was paused.
#include "platform/QuartzCore/DisplayLink.h"

#include <memory>

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::quartz::DisplayLink;

TEST(DisplayLink, AFrameDroppedUnrunEndsTheLinkUnlessItWasPaused)
{
    int runningFrames = 0;
    int pausedFrames = 0;
    std::shared_ptr<DisplayLink> running;
    std::shared_ptr<DisplayLink> paused;
    {
        platform::testing::World world;
        running = DisplayLink::create(60, [&](DisplayLink&) { ++runningFrames; });
        paused = DisplayLink::create(60, [&](DisplayLink&) { ++pausedFrames; });
        world.advance(50ms);
        EXPECT_EQ(runningFrames, 3);
        paused->setPaused(true);
        EXPECT_TRUE(running->isValid());
    }   // The World drops the frames still due.
    EXPECT_FALSE(running->isValid()) << "no frame would come again";
    EXPECT_TRUE(paused->isValid());

    platform::testing::World world;
    paused->setPaused(false);
    world.advance(50ms);
    EXPECT_EQ(runningFrames, 3);
    EXPECT_EQ(pausedFrames, 6) << "resumed, it counts frames afresh";
    paused->invalidate();
}
