// QXReorderInsertionIndicatorTests: where the insertion line stands (the list's clip view, or the list without a scroll
// view), its width inside the insets with its minimum, and its ring and line as drawn.
#include "QXReorderInsertionIndicator.h"

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/CoreGraphics/Bitmap.h"

#include "ListTesting.h"

#include <gtest/gtest.h>

using namespace listtesting;

TEST(InsertionIndicator, StandsInTheClipViewAcrossTheRowColumnAtLeastEightPointsWide)
{
    ListWorld world;
    auto list = makeList(listInfo({{"qxItemHeight", 20},
        {"qxContentInsets", Value(Dictionary{{"t", 0}, {"l", 10}, {"b", 0}, {"r", 6}})}}));
    world.show(list);
    list->setItems(rows(5));
    world.world.advance(std::chrono::milliseconds(100));
    world.scrollTo(30);
    auto indicator = std::make_shared<QXReorderInsertionIndicator>();
    indicator->show(*list, 40);
    const auto& clip = world.scroll->contentView();
    ASSERT_EQ(indicator->superview().get(), static_cast<platform::appkit::View*>(clip.get()));
    // The gap is given in the list's coordinates and converted to the clip view's. x 12 is the
    // left inset of 10 plus 2, and the width takes both insets (16) and 2 points at each end off
    // 200, leaving 180.
    const CGPoint start = clip->convertPointFromView(CGPointMake(12, 40), list.get());
    EXPECT_TRUE(CGRectEqualToRect(indicator->frame(), CGRectMake(start.x, start.y - 4, 200 - 16 - 4, 8)))
        << "2 points in from each inset, 4 above and below the gap";
    EXPECT_EQ(indicator->markerY(), 40);

    // Without a scroll view it stands in the list; a list narrower than its insets and 12 points gets 8 points.
    auto bare = makeList(listInfo({{"qxItemHeight", 20},
        {"qxContentInsets", Value(Dictionary{{"t", 0}, {"l", 10}, {"b", 0}, {"r", 6}})}}), CGRectMake(0, 0, 27, 100));
    // 27 less the insets' 16 and the 4 points of margin leaves 7, so the minimum of 8 applies. The
    // same indicator moves from the clip view to the list without being removed first.
    indicator->show(*bare, 20);
    EXPECT_EQ(indicator->superview(), bare);
    EXPECT_EQ(indicator->frame().size.width, 8);
    indicator->remove();
    EXPECT_FALSE(indicator->superview());
    EXPECT_TRUE(indicator->isHidden());
}

TEST(InsertionIndicator, DrawsARingAtItsLeftEndAndALineToItsRightInTheAccentColour)
{
    auto indicator = std::make_shared<QXReorderInsertionIndicator>();
    indicator->setFrame(CGRectMake(0, 0, 120, 8));
    auto picture = indicator->cacheDisplayInRect(indicator->bounds(), 4);
    ASSERT_TRUE(picture.ok());
    const auto accent = platform::appkit::SystemAccent::effectiveAccentColor();
    // Colours may differ by less than 40 of 255 and alpha must exceed 200, which leaves room for
    // blending and rounding yet tells the accent from an empty pixel.
    auto near = [&](platform::graphics::Pixel pixel) {
        return pixel.alpha > 200 && std::abs(pixel.blue - int(accent.blue * 255)) < 40
            && std::abs(pixel.red - int(accent.red * 255)) < 40;
    };
    // The picture has 4 pixels to the point, so a position is its points times 4: (60, 4) is on
    // the line, (1, 4) on the ring and (4, 4) inside it.
    EXPECT_TRUE(near(picture->pixel(60 * 4, 4 * 4))) << "the line at the middle";
    EXPECT_TRUE(near(picture->pixel(4, 4 * 4))) << "the ring's left side";
    EXPECT_EQ(picture->pixel(4 * 4, 4 * 4).alpha, 0) << "the ring is open inside";
    EXPECT_EQ(picture->pixel(60 * 4, 4).alpha, 0) << "nothing above the line";
    // Writes the picture for looking at when the variable names a folder; without it the test
    // leaves no file.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "list-insertion-line.png"));
    }
}
