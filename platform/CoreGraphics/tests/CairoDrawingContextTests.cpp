// CairoDrawingContextTests: shapes, corners, nested state, clips, transforms and text as pixels.
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/SystemSymbols.h"

#include <gtest/gtest.h>

using namespace platform::graphics;

namespace {

// Draws small shapes, text, images and symbols into bitmaps and judges the result by single pixels
// or by how many pixels have ink. blank() supplies a transparent target and stops the test
// program's work through check() if none can be made, so callers need not test for it.
// inkedPixels() serves for shapes whose exact outline is not fixed: tests compare two counts or
// set a loose lower bound. The symbol tests also change the shared catalogue and put it back.
Bitmap blank(int width, int height)
{
    auto bitmap = Bitmap::create(width, height);
    platform::check(bitmap.ok(), "test bitmap");
    return std::move(bitmap).value();
}

// Opaque pixels in a column range, over the whole height.
int inkedPixels(const Bitmap& bitmap, int fromX = 0, int toX = -1)
{
    // A pixel counts as soon as its alpha is above zero, so faint edge pixels are included. toX is
    // exclusive, and a negative value means the bitmap's right edge.
    int count = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = fromX; x < (toX < 0 ? bitmap.width() : toX); ++x)
            count += bitmap.pixel(x, y).alpha > 0;
    }
    return count;
}

} // namespace

TEST(CairoDrawingContext, RoundedCornersLeaveTheCornerClearAndContinuousOnesCutDeeper)
{
    Bitmap circular = blank(100, 100);
    Bitmap continuous = blank(100, 100);
    // Both bitmaps get the same rectangle and radius, so the corner style alone can explain a
    // difference in ink.
    for (auto [bitmap, style] : {std::pair{&circular, CornerStyle::Circular}, std::pair{&continuous, CornerStyle::Continuous}}) {
        CairoDrawingContext context(*bitmap);
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRoundedRect(CGRectMake(0, 0, 100, 100), 24, style);
        context.fillPath();
    }
    for (const Bitmap* bitmap : {&circular, &continuous}) {
        EXPECT_EQ(bitmap->pixel(50, 50).alpha, 255);
        // The centre of pixel (1, 1) is 22.5 from the corner circle's centre at (24, 24) on each
        // axis, about 31.8 away, well outside the radius of 24.
        EXPECT_EQ(bitmap->pixel(1, 1).alpha, 0) << "the corner itself is cut off";
        EXPECT_EQ(bitmap->pixel(50, 0).alpha, 255) << "the middle of an edge is straight";
    }
    // A continuous corner begins further along the edge than a circular one of the same radius.
    EXPECT_GT(inkedPixels(circular, 0, 30), inkedPixels(continuous, 0, 30));
}

TEST(CairoDrawingContext, RadiusIsLimitedToHalfTheShorterSide)
{
    Bitmap bitmap = blank(40, 10);
    CairoDrawingContext context(bitmap);
    context.setFillColor(Color::white());
    context.beginPath();
    // The radius of 100 is cut to 5, half of the height, which makes both ends half circles. Pixel
    // (0, 0) then lies about 6.4 from the end's centre and stays clear.
    context.addRoundedRect(CGRectMake(0, 0, 40, 10), 100);
    context.fillPath();
    EXPECT_EQ(bitmap.pixel(20, 5).alpha, 255) << "a capsule, not a degenerate path";
    EXPECT_EQ(bitmap.pixel(0, 0).alpha, 0);
}

TEST(CairoDrawingContext, AlphaTransformAndClipNestWithSaveAndRestore)
{
    Bitmap bitmap = blank(40, 20);
    CairoDrawingContext context(bitmap);
    context.setFillColor(Color::white());
    context.save();
    context.setAlpha(0.5);
    // The offset applies to the clip and to the later rectangle alike: the clip covers columns 20
    // to 39, and the rectangle starting at -20 lands on columns 0 to 39, so only its right half is
    // drawn.
    context.translate(20, 0);
    context.beginPath();
    context.addRect(CGRectMake(0, 0, 20, 20));
    context.clipToPath();
    context.beginPath();
    context.addRect(CGRectMake(-20, 0, 40, 10));   // Half of it lies outside the clip.
    context.fillPath();
    context.restore();
    context.beginPath();
    // This rectangle lies outside the old clip and would move 20 to the right under the old
    // offset, so an opaque pixel at (5, 15) needs offset, clip and alpha all to be restored.
    context.addRect(CGRectMake(0, 10, 10, 10));
    context.fillPath();

    EXPECT_EQ(bitmap.pixel(10, 5).alpha, 0) << "clipped away";
    EXPECT_NEAR(bitmap.pixel(30, 5).alpha, 128, 1) << "translated, at half opacity";
    EXPECT_EQ(bitmap.pixel(5, 15).alpha, 255) << "restore brings back full opacity, no offset and no clip";
    context.restore();   // One restore too many changes nothing.
    context.beginPath();
    // Pixel (0, 0) was clipped away earlier and is still clear, so ink here proves that drawing
    // goes on working after the extra restore.
    context.addRect(CGRectMake(0, 0, 1, 1));
    context.fillPath();
    EXPECT_EQ(bitmap.pixel(0, 0).alpha, 255);
}

TEST(CairoDrawingContext, ScaleMapsPointsToPixelsAndRefusesZero)
{
    Bitmap bitmap = blank(20, 20);
    // The second argument is the backing scale: 5 points cover pixels 0 to 9, which makes 9 the
    // last filled pixel and 10 the first clear one.
    CairoDrawingContext context(bitmap, 2);
    context.setFillColor(Color::white());
    context.scale(0, 1);   // Would make every later drawing vanish.
    context.beginPath();
    context.addRect(CGRectMake(0, 0, 5, 5));
    context.fillPath();
    EXPECT_EQ(bitmap.pixel(9, 9).alpha, 255) << "5 points at a backing scale of 2 are 10 pixels";
    EXPECT_EQ(bitmap.pixel(10, 10).alpha, 0);
}

TEST(CairoDrawingContext, TextIsMeasuredDrawnInTheFillColourAndCutAtItsRectangle)
{
    Bitmap bitmap = blank(200, 30);
    CairoDrawingContext context(bitmap);
    const Font font = Font::system(12, FontWeight::Medium);
    // Fonts differ between machines, so widths are only compared with each other and the height
    // has just a lower bound.
    const CGSize shortSize = context.measureText("Speakers", font);
    const CGSize longSize = context.measureText("Speakers in the living room", font);
    EXPECT_GT(shortSize.width, 0);
    EXPECT_GT(longSize.width, shortSize.width);
    EXPECT_GT(shortSize.height, 10);

    context.setFillColor(Color{1, 0, 0, 1});
    context.drawText("Speakers in the living room and more", font, CGRectMake(10, 5, 80, 20));
    EXPECT_GT(inkedPixels(bitmap, 10, 90), 50);
    // The rectangle ends at column 90; that column is left out of both counts, so a soft edge
    // there does not matter.
    EXPECT_EQ(inkedPixels(bitmap, 91, 200), 0) << "the tail is cut off at the rectangle's width";
    // Glyph edges are only partly covered, so the search looks for one fully opaque pixel of pure
    // red anywhere in the text's area.
    bool sawRed = false;
    for (int x = 10; x < 90 && !sawRed; ++x) {
        for (int y = 0; y < 30 && !sawRed; ++y)
            sawRed = bitmap.pixel(x, y).alpha == 255 && bitmap.pixel(x, y).red == 255 && bitmap.pixel(x, y).green == 0;
    }
    EXPECT_TRUE(sawRed);
}

TEST(CairoDrawingContext, DigitsOfTheMonospacedDigitsFaceAreAllOneWidth)
{
    Bitmap target = blank(10, 10);
    CairoDrawingContext context(target);
    Font digits = Font::system(13);
    digits.monospacedDigits = true;
    const double ones = context.measureText("1111", digits).width;
    EXPECT_GT(ones, 0);
    // In a proportional face a 1 is often narrower than an 8 or a 0, so "1111" is the telling
    // reference. The mixed "4747" also covers neighbouring digits that differ.
    for (const char* number : {"8888", "0000", "4747"})
        EXPECT_DOUBLE_EQ(context.measureText(number, digits).width, ones) << number;
}

TEST(CairoDrawingContext, ImagesAreScaledIntoTheirRectangle)
{
    Bitmap source = blank(2, 2);
    {
        CairoDrawingContext context(source);
        context.setFillColor(Color{0, 0, 1, 1});
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 2, 2));
        context.fillPath();
    }
    Bitmap target = blank(20, 20);
    CairoDrawingContext context(target);
    // The 2 by 2 image is enlarged five times, onto pixels 5 to 14. The test reads (10, 10), away
    // from the edges where scaling may blend with the clear surroundings, and (2, 2), which the
    // image must not touch.
    context.drawImage(source, CGRectMake(5, 5, 10, 10));
    EXPECT_EQ(target.pixel(10, 10), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(target.pixel(2, 2).alpha, 0);
}

TEST(SystemSymbols, KnownNamesAreDrawnAndTheCatalogueCanLoseOne)
{
    EXPECT_TRUE(SystemSymbols::contains("speaker.wave.3.fill"));
    EXPECT_FALSE(SystemSymbols::contains("no.such.symbol"));
    SystemSymbols::remove("headphones");
    EXPECT_FALSE(SystemSymbols::contains("headphones"));
    SystemSymbols::add("custom.device");
    EXPECT_TRUE(SystemSymbols::contains("custom.device"));
    // The catalogue is static and shared by the tests in this process, so the changes must be
    // undone here. The checks above are EXPECTs, which carry on after a failure, so this line is
    // still reached.
    SystemSymbols::reset();
    EXPECT_TRUE(SystemSymbols::contains("headphones"));
    EXPECT_FALSE(SystemSymbols::contains("custom.device"));

    Bitmap quiet = blank(40, 32);
    Bitmap loud = blank(40, 32);
    // Both symbols are fitted into the same rectangle; the catalogue was reset above, so its
    // shipped names are in force.
    for (auto [bitmap, name] : {std::pair{&quiet, "speaker.fill"}, std::pair{&loud, "speaker.wave.3.fill"}}) {
        CairoDrawingContext context(*bitmap);
        context.setFillColor(Color::white());
        SystemSymbols::draw(context, name, CGRectMake(0, 0, 40, 32));
    }
    EXPECT_GT(inkedPixels(quiet), 100);
    EXPECT_GT(inkedPixels(loud), inkedPixels(quiet)) << "the waves add ink";
}

TEST(SystemSymbols, TheHearingWarningAndTheConnectionBoltsHaveArtOfTheirOwn)
{
    // A name without art is drawn as a plain disc; the slashed bolt differs from the whole one.
    auto drawn = [](const char* name) {
        Bitmap bitmap = blank(32, 32);
        CairoDrawingContext context(bitmap);
        context.setFillColor(Color::white());
        SystemSymbols::draw(context, name, CGRectMake(0, 0, 32, 32));
        return bitmap;
    };
    // An unknown name gives the ink of the fallback disc. A symbol that fell back to it would have
    // exactly this count, so requiring less ink proves separate art, which contains() alone
    // cannot: an added name may have none.
    const int discInk = inkedPixels(drawn("no.such.symbol"));
    for (const char* name : {"ear.trianglebadge.exclamationmark", "bolt.fill", "bolt.slash.fill"}) {
        EXPECT_TRUE(SystemSymbols::contains(name)) << name;
        const int ink = inkedPixels(drawn(name));
        EXPECT_GT(ink, 40) << name;
        EXPECT_LT(ink, discInk) << name;
    }
    // Different counts are enough to show two different pictures, though equal counts would not
    // prove them the same.
    EXPECT_NE(inkedPixels(drawn("bolt.fill")), inkedPixels(drawn("bolt.slash.fill")));
}

TEST(SystemSymbols, TheEditingAndAnsweringMarksHaveArtOfTheirOwn)
{
    // A name without art is drawn as a plain disc: each of these must draw its own shape.
    auto drawn = [](const char* name) {
        Bitmap bitmap = blank(32, 32);
        CairoDrawingContext context(bitmap);
        context.setFillColor(Color::white());
        SystemSymbols::draw(context, name, CGRectMake(0, 0, 32, 32));
        return bitmap;
    };
    const Bitmap disc = drawn("no.such.symbol");
    const int discInk = inkedPixels(disc);
    struct Case {
        const char* name;
        bool cutOutOfADisc;
        int clearX, clearY;   // A pixel inside the disc where the mark is cut out; unused for a mark alone.
    };
    // The pencil and the cross both pass through the disc's centre, so (16, 16) must be clear for
    // them. The checkmark runs lower, so its clear pixel is (11, 18), on its left part.
    for (const Case& c : {Case{"pencil", false, 0, 0}, Case{"pencil.circle.fill", true, 16, 16},
             Case{"xmark.circle.fill", true, 16, 16}, Case{"checkmark.circle.fill", true, 11, 18}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SystemSymbols::contains(c.name));
        const Bitmap symbol = drawn(c.name);
        const int ink = inkedPixels(symbol);
        EXPECT_GT(ink, 40);
        EXPECT_LT(ink, discInk) << "the mark is cut out, or drawn alone";
        // A mark cut from a disc must leave the rim inked and one known pixel clear; a mark drawn
        // alone is the other way round, with ink in the middle and a clear corner.
        if (c.cutOutOfADisc) {
            // The disc's rim stays: the pixels just inside its edge at the top, left and bottom.
            EXPECT_GT(symbol.pixel(16, 1).alpha, 0);
            EXPECT_GT(symbol.pixel(1, 16).alpha, 0);
            EXPECT_GT(symbol.pixel(16, 30).alpha, 0);
            EXPECT_EQ(symbol.pixel(c.clearX, c.clearY).alpha, 0) << "the mark is cut out of the disc";
        } else {
            // A full disc would leave this corner clear and the middle inked as well, so it is the
            // ink comparison above that tells the pencil from the fallback.
            EXPECT_EQ(symbol.pixel(2, 2).alpha, 0);
            EXPECT_GT(symbol.pixel(16, 16).alpha, 0) << "the pencil's body crosses the middle";
        }
    }
    // The pixel that must be clear for the pencil and the cross must be inked here, so a checkmark
    // cut straight through the centre would fail.
    EXPECT_GT(drawn("checkmark.circle.fill").pixel(16, 16).alpha, 0) << "the checkmark passes below the middle";
}
