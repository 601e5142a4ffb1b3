// QXWindowLockShakeTests: each lock shake is counted on its own window.
#include "QXWindowLockShake.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Window.h"

// Two shakes give one window a count of 2 while the other stays at 0, which a count shared between
// windows could not do. A window not yet shaken reads 0.
TEST(QXWindowLockShake, EachShakeIsCountedOnItsWindow)
{
    auto shaken = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100), platform::appkit::kWindowStyleMaskBorderless);
    auto other = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100), platform::appkit::kWindowStyleMaskBorderless);
    EXPECT_EQ(lockShakeCount(*shaken), 0);
    lockShake(*shaken);
    lockShake(*shaken);
    EXPECT_EQ(lockShakeCount(*shaken), 2);
    EXPECT_EQ(lockShakeCount(*other), 0);
}
