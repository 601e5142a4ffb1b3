// StatusItemPresentationPicturesTests: the main item in the menu bar with the main popover a press opened hanging
// beneath it, drawn to a picture (kept where TONARA_PICTURE_DIR says) and shown in a real X11 window; the notices'
// popover under the item with a row for each notice.
#include "TNQXStatusItemPresentation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include <unistd.h>

#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"

#include "QXMarkupPopoverHostView.h"
#include "QXMarkupPopoverWindow.h"
#include "StatusItemPresentationTesting.h"
#include "TNQXLabelView.h"
#include "TNQXStatusNotificationsMarkup.h"

using namespace status_item_presentation_testing;
using platform::graphics::Bitmap;
using platform::graphics::Pixel;

namespace {

// One pixel for a point here, unlike the strips at double scale. The same size serves as the X
// server's screen, so the window can show the whole scene.
constexpr int kSceneWidth = 1440, kSceneHeight = 900;

// Draws the windows lying within the first screen; the second screen starts at x = 1440 and falls
// outside the bitmap. A function that returns a value cannot use ASSERT, hence the EXPECT before
// the bitmap is used.
Bitmap drawScreenA()
{
    auto bitmap = Bitmap::create(kSceneWidth, kSceneHeight);
    EXPECT_TRUE(bitmap.ok());
    platform::graphics::CairoDrawingContext context(*bitmap);
    platform::appkit::drawWindows(context, CGRectMake(0, 0, kSceneWidth, kSceneHeight));
    return std::move(bitmap).value();
}

// Screen points count upwards from the bottom and pixels downwards from the top. A point at y =
// 816 is read from row 900 - 816 = 84. The point must lie above y = 0, which would give row 900,
// one past the last.
Pixel seenAt(const Bitmap& picture, CGPoint point)
{
    return picture.pixel(int(point.x), int(kSceneHeight - point.y));
}

// The channels of kBodyHex written out, each with a tolerance of 3 for rounding in the drawing:
// red 0x2E is 46, so 43 to 49 passes. Change the two together.
bool isBody(Pixel pixel)
{
    return std::abs(pixel.red - 0x2E) <= 3 && std::abs(pixel.green - 0x6F) <= 3 && std::abs(pixel.blue - 0xD8) <= 3;
}

void keepPicture(const Bitmap& picture, const std::string& file)
{
    // The process id in the name keeps test processes running side by side out of each other's
    // folder, which matters because the folder is deleted at the end.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("status-item-presentation-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(picture.writePNG(folder / file));
    if (const char* wanted = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(wanted) / file));
    }
    std::filesystem::remove_all(folder);
}

// Walks the item's view tree with an explicit stack and returns the first popover that is shown.
// Null means that none is, which the caller must test for.
std::shared_ptr<platform::appkit::Window> shownNoticesPopover(const StatusButton& item)
{
    std::vector<std::shared_ptr<platform::appkit::View>> pending {item.contentView()};
    while (!pending.empty()) {
        const auto view = pending.back();
        pending.pop_back();
        // The order of the conditions matters: the cast gives null for other kinds of view, and a
        // host may have no popover yet, so both are tested before isShown() is asked.
        if (auto host = std::dynamic_pointer_cast<QXMarkupPopoverHostView>(view); host && host->popover() && host->popover()->isShown())
            return host->popover();
        for (const auto& child : view->subviews())
            pending.push_back(child);
    }
    return nullptr;
}

// Where each notice's label of `width` (its title's or its message's) lies on screen, in the picture's pixels (top down).
std::vector<CGRect> labelRectsIn(const platform::appkit::Window& popover, double width)
{
    // Filled in the order the stack gives up the views, which is not top to bottom; callers may
    // rely on the count but not on which notice comes first.
    std::vector<CGRect> found;
    std::vector<std::shared_ptr<platform::appkit::View>> pending {popover.contentView()};
    while (!pending.empty()) {
        const auto view = pending.back();
        pending.pop_back();
        // Widths are compared exactly, so a label laid out even a fraction wider or narrower is
        // not found. Hidden labels are left out because they would leave no text in the picture.
        if (std::dynamic_pointer_cast<TNQXWrappingLabelView>(view) && view->frame().size.width == width
            && !view->isHiddenOrHasHiddenAncestor()) {
            // Two steps: from the label to its window, which is what a null view stands for, and
            // from there to the screen.
            const CGRect onScreen = popover.convertRectToScreen(view->convertRectToView(view->bounds(), nullptr));
            // The top edge in the picture comes from the rectangle's upper edge on screen: an
            // origin at y = 800 with a height of 16 reaches 816, so the picture's rectangle starts
            // at 900 - 816 = 84.
            found.push_back(CGRectMake(onScreen.origin.x, kSceneHeight - CGRectGetMaxY(onScreen), onScreen.size.width, onScreen.size.height));
        }
        for (const auto& child : view->subviews())
            pending.push_back(child);
    }
    return found;
}

// Text drawn: the rectangle holds more than one colour.
bool holdsText(const Bitmap& picture, CGRect rect)
{
    // The corner pixel serves as the background to compare with. A rectangle without width or
    // height leaves the loops empty and gives false, but its corner must still lie inside the
    // picture.
    const Pixel first = picture.pixel(int(rect.origin.x), int(rect.origin.y));
    for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
        for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x)
            if (picture.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

// Posts two notices and checks first where their popover hangs, then that both rows have a title
// and a message with visible text.
TEST(StatusItemPresentationPictures, NoticesHangUnderTheItemWithARowEach)
{
    PresentationWorld world;
    world.install();
    world.notifications->post(TNUserNotification::create(TNNotificationID::preferredOutputDevice, "Studio Speakers are not connected", "",
        "Sound plays from the built-in speakers until they are back.", 15));
    world.notifications->post(
        TNUserNotification::create(TNNotificationID::maxVolumeLimit, "Volume limited", "", "Headphones are held at 80%.", 15));
    // The popover opens on the virtual clock, so nothing would be shown yet without advancing it.
    world.items.world.advance(1s);
    ASSERT_TRUE(world.model->notificationsPresented());
    const auto popover = shownNoticesPopover(*world.item);
    ASSERT_TRUE(popover) << "the notices open their popover";

    const CGRect item = *world.item->statusItem()->buttonFrameOnScreen();
    // The position checks use the body within the window's frame, because it is the body that has
    // to line up with the item.
    const CGRect body = std::dynamic_pointer_cast<QXPopover>(popover)->bodyForFrame(popover->frame());
    EXPECT_NEAR(CGRectGetMidX(body), CGRectGetMidX(item), 0.5) << "centred under the item";
    EXPECT_LE(CGRectGetMaxY(body), CGRectGetMinY(item)) << "below the menu bar";
    // Together with the check above, this allows a gap of 0 to 12 points between the item's lower
    // edge and the body's top.
    EXPECT_GE(CGRectGetMaxY(body), CGRectGetMinY(item) - 12) << "hanging from the item, not parked elsewhere";
    EXPECT_EQ(body.size.width, kStatusNotificationListWidth) << "as wide as the list";

    const Bitmap picture = drawScreenA();
    // The two kinds of label are told apart by width alone, so this needs the title's and the
    // message's widths to differ.
    for (const auto& [label, width] : {std::pair {"title", kStatusNotificationTitleWidth}, std::pair {"message", kStatusNotificationTextWidth}}) {
        SCOPED_TRACE(label);
        const std::vector<CGRect> found = labelRectsIn(*popover, width);
        ASSERT_EQ(found.size(), 2u) << "one in each notice's row";
        for (const CGRect& rect : found) {
            EXPECT_GT(rect.size.height, 0) << "given the height of its text";
            EXPECT_TRUE(holdsText(picture, rect)) << rect.origin.x << "," << rect.origin.y;
        }
    }
    keepPicture(picture, "status-item-notices.png");
}

TEST(StatusItemPresentationPictures, APressHangsThePopoverUnderTheItemAndTheNextTakesItAway)
{
    PresentationWorld world;
    world.install();
    const CGRect item = *world.item->statusItem()->buttonFrameOnScreen();
    // The body is 380 points high, so a point 60 below the item falls well inside it when the
    // popover hangs there, and on whatever lies behind once it has closed.
    const CGPoint underItem = CGPointMake(CGRectGetMidX(item), CGRectGetMinY(item) - 60);

    world.pressItem();
    // A whole second, so that the picture is taken after the opening has run its course and not in
    // the middle of it; likewise after the second press.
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
    // The same point as before, now read from a new picture: the colour must have gone from the
    // screen, not just the popover's own state changed.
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
    // One point in the popover's body and one in the item, so both windows are seen to reach the
    // real screen.
    for (CGPoint point : {CGPointMake(CGRectGetMidX(item), CGRectGetMinY(item) - 60), CGPointMake(CGRectGetMidX(item), CGRectGetMidY(item))}) {
        const int x = int(point.x), y = int(kSceneHeight - point.y);
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    }
}
