// The icon helpers: per-scale bitmaps, the template mask's luminance rule and cache, symbols at a point size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TNImageHelpers.h"
#include "platform/AppKit/Screen.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/System/WindowServerScene.h"

using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::ColorSpace;
using platform::graphics::DrawingContext;
using platform::graphics::GraphicsContext;
using platform::graphics::Image;
using platform::graphics::Pixel;

namespace {

// Two calls with equal arguments still make two separate images, which the mask cache test relies
// on.
Image solid(CGSize size, Color color)
{
    return Image::drawn(size, true, [color](DrawingContext& context, CGRect rect) {
        context.setFillColor(color);
        context.beginPath();
        context.addRect(rect);
        context.fillPath();
        return true;
    }).value();
}

// Takes the JSON array of screens as text and installs the scene for the whole process, so a
// caller has to put it back with setScene(nullptr). The assertion leaves only this helper: after a
// failed read the calling test goes on with the scene it had.
void useScreenScales(const std::string& scales)
{
    auto scene = platform::system::WindowServerScene::read(R"({"screens": )" + scales + "}");
    ASSERT_TRUE(scene.ok());
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
}

// The image drawn at one pixel a point.
Bitmap pixelsOf(const Image& image)
{
    // Rounding up keeps a partial last column or row: a width of 10.5 needs 11 pixels.
    auto bitmap = Bitmap::create(int(std::ceil(image.size().width)), int(std::ceil(image.size().height))).value();
    auto context = GraphicsContext::withBitmap(bitmap, 1);
    // Makes the context the current one during the draw, because code such as centeredSymbolOrigin
    // takes no context and rounds by the current one's scale.
    GraphicsContext::Scope scope(context);
    image.draw(*context->drawingContext(), CGRectMake(0, 0, image.size().width, image.size().height));
    return bitmap;
}

} // namespace

TEST(RasterizedForScreens, SizesThatAreNotPositiveGiveTheImageItself)
{
    const Image icon = solid(CGSizeMake(16, 16), Color::black());
    // One bad side is enough to get the source back, whether it is zero or negative and whatever
    // the other side is.
    for (CGSize target : {CGSizeMake(0, 20), CGSizeMake(20, 0), CGSizeMake(-1, 20)})
        EXPECT_EQ(rasterizedForScreens(icon, target), icon);
    const Image flat = Image::bitmap(Bitmap::freeze(Bitmap::create(1, 1).value()));
    EXPECT_EQ(rasterizedForScreens(flat, CGSizeMake(20, 20)).representations().size(), 2u) << "a sized bitmap is redrawn";
}

TEST(RasterizedForScreens, AspectFitShrinksToTheNarrowerRatioAndKeepsNearlyEqualOnes)
{
    struct Case {
        const char* name;
        CGSize image;
        CGSize target;
        CGSize expected;
    };
    // The smaller ratio wins: 32 x 16 into 20 x 20 scales by min(0.625, 1.25) and gives 20 x 10;
    // 10 x 40 into 40 x 20 scales by min(4, 0.5) and gives 5 x 20. In the middle case the aspect
    // ratios 1 and 0.99995 differ by 0.00005, so the target is kept whole instead of becoming 20 x
    // 20.
    const Case cases[] = {
        {"a wide image fitted into a square", CGSizeMake(32, 16), CGSizeMake(20, 20), CGSizeMake(20, 10)},
        {"ratios within a ten-thousandth keep the target", CGSizeMake(100, 100), CGSizeMake(20, 20.001), CGSizeMake(20, 20.001)},
        {"a tall image fitted into a wide box", CGSizeMake(10, 40), CGSizeMake(40, 20), CGSizeMake(5, 20)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const CGSize size = rasterizedForScreens(solid(each.image, Color::black()), each.target, true).size();
        EXPECT_DOUBLE_EQ(size.width, each.expected.width);
        EXPECT_DOUBLE_EQ(size.height, each.expected.height);
    }
    // The same wide image that fitted to a height of 10 above is stretched to the full 20 when the
    // third argument is left out.
    EXPECT_DOUBLE_EQ(rasterizedForScreens(solid(CGSizeMake(32, 16), Color::black()), CGSizeMake(20, 20)).size().height, 20)
        << "without aspect fit the target size holds";
}

TEST(RasterizedForScreens, OneBitmapPerScaleInUseAscendingTaggedDisplayP3)
{
    Image icon = solid(CGSizeMake(10, 10), Color::sRGB(1, 0, 0));
    icon.setTemplate(true);
    struct Case {
        const char* name;
        std::string screens;
        std::vector<double> scales;
    };
    // A screen without backingScaleFactor counts as 1x. The second case has a single 3x screen and
    // still expects 1 and 2, so those two scales are there whether or not a screen uses them.
    const Case cases[] = {
        {"screens at 1x and 2x", R"([{"frame": [0, 0, 1440, 900], "displayID": 1},
            {"frame": [1440, 0, 1440, 900], "displayID": 2, "backingScaleFactor": 2}])", {1, 2}},
        {"a 3x screen adds a third", R"([{"frame": [0, 0, 1440, 900], "displayID": 1, "backingScaleFactor": 3}])", {1, 2, 3}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        useScreenScales(each.screens);
        // The half point makes the rounding visible: widths of 10.5, 21 and 31.5 pixels become 11,
        // 21 and 32.
        const Image sharp = rasterizedForScreens(icon, CGSizeMake(10.5, 7));
        ASSERT_EQ(sharp.representations().size(), each.scales.size());
        for (size_t i = 0; i < each.scales.size(); ++i) {
            const auto& representation = sharp.representations()[i];
            EXPECT_EQ(representation.scale, each.scales[i]);
            EXPECT_EQ(representation.colorSpace, ColorSpace::DisplayP3);
            EXPECT_EQ(representation.bitmap->width(), int(std::ceil(10.5 * each.scales[i])));
            // Red keeps its component bytes under the Display P3 tag; a colour-matched conversion
            // from sRGB would lower the red and add some green and blue.
            EXPECT_EQ(representation.bitmap->pixel(1, 1), (Pixel {255, 0, 0, 255}));
        }
        EXPECT_TRUE(sharp.isTemplate());
    }
    // The scene is process-wide, so it is taken down before other tests run. What follows checks
    // the other half of the template rule: the flag is copied from the source, not set by the
    // redraw.
    platform::appkit::Screen::setScene(nullptr);
    icon.setTemplate(false);
    EXPECT_FALSE(rasterizedForScreens(icon, CGSizeMake(10, 10)).isTemplate());
}

TEST(CachedTemplateImage, EachPixelsCoverageFollowsItsLuminance)
{
    // Four quadrants of 16 x 16: white, black, transparent and a grey of linear luminance 0.25.
    const double grey = 0.537099;   // sRGB of linear 0.25
    const Image icon = Image::drawn(CGSizeMake(32, 32), true, [grey](DrawingContext& context, CGRect) {
        context.setFillColor(Color::sRGB(1, 1, 1));
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 16, 16));
        context.fillPath();
        context.setFillColor(Color::sRGB(0, 0, 0));
        context.beginPath();
        context.addRect(CGRectMake(16, 0, 16, 16));
        context.fillPath();
        context.setFillColor(Color::sRGB(grey, grey, grey));
        context.beginPath();
        context.addRect(CGRectMake(16, 16, 16, 16));
        context.fillPath();
        return true;
    }).value();
    const Image mask = cachedTemplateImage(icon);
    EXPECT_TRUE(mask.isTemplate());
    // The expected alphas fit the source's alpha times one minus the square root of the linear
    // luminance: 0.25 gives 1 - 0.5, or about 128. A plain 1 - 0.25 would give 191 and fail. The
    // transparent quadrant shows why the source's alpha has to count, since its luminance alone
    // would make it opaque like black.
    const Bitmap pixels = pixelsOf(mask);
    struct Case {
        const char* name;
        int x, y;
        int alpha;
    };
    // Each probe sits in the middle of its 16-point quadrant, clear of the blended borders.
    const Case cases[] = {
        {"white falls clear", 8, 8, 0},
        {"black stays opaque", 24, 8, 255},
        {"transparent stays clear", 8, 24, 0},
        {"linear luminance 0.25 keeps half", 24, 24, 128},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_NEAR(pixels.pixel(each.x, each.y).alpha, each.alpha, 1);
    }
}

TEST(CachedTemplateImage, TemplatesPassSmallIconsGrowAndEachSourceIsMaskedOnce)
{
    Image already = solid(CGSizeMake(8, 8), Color::black());
    already.setTemplate(true);
    EXPECT_EQ(cachedTemplateImage(already), already);

    const Image small = solid(CGSizeMake(8, 12), Color::black());
    const Image mask = cachedTemplateImage(small);
    // The 8 x 12 source gives a square mask: both sides go up to 32, not just the longer one.
    EXPECT_EQ(mask.size().width, 32);
    EXPECT_EQ(mask.size().height, 32);
    EXPECT_EQ(cachedTemplateImage(small), mask) << "the second ask is served from the cache";
    // The cache goes by the identity of the source and not by its pixels. A copy finds the entry,
    // while a new image with the same size and colour misses it and gets its own mask.
    const Image copy = small;
    EXPECT_EQ(cachedTemplateImage(copy), mask) << "a copy shares its source's entry";
    EXPECT_FALSE(cachedTemplateImage(solid(CGSizeMake(8, 12), Color::black())) == mask) << "another source, another mask";
}

TEST(SymbolImage, ANamedSymbolAtItsPointSizeIsATemplateCentredOnWholePixels)
{
    // An unknown name and a size with a zero side both give an empty result, so callers have to
    // test it before use.
    EXPECT_FALSE(symbolImage("no.such.symbol", 13, CGSizeMake(22, 18)));
    EXPECT_FALSE(symbolImage("speaker.fill", 13, CGSizeMake(0, 18)));
    const auto speaker = symbolImage("speaker.wave.2.fill", 13, CGSizeMake(22, 18));
    ASSERT_TRUE(speaker);
    EXPECT_TRUE(speaker->isTemplate());
    // Without a point size there must still be an image, and it is a template too.
    EXPECT_TRUE(symbolImage("speaker.wave.2.fill", std::nullopt, CGSizeMake(22, 18))->isTemplate());

    // Ink only inside the 13-point box centred in 22 x 18, and some ink there.
    const Bitmap pixels = pixelsOf(*speaker);
    // Counting the ink keeps the range check honest: a blank image has no pixel to test and would
    // pass the loop.
    int inked = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            if (pixels.pixel(x, y).alpha > 0) {
                ++inked;
                // Columns 2 to 19 are 18 wide, which leaves 2 free on each side of the 22; a
                // symbol drawn off centre would spill into one of them.
                EXPECT_TRUE(y >= 0 && y < 18 && x >= 2 && x < 20) << x << ", " << y;
            }
    EXPECT_GT(inked, 20);
}

TEST(SymbolImage, TheCentredOriginIsRoundedToDevicePixelsOnlyWhenSnapping)
{
    auto bitmap = Bitmap::create(60, 60).value();
    // The function is given no context, so the scale of 2 has to come from the current one;
    // without this scope the snapped values would not be rounded to half points.
    GraphicsContext::Scope scope(GraphicsContext::withBitmap(bitmap, 2));
    const CGRect rect = CGRectMake(0.3, 0.1, 22, 18);
    const CGSize size = CGSizeMake(13, 16.25);
    // Half the free space is added to the rectangle's origin: 0.3 + (22 - 13) / 2 = 4.8 and 0.1 +
    // (18 - 16.25) / 2 = 0.975.
    const CGPoint loose = centeredSymbolOrigin(rect, size, false);
    EXPECT_DOUBLE_EQ(loose.x, 4.8);
    EXPECT_DOUBLE_EQ(loose.y, 0.975);
    // Snapping multiplies by the scale, rounds and divides again, so 4.8 becomes 9.6, then 10,
    // then 5.
    const CGPoint snapped = centeredSymbolOrigin(rect, size, true);
    EXPECT_DOUBLE_EQ(snapped.x, 5.0) << "9.6 device pixels round to 10";
    EXPECT_DOUBLE_EQ(snapped.y, 1.0) << "1.95 device pixels round to 2";
}
