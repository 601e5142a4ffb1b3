// StatusItemPicturesTests: the item in a menu-bar strip, plain, highlighted while its popover is up and while its
// alternate menu is open, drawn to a picture and shown in a real X11 window; and clicked on a real display.
#include "StatusButton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/X11Display.h"
#include "platform/AppKit/testing/X11Hand.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/testing/ScratchFolder.h"

#include "QXMarkupColor.h"
#include "StatusItemTesting.h"
#include "TNApplicationMarkup.h"

using namespace platform::appkit;
using namespace status_item_testing;
using namespace std::chrono_literals;
using platform::graphics::Bitmap;
using platform::graphics::Pixel;

namespace {

// Two pixels for a point: a strip of 160 by 24 points takes 320 by 48 pixels, and the three
// stacked strips make a picture of 320 by 144.
constexpr double kScale = 2;
constexpr CGFloat kStripWidth = 160;
constexpr CGFloat kStripHeight = 24;
constexpr int kStates = 3;   // plain, highlighted, alternate
const platform::graphics::Color kMenuBar {0.93, 0.93, 0.93, 1};

// Three strips of menu bar, one above the other, each with the item as it was drawn in one state.
struct StripsPicture {
    // Sized from the constants above, so a state added to kStates gets its room here; drawStates()
    // must then draw the extra row, or that strip is left unpainted.
    Bitmap picture = Bitmap::create(int(kStripWidth * kScale), int(kStripHeight * kScale * kStates)).value();
    CGFloat itemX = 0;   // the item's left edge within a strip
    CGFloat itemWidth = 0;

    // Returns nothing because ASSERT_TRUE leaves a function with a bare return. A failed shot ends
    // only this call: itemX and itemWidth keep their earlier values and the caller goes on.
    void drawStrip(int row, const StatusItem& item)
    {
        auto window = item.button()->window();
        auto shot = window->contentView()->cacheDisplayInRect(window->contentView()->bounds(), kScale);
        ASSERT_TRUE(shot.ok()) << shot.error().message;
        itemWidth = window->frame().size.width;
        // Leaves 40 points of bare bar to the right. An item 24 points wide would start at 160 -
        // 24 - 40 = 96; the bar sample at x = 8 stays clear of the item as long as it is narrower
        // than 112 points.
        itemX = kStripWidth - itemWidth - 40;
        platform::graphics::CairoDrawingContext context(picture, kScale);
        // The bar is painted before the shot is laid over it; the other way round the fill would
        // cover the item.
        context.setFillColor(kMenuBar);
        context.beginPath();
        context.addRect(CGRectMake(0, row * kStripHeight, kStripWidth, kStripHeight));
        context.fillPath();
        context.drawImage(shot.value(), CGRectMake(itemX, row * kStripHeight, itemWidth, kStripHeight));
    }
    // Points from a strip's top left, y downwards.
    std::pair<int, int> pixelAt(int row, CGPoint point) const
    {
        // Row 1 with the point (8, 12) gives x = 8 * 2 = 16 and y = (24 + 12) * 2 = 72, which lies
        // in the middle of the second strip.
        return {int(point.x * kScale), int((row * kStripHeight + point.y) * kScale)};
    }
    Pixel seen(int row, CGPoint point) const
    {
        const auto [x, y] = pixelAt(row, point);
        return picture.pixel(x, y);
    }
};

// Every channel must be darker by more than 20, so a mere change of tint does not count. The
// item's blue is the tight one: 0xD8 is 216, and 216 + 20 = 236 is just under the bar's 0.93 *
// 255, about 237. A darker bar or a lighter blue would make the content check fail.
bool darker(Pixel a, Pixel b)
{
    return a.red + 20 < b.red && a.green + 20 < b.green && a.blue + 20 < b.blue;
}

// Builds one item and draws it into rows 0, 1 and 2 in turn. Needs a live StatusItemWorld, which
// both callers make first.
StripsPicture drawStates()
{
    // A function-local static, so repeated calls from several tests in one process install the
    // markup once.
    static const bool installed = [] {
        TNInstallApplicationMarkup();
        return true;
    }();
    (void)installed;
    StripsPicture strips;
    auto button = StatusButton::create(false, false, [](bool) {}, "TNPictureItem", {}, [](CGFloat) {
        return std::vector<QXMarkupNode> {QXMarkupNode::backgroundColor(QXMarkupColor::hex(0x2E6FD8), 12)};
    });
    auto& interaction = *button->interaction();
    const StatusItem& item = *button->statusItem();
    strips.drawStrip(0, item);
    interaction.setIsHighlighted(true);
    strips.drawStrip(1, item);
    // Cleared before the menu opens, so that the dark plate in row 2 can come only from the
    // alternate menu and not from a highlight left on.
    interaction.setIsHighlighted(false);
    auto menu = Menu::create("Alternate");
    menu->addItem(MenuItemObject::create("Quit"));
    // The last strip has to be drawn while the menu is open, so the provider queues the drawing
    // for 10 ms later and then hands the menu over. That queued work also cancels tracking, which
    // ends the menu. It holds references to this function's locals, so it must have run before
    // drawStates() returns.
    interaction.setAlternateMenu([&] {
        platform::dispatch::Queue::main()->after(10ms, [&] {
            strips.drawStrip(2, item);
            menu->cancelTracking();
        });
        return menu;
    });
    interaction.activateAlternate();
    return strips;
}

TEST(StatusItemPictures, TheItemIsDrawnPlainHighlightedAndWithItsAlternateMenu)
{
    StatusItemWorld world(false);
    const StripsPicture strips = drawStates();
    // The content in the middle, the plate around it only while something is shown.
    const CGPoint content = CGPointMake(strips.itemX + strips.itemWidth / 2, kStripHeight / 2);
    // Only 4 points below the strip's top, above the item's middle: bare bar in the plain state,
    // plate in the other two.
    const CGPoint plate = CGPointMake(strips.itemX + strips.itemWidth / 2, 4);
    const CGPoint bar = CGPointMake(8, kStripHeight / 2);
    for (int row = 0; row < kStates; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(darker(strips.seen(row, content), strips.seen(row, bar))) << "the item's content shows";
        // Compares two truth values, so it checks both directions: row 0 must not be darker than
        // the bar here, and rows 1 and 2 must be.
        EXPECT_EQ(darker(strips.seen(row, plate), strips.seen(row, bar)), row > 0) << "highlighted only while shown";
    }
    const platform::foundation::testing::ScratchFolder folder("status-item-pictures");
    // Written on every run, so the PNG encoding is tested even when nobody asks to keep the
    // picture; the second copy is made only when the variable is set.
    ASSERT_TRUE(strips.picture.writePNG(folder.path() / "status-item-states@2x.png").ok());
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(strips.picture.writePNG(std::filesystem::path(keep) / "status-item-states@2x.png").ok());
    }
}

// Checks the way to the screen and not the drawing: what the window shows must equal the picture
// that was presented. Skipped where no virtual X server can be started.
TEST(StatusItemPictures, TheStripsAppearInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(640, 480);
    if (!server)
        GTEST_SKIP() << server.error().message;
    StatusItemWorld world(false);
    const StripsPicture strips = drawStates();
    auto window = platform::graphics::X11Window::open((*server)->displayName(), strips.picture.width(),
        strips.picture.height(), "Status item");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(strips.picture).ok());
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    for (int row = 0; row < kStates; ++row) {
        // Content, plate and bar, the same three places the picture test samples, are compared in
        // each strip, nine pixels in all.
        for (CGPoint point : {CGPointMake(strips.itemX + strips.itemWidth / 2, kStripHeight / 2),
                 CGPointMake(strips.itemX + strips.itemWidth / 2, 4), CGPointMake(8, kStripHeight / 2)}) {
            const auto [x, y] = strips.pixelAt(row, point);
            EXPECT_EQ(shown->pixel(x, y), strips.picture.pixel(x, y)) << x << "," << y;
        }
    }
}

TEST(StatusItemPictures, ClicksOnTheItemOnARealDisplayOpenAndCloseItsSession)
{
    auto server = platform::graphics::testing::XvfbServer::start(1024, 768);
    if (!server)
        GTEST_SKIP() << server.error().message;
    StatusItemWorld world(false);
    auto opened = X11Display::open((*server)->displayName());
    ASSERT_TRUE(opened) << opened.error().message;
    // The inner block ends the lives of the hand and the button before the display they work on is
    // closed below.
    auto display = *opened;
    {
        // The hand gets a callback that runs the world's queue until idle, so work queued by a
        // real click is carried out before the expectations look at it.
        platform::appkit::testing::X11Hand hand(*display, (*server)->displayName(), [&] { world.world.runUntilIdle(); });
        ASSERT_TRUE(hand.isConnected());
        static const bool installed = [] {
            TNInstallApplicationMarkup();
            return true;
        }();
        (void)installed;
        auto button = StatusButton::create(false, false, [](bool) {}, "TNPictureItem", {}, [](CGFloat) {
            return std::vector<QXMarkupNode> {QXMarkupNode::backgroundColor(QXMarkupColor::hex(0x2E6FD8), 12)};
        });
        std::vector<std::string> trace;
        auto& interaction = *button->interaction();
        // The two session handlers set the highlight themselves, so the isHighlighted checks below
        // also show that the handlers took effect on the drawn button.
        interaction.setOnExpandedSessionBegin([&] {
            trace.push_back("began");
            interaction.setIsHighlighted(true);
        });
        interaction.setOnExpandedSessionEnded([&](bool animated) {
            trace.push_back(animated ? "ended, animated" : "ended");
            interaction.setIsHighlighted(false);
        });
        button->statusItem()->button()->window()->orderFrontRegardless();
        // The window is ordered front and the hand settles before the frame is read, since the
        // click is aimed at the place found there.
        hand.settle();
        const CGRect frame = *button->statusItem()->buttonFrameOnScreen();
        const CGPoint centre = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
        hand.clickAt(centre);
        EXPECT_EQ(trace, std::vector<std::string> {"began"});
        EXPECT_TRUE(button->statusItem()->button()->isHighlighted());
        hand.clickAt(centre);
        // The trace is never cleared, so comparing the whole of it also proves that the second
        // click began no new session.
        EXPECT_EQ(trace, (std::vector<std::string> {"began", "ended, animated"}));
        EXPECT_FALSE(button->statusItem()->button()->isHighlighted());
    }
    display->frame();
    display->close();
}

} // namespace
