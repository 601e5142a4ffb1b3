// DrawingStateTests: blend modes, shadows, transparency layers, mask clips, transforms, dashes and per-corner radii, as pixels.
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <cmath>
#include <thread>

#include "platform/CoreGraphics/Bitmap.h"

#include <gtest/gtest.h>

using namespace platform::graphics;

namespace {

// Draws plain shapes into small bitmaps and reads single pixels back to see what each piece of
// drawing state does. A test makes an empty bitmap here, wraps it in a context, sets the state
// under test, fills or strokes, and probes points chosen well inside or outside the expected
// shape. State stays on the context from one fill to the next, so the order of setting and filling
// matters in these tests. Pixels are read back with colour not multiplied by alpha, and small
// tolerances absorb rounding to bytes.
Bitmap blank(int width, int height, PixelFormat format = PixelFormat::ARGB32)
{
    auto bitmap = Bitmap::create(width, height, format);
    platform::check(bitmap.ok(), "test bitmap");
    return std::move(bitmap).value();
}

// Changes the context's fill colour and leaves it changed. Blend mode, shadow, alpha and clip are
// taken as they stand, which is how the tests apply the state they have just set. Beginning a new
// path keeps an earlier rectangle from being filled again.
void fillRect(DrawingContext& context, CGRect rect, Color color)
{
    context.setFillColor(color);
    context.beginPath();
    context.addRect(rect);
    context.fillPath();
}

} // namespace

TEST(DrawingState, EachBlendModeMeetsAnOpaqueAndAHalfTransparentDestination)
{
    // Red at half alpha drawn over the left half of the source square; blue as the destination.
    struct Case {
        CompositeOperation mode;
        Pixel overOpaque;
        // Source over half-opaque blue, worked through: alpha is 0.5 + 0.5 * 0.5 = 0.75, or 191;
        // red is 0.5 / 0.75, or 170; blue is 0.25 / 0.75, or 85.
        Pixel overHalf;
    } cases[] = {
        {CompositeOperation::SourceOver, {128, 0, 127, 255}, {170, 0, 85, 191}},
        {CompositeOperation::Copy, {255, 0, 0, 128}, {255, 0, 0, 128}},
        {CompositeOperation::SourceIn, {255, 0, 0, 128}, {255, 0, 0, 64}},
        {CompositeOperation::SourceAtop, {128, 0, 127, 255}, {128, 0, 128, 128}},
        {CompositeOperation::DestinationOut, {0, 0, 255, 127}, {0, 0, 255, 64}},
        {CompositeOperation::Clear, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (double destinationAlpha : {1.0, 0.5}) {
            SCOPED_TRACE(testing::Message() << int(c.mode) << " over alpha " << destinationAlpha);
            Bitmap bitmap = blank(4, 4);
            CairoDrawingContext context(bitmap);
            fillRect(context, CGRectMake(0, 0, 4, 4), Color::sRGB(0, 0, 1, destinationAlpha));
            // Set after the blue is laid down. Were it set earlier, the blue itself would be
            // combined with an empty bitmap, and SourceIn, for one, would leave nothing to draw
            // over.
            context.setBlendMode(c.mode);
            fillRect(context, CGRectMake(0, 0, 2, 4), Color::sRGB(1, 0, 0, 0.5));
            const Pixel expected = destinationAlpha == 1 ? c.overOpaque : c.overHalf;
            const Pixel got = bitmap.pixel(1, 1);
            EXPECT_NEAR(got.alpha, expected.alpha, 2);
            // A fully transparent pixel has no meaningful colour, so colour is compared only where
            // some alpha is expected.
            if (expected.alpha > 0) {
                EXPECT_NEAR(got.red, expected.red, 3);
                EXPECT_NEAR(got.blue, expected.blue, 3);
            }
            // SourceIn is left out because cairo's IN operator is not bounded by the shape: it can
            // also clear pixels the shape doesn't cover, such as (3, 1).
            if (c.mode != CompositeOperation::SourceIn) {
                EXPECT_NEAR(bitmap.pixel(3, 1).alpha, destinationAlpha * 255, 1) << "outside the shape stays";
            }
        }
    }
}

TEST(DrawingState, AShadowFallsBelowItsFillAndNeverOverIt)
{
    Bitmap bitmap = blank(60, 60);
    CairoDrawingContext context(bitmap);
    context.setShadow(Shadow{CGSizeMake(8, 8), 4, Color::black(1)});
    fillRect(context, CGRectMake(10, 10, 20, 20), Color::white());
    EXPECT_EQ(bitmap.pixel(20, 20), (Pixel{255, 255, 255, 255})) << "the fill is drawn over its own shadow";
    // The fill covers 10 to 30 on both axes and its shadow 18 to 38, so (34, 34) lies in the
    // shadow and clear of the fill.
    const Pixel cast = bitmap.pixel(34, 34);
    EXPECT_GT(cast.alpha, 100) << "offset down and to the right";
    EXPECT_EQ(cast.red, 0);
    EXPECT_EQ(bitmap.pixel(6, 6).alpha, 0) << "nothing up and to the left";
    // Both points are on one row, so only the distance to the shadow's right edge at 38 differs:
    // 35 is inside it and 39 just past it.
    EXPECT_LT(bitmap.pixel(39, 20).alpha, bitmap.pixel(35, 20).alpha) << "blurred toward its edge";

    // The offset is in device pixels' points: a backing scale doubles it, a transform leaves it.
    Bitmap doubled = blank(120, 120);
    CairoDrawingContext scaled(doubled, 2);
    scaled.translate(5, 5);
    scaled.setShadow(Shadow{CGSizeMake(8, 0), 0, Color::black(1)});
    // The translation puts the fill at 10 to 30 points, which is 20 to 60 pixels across. The
    // 8-point offset is 16 pixels, so the shadow ends at 76: pixel 70 is covered and pixel 78 is
    // not.
    fillRect(scaled, CGRectMake(5, 5, 20, 20), Color::white());
    EXPECT_EQ(doubled.pixel(20 + 40 + 10, 40).alpha, 255) << "the shadow reaches 16 pixels past the fill's edge";
    EXPECT_EQ(doubled.pixel(20 + 40 + 18, 40).alpha, 0);
}

TEST(DrawingState, AShadowOfAShapeOutsideTheClipStillFallsInsideIt)
{
    Bitmap bitmap = blank(40, 20);
    CairoDrawingContext context(bitmap);
    context.beginPath();
    context.addRect(CGRectMake(0, 0, 20, 20));
    context.clipToPath();
    // The offset moves the shadow of the shape at 20 to 40 exactly onto the clip at 0 to 20.
    // Skipping a fill because its own shape misses the clip would lose this shadow.
    context.setShadow(Shadow{CGSizeMake(-20, 0), 0, Color::sRGB(0, 1, 0)});
    fillRect(context, CGRectMake(20, 0, 20, 20), Color::white());
    EXPECT_EQ(bitmap.pixel(10, 10), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(bitmap.pixel(30, 10).alpha, 0) << "the shape itself is clipped away";
}

TEST(DrawingState, ATransparencyLayerIsCompositedOnceAtItsAlpha)
{
    Bitmap bitmap = blank(30, 10);
    CairoDrawingContext context(bitmap);
    context.setAlpha(0.5);
    // The alpha in force here applies to the finished layer, and fills inside it start out opaque.
    // Drawn straight to the bitmap, two half-opaque squares would reach 0.75 in the overlap, or
    // 191 instead of 128.
    context.beginTransparencyLayer();
    // Two overlapping opaque squares: inside the layer the overlap is simply opaque.
    fillRect(context, CGRectMake(0, 0, 20, 10), Color::sRGB(1, 0, 0));
    fillRect(context, CGRectMake(10, 0, 20, 10), Color::sRGB(1, 0, 0));
    context.endTransparencyLayer();
    for (int x : {5, 15, 25})
        EXPECT_NEAR(bitmap.pixel(x, 5).alpha, 128, 1) << x << ": the overlap no darker than the rest";
    context.endTransparencyLayer();   // unmatched: nothing happens
    EXPECT_NEAR(bitmap.pixel(15, 5).alpha, 128, 1);
}

TEST(DrawingState, AMaskClipLetsThroughItsAlpha)
{
    // Opaque on the left, a quarter on the right.
    Bitmap mask = blank(20, 10, PixelFormat::Alpha8);
    {
        CairoDrawingContext masking(mask);
        fillRect(masking, CGRectMake(0, 0, 10, 10), Color::white());
        fillRect(masking, CGRectMake(10, 0, 10, 10), Color::white(0.25));
    }
    Bitmap bitmap = blank(30, 10);
    CairoDrawingContext context(bitmap);
    // The clip is part of the saved state, so saving first is what lets the restore below take the
    // mask off again.
    context.save();
    context.clipToMask(mask, CGRectMake(0, 0, 20, 10));
    fillRect(context, CGRectMake(0, 0, 30, 10), Color::white());
    context.restore();
    EXPECT_EQ(bitmap.pixel(2, 5).alpha, 255);
    EXPECT_NEAR(bitmap.pixel(18, 5).alpha, 64, 1);
    EXPECT_EQ(bitmap.pixel(25, 5).alpha, 0) << "outside the mask's rectangle";
    fillRect(context, CGRectMake(25, 0, 5, 10), Color::white());
    EXPECT_EQ(bitmap.pixel(27, 5).alpha, 255) << "restore lifts the mask";
}

TEST(DrawingState, ARotationOfAQuarterTurnAboutACentre)
{
    Bitmap bitmap = blank(40, 40);
    CairoDrawingContext context(bitmap);
    EXPECT_TRUE(context.isFlipped());
    // With y running down, a positive quarter turn looks clockwise: (30, 20) goes to (20, 30), and
    // the bar at 24 to 36 across ends up at 24 to 36 down.
    context.concatenateTransform(CGAffineTransformRotateAbout(M_PI / 2, CGPointMake(20, 20)));
    // A bar to the right of the centre turns to below it.
    fillRect(context, CGRectMake(24, 18, 12, 4), Color::white());
    EXPECT_EQ(bitmap.pixel(20, 30).alpha, 255);
    EXPECT_EQ(bitmap.pixel(30, 20).alpha, 0);
    const CGPoint moved = CGPointApplyAffineTransform(CGPointMake(30, 20), context.currentTransform());
    EXPECT_NEAR(moved.x, 20, 1e-9);
    EXPECT_NEAR(moved.y, 30, 1e-9);
    context.scale(1, -1);
    EXPECT_FALSE(context.isFlipped()) << "turned over";
}

TEST(DrawingState, DashesCapsAndJoins)
{
    Bitmap bitmap = blank(40, 20);
    CairoDrawingContext context(bitmap);
    context.setStrokeColor(Color::white());
    context.setLineWidth(2);
    // Four on and four off from the start of the line: ink at 0 to 4, a gap at 4 to 8, ink again
    // at 8 to 12. The probes at 2, 6 and 10 sit in the middle of each.
    context.setLineDash(0, {4, 4});
    context.beginPath();
    context.moveTo({0, 5});
    context.lineTo({40, 5});
    context.strokePath();
    EXPECT_EQ(bitmap.pixel(2, 5).alpha, 255);
    EXPECT_EQ(bitmap.pixel(6, 5).alpha, 0) << "a gap";
    EXPECT_EQ(bitmap.pixel(10, 5).alpha, 255);

    // An empty list goes back to a solid line; otherwise the dashes would carry over into the
    // strokes below.
    context.setLineDash(0, {});
    context.setLineCap(LineCap::Square);
    context.beginPath();
    context.moveTo({10, 15});
    context.lineTo({20, 15});
    context.strokePath();
    // The cap adds half the line width, here one pixel, so the line that ends at 20 also covers
    // pixel 20.
    EXPECT_EQ(bitmap.pixel(20, 15).alpha, 255) << "a square cap reaches past the end";
    // Handing cairo a negative dash length puts its context into an error state in which later
    // drawing has no effect, so the list has to be turned away before it gets there.
    context.setLineDash(0, {-1, 2});   // refused: solid
    context.beginPath();
    context.moveTo({30, 15});
    context.lineTo({40, 15});
    context.strokePath();
    EXPECT_EQ(bitmap.pixel(35, 15).alpha, 255);
}

TEST(DrawingState, EachCornerHasItsOwnRadius)
{
    Bitmap bitmap = blank(40, 40);
    CairoDrawingContext context(bitmap);
    context.setFillColor(Color::white());
    context.beginPath();
    context.addRoundedRect(CGRectMake(0, 0, 40, 40), CornerRadii{12, 0, 6, 20});
    context.fillPath();
    struct Probe {
        int x, y;
        // Any coverage counts as inked, so the empty probes lie wholly outside their arcs. The
        // nearest point of pixel (4, 35) is about 21.2 from the arc's centre at (20, 20), beyond
        // the radius of 20; with a radius of 12 the same pixel would be filled.
        bool inked;
    } probes[] = {
        {2, 2, false},   // top left, 12
        {39, 0, true},   // top right, square
        {39, 39, false}, // bottom right, 6
        {36, 36, true},
        {4, 35, false},  // bottom left, 20: cut deeper
        {20, 20, true},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(bitmap.pixel(p.x, p.y).alpha > 0, p.inked) << p.x << "," << p.y;
}

TEST(DrawingState, AlphaBitmapsAndFrozenImages)
{
    Bitmap mask = blank(8, 8, PixelFormat::Alpha8);
    {
        CairoDrawingContext context(mask);
        fillRect(context, CGRectMake(0, 0, 4, 8), Color::white(0.5));
    }
    EXPECT_EQ(mask.format(), PixelFormat::Alpha8);
    EXPECT_NEAR(mask.pixel(1, 1).alpha, 128, 1);
    EXPECT_EQ(mask.pixel(1, 1).red, 0);
    EXPECT_EQ(mask.pixel(6, 1).alpha, 0);
    EXPECT_FALSE(Bitmap::create(Bitmap::kMaxSide + 1, 1, PixelFormat::Alpha8).ok());

    // The mask is moved from here, so everything asked of it has to come before this line.
    auto frozen = Bitmap::freeze(std::move(mask));
    // Two threads draw the one frozen image at once.
    auto drawFrozen = [&frozen](int* alpha) {
        Bitmap into = blank(8, 8);
        CairoDrawingContext context(into);
        context.drawImage(*frozen, CGRectMake(0, 0, 8, 8));
        *alpha = into.pixel(1, 1).alpha;
    };
    int first = 0, second = 0;
    // The thread writes through a pointer to a local and reads the frozen image by reference, so
    // it must be joined before either goes away and before the second result is read. Each thread
    // has its own bitmap and context; the frozen image is all they share.
    std::thread other(drawFrozen, &second);
    drawFrozen(&first);
    other.join();
    EXPECT_NEAR(first, 128, 1);
    EXPECT_EQ(second, first);
}
