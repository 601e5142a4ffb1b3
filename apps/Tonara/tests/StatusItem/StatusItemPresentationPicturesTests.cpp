// StatusItemPresentationPicturesTests: the main item in the menu bar with the main popover a press opened hanging
// beneath it, drawn to a picture (kept where TONARA_PICTURE_DIR says) and shown in a real X11 window.
#include "TNQXStatusItemPresentation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"

#include "StatusItemPresentationTesting.h"

using namespace status_item_presentation_testing;
using platform::graphics::Bitmap;
using platform::graphics::Pixel;

namespace {

constexpr int kSceneWidth = 1440, kSceneHeight = 900;

Bitmap drawScreenA()
{
    auto bitmap = Bitmap::create(kSceneWidth, kSceneHeight);
    EXPECT_TRUE(bitmap.ok());
    platform::graphics::CairoDrawingContext context(*bitmap);
    platform::appkit::drawWindows(context, CGRectMake(0, 0, kSceneWidth, kSceneHeight));
    return std::move(bitmap).value();
}

Pixel seenAt(const Bitmap& picture, CGPoint point)
{
    return picture.pixel(int(point.x), int(kSceneHeight - point.y));
}

bool isBody(Pixel pixel)
{
    return std::abs(pixel.red - 0x2E) <= 3 && std::abs(pixel.green - 0x6F) <= 3 && std::abs(pixel.blue - 0xD8) <= 3;
}

void keepPicture(const Bitmap& picture, const std::string& file)
{
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("status-item-presentation-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(picture.writePNG(folder / file));
    if (const char* wanted = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(wanted) / file));
    }
    std::filesystem::remove_all(folder);
}

} // namespace

TEST(StatusItemPresentationPictures, APressHangsThePopoverUnderTheItemAndTheNextTakesItAway)
{
    PresentationWorld world;
    world.install();
    const CGRect item = *world.item->statusItem()->buttonFrameOnScreen();
    const CGPoint underItem = CGPointMake(CGRectGetMidX(item), CGRectGetMinY(item) - 60);

    world.pressItem();
    world.items.world.advance(1s);
    const Bitmap open = drawScreenA();
    EXPECT_TRUE(isBody(seenAt(open, underItem))) << "the body beneath the item";
    const CGRect body = world.popover->bodyForFrame(world.popover->frame());
    EXPECT_NEAR(CGRectGetMidX(body), CGRectGetMidX(item), 0.5) << "centred under it";
    EXPECT_LE(CGRectGetMaxY(body), CGRectGetMinY(item)) << "below the menu bar";
    keepPicture(open, "status-item-popover-open.png");

    world.pressItem();
    world.items.world.advance(1s);
    const Bitmap closed = drawScreenA();
    EXPECT_FALSE(isBody(seenAt(closed, underItem)));
    keepPicture(closed, "status-item-popover-closed.png");
}

TEST(StatusItemPresentationPictures, TheOpenPopoverAppearsInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(kSceneWidth, kSceneHeight);
    if (!server)
        GTEST_SKIP() << server.error().message;
    PresentationWorld world;
    world.install();
    world.pressItem();
    world.items.world.advance(1s);
    const Bitmap picture = drawScreenA();
    auto window = platform::graphics::X11Window::open((*server)->displayName(), kSceneWidth, kSceneHeight, "Status item with its popover");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    const CGRect item = *world.item->statusItem()->buttonFrameOnScreen();
    for (CGPoint point : {CGPointMake(CGRectGetMidX(item), CGRectGetMinY(item) - 60), CGPointMake(CGRectGetMidX(item), CGRectGetMidY(item))}) {
        const int x = int(point.x), y = int(kSceneHeight - point.y);
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    }
}
