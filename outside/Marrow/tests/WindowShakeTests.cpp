// WindowShakeTests: a shake is counted on its own window and moves nothing.
#include "MWWindowShake.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::Window;

TEST(WindowShake, EachShakeIsCountedOnItsOwnWindowAndTheFrameStays)
{
    platform::testing::World world;
    auto refusing = Window::create(CGRectMake(100, 100, 300, 200));
    auto other = Window::create(CGRectMake(500, 100, 300, 200));
    // Taken before the shakes, so the last check compares against the untouched position.
    const CGRect frame = refusing->frame();
    EXPECT_EQ(MWWindowShakeCount(*refusing), 0);
    vlShake(*refusing);
    vlShake(*refusing);
    // Two shakes must count as two, not merely set a flag, and the other window's zero rules out
    // one total for all windows.
    EXPECT_EQ(MWWindowShakeCount(*refusing), 2);
    EXPECT_EQ(MWWindowShakeCount(*other), 0);
    EXPECT_EQ(refusing->frame(), frame);
}
