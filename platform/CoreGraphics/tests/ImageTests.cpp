// ImageTests: images drawn on demand at each context's device pixels, flipped or not; templates tinted through their alpha; operations and fractions; tinted copies; square bitmaps; and a picture of the tints.
#include "platform/CoreGraphics/Image.h"

#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/CoreGraphics/SystemSymbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

using namespace platform::graphics;

namespace {

// What a handler saw when it was called.
struct Call {
    // In the coordinates the handler draws in.
    CGRect destination;
    // The same rectangle through the handler's own transform, which reveals the resolution it was
    // asked to draw at.
    CGRect destinationInDevicePixels;
    bool hadCurrentContext;
};

// A 10 by 10 template: opaque over its first three rows (in its own
// coordinates), half transparent over the next two, clear below.
Image stripes(std::vector<Call>* calls, bool flipped)
{
    // The handler keeps the bare pointer to the call list, so the list must outlive the image and
    // whatever copies still run this handler. With null, nothing is recorded.
    auto image = Image::drawn(CGSizeMake(10, 10), flipped, [calls](DrawingContext& context, CGRect destination) {
        auto current = GraphicsContext::current();
        // Compares addresses: the current context must wrap the very drawing context passed in,
        // not just another one with equal settings.
        const bool hasCurrent = current && current->drawingContext() == &context;
        if (calls)
            calls->push_back({destination, context.convertRectToDeviceSpace(destination), hasCurrent});
        // The black is arbitrary for a tinted template, which takes its shape from alpha alone.
        context.setFillColor(Color::black());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 10, 3));
        context.fillPath();
        context.setFillColor(Color::black(0.5));
        context.beginPath();
        context.addRect(CGRectMake(0, 3, 10, 2));
        context.fillPath();
        return true;
    });
    EXPECT_TRUE(image);
    image->setTemplate(true);
    return *image;
}

// Sizes here are pixels, since the filling context has no backing scale. A test may later draw on
// the result at scale 2, and then has half as many points to work with.
Bitmap filled(int width, int height, Color color)
{
    auto bitmap = Bitmap::create(width, height);
    EXPECT_TRUE(bitmap);
    CairoDrawingContext context(*bitmap);
    context.setFillColor(color);
    context.beginPath();
    context.addRect(CGRectMake(0, 0, width, height));
    context.fillPath();
    return std::move(*bitmap);
}

// The default tolerance leaves room for rounding where half-transparent colours are blended in
// bytes.
void expectNear(Pixel actual, Pixel expected, int tolerance = 2)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

} // namespace

TEST(Image, DrawnOnDemandIsDrawnAfreshAtEachContextsDevicePixels)
{
    struct Row {
        const char* name;
        double scale;
        bool flipped;
        int opaqueRow;   // a pixel row inside the opaque stripe
        int clearRow;    // one the stripes never reach
    };
    // The opaque stripe is 3 points deep: flipped at scale 2 it covers pixel rows 0 to 6, so row 5
    // is in it. Not flipped, it sits at the bottom instead, on rows 7 to 10 at scale 1 and 14 to
    // 20 at scale 2, with the clear half above.
    const Row rows[] = {
        {"flipped at scale 1", 1, true, 1, 8},
        {"flipped at scale 2", 2, true, 5, 16},
        {"not flipped at scale 1: its y runs upwards", 1, false, 8, 1},
        {"not flipped at scale 2", 2, false, 15, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Call> calls;
        const Image image = stripes(&calls, row.flipped);
        const int side = int(10 * row.scale);
        auto bitmap = Bitmap::create(side, side);
        ASSERT_TRUE(bitmap);
        {
            CairoDrawingContext context(*bitmap, row.scale);
            // Drawn twice to show that the first result is not kept and reused. The second pass
            // puts opaque black on opaque black, so the pixels checked below come out the same.
            image.draw(context, CGRectMake(0, 0, 10, 10));
            image.draw(context, CGRectMake(0, 0, 10, 10));
        }
        ASSERT_EQ(calls.size(), 2u) << "each draw runs the handler";
        EXPECT_TRUE(CGRectEqualToRect(calls[0].destination, CGRectMake(0, 0, 10, 10)));
        EXPECT_DOUBLE_EQ(calls[0].destinationInDevicePixels.size.width, side) << "the handler draws at the device's pixels";
        EXPECT_TRUE(calls[0].hadCurrentContext) << "its pixels are the current context while it draws";
        EXPECT_EQ(bitmap->pixel(side / 2, row.opaqueRow), (Pixel {0, 0, 0, 255}));
        EXPECT_EQ(bitmap->pixel(side / 2, row.clearRow).alpha, 0);
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr) << "drawing leaves no context current";
}

TEST(Image, ATemplateTintedFillsOnlyWhereItsAlphaIs)
{
    const Image image = stripes(nullptr, true);
    struct Row {
        const char* name;
        Color tint;
        Pixel opaque;
        Pixel half;   // over the white below
    };
    // Over white, the half stripe shows half tint and half white, so red gives (255, 128, 128).
    // With the half-opaque blue the alphas multiply to 0.25, leaving 0.75 of the white's red and
    // green, or 191.
    const Row rows[] = {
        {"red", Color::sRGB(1, 0, 0), {255, 0, 0, 255}, {255, 128, 128, 255}},
        {"a Display P3 green, converted", *Color::sRGB(0, 1, 0).converted(ColorSpace::DisplayP3), {0, 255, 0, 255}, {128, 255, 128, 255}},
        {"a half-opaque blue", Color::sRGB(0, 0, 1, 0.5), {128, 128, 255, 255}, {191, 191, 255, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bitmap bitmap = filled(20, 20, Color::white());
        {
            // At scale 2, pixel rows 2, 8 and 15 are about 1, 4 and 7.5 points down: in the opaque
            // stripe, the half stripe and the clear part.
            CairoDrawingContext context(bitmap, 2);
            image.draw(context, CGRectMake(0, 0, 10, 10), CompositeOperation::SourceOver, 1, row.tint);
        }
        expectNear(bitmap.pixel(10, 2), row.opaque);
        expectNear(bitmap.pixel(10, 8), row.half);
        EXPECT_EQ(bitmap.pixel(10, 15), (Pixel {255, 255, 255, 255})) << "no tint where the template is clear";
    }
}

TEST(Image, IsMetWithTheOperationAtTheFraction)
{
    const Image image = stripes(nullptr, true);
    struct Row {
        const char* name;
        CompositeOperation operation;
        double fraction;
        Pixel opaque;
        Pixel clear;   // where the template is clear, over the grey that was there
    };
    // At a half, red is mixed equally with the grey: (255 + 128) / 2 is about 191, and 128 / 2 is
    // 64. Copy also replaces what lies under the clear part, while SourceOver and DestinationOut
    // leave that alone. A fraction that is not a number counts as 0.
    const Row rows[] = {
        {"over, whole", CompositeOperation::SourceOver, 1, {255, 0, 0, 255}, {128, 128, 128, 255}},
        {"over, at a half", CompositeOperation::SourceOver, 0.5, {191, 64, 64, 255}, {128, 128, 128, 255}},
        {"copy replaces the clear part too", CompositeOperation::Copy, 1, {255, 0, 0, 255}, {0, 0, 0, 0}},
        {"destination out cuts the image away", CompositeOperation::DestinationOut, 1, {0, 0, 0, 0}, {128, 128, 128, 255}},
        {"not a number draws it at none", CompositeOperation::SourceOver, std::nan(""), {128, 128, 128, 255}, {128, 128, 128, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bitmap bitmap = filled(10, 10, Color::sRGB(0.5, 0.5, 0.5));
        {
            CairoDrawingContext context(bitmap);
            image.draw(context, CGRectMake(0, 0, 10, 10), row.operation, row.fraction, Color::sRGB(1, 0, 0));
        }
        const Pixel opaque = bitmap.pixel(5, 1);
        const Pixel clear = bitmap.pixel(5, 8);
        // Where nothing should be left, alpha alone is compared, as the colour of a clear pixel
        // means nothing.
        if (row.opaque.alpha == 0)
            EXPECT_EQ(opaque.alpha, 0);
        else
            expectNear(opaque, row.opaque);
        if (row.clear.alpha == 0)
            EXPECT_EQ(clear.alpha, 0);
        else
            expectNear(clear, row.clear);
    }
}

TEST(Image, ATintedCopyDrawsTintedAndIsNoTemplate)
{
    const Image image = stripes(nullptr, true);
    // Tinting returns a new image, and the checks below make sure the original is still a
    // template.
    const Image copy = image.tinted(Color::sRGB(0, 0, 1));
    EXPECT_FALSE(copy.isTemplate());
    EXPECT_TRUE(image.isTemplate());
    EXPECT_TRUE(CGSizeEqualToSize(copy.size(), image.size()));
    EXPECT_NE(copy, image);
    Bitmap bitmap = filled(10, 10, Color::white());
    {
        CairoDrawingContext context(bitmap);
        // No tint is passed, so the blue must come from the copy itself.
        copy.draw(context, CGRectMake(0, 0, 10, 10));
    }
    EXPECT_EQ(bitmap.pixel(5, 1), (Pixel {0, 0, 255, 255}));
    EXPECT_EQ(bitmap.pixel(5, 8), (Pixel {255, 255, 255, 255}));
}

TEST(Image, AHandlerThatFailsOrABadRectangleDrawsNothing)
{
    // Paints before it reports failure, so the test shows that what was already drawn is thrown
    // away and doesn't reach the target.
    auto failing = Image::drawn(CGSizeMake(4, 4), true, [](DrawingContext& context, CGRect) {
        context.setFillColor(Color::black());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 4, 4));
        context.fillPath();
        return false;
    });
    ASSERT_TRUE(failing);
    const Image image = stripes(nullptr, true);
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        const Image* image;
        CGRect rect;
    };
    // Apart from the first, these rows use a handler that works, so the rectangle alone must stop
    // the drawing.
    const Row rows[] = {
        {"a handler that reports failure", &*failing, CGRectMake(0, 0, 4, 4)},
        {"an empty rectangle", &image, CGRectMake(0, 0, 0, 4)},
        {"a rectangle that is not a number", &image, CGRectMake(0, 0, std::nan(""), 4)},
        {"an infinite rectangle", &image, CGRectMake(0, 0, inf, inf)},
        {"more device pixels than a bitmap may have", &image, CGRectMake(0, 0, Bitmap::kMaxSide + 1, 4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bitmap bitmap = filled(4, 4, Color::white());
        {
            CairoDrawingContext context(bitmap);
            // Copy with a red tint would alter the white whether the image is opaque or clear at
            // the probed pixel, so any drawing at all would show.
            row.image->draw(context, row.rect, CompositeOperation::Copy, 1, Color::sRGB(1, 0, 0));
        }
        EXPECT_EQ(bitmap.pixel(1, 1), (Pixel {255, 255, 255, 255}));
    }
}

TEST(Image, DrawnOnDemandRefusesSizesThatAreNotFinitePositiveAndBounded)
{
    auto draw = [](DrawingContext&, CGRect) { return true; };
    struct Row {
        const char* name;
        CGSize size;
        bool ok;
    };
    // The bound is inclusive: a side of exactly the largest bitmap side is accepted and one more
    // is refused. Either side being bad is enough to refuse the size.
    const Row rows[] = {
        {"icon", CGSizeMake(16, 16), true},
        {"largest", CGSizeMake(Bitmap::kMaxSide, 1), true},
        {"zero", CGSizeMake(0, 16), false},
        {"negative", CGSizeMake(16, -1), false},
        {"not a number", CGSizeMake(std::nan(""), 16), false},
        {"infinite", CGSizeMake(16, std::numeric_limits<double>::infinity()), false},
        {"past the bound", CGSizeMake(Bitmap::kMaxSide + 1, 16), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto image = Image::drawn(row.size, true, draw);
        ASSERT_EQ(image.ok(), row.ok);
        if (!image) {
            EXPECT_EQ(image.error().domain, kGraphicsErrorDomain);
        }
    }
}

TEST(Image, ASquareBitmapHasItsSideInPixelsAtItsScaleWithTheImageFittedInside)
{
    // Declared before the image, whose handler holds it by reference.
    std::vector<Call> calls;
    // Twice as wide as tall: fitted into a square it takes the middle half of the rows.
    auto wide = Image::drawn(CGSizeMake(20, 10), true, [&calls](DrawingContext& context, CGRect destination) {
        calls.push_back({destination, context.convertRectToDeviceSpace(destination), true});
        context.setFillColor(Color::black());
        context.beginPath();
        context.addRect(destination);
        context.fillPath();
        return true;
    });
    ASSERT_TRUE(wide);
    struct Row {
        const char* name;
        // The side in pixels, whatever the scale: 64 at scale 2 is still a 64-pixel bitmap, which
        // is 32 points across.
        int dimension;
        double scale;
        bool ok;
    };
    const Row rows[] = {
        {"an icon file's 128 pixels at scale 1", 128, 1, true},
        {"64 pixels at scale 2", 64, 2, true},
        {"no pixels", 0, 1, false},
        {"past the bound", Bitmap::kMaxSide + 1, 1, false},
        {"scale 0", 64, 0, false},
        {"scale not a number", 64, std::nan(""), false},
        {"infinite scale", 64, std::numeric_limits<double>::infinity(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One image serves all the rows, so calls left over from the previous row would spoil the
        // count.
        calls.clear();
        auto square = wide->squareBitmap(row.dimension, row.scale);
        ASSERT_EQ(square.ok(), row.ok);
        if (!square) {
            // A bad dimension or scale is turned away before the handler gets to run.
            EXPECT_TRUE(calls.empty());
            continue;
        }
        EXPECT_EQ(square->bitmap.width(), row.dimension);
        EXPECT_EQ(square->bitmap.height(), row.dimension);
        EXPECT_EQ(square->scale, row.scale);
        ASSERT_EQ(calls.size(), 1u);
        // The 20 by 10 image keeps its shape: in 128 pixels it is 128 wide and 64 high.
        EXPECT_DOUBLE_EQ(calls[0].destinationInDevicePixels.size.height, row.dimension / 2.0);
        // For 128 pixels the fitted image covers rows 32 to 96. The probes fall at row 64 inside
        // it, row 16 above it and row 111 below it.
        const int middle = row.dimension / 2;
        EXPECT_EQ(square->bitmap.pixel(middle, middle).alpha, 255);
        EXPECT_EQ(square->bitmap.pixel(middle, row.dimension / 8).alpha, 0) << "above the fitted image";
        EXPECT_EQ(square->bitmap.pixel(middle, row.dimension - 1 - row.dimension / 8).alpha, 0) << "below it";
    }
}

// A person can look at the tinting: one template drawn in three tints, at
// scale 1 above and at scale 2 below, written where TONARA_PICTURE_DIR says.
TEST(Image, ATemplateInThreeTintsAtTwoScalesIsAPicture)
{
    // A speaker with two sound waves, the outer one half transparent, drawn with y upwards.
    auto speaker = Image::drawn(CGSizeMake(24, 24), false, [](DrawingContext& context, CGRect) {
        context.setFillColor(Color::black());
        context.beginPath();
        context.moveTo(CGPointMake(3, 9));
        context.lineTo(CGPointMake(7, 9));
        context.lineTo(CGPointMake(12, 4));
        context.lineTo(CGPointMake(12, 20));
        context.lineTo(CGPointMake(7, 15));
        context.lineTo(CGPointMake(3, 15));
        context.closePath();
        context.fillPath();
        context.beginPath();
        context.addEllipse(CGRectMake(14, 9, 4, 6));
        context.fillPath();
        // Half alpha here comes out as a paler tint in the picture, since a template keeps its own
        // transparency.
        context.setFillColor(Color::black(0.5));
        context.beginPath();
        context.addRoundedRect(CGRectMake(19, 6, 3, 12), 1.5);
        context.fillPath();
        return true;
    });
    ASSERT_TRUE(speaker);
    speaker->setTemplate(true);
    // One tint from each of three spaces, so the picture also exercises the conversion to the
    // bitmap's sRGB.
    const Color tints[] = {Color::sRGB(0.9, 0.1, 0.1), Color::displayP3(0.1, 0.6, 0.3), Color::grey(0.5)};
    // A cell fits the 24-point icon with a 12-point margin at scale 1, and is filled exactly by
    // the same icon at scale 2.
    constexpr double kCell = 48;
    auto picture = Bitmap::create(int(kCell * 3), int(kCell * 2));
    ASSERT_TRUE(picture);
    {
        CairoDrawingContext context(*picture);
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, kCell * 3, kCell * 2));
        context.fillPath();
        for (size_t column = 0; column < 3; ++column) {
            // Scale 1: one pixel a point, the icon 24 points in a 48-point cell.
            speaker->draw(context, CGRectMake(column * kCell + 12, 12, 24, 24), CompositeOperation::SourceOver, 1, tints[column]);
            // Scale 2: the same 24 points in twice the pixels, drawn afresh at that scale.
            context.save();
            // Moved before scaling, so the offset counts in unscaled cells. The other way round,
            // every offset would be doubled and the icons would land outside their cells.
            context.translate(column * kCell, kCell);
            context.scale(2, 2);
            speaker->draw(context, CGRectMake(0, 0, 24, 24), CompositeOperation::SourceOver, 1, tints[column]);
            context.restore();
        }
    }
    // The body of the speaker, in each tint, at both scales; the gap between the waves stays white.
    for (size_t column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const Color srgb = *tints[column].converted(ColorSpace::SRGB);
        // A colour from Display P3 can have sRGB components below 0 or above 1. They are clamped
        // as a bitmap must hold them, because converting an out-of-range number to a byte would
        // not give the nearest one.
        auto byte = [](double component) { return uint8_t(std::lround(std::clamp(component, 0.0, 1.0) * 255)); };
        const Pixel tint {byte(srgb.red), byte(srgb.green), byte(srgb.blue), 255};
        // Point (9, 12) of the icon, inside the speaker's body. The line after probes the same
        // point at scale 2, where 18 / 2 = 9 and 24 / 2 = 12.
        expectNear(picture->pixel(int(column * kCell + 12 + 9), 12 + 12), tint);
        expectNear(picture->pixel(int(column * kCell + 18), int(kCell + 24)), tint);
        // Point 18 across falls in the one-point gap between the ellipse, which ends at 18, and
        // the bar, which starts at 19.
        expectNear(picture->pixel(int(column * kCell + 12 + 18), 12 + 12), Pixel {255, 255, 255, 255});
    }
    const auto folder = std::filesystem::path(::testing::TempDir()) / "image-tints";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(picture->writePNG(folder / "template-tints.png"));
    // With the variable set, a second copy goes to that folder, which has to exist already: unlike
    // the temporary one, it is not created here.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "template-tints.png"));
    }
}

TEST(SystemSymbols, ASymbolsNaturalSizeIsItsPointSizeHighAndItsArtsAspectWide)
{
    struct Case {
        const char* name;
        double pointSize;
        CGSize size;
    };
    // The height is the point size and the width follows in proportion: a battery 26 high is 55
    // wide, so at 13 it is 27.5. The width is not rounded to a whole point.
    const Case cases[] = {
        {"checkmark", 15, CGSizeMake(15, 15)},
        {"chevron.right", 16, CGSizeMake(10, 16)},
        {"chevron.compact.up", 6, CGSizeMake(16, 6)},
        {"battery.50", 13, CGSizeMake(27.5, 13)},
        {"battery.100", 26, CGSizeMake(55, 26)},
        {"battery.0", 13, CGSizeMake(27.5, 13)},
        {"airpodspro.chargingcase.wireless.fill", 13, CGSizeMake(16, 13)},
        {"speaker.wave.3.fill", 16, CGSizeMake(20, 16)},
        {"headphones", 10, CGSizeMake(10, 10)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const CGSize size = SystemSymbols::naturalSize(row.name, row.pointSize);
        EXPECT_DOUBLE_EQ(size.width, row.size.width);
        EXPECT_DOUBLE_EQ(size.height, row.size.height);
    }
}

TEST(Image, EachBatterySymbolFillsItsShareOfTheBody)
{
    // Inked pixels along the middle row of the body, left of the cap.
    auto filledColumns = [](const char* name) {
        // The battery's natural size at 26 points, so the symbol is drawn without stretching.
        auto pixels = Bitmap::create(55, 26);
        platform::check(pixels.ok(), "battery pixels");
        {
            CairoDrawingContext context(*pixels);
            context.setFillColor(Color::black());
            SystemSymbols::draw(context, name, CGRectMake(0, 0, 55, 26));
        }
        int inked = 0;
        // Stops at column 50 so that the cap, which is there at any charge, is not counted as
        // fill.
        for (int x = 0; x < 50; ++x)
            inked += pixels->pixel(x, 13).alpha > 128;
        return inked;
    };
    const int empty = filledColumns("battery.0"), quarter = filledColumns("battery.25"), half = filledColumns("battery.50");
    const int threeQuarters = filledColumns("battery.75"), full = filledColumns("battery.100");
    EXPECT_GT(empty, 0) << "the outline";
    EXPECT_LT(empty, quarter);
    EXPECT_LT(quarter, half);
    EXPECT_LT(half, threeQuarters);
    EXPECT_LT(threeQuarters, full);
    // From a quarter to full is 0.75 * 40 = 30 columns. Taking the difference cancels the outline,
    // which both counts include, and the margin allows for soft or rounded ends.
    EXPECT_NEAR(full - quarter, 30, 3) << "three quarters of the 40-pixel bar";
    for (const char* name : {"battery.0", "battery.25", "battery.50", "battery.75", "battery.100"})
        EXPECT_TRUE(SystemSymbols::contains(name)) << name;
}

TEST(Image, RepresentationsDrawFromTheFirstThatReachesTheDevicesScale)
{
    // Each scale's bitmap in its own colour, to see which one a context draws from.
    auto colourAt = [](double scale) {
        // Four points a side at the given scale, so each bitmap covers the same area in points
        // with more pixels.
        auto bitmap = Bitmap::create(int(4 * scale), int(4 * scale)).value();
        auto context = GraphicsContext::withBitmap(bitmap, scale);
        context->drawingContext()->setFillColor(scale == 1 ? Color::sRGB(1, 0, 0) : Color::sRGB(0, 0, 1));
        context->drawingContext()->beginPath();
        context->drawingContext()->addRect(CGRectMake(0, 0, 4, 4));
        context->drawingContext()->fillPath();
        return ImageRepresentation {Bitmap::freeze(std::move(bitmap)), scale, ColorSpace::DisplayP3};
    };
    const Image image = Image::withRepresentations(CGSizeMake(4, 4), {colourAt(1), colourAt(2)}).value();
    // Scale 3 is beyond both bitmaps. The test expects no red there, so the scale 1 bitmap must
    // not be the one it falls back on.
    for (double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        auto target = Bitmap::create(int(4 * scale), int(4 * scale)).value();
        auto context = GraphicsContext::withBitmap(target, scale);
        image.draw(*context->drawingContext(), CGRectMake(0, 0, 4, 4));
        EXPECT_EQ(target.pixel(2, 2).red, scale == 1 ? 255 : 0);
    }
    // An image needs at least one representation, so an empty list is refused at creation and not
    // found out when drawing.
    EXPECT_FALSE(Image::withRepresentations(CGSizeMake(4, 4), {}).ok());
}
