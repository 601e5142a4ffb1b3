// X11WindowTests: a bitmap shown in a real window of a private Xvfb server and read back from the server.
#include "platform/CoreGraphics/X11Window.h"

#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform::graphics;

TEST(X11Window, ShowsABitmapThatTheServerHandsBack)
{
    auto server = platform::graphics::testing::XvfbServer::start(640, 480);
    // A machine that cannot start the server skips the test; the return also keeps *server below
    // from being read on an error.
    if (!server)
        GTEST_SKIP() << server.error().message;
    auto window = X11Window::open((*server)->displayName(), 300, 200, "bitmap");
    ASSERT_TRUE(window) << window.error().message;

    auto bitmap = Bitmap::create(300, 200);
    ASSERT_TRUE(bitmap);
    {
        CairoDrawingContext context(*bitmap);
        context.setFillColor(Color{0, 0.5, 1, 1});
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 300, 200));
        context.fillPath();
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRoundedRect(CGRectMake(50, 50, 200, 100), 24, CornerStyle::Continuous);
        context.fillPath();
    }
    ASSERT_TRUE((*window)->present(*bitmap));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    // The points are a background pixel, the middle of the white shape, one by its rounded corner
    // and the last pixel of the 300 by 200 bitmap. Comparing with the bitmap, not with fixed
    // colours, tests the transfer apart from the drawing.
    for (auto [x, y] : {std::pair{10, 10}, std::pair{150, 100}, std::pair{52, 52}, std::pair{299, 199}})
        EXPECT_EQ(shown->pixel(x, y), bitmap->pixel(x, y)) << x << "," << y;
}

TEST(X11Window, WithoutADisplayOpeningFailsWithAReason)
{
    const char* saved = std::getenv("DISPLAY");
    // Copied because the pointer from getenv may no longer hold once the environment changes.
    const std::string previous = saved ? saved : "";
    unsetenv("DISPLAY");
    auto window = X11Window::open("", 10, 10, "none");
    // Put back before the assertions: a failed ASSERT returns at once and would leave later tests
    // without the variable.
    if (saved)
        setenv("DISPLAY", previous.c_str(), 1);
    ASSERT_FALSE(window);
    EXPECT_NE(window.error().message.find("DISPLAY"), std::string::npos);

    // Here a display is named, so the reason must name it too.
    auto unreachable = X11Window::open(":65000", 10, 10, "none");
    ASSERT_FALSE(unreachable);
    EXPECT_NE(unreachable.error().message.find(":65000"), std::string::npos);
}
