// A symbol's ink box and its coverage mask: fitted, sampled by hand, never empty.
#include <gtest/gtest.h>

#include "TNSymbolCoverage.h"
#include "platform/CoreGraphics/Bitmap.h"

using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::DrawingContext;
using platform::graphics::Image;

// Checks two functions that work on symbol images: one finds the box around an image's ink, the
// other draws a named symbol into an alpha mask. Boxes are fractions of the image measured from
// the bottom left, while drawing runs top down, so the vertical sums are flipped.
TEST(SymbolContentBounds, TheInkBoxInFractionsFromTheBottomLeft)
{
    // Ink over the right half and the top quarter of a 100 x 200 image (drawn top down).
    const Image image = Image::drawn(CGSizeMake(100, 200), true, [](DrawingContext& context, CGRect) {
        context.setFillColor(Color::black());
        context.beginPath();
        // The ink covers y 0 to 50 of 200 from the top, so its lower edge lies 150 above the
        // bottom: 150 / 200 = 0.75.
        context.addRect(CGRectMake(50, 0, 50, 50));
        context.fillPath();
        return true;
    }).value();
    const auto bounds = symbolContentBounds(image);
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->origin.x, 0.5, 1e-3);
    EXPECT_NEAR(bounds->size.width, 0.5, 1e-3);
    EXPECT_NEAR(bounds->origin.y, 0.75, 1e-3);
    EXPECT_NEAR(bounds->size.height, 0.25, 1e-3);
    const Image blank = Image::drawn(CGSizeMake(10, 10), true, [](DrawingContext&, CGRect) { return true; }).value();
    EXPECT_FALSE(symbolContentBounds(blank)) << "nothing drawn, no box";
}

TEST(SymbolCoverageMask, FittedIntoItsBoxAtTheScaleAndNeverEmpty)
{
    EXPECT_EQ(symbolCoverageMask("no.such.symbol", 12, 16, 2), nullptr);
    // Height comes before width: 12 x 16 at scale 2 allows a mask 24 pixels high and 32 wide.
    const auto mask = symbolCoverageMask("speaker.slash.fill", 12, 16, 2);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->format(), platform::graphics::PixelFormat::Alpha8);
    EXPECT_LE(mask->width(), 32);
    EXPECT_LE(mask->height(), 24);
    EXPECT_TRUE(mask->width() == 32 || mask->height() == 24) << "the content fills one side of the box";
    int maximum = 0;
    for (int y = 0; y < mask->height(); ++y)
        for (int x = 0; x < mask->width(); ++x)
            maximum = std::max<int>(maximum, mask->pixel(x, y).alpha);
    EXPECT_GT(maximum, 200) << "the ink is there, solid in its middle";

    const auto tiny = symbolCoverageMask("checkmark", 0.1, 0.1, 1);
    ASSERT_NE(tiny, nullptr);
    // A tenth of a point at scale 1 is less than one pixel, yet each side must still come out as
    // 1.
    EXPECT_EQ(tiny->width(), 1);
    EXPECT_EQ(tiny->height(), 1);
}
