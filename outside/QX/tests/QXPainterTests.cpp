// QXPainterTests: painters from infos drawing real pixels: corners, frames, insets, children, variants, text, symbols, knobs, circles.
#include "QXPainter.h"

#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/TextField.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/CoreGraphics/SystemSymbols.h"

#include "QXCirclePainter.h"
#include "QXImagePainter.h"
#include "QXClasses.h"
#include "QXStringPainter.h"
#include "QXSystemSymbolPainter.h"
#include "QXValuePositionPainter.h"

#include <gtest/gtest.h>

#include <functional>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace platform::graphics;

namespace {

// Draws painters made from info dictionaries into small bitmaps and checks single pixels, so the
// tests cover everything from reading the markup to the finished picture. painterOf wraps a
// dictionary under a key and asks QXPainter for the painter under the given styles; drawn makes a
// bitmap context current, lets the painter draw into it and hands the bitmap back. Pixel rows
// count downwards from the top. Text tests replace the shared text measurer so that widths can be
// worked out by hand. The measurer, the drawing slot and the missing-field switch are shared by
// the process and are put back by the test that changes them.
std::shared_ptr<QXPainter> painterOf(Dictionary dictionary, const QXInfo::Styles& styles = {})
{
    // painterForKey reads a painter out of an info that holds it, so the dictionary is wrapped
    // under a key first.
    auto holder = QXInfo::infoWithDictionary(Value(Dictionary{{"painter", Value(std::move(dictionary))}}));
    auto painter = QXPainter::painterForKey(*holder, "painter", styles);
    // Stops on a refused dictionary and also on a successful result that holds no painter, so
    // callers can use the pointer unchecked.
    platform::check(painter.ok() && painter.value(), "test painter");
    return painter.value();
}

// The painter drawn into a fresh bitmap of the rectangle's size, at a scale.
Bitmap drawn(QXPainter& painter, CGSize size, const std::optional<Value>& value = std::nullopt, double scale = 1)
{
    // The size is in points and the bitmap in pixels: 40 × 20 points at scale 2 make 80 × 40
    // pixels. A fraction of a pixel is cut off.
    auto bitmap = Bitmap::create(int(size.width * scale), int(size.height * scale));
    platform::check(bitmap.ok(), "test bitmap");
    {
        // The context is current only inside these braces, so drawing is over before the bitmap is
        // moved out below.
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, scale));
        painter.drawInRect(CGRectMake(0, 0, size.width, size.height), value);
    }
    return std::move(bitmap).value();
}

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

// Fixed advances: half the font size a byte, lines 1.25 sizes high.
struct FixedAdvances {
    FixedAdvances()
    {
        platform::appkit::TextField::setMeasurer([](std::string_view text, const Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
        });
    }
    // Taken off in the destructor, so a test that returns early from a failed ASSERT does not
    // leave its measurer to the next one.
    ~FixedAdvances() { platform::appkit::TextField::setMeasurer(nullptr); }
};

} // namespace

TEST(QXPainter, EachCornerTakesItsOwnRadius)
{
    // The first and third radii belong to opposite corners, top left and bottom right; the other
    // two stay square.
    auto painter = painterOf(Dictionary{{"qxFillColor", "#FF0000"}, {"qxCornerRadii", "10,0,10,0"}});
    const Bitmap bitmap = drawn(*painter, CGSizeMake(40, 30));
    struct Probe {
        int x, y;
        bool inked;
    } corners[] = {{1, 1, false}, {38, 1, true}, {38, 28, false}, {1, 28, true}};
    // The pixel at (1, 1) lies clear of the curve: the arc's centre is (10, 10), and even the
    // pixel's nearest point, (2, 2), is about 11.3 away from it, more than the radius of 10.
    for (const Probe& p : corners)
        EXPECT_EQ(bitmap.pixel(p.x, p.y).alpha > 0, p.inked) << p.x << "," << p.y;
    EXPECT_EQ(bitmap.pixel(20, 15), kRed);
    EXPECT_EQ(painter->fieldNamed("_radii"), (std::array<double, 4>{10, 0, 10, 0}));
    // Switched for the class and not for this painter alone, hence switched back at the end.
    QXPainter::setFieldMissing("_radii", true);
    EXPECT_FALSE(painter->fieldNamed("_radii"));
    QXPainter::setFieldMissing("_radii", false);
}

TEST(QXPainter, TheFrameIsItsStrokeWidthInsideTheShapeAndTheInsetsStayClear)
{
    auto painter = painterOf(Dictionary{{"qxFillColor", "#0000FF"}, {"qxFrameColor", "#FF0000"}, {"qxStrokeWidth", 4},
        {"qxEdgeInsets", Dictionary{{"l", 5}, {"t", 5}, {"r", 5}, {"b", 5}}}});
    // The insets leave the shape from 5 to 35. The frame takes the pixels 5 to 8 on the left and
    // 31 to 34 on the right, and the fill shows between them.
    const Bitmap bitmap = drawn(*painter, CGSizeMake(40, 40));
    EXPECT_EQ(bitmap.pixel(2, 20).alpha, 0) << "inside the insets";
    EXPECT_EQ(bitmap.pixel(5, 20), kRed) << "the frame starts at the shape's edge";
    EXPECT_EQ(bitmap.pixel(8, 20), kRed);
    EXPECT_EQ(bitmap.pixel(9, 20), kBlue) << "and is four points wide";
    EXPECT_EQ(bitmap.pixel(34, 20), kRed);
    EXPECT_EQ(bitmap.pixel(36, 20).alpha, 0);
}

TEST(QXPainter, ChildrenDrawOverTheirParentAndTheIntroUnderIt)
{
    auto painter = painterOf(Dictionary{{"qxFillColor", "#0000FF"},
        {"qxIntroPainter", Dictionary{{"qxFillColor", "#00FF00"}}},
        {"qxPainters", platform::foundation::Array{Value(Dictionary{{"qxFillColor", "#FF0000"},
                           {"qxEdgeInsets", Dictionary{{"l", 10}, {"t", 0}, {"r", 0}, {"b", 0}}}})}},
        {"qxEdgeInsets", Dictionary{{"l", 0}, {"t", 0}, {"r", 5}, {"b", 0}}}});
    const Bitmap bitmap = drawn(*painter, CGSizeMake(30, 10));
    // The intro painter is green; blue here shows that it was drawn first and then covered by the
    // parent's fill.
    EXPECT_EQ(bitmap.pixel(5, 5), kBlue);
    EXPECT_EQ(bitmap.pixel(15, 5), kRed) << "the child over its parent";
    // The parent stops at 25 because of its right inset of 5, yet the child reaches this far. A
    // child is laid out in the full rectangle given to the parent, not in what the parent's insets
    // leave.
    EXPECT_EQ(bitmap.pixel(27, 5), kRed);
    EXPECT_EQ(painter->childPainters.size(), 1u);
    ASSERT_TRUE(painter->introPainter);

    // A copy is a painter of its own.
    auto copied = painter->copy();
    // The children are copied along with their parent. Were they shared, this green would show up
    // in the original as well.
    copied->childPainters[0]->fillColor = QXColor{0, 1, 0, 1};
    EXPECT_EQ(painter->childPainters[0]->fillColor, (QXColor{1, 0, 0, 1}));
}

TEST(QXPainter, AStateVariantChangesOnlyWhatItGives)
{
    const Dictionary info{{"qxFillColor", "#0000FF"}, {"qxCornerRadius", 4}, {"pressed", Dictionary{{"qxFillColor", "#FF0000"}}}};
    auto plain = painterOf(info);
    // The same dictionary is read again with a style. The entry named after the style is laid over
    // the rest, so a painter has its variant settled when it is made, not when it is drawn.
    auto pressed = painterOf(info, {"pressed"});
    EXPECT_EQ(drawn(*plain, CGSizeMake(20, 20)).pixel(10, 10), kBlue);
    EXPECT_EQ(drawn(*pressed, CGSizeMake(20, 20)).pixel(10, 10), kRed);
    // The variant gives no radius, so the 4 from the outer dictionary holds for both.
    EXPECT_EQ(pressed->radii, plain->radii);
}

TEST(QXPainter, EveryColourTakesTheVariantsOfTheStylesThePainterIsMadeFor)
{
    // The template goes into the shared info dictionary, where the colours below find it by name.
    // Its three greys differ, so each result tells which variant was taken.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Dictionary{{"PainterInk", Value(Dictionary{{"qxP3HexColor", 0x222222},
        {"lightMode", Dictionary{{"qxP3HexColor", 0x111111}}}, {"darkMode", Dictionary{{"qxP3HexColor", 0xEEEEEE}}}})}})
                    .ok());
    // A colour that switches in its own dictionary, and one that takes its variants from a template.
    const Value switching {Dictionary{{"qxP3HexColor", 0x0000FF}, {"darkMode", Dictionary{{"qxP3HexColor", 0xFF0000}}}}};
    // The "+" key names the template to take the entries from. The variants arrive with them, so
    // they must be resolved after the template is merged in.
    const Value templated {Dictionary{{"+", "PainterInk"}}};
    struct Case {
        const char* name;
        Dictionary info;
        // Each colour sits somewhere else, in the painter, its shadow, a subclass or a child, so
        // each row brings its own way of reading it.
        std::function<std::optional<QXColor>(const QXPainter&)> colour;
    } const cases[] = {
        {"fill", Dictionary{{"qxFillColor", templated}}, [](const QXPainter& p) { return p.fillColor; }},
        {"frame", Dictionary{{"qxFrameColor", templated}}, [](const QXPainter& p) { return p.frameColor; }},
        {"back", Dictionary{{"qxBackColor", templated}}, [](const QXPainter& p) { return p.backColor; }},
        {"shadow", Dictionary{{"qxShadow", Dictionary{{"qxShadowColor", templated}}}},
            [](const QXPainter& p) { return p.shadow ? std::optional(p.shadow->color) : std::nullopt; }},
        {"text", Dictionary{{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontColor", templated}},
            [](const QXPainter& p) {
                // The text painter keeps a platform colour, so it is rebuilt as a QXColor to be
                // compared as hex like the rest. The cast to a reference throws if the info made
                // some other class.
                const Color& ink = dynamic_cast<const QXStringPainter&>(p).attributes.color;
                return std::optional(QXColor {ink.red, ink.green, ink.blue, ink.alpha});
            }},
        {"symbol", Dictionary{{"nsClass", Value(QXClass("QXSystemSymbolPainter"))}, {"qxTintColor", templated}},
            [](const QXPainter& p) { return dynamic_cast<const QXSystemSymbolPainter&>(p).tintColor; }},
        {"child", Dictionary{{"qxPainters", platform::foundation::Array {Value(Dictionary{{"qxFillColor", templated}})}}},
            [](const QXPainter& p) { return p.childPainters.at(0)->fillColor; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A style the dictionary has no entry for, here keyWindow, changes nothing and does not
        // get in the way of darkMode.
        EXPECT_EQ(c.colour(*painterOf(c.info, {"darkMode", "keyWindow"}))->hexString(), "#EEEEEE");
        EXPECT_EQ(c.colour(*painterOf(c.info, {"lightMode"}))->hexString(), "#111111");
        EXPECT_EQ(c.colour(*painterOf(c.info))->hexString(), "#222222");
    }
    EXPECT_EQ(painterOf(Dictionary{{"qxFillColor", switching}}, {"darkMode"})->fillColor, (QXColor {1, 0, 0, 1}));
    // This dictionary has no lightMode entry, so its base blue stays.
    EXPECT_EQ(painterOf(Dictionary{{"qxFillColor", switching}}, {"lightMode"})->fillColor, (QXColor {0, 0, 1, 1}));
    EXPECT_EQ(painterOf(Dictionary{{"qxFillColor", "PainterInk"}}, {"darkMode"})->fillColor->hexString(), "#EEEEEE")
        << "a template named by its name";
}

TEST(QXPainter, AShadowFallsBeneathTheFill)
{
    auto painter = painterOf(Dictionary{{"qxFillColor", "#FF0000"}, {"qxCornerRadius", 2},
        {"qxEdgeInsets", Dictionary{{"l", 4}, {"t", 4}, {"r", 12}, {"b", 12}}},
        {"qxShadow", Dictionary{{"qxHexColor", "#000000"}, {"qxBlur", 0}, {"qxOffset", -6}}}});
    // The insets leave the fill from 4 to 28 both ways. Moved down by 6 without blur, the shadow
    // spans the rows 10 to 34, so row 31 holds shadow only.
    const Bitmap bitmap = drawn(*painter, CGSizeMake(40, 40));
    EXPECT_EQ(bitmap.pixel(15, 15), kRed);
    EXPECT_GT(bitmap.pixel(15, 31).alpha, 0) << "an offset of -6 is six points down";
    // No red, so the ink found there is the black shadow and not a fill reaching too far.
    EXPECT_EQ(bitmap.pixel(15, 31).red, 0);
}

TEST(QXStringPainter, TextIsTheValueCutAtTheTailOrWrappedByWords)
{
    // Set before anything is measured; the sizes below are worked out from its fixed advances.
    FixedAdvances advances;
    auto painter = std::dynamic_pointer_cast<QXStringPainter>(painterOf(Dictionary{
        {"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 10}, {"qxFontColor", "#FF0000"}, {"qxFontWeight", "bold"}}));
    ASSERT_TRUE(painter);
    EXPECT_EQ(painter->attributes.font.weight, FontWeight::Bold);
    // The mode a painter has when its info gives none. As the results below show, 4 cuts the text
    // at the tail and 0 wraps it by words.
    EXPECT_EQ(painter->attributes.lineBreakMode, 4);
    struct Case {
        std::optional<Value> value;
        std::string text;
    } cases[] = {{Value("Speakers"), "Speakers"}, {Value(0.25), "0.25"}, {Value(true), "YES"}, {std::nullopt, ""}};
    // Numbers are written as decimals and a truth value as YES, not as 1 or true.
    for (const Case& c : cases)
        EXPECT_EQ(painter->stringFromValue(c.value), c.text);

    // Five points a byte: "Headphones" is 50 wide; in 30 it is cut to "Hea…" (3 + 3 bytes).
    const auto cut = platform::appkit::linesOfString("Headphones", painter->attributes.font, 30, 4);
    ASSERT_EQ(cut.lines.size(), 1u);
    EXPECT_EQ(cut.lines[0], "Hea…");
    const auto wrapped = platform::appkit::linesOfString("USB Audio Device", painter->attributes.font, 50, 0);
    // "USB Audio" is 9 bytes, so 45 wide, and fits into 50; the whole text would need 80. The
    // space at the break belongs to neither line.
    EXPECT_EQ(wrapped.lines, (std::vector<std::string>{"USB Audio", "Device"}));
    // Cut at the tail, 7 bytes of text and 3 for the ellipsis fill the 50 exactly, and the line
    // height of 12.5 comes out as 13.
    EXPECT_EQ(painter->sizeWithValue(Value("USB Audio Device"), CGRectMake(0, 0, 50, 100)), CGSizeMake(50, 13)) << "USB Aud…";
    painter->attributes.lineBreakMode = 0;
    // Wrapped, the width is that of the longest line, 45 and not the 50 offered, and two lines of
    // 12.5 make 25.
    EXPECT_EQ(painter->sizeWithValue(Value("USB Audio Device"), CGRectMake(0, 0, 50, 100)), CGSizeMake(45, 25));

    // Drawn, the ink stays inside the rectangle.
    painter->attributes.lineBreakMode = 4;
    const Bitmap bitmap = drawn(*painter, CGSizeMake(30, 14), Value("Headphones Headphones"));
    int inked = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            if (bitmap.pixel(x, y).alpha > 0) {
                ++inked;
                // Pixels at the edge of a glyph are only partly covered, so some red is asked for,
                // not full red.
                EXPECT_GT(bitmap.pixel(x, y).red, 0);
            }
        }
    }
    // Without this a painter that draws nothing would pass the loop above.
    EXPECT_GT(inked, 0);
}

TEST(QXSystemSymbolPainter, TheSymbolIsDrawnInItsTint)
{
    auto painter = std::dynamic_pointer_cast<QXSystemSymbolPainter>(painterOf(Dictionary{
        {"nsClass", Value(QXClass("QXSystemSymbolPainter"))}, {"qxSymbolName", "speaker.fill"}, {"qxTintColor", "#FF0000"}}));
    ASSERT_TRUE(painter);
    const Bitmap bitmap = drawn(*painter, CGSizeMake(32, 32));
    int red = 0, other = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Pixel p = bitmap.pixel(x, y);
            // Faint pixels on the symbol's edges are left out, so those counted can be held to the
            // exact tint.
            if (p.alpha > 128)
                (p.red == 255 && p.green == 0 && p.blue == 0 ? red : other) += 1;
        }
    }
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0);
    // A name that stands for no symbol leaves the middle clear and does not fail.
    painter->symbolName = "no.such.symbol";
    EXPECT_EQ(drawn(*painter, CGSizeMake(32, 32)).pixel(16, 16).alpha, 0);
}

TEST(QXValuePositionPainter, TheKnobSitsAtZeroHalfAndOne)
{
    auto painter = painterOf(Dictionary{{"nsClass", Value(QXClass("QXValuePositionPainter"))}, {"qxFillColor", "#FF0000"},
        {"qxPositionSize", 10}, {"qxPositionInsets", Dictionary{{"l", 5}, {"t", 0}, {"r", 5}, {"b", 0}}}});
    struct Case {
        Value value;
        int inkedFrom;   // the knob's left edge
    } cases[] = {{Value(0), 5}, {Value(0.5), 45}, {Value(1), 85}, {Value(7), 85}, {Value("loud"), 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description());
        const Bitmap bitmap = drawn(*painter, CGSizeMake(100, 10), c.value);
        // The pixels just inside and just outside both edges are probed, which fixes the knob's
        // place and its width of 10 at once.
        EXPECT_EQ(bitmap.pixel(c.inkedFrom - 1, 5).alpha, 0);
        EXPECT_EQ(bitmap.pixel(c.inkedFrom, 5), kRed);
        EXPECT_EQ(bitmap.pixel(c.inkedFrom + 9, 5), kRed);
        EXPECT_EQ(bitmap.pixel(c.inkedFrom + 10, 5).alpha, 0);
    }
}

TEST(QXCirclePainter, TheLargestCentredCircle)
{
    // The corner radius of 0 has no say here: the shape is a circle all the same.
    auto painter = painterOf(Dictionary{{"nsClass", Value(QXClass("QXCirclePainter"))}, {"qxFillColor", "#0000FF"}, {"qxCornerRadius", 0}});
    // The height limits the circle to 20 points across, 40 pixels at this scale, so in the 80 × 40
    // bitmap it runs from x = 20 to 60 around (40, 20). The pixel at (22, 2) is inside its
    // bounding square but about 24.7 from the centre, beyond the radius of 20.
    const Bitmap bitmap = drawn(*painter, CGSizeMake(40, 20), std::nullopt, 2);
    EXPECT_EQ(bitmap.pixel(40, 20), kBlue);
    EXPECT_EQ(bitmap.pixel(18, 20).alpha, 0) << "left of the circle";
    EXPECT_EQ(bitmap.pixel(22, 2).alpha, 0) << "the circle's own corner";
    EXPECT_EQ(bitmap.pixel(40, 1), kBlue) << "touching the top";
}

namespace {

// A value holding a red square of 4 points, a template when asked.
Value redSquare(bool isTemplate)
{
    auto pixels = Bitmap::create(4, 4);
    platform::check(pixels.ok(), "square pixels");
    {
        // Kept in its own block so that the context is gone before the bitmap it draws on is moved
        // into the image.
        CairoDrawingContext context(*pixels);
        context.setFillColor(Color::sRGB(1, 0, 0));
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 4, 4));
        context.fillPath();
    }
    auto image = Image::bitmap(std::make_shared<const Bitmap>(std::move(*pixels)));
    // Marked before the image is wrapped below, so the wrapped image carries the flag.
    image.setTemplate(isTemplate);
    // Values hold objects they may share, so the platform image goes in as such.
    return Value(std::const_pointer_cast<platform::appkit::SymbolImage>(platform::appkit::SymbolImage::plain(image)));
}

} // namespace

TEST(QXImagePainter, AnImageValueIsFittedAlignedAndATemplateTinted)
{
    QXDeclareClasses();
    auto painter = painterOf(Dictionary{{"nsClass", Value(QXClass("QXImagePainter"))}, {"qxHAlign", 0},
        {"qxTintColor", Value(Dictionary{{"qxHexColor", "#0000FF"}})}});
    ASSERT_TRUE(std::dynamic_pointer_cast<QXImagePainter>(painter));
    // A square fitted into 20 × 10 is 10 × 10, at the leading edge.
    const Bitmap tinted = drawn(*painter, CGSizeMake(20, 10), redSquare(true));
    // The source pixels are red; blue here means that a template gives only its shape and the tint
    // gives the colour.
    EXPECT_GT(tinted.pixel(5, 5).blue, 250);
    EXPECT_EQ(tinted.pixel(15, 5).alpha, 0);
    // The painter still has its blue tint, but an image that is no template keeps its own colours.
    // The platform image is taken back out of the value to build the QXImage.
    const Bitmap coloured = drawn(*painter, CGSizeMake(20, 10), Value(QXImage::imageWithNSImage(redSquare(false).objectAs<platform::appkit::SymbolImage>())));
    EXPECT_GT(coloured.pixel(5, 5).red, 250) << "a QXImage value, in its own colours";
    EXPECT_EQ(drawn(*painter, CGSizeMake(20, 10), Value("text")).pixel(5, 5).alpha, 0) << "no image, nothing";
}

TEST(QXImage, KeepsThePlatformImagesSizeAndDrawsIntoTheCurrentContext)
{
    // No platform image gives no QXImage: the result is null, not an empty object.
    EXPECT_FALSE(QXImage::imageWithNSImage(nullptr));
    auto image = QXImage::imageWithNSImage(redSquare(true).objectAs<platform::appkit::SymbolImage>());
    EXPECT_DOUBLE_EQ(image->naturalSize().width, 4);
    EXPECT_TRUE(image->isTemplate());
    auto bitmap = Bitmap::create(8, 8);
    ASSERT_TRUE(bitmap.ok());
    image->drawInRect(CGRectMake(0, 0, 8, 8), Color::sRGB(0, 1, 0), 0);   // no context: nothing, no failure
    {
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, 1));
        // The square is stretched to the 4 × 8 rectangle. Fitted in proportion and centred, it
        // would cover only the rows 2 to 5 and leave the pixel probed at row 6 clear.
        image->drawInRect(CGRectMake(0, 0, 4, 8), Color::sRGB(0, 1, 0), 0);
    }
    EXPECT_GT(bitmap->pixel(2, 6).green, 250) << "the rectangle it was given, tinted";
    EXPECT_EQ(bitmap->pixel(6, 6).alpha, 0);
}

TEST(QXSystemSymbolPainter, ItsImageIsTheSymbolAtItsFontSizeAndItsDrawingAHookableSlot)
{
    QXDeclareClasses();
    auto painter = std::dynamic_pointer_cast<QXSystemSymbolPainter>(painterOf(Dictionary{
        {"nsClass", Value(QXClass("QXSystemSymbolPainter"))}, {"qxSymbolName", "battery.50"}, {"qxFontSize", 13},
        {"qxFontWeight", "bold"}, {"qxHAlign", 0}, {"qxBackgroundInset", 2}}));
    // The image is there as soon as the painter is made, before anything has been drawn.
    ASSERT_TRUE(painter && painter->symbolImage);
    EXPECT_DOUBLE_EQ(painter->symbolImage->naturalSize().width, SystemSymbols::naturalSize("battery.50", 13).width);
    EXPECT_EQ(painter->symbolImage->image()->configuration()->pointSize, 13);
    EXPECT_EQ(painter->symbolImage->image()->configuration()->weight, kFontWeightBold);
    EXPECT_DOUBLE_EQ(painter->alignment.x, 0);
    // The info sets only the horizontal alignment; the vertical one stays in the middle.
    EXPECT_DOUBLE_EQ(painter->alignment.y, 0.5);
    EXPECT_DOUBLE_EQ(painter->backgroundInset.left, 2);

    auto& slot = QXSystemSymbolPainter::drawSlot();
    int calls = 0;
    // The handler receives the painter and the drawing arguments and has to pass them on to
    // previous, or nothing would be drawn.
    ASSERT_TRUE(slot.install("test", [&](const auto& previous, QXSystemSymbolPainter& of, CGRect rect, const auto& value) {
        ++calls;
        previous(of, rect, value);
    }));
    const Bitmap picture = drawn(*painter, CGSizeMake(20, 20));
    // Taken out once the drawing is done: the slot is static, while the handler refers to a
    // counter that ends with this test.
    slot.restore("test");
    EXPECT_EQ(calls, 1);
    int inked = 0;
    for (int x = 0; x < 20; ++x)
        inked += picture.pixel(x, 10).alpha > 128;
    EXPECT_GT(inked, 0) << "the original drew";
}
