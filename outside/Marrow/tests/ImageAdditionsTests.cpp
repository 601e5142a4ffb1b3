// ImageAdditionsTests: an icon tinted and made into a square bitmap, and the sizes a square bitmap can have.
#include "MWImageAdditions.h"

#include "platform/CoreGraphics/GraphicsContext.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::DrawingContext;
using platform::graphics::Image;
using platform::graphics::Pixel;

namespace {

// An icon at the large size whose left half is opaque red and right half empty.
Image halfRedIcon()
{
    // The red half is measured from the destination rectangle, not in fixed pixels, so the icon
    // stays half filled at whatever size it is drawn.
    auto icon = Image::drawn(MWLargeIconSize, true, [](DrawingContext& context, CGRect destination) {
        context.setFillColor(Color::sRGB(1, 0, 0));
        context.beginPath();
        context.addRect(CGRectMake(destination.origin.x, destination.origin.y, destination.size.width / 2,
            destination.size.height));
        context.fillPath();
        return true;
    });
    // A function that returns a value cannot use ASSERT, so a failed drawing is only recorded here
    // before the result is dereferenced.
    EXPECT_TRUE(icon);
    return *icon;
}

} // namespace

TEST(ImageAdditions, ATintedIconTakesTheTintWhereItIsOpaqueOnly)
{
    const Image icon = halfRedIcon();
    const Image grey = vl_imageWithTint(icon, Color::grey(0.5));
    EXPECT_FALSE(grey.isTemplate());
    EXPECT_EQ(grey.size(), MWLargeIconSize);
    // At 128 points and scale 1 a point is one pixel. The red half then covers x from 0 to 63, and
    // the samples at 32 and 96 lie in the middle of each half, away from the blurred edge.
    auto square = vl_squareBitmapWithDimension(grey, 128, 1);
    ASSERT_TRUE(square) << square.error().message;
    ASSERT_EQ(square->bitmap.width(), 128);
    const Pixel left = square->bitmap.pixel(32, 64);
    EXPECT_EQ(left.alpha, 255);
    // Half grey is 127.5 of 255, so the value may round either way; the tolerance of 2 also leaves
    // room for colour conversion.
    EXPECT_NEAR(left.red, 128, 2);
    EXPECT_EQ(left.red, left.green) << "grey, not the icon's red";
    EXPECT_EQ(left.green, left.blue);
    EXPECT_EQ(square->bitmap.pixel(96, 64).alpha, 0) << "where the icon is empty the tint leaves nothing";

    // The original is untouched by its tinted copy.
    auto original = vl_squareBitmapWithDimension(icon, 128, 1);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->bitmap.pixel(32, 64), (Pixel {255, 0, 0, 255}));
}

TEST(ImageAdditions, ASquareBitmapIsItsDimensionInPointsAtItsScale)
{
    const Image icon = halfRedIcon();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        CGFloat dimension, scale;
        int pixels;   // 0: refused
    };
    // The side is dimension times scale, rounded: 10.4 gives 10, 0.5 gives 1, and 0.4 gives 0,
    // which is refused. kMaxSide / 2 + 0.5 at scale 2 is exactly kMaxSide + 1. The product 1e310
    // overflows a double to infinity, so the range has to be checked before converting to an
    // integer, where such a value is undefined behaviour.
    const Row rows[] = {
        {"128 points at scale 1", 128, 1, 128},
        {"64 points at scale 2", 64, 2, 128},
        {"a fraction of a point rounds", 10.4, 1, 10},
        {"half a pixel rounds up to one", 0.5, 1, 1},
        {"less than half a pixel is none", 0.4, 1, 0},
        {"one pixel past the largest", Bitmap::kMaxSide / 2.0 + 0.5, 2, 0},
        {"a product past any integer", 1e300, 1e10, 0},
        {"no dimension", 0, 1, 0},
        {"a negative dimension", -128, 1, 0},
        {"scale 0", 128, 0, 0},
        {"a dimension not a number", std::nan(""), 1, 0},
        {"an infinite scale", 128, infinity, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto square = vl_squareBitmapWithDimension(icon, row.dimension, row.scale);
        // Compared before the contents, so that a refused row goes on to its message and an
        // accepted one to its bitmap.
        ASSERT_EQ(square.ok(), row.pixels != 0);
        if (!square) {
            EXPECT_FALSE(square.error().message.empty());
            continue;
        }
        EXPECT_EQ(square->bitmap.width(), row.pixels);
        EXPECT_EQ(square->bitmap.height(), row.pixels);
        // 128 points at scale 1 and 64 points at scale 2 give the same pixel count; the scale kept
        // with the bitmap tells them apart.
        EXPECT_EQ(square->scale, row.scale);
    }
}

TEST(ImageAdditions, RedrawsAtAnExactSizeKeepTheTemplateFlagAndATemplatizedCopyIsOne)
{
    Image icon = halfRedIcon();
    // The flag is set on the source so that the redrawn copy has something to carry over; a fresh
    // drawing is no template, as the plain icon below shows.
    icon.setTemplate(true);
    const Image stretched = vl_imageWithExactSize(icon, CGSizeMake(64, 16));
    EXPECT_EQ(stretched.size().width, 64);
    EXPECT_EQ(stretched.size().height, 16);
    EXPECT_TRUE(stretched.isTemplate());
    // One pixel per point at scale 1, so x = 16 and x = 48 are the middles of the two 32-pixel
    // halves.
    auto pixels = Bitmap::create(64, 16).value();
    stretched.draw(*platform::graphics::GraphicsContext::withBitmap(pixels, 1)->drawingContext(), CGRectMake(0, 0, 64, 16));
    EXPECT_EQ(pixels.pixel(16, 8).alpha, 255) << "the left half stretched over 32 pixels";
    EXPECT_EQ(pixels.pixel(48, 8).alpha, 0);
    // A width of 0 is enough for the request to count as no size, although the height is valid.
    EXPECT_EQ(vl_imageWithSize(icon, CGSizeMake(0, 16)), icon) << "no size: the image itself";

    const Image plain = halfRedIcon();
    EXPECT_FALSE(plain.isTemplate());
    EXPECT_TRUE(vl_imageTemplatized(plain).isTemplate());
    EXPECT_FALSE(plain.isTemplate()) << "the source is left as it was";
}
