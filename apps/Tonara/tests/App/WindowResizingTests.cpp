// WindowResizingTests: a window asked for a content size keeps its frame while every side is within half a point of
// the fitting frame, and takes the fitting frame once one side is further off.
#include "TNWindowResizing.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

TEST(WindowResizing, HalfAPointOffIsLeftAloneAndMoreResizes)
{
    platform::testing::World world;
    struct Case {
        const char* what;
        CGSize asked;
        bool resizes;
    };
    // The bound itself counts as close enough: 300.5 and 299.5 lie exactly 0.5 from 300 and must
    // leave the frame alone. The last two rows move one side only and still resize, so a single
    // side out of bounds is enough.
    const Case cases[] = {
        {"the same size", {300, 200}, false},
        {"half a point larger both ways", {300.5, 200.5}, false},
        {"half a point smaller both ways", {299.5, 199.5}, false},
        {"0.6 points wider", {300.6, 200}, true},
        {"0.6 points lower", {300, 199.4}, true},
    };
    for (const bool titled : {false, true}) {
        for (const Case& each : cases) {
            SCOPED_TRACE(std::string(each.what) + (titled ? ", titled" : ", borderless"));
            const platform::appkit::WindowStyleMask style = titled ? platform::appkit::kWindowStyleMaskTitled : platform::appkit::kWindowStyleMaskBorderless;
            auto window = platform::appkit::Window::create(CGRectMake(40, 60, 300, 200), style);
            const CGRect before = window->frame();
            // The asked size is a content size while frame() includes the title bar, so a titled
            // window asked for 300 by 199.4 must end up 199.4 plus this height.
            const CGFloat titleBar = titled ? platform::appkit::Window::kTitleBarHeight : 0;
            tnResizeWindowToContentSize(*window, each.asked);
            const CGRect frame = window->frame();
            // The origin must stay put whether or not the window resizes, so it is checked before
            // the two outcomes part.
            EXPECT_EQ(frame.origin.x, before.origin.x);
            EXPECT_EQ(frame.origin.y, before.origin.y);
            if (each.resizes) {
                EXPECT_DOUBLE_EQ(frame.size.width, each.asked.width);
                EXPECT_DOUBLE_EQ(frame.size.height, each.asked.height + titleBar) << "the title bar kept";
            } else {
                EXPECT_TRUE(CGRectEqualToRect(frame, before));
            }
            window->close();
        }
    }
}
