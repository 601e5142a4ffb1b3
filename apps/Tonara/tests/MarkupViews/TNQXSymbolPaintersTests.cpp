// TNQXSymbolPaintersTests: the ink measured once per size and the vertical mirror about it, the horizontal mirror,
// and the filled-when-on square with its fallbacks to the plain symbol.
#include "TNQXFilledWhenOnSymbolPainter.h"
#include "TNQXHorizontalFlipSymbolPainter.h"
#include "TNQXVerticalFlipSymbolPainter.h"

#include <cstdlib>

#include "platform/AppKit/SystemColors.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/CoreGraphics/SystemSymbols.h"

#include "QXClasses.h"
#include "QXMarkupPainter.h"

#include <gtest/gtest.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace platform::graphics;

namespace {

// Art of our own: a name the catalogue knows without art of its own, drawn as a disc filling its rectangle.
constexpr const char* kSyntheticArt = "test.synthetic.disc";

// Of the class named, or of the one the dictionary names when `className` is null.
std::shared_ptr<QXPainter> painterOf(const char* className, Dictionary dictionary)
{
    // The class names must be registered before a painter can be made from a dictionary that names
    // one.
    TNQXRegisterSymbolPainters();
    if (className)
        dictionary.set("nsClass", Value(QXClass(className)));
    // Painters are looked up by key in an info, so the dictionary is wrapped in a holder with the
    // single key "painter".
    auto holder = QXInfo::infoWithDictionary(Value(Dictionary{{"painter", Value(std::move(dictionary))}}));
    auto painter = QXPainter::painterForKey(*holder, "painter");
    // Stops at once when no painter is made, so the callers can use the result without a null
    // check.
    platform::check(painter.ok() && painter.value(), "a test's painter");
    return painter.value();
}

// The painter drawn into `rect` of a transparent bitmap of `size` at `scale`.
Bitmap drawn(QXPainter& painter, CGSize size, CGRect rect, double scale, std::optional<Value> value = std::nullopt)
{
    // The bitmap is counted in pixels: 12 points at scale 4 make 48. The context gets the same
    // scale, so `rect` stays in points.
    auto bitmap = Bitmap::create(int(size.width * scale), int(size.height * scale));
    platform::check(bitmap.ok(), "a test's bitmap");
    {
        // The inner block ends the scope before the bitmap is moved out, so the context is no
        // longer current by then.
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, scale));
        painter.drawInRect(rect, value);
    }
    return std::move(bitmap).value();
}

// Mirrored edges are rasterised afresh: their coverage may differ a little.
constexpr int kEdgeTolerance = 16;

// Alpha is enough for the mirror test, whose art is tinted plain black. The casts let the
// difference go below zero before its absolute value is taken.
int alphaDifference(const Pixel& a, const Pixel& b)
{
    return std::abs(int(a.alpha) - int(b.alpha));
}

// The symbol catalogue is shared, so the disc is added for each test and taken out again after it.
class SymbolPainters : public ::testing::Test {
protected:
    SymbolPainters() { SystemSymbols::add(kSyntheticArt); }
    ~SymbolPainters() override { SystemSymbols::reset(); }
};

} // namespace

TEST_F(SymbolPainters, TheInkDropIsHalfTheDifferenceOfTheEmptyRowsAboveAndBelowTheInk)
{
    struct Row {
        const char* name;
        const char* symbol;
        Dictionary insets;   // where the disc is drawn inside the 10 × 10 rectangle
        double drop;
    };
    // A drop is in points and positive downwards. With 40 rows for 10 points, the first case has 0
    // empty rows above and 20 below: (0 - 20) / 2 = -10 rows, or -2.5 points. Equal insets of 2
    // leave 8 rows on either side and give 0.
    const Row rows[] = {
        {"ink in the top half, rows 0 to 19 of 40", kSyntheticArt, Dictionary{{"b", 5}}, -2.5},
        {"ink in the bottom half", kSyntheticArt, Dictionary{{"t", 5}}, 2.5},
        {"ink in the middle", kSyntheticArt, Dictionary{{"t", 2}, {"b", 2}}, 0},
        {"no ink", "no.such.symbol", Dictionary{}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto painter = std::static_pointer_cast<TNQXVerticalFlipSymbolPainter>(painterOf("TNQXVerticalFlipSymbolPainter",
            Dictionary{{"qxSymbolName", row.symbol}, {"qxEdgeInsets", row.insets}, {"qxTintColor", "#000000"}}));
        EXPECT_DOUBLE_EQ(painter->symbolInkDrop(std::nullopt, 10, 10), row.drop);
    }
    auto painter = std::static_pointer_cast<TNQXVerticalFlipSymbolPainter>(
        painterOf("TNQXVerticalFlipSymbolPainter", Dictionary{{"qxSymbolName", kSyntheticArt}}));
    // A zero or negative side returns 0 before anything is measured, although this painter does
    // have a symbol to draw.
    EXPECT_EQ(painter->symbolInkDrop(std::nullopt, 0, 10), 0) << "no size, no bitmap";
    EXPECT_EQ(painter->symbolInkDrop(std::nullopt, 10, -1), 0);
}

TEST_F(SymbolPainters, TheInkIsMeasuredOncePerSizeAndAgainAfterANewInfo)
{
    auto painter = std::static_pointer_cast<TNQXVerticalFlipSymbolPainter>(painterOf("TNQXVerticalFlipSymbolPainter",
        Dictionary{{"qxSymbolName", kSyntheticArt}, {"qxEdgeInsets", Dictionary{{"b", 5}}}}));
    // Only the origin differs between these two drawings, so the second must reuse the first one's
    // measurement.
    drawn(*painter, {20, 20}, CGRectMake(0, 0, 10, 10), 1);
    drawn(*painter, {20, 20}, CGRectMake(5, 5, 10, 10), 1);
    EXPECT_EQ(painter->inkMeasurements, 1) << "the same size, wherever it is drawn";
    EXPECT_DOUBLE_EQ(painter->inkDrop, -2.5);
    // Compares the size the measurement was made for; with it kept, a copy need not measure again
    // at that size.
    auto copy = std::static_pointer_cast<TNQXVerticalFlipSymbolPainter>(painter->copy());
    EXPECT_EQ(copy->inkDropSize, painter->inkDropSize) << "a copy keeps the measurement";
    drawn(*painter, {20, 20}, CGRectMake(0, 0, 20, 20), 1);
    EXPECT_EQ(painter->inkMeasurements, 2) << "a new size";
    // The very same info is set again, and that alone is enough to drop the measurement.
    ASSERT_TRUE(painter->vlSetInfo(painter->info).ok());
    EXPECT_FALSE(painter->inkDropSize);
    // The size is the one measured last, so only the forgotten measurement can raise the count to
    // 3. It is made at the next drawing, not when the info is set.
    drawn(*painter, {20, 20}, CGRectMake(0, 0, 20, 20), 1);
    EXPECT_EQ(painter->inkMeasurements, 3) << "a new info forgets the measurement";
}

TEST_F(SymbolPainters, TheFlipsMirrorTheSymbolsPixelsAndKeepItsInkWhereItWas)
{
    // The checkmark is lopsided both ways, and sits in the top part of its rectangle here.
    const Dictionary art{{"qxSymbolName", "checkmark"}, {"qxTintColor", "#000000"}, {"qxEdgeInsets", Dictionary{{"b", 4}}}};
    const CGSize size{12, 12};
    const CGRect rect = CGRectMake(0, 0, 12, 12);
    // At four pixels a point the picture's grid is the measurement's.
    const double scale = 4;
    // The unflipped painter with the same art is the reference that both mirrors are compared
    // with, pixel by pixel.
    const Bitmap upright = drawn(*painterOf("QXSystemSymbolPainter", art), size, rect, scale);
    const Bitmap horizontal = drawn(*painterOf("TNQXHorizontalFlipSymbolPainter", art), size, rect, scale);
    auto vertical = std::static_pointer_cast<TNQXVerticalFlipSymbolPainter>(painterOf("TNQXVerticalFlipSymbolPainter", art));
    const Bitmap flipped = drawn(*vertical, size, rect, scale);
    const int w = upright.width(), h = upright.height();
    // The ink's centre row, doubled: the vertical mirror maps row y to row (centre2 - 1 - y).
    const int centre2 = int(std::lround((rect.size.height / 2 + vertical->inkDrop) * scale * 2));
    int ink = 0, horizontalMisses = 0, verticalMisses = 0, asymmetry = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Pixel source = upright.pixel(x, y);
            // Counts pixels that are at least half covered, so that a blank picture, which would
            // match its mirrors perfectly, fails the test.
            ink += source.alpha >= 128;
            horizontalMisses += alphaDifference(horizontal.pixel(w - 1 - x, y), source) > kEdgeTolerance;
            const int mirroredY = centre2 - 1 - y;
            // The ink sits above the middle, so the lower rows map to negative ones. No flipped
            // pixel exists there, and such a source pixel must itself be nearly empty.
            if (mirroredY >= 0 && mirroredY < h)
                verticalMisses += alphaDifference(flipped.pixel(x, mirroredY), source) > kEdgeTolerance;
            else
                verticalMisses += source.alpha > kEdgeTolerance;
            // Compares the upright picture with its own left-to-right mirror. A symmetric symbol
            // would pass the horizontal check without being flipped at all.
            asymmetry += alphaDifference(upright.pixel(w - 1 - x, y), source) > kEdgeTolerance;
        }
    }
    EXPECT_GT(ink, 100);
    EXPECT_GT(asymmetry, 50) << "the art is lopsided, so the mirror shows";
    EXPECT_EQ(horizontalMisses, 0);
    EXPECT_LT(vertical->inkDrop, 0) << "the ink sits above the centre";
    EXPECT_EQ(verticalMisses, 0) << "mirrored about the ink's centre, not the rectangle's";
}

TEST_F(SymbolPainters, FilledWhenOnCutsTheSymbolOutOfASquareOnlyWhenItCan)
{
    // Resolved to plain components, so that it can be compared with the pixels drawn.
    const Color label = platform::appkit::SystemColors::labelColor().resolved();
    struct Row {
        const char* name;
        Dictionary extra;
        std::optional<Value> value;
        bool filled;
        std::optional<Color> corner;   // the square's colour, where it is filled
    };
    // The first three rows fill the square. Each of the others lacks one thing it needs: a value
    // that is on, a value that counts as a number, a symbol name, or a usable font size.
    const Row rows[] = {
        {"on, tinted", Dictionary{{"qxTintColor", "#FF0000"}}, Value(true), true, Color::sRGB(1, 0, 0)},
        {"on as a number", Dictionary{{"qxTintColor", "#FF0000"}}, Value(1), true, Color::sRGB(1, 0, 0)},
        {"on without a tint: the label colour", Dictionary{}, Value(true), true, label},
        {"off", Dictionary{{"qxTintColor", "#FF0000"}}, Value(false), false, std::nullopt},
        {"no value", Dictionary{{"qxTintColor", "#FF0000"}}, std::nullopt, false, std::nullopt},
        {"a text is no number", Dictionary{{"qxTintColor", "#FF0000"}}, Value("1"), false, std::nullopt},
        {"no symbol name", Dictionary{{"qxSymbolName", ""}}, Value(true), false, std::nullopt},
        {"no font size: no configuration", Dictionary{{"qxFontSize", 0}}, Value(true), false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary attributes{{"qxSymbolName", "speaker.fill"}, {"qxFontSize", 12}};
        // An extra replaces the default of the same key: a font size of 0 takes the place of 12,
        // and an empty name that of "speaker.fill".
        for (const auto& [key, value] : row.extra)
            attributes.set(key, value);
        // No class name is passed, because the dictionary built here names its own.
        auto painter = painterOf(nullptr, QXMarkupPainter::filledWhenOnSymbol(attributes, 5, 0.75));
        auto filled = std::dynamic_pointer_cast<TNQXFilledWhenOnSymbolPainter>(painter);
        // Holds for the rows that are not filled too: the same painter is made, and the choice
        // between square and plain symbol falls when it draws.
        ASSERT_TRUE(filled);
        EXPECT_EQ(filled->cornerRadius, 5);
        EXPECT_EQ(filled->filledSymbolScale, 0.75);
        const Bitmap picture = drawn(*painter, {24, 24}, CGRectMake(0, 0, 24, 24), 1, row.value);
        // With a radius of 5 the corner's arc is centred on (5, 5). Pixel (3, 3) has its middle
        // about 2.1 from there and is inside the square; pixel (0, 0) is about 6.4 away and
        // outside.
        const Pixel corner = picture.pixel(3, 3), centre = picture.pixel(12, 12);
        if (row.filled) {
            const Color expected = *row.corner;
            EXPECT_NEAR(corner.alpha, expected.alpha * 255, 1);
            EXPECT_NEAR(corner.red, expected.red * 255, 1);
            EXPECT_NEAR(corner.green, expected.green * 255, 1);
            EXPECT_NEAR(corner.blue, expected.blue * 255, 1);
            EXPECT_EQ(picture.pixel(0, 0).alpha, 0) << "the corner is rounded";
            EXPECT_LT(centre.alpha, 64) << "the symbol is cut out";
        } else {
            EXPECT_EQ(corner.alpha, 0) << "no square";
            // Drawn from the same attributes, extras included, so an empty name or a zero font
            // size affects both pictures alike.
            const Bitmap plain = drawn(*painterOf("QXSystemSymbolPainter", attributes), {24, 24}, CGRectMake(0, 0, 24, 24), 1);
            int differing = 0;
            // Compares whole pixels without tolerance: the fallback must match the plain painter
            // exactly, in colour as well as in shape.
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x)
                    differing += !(picture.pixel(x, y) == plain.pixel(x, y));
            EXPECT_EQ(differing, 0) << "the plain symbol";
        }
    }
}
