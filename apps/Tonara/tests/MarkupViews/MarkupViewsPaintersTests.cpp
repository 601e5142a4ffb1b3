// MarkupViewsPaintersTests: the inner shadow inside the shape or the stroke, and the hatching beyond the maximum volume, as pixels.
#include "TNQXInnerShadowPainter.h"
#include "TNQXMaxVolumeTrackPainter.h"

#include <cstdlib>
#include <filesystem>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"

#include "QXClasses.h"

#include <gtest/gtest.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace platform::graphics;

namespace {

// Wraps the dictionary under a "painter" key and has painterForKey build it, so the tests go
// through the same lookup by nsClass that a real info would use. The registration comes first
// because that lookup has to know the TNQX painter classes. A result that is ok but holds null
// fails the check too, so callers may dereference what they get.
std::shared_ptr<QXPainter> painterOf(Dictionary dictionary)
{
    TNQXRegisterMarkupViewPainters();
    auto holder = QXInfo::infoWithDictionary(Value(Dictionary{{"painter", Value(std::move(dictionary))}}));
    auto painter = QXPainter::painterForKey(*holder, "painter");
    platform::check(painter.ok() && painter.value(), "test painter");
    return painter.value();
}

// The tests read alpha 0 as "nothing was drawn here", so they depend on a new bitmap starting out
// fully transparent.
Bitmap blank(int width, int height)
{
    auto bitmap = Bitmap::create(width, height);
    platform::check(bitmap.ok(), "test bitmap");
    return std::move(bitmap).value();
}

// The size is in points and the bitmap in pixels: 60 by 40 at scale 2 gives a bitmap of 120 by 80,
// while the painter is still handed a rectangle of 60 by 40. The scope makes the bitmap's context
// the current one, which is where the painter draws.
Bitmap drawn(QXPainter& painter, CGSize size, const std::optional<Value>& value = std::nullopt, double scale = 1)
{
    Bitmap bitmap = blank(int(size.width * scale), int(size.height * scale));
    GraphicsContext::Scope scope(GraphicsContext::withBitmap(bitmap, scale));
    painter.drawInRect(CGRectMake(0, 0, size.width, size.height), value);
    return bitmap;
}

bool samePixels(const Bitmap& a, const Bitmap& b)
{
    // Unequal sizes count as different, and ruling them out first keeps the loop below from
    // reading outside b.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!(a.pixel(x, y) == b.pixel(x, y)))
                return false;
        }
    }
    return true;
}

// A white rounded card 60 × 40 framed in grey, 3 wide.
Dictionary card(Dictionary extra = {})
{
    Dictionary info{{"nsClass", Value(QXClass("TNQXInnerShadowPainter"))}, {"qxFillColor", "#FFFFFF"},
        {"qxFrameColor", "#808080"}, {"qxStrokeWidth", 3}, {"qxCornerRadius", 8}};
    // The extras are set after the defaults and so replace them: passing qxStrokeWidth 0 gives the
    // same card without its frame of 3.
    for (const auto& [key, value] : extra)
        info.set(key, value);
    return info;
}

// The offset matters to the tests below: it makes the top edge darker than the bottom one, which
// is how they tell the direction of the fall.
const Value kShadow = Value(Dictionary{{"qxHexColor", "#000000"}, {"qxAlpha", 100}, {"qxBlur", 2}, {"qxOffset", -3}});

// A layout whose rectangle and insets a test sets by hand. Changes made after setFlex reach the
// painter through the shared object, which the last test uses to shrink the frame.
struct TrackLayout final : QXPainterLayout {
    CGRect frameRect;
    QXEdgeInsets insetsOfTrack;
    CGRect frame() const override { return frameRect; }
    QXEdgeInsets insets() const override { return insetsOfTrack; }
};

// A 100 × 10 track with 5-point sides inside a 110 × 10 frame, its ends fully rounded, hatched in red.
std::shared_ptr<QXPainter> track(const std::shared_ptr<TrackLayout>& layout)
{
    auto painter = painterOf(Dictionary{{"nsClass", Value(QXClass("TNQXMaxVolumeTrackPainter"))}, {"qxFrameColor", "#FF0000"},
        {"qxStrokeWidth", 1}, {"qxCornerRadius", 5}});
    layout->frameRect = CGRectMake(0, 0, 110, 10);
    // With 5 taken from either side of the 110 wide frame, the track runs from x = 5 to x = 105.
    // The column numbers in the tests below come from this.
    layout->insetsOfTrack = {0, 5, 0, 5};
    painter->setFlex(layout);
    return painter;
}

// The hatch drawn alone (the base outline left out): a painter without the base's frame.
Bitmap hatched(QXPainter& painter, const std::optional<Value>& value)
{
    Bitmap bitmap = blank(110, 10);
    GraphicsContext::Scope scope(GraphicsContext::withBitmap(bitmap));
    // Calling drawContentWithValue directly skips the painting that drawInRect would add. No
    // rectangle is passed, so the position comes from the layout given to setFlex, and the bitmap
    // is sized to match that frame.
    painter.drawContentWithValue(value);
    return bitmap;
}

// Counts the columns in the half-open range from fromX up to but not including toX that have ink
// in at least one row. A column counts once however many of its pixels are inked.
int inkedColumns(const Bitmap& bitmap, int fromX, int toX)
{
    int columns = 0;
    for (int x = fromX; x < toX; ++x) {
        bool inked = false;
        for (int y = 0; y < bitmap.height(); ++y)
            inked = inked || bitmap.pixel(x, y).alpha > 0;
        columns += inked;
    }
    return columns;
}

} // namespace

TEST(TNQXInnerShadowPainter, WithoutAnInnerShadowItDrawsExactlyAsTheBase)
{
    auto painter = painterOf(card());
    // The same card with only the class replaced, so a difference in pixels could come from
    // nothing but the subclass.
    auto base = painterOf([] {
        Dictionary plain = card();
        plain.set("nsClass", Value(QXClass("QXPainter")));
        return plain;
    }());
    EXPECT_FALSE(painter->innerShadow);
    EXPECT_TRUE(samePixels(drawn(*painter, CGSizeMake(60, 40)), drawn(*base, CGSizeMake(60, 40))));
}

TEST(TNQXInnerShadowPainter, TheShadowLiesOnlyInsideTheShape)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // Unframed: a stroke of 0.
        auto painter = painterOf(card({{"qxInnerShadow", kShadow}, {"qxStrokeWidth", 0}}));
        auto plain = painterOf(card({{"qxStrokeWidth", 0}}));
        const Bitmap shadowed = drawn(*painter, CGSizeMake(60, 40), std::nullopt, scale);
        const Bitmap base = drawn(*plain, CGSizeMake(60, 40), std::nullopt, scale);
        // Sample points are given in points and multiplied by s, so (30, 1) reads pixel (60, 2) at
        // scale 2 and both passes look at the same spot of the card.
        const int s = int(scale);
        // Falling from the top edge (an offset of -3 is downwards): dark at the top, white lower down.
        EXPECT_LT(shadowed.pixel(30 * s, 1 * s).red, 160);
        EXPECT_EQ(shadowed.pixel(30 * s, 20 * s), (Pixel{255, 255, 255, 255}));
        EXPECT_GT(shadowed.pixel(30 * s, 38 * s).red, shadowed.pixel(30 * s, 1 * s).red) << "lighter at the bottom";
        // Outside the shape nothing changes: not even the hidden frame's edge.
        for (int y = 0; y < shadowed.height(); ++y) {
            for (int x = 0; x < shadowed.width(); ++x) {
                // The unshadowed drawing serves as the mask. Only pixels it left fully transparent
                // are compared, so partly covered ones along the rounded edge are not held to this
                // rule.
                if (base.pixel(x, y).alpha == 0) {
                    ASSERT_EQ(shadowed.pixel(x, y).alpha, 0) << x << "," << y;
                }
            }
        }
    }
}

TEST(TNQXInnerShadowPainter, InsideTheStrokeTheFrameStaysAsTheBaseDrewIt)
{
    auto painter = painterOf(card({{"qxInnerShadow", kShadow}, {"qxInnerShadowInsideStroke", true}}));
    auto whole = painterOf(card({{"qxInnerShadow", kShadow}}));
    EXPECT_TRUE(std::dynamic_pointer_cast<TNQXInnerShadowPainter>(painter)->shadowsInsideStroke);
    const Bitmap inside = drawn(*painter, CGSizeMake(60, 40));
    const Bitmap across = drawn(*whole, CGSizeMake(60, 40));
    // The frame colour #808080 as a pixel. Row 1 lies within the stroke of 3 and row 4 just past
    // it, which is why those two rows are sampled below.
    const Pixel grey{128, 128, 128, 255};
    EXPECT_EQ(inside.pixel(30, 1), grey) << "the stroke itself is not shadowed";
    EXPECT_NE(across.pixel(30, 1), grey) << "while the whole-shape shadow darkens it";
    EXPECT_LT(inside.pixel(30, 4).red, 200) << "the shadow starts inside the stroke";
    EXPECT_EQ(inside.pixel(30, 25), (Pixel{255, 255, 255, 255}));

    // A stroke of half the rectangle or more leaves no inside: only the base painting.
    auto wide = painterOf(card({{"qxInnerShadow", kShadow}, {"qxInnerShadowInsideStroke", true}, {"qxStrokeWidth", 20}}));
    // A stroke of 20 taken from both sides of a height of 40 leaves 0. The comparison card is the
    // same class without a shadow, which the first test shows to draw as the base does.
    auto wideBase = painterOf(card({{"qxStrokeWidth", 20}}));
    EXPECT_TRUE(samePixels(drawn(*wide, CGSizeMake(60, 40)), drawn(*wideBase, CGSizeMake(60, 40))));
}

TEST(TNQXInnerShadowPainter, WithoutAContextNothingIsDrawnAndTheShadowIsKept)
{
    auto painter = painterOf(card({{"qxInnerShadow", kShadow}}));
    // With a context current, the call below would really paint and the case without one would go
    // untested, so the test stops here if it finds one.
    ASSERT_FALSE(QXPainter::currentContext());
    painter->drawRoundRectInRect(CGRectMake(0, 0, 60, 40));
    EXPECT_TRUE(painter->innerShadow) << "put back after the base has drawn";
}

TEST(TNQXMaxVolumeTrackPainter, HatchesOnlyBeyondTheValueInsideTheRoundedTrack)
{
    auto layout = std::make_shared<TrackLayout>();
    auto painter = track(layout);
    struct Case {
        // An x position in the layout's coordinates, not a fraction. The value -20 lies left of
        // the track and is held to its left side at 5, while 105 is the right side itself and
        // leaves nothing to hatch.
        double value;
        int firstColumn;   // -1: nothing drawn
    } cases[] = {{5, 5}, {-20, 5}, {55, 55}, {105, -1}, {130, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Bitmap bitmap = hatched(*painter, Value(c.value));
        if (c.firstColumn < 0) {
            EXPECT_EQ(inkedColumns(bitmap, 0, 110), 0) << "at or beyond the right end";
            continue;
        }
        EXPECT_EQ(inkedColumns(bitmap, 0, c.firstColumn), 0) << "nothing before the value";
        // Hatching has gaps and the ends are rounded, so three quarters of the columns are enough.
        // From 55 there are 50 columns, and 50 * 3 / 4 is 37 in whole numbers, so at least 38 must
        // be inked.
        EXPECT_GT(inkedColumns(bitmap, c.firstColumn, 105), (105 - c.firstColumn) * 3 / 4);
        EXPECT_EQ(inkedColumns(bitmap, 105, 110), 0) << "nothing past the track's right side";
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 110; ++x) {
                const Pixel p = bitmap.pixel(x, y);
                if (p.alpha > 0) {
                    // Pure red has no green at any coverage, so this holds for partly covered edge
                    // pixels as well.
                    EXPECT_EQ(p.green, 0) << "hatched in the frame colour";
                }
            }
        }
        // The track's rounded ends cut the corners: its very corner stays clear.
        EXPECT_EQ(bitmap.pixel(5, 0).alpha, 0);
        // Column 104 and row 9 are the last ones inside the track, diagonally opposite the corner
        // checked above.
        EXPECT_EQ(bitmap.pixel(104, 9).alpha, 0);
    }
}

// Each case takes away one thing the hatching needs. The value 50 lies between 5 and 105, where
// the test above shows hatching, so the value is not what leaves the bitmap empty.
TEST(TNQXMaxVolumeTrackPainter, NothingWithoutALayoutANumberOrAFrameColour)
{
    auto layout = std::make_shared<TrackLayout>();
    auto painter = track(layout);
    EXPECT_EQ(inkedColumns(hatched(*painter, Value("50")), 0, 110), 0) << "not a number";
    EXPECT_EQ(inkedColumns(hatched(*painter, std::nullopt), 0, 110), 0);
    // The colour is removed from a copy so that the painter itself still has one for the last
    // case, where the layout alone should stop the drawing.
    auto uncoloured = painter->copy();
    uncoloured->frameColor.reset();
    EXPECT_EQ(inkedColumns(hatched(*uncoloured, Value(50)), 0, 110), 0) << "no frame colour";
    auto unplaced = track(layout);
    unplaced->setFlex(nullptr);
    EXPECT_EQ(inkedColumns(hatched(*unplaced, Value(50)), 0, 110), 0) << "no layout";
    // A width of 10 less 5 on either side is 0. The painter already shares this layout and needs
    // no second setFlex.
    layout->frameRect = CGRectMake(0, 0, 10, 10);   // nothing left once the insets are taken
    EXPECT_EQ(inkedColumns(hatched(*painter, Value(0)), 0, 110), 0);
}
