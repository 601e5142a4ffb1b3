// SwitchPainterTests: the four switches' track, fills, texts and thumb where the geometry puts them at the
// off, middle and on fractions, on a context that records each call; nothing for a value that is no number;
// their default sizes; and the four at three fractions in one picture.
#include "PXSwitchPainters.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <numbers>

#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXInfo.h"

#include <gtest/gtest.h>

using namespace platform::graphics;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Keeps each fill, stroke, clip and text with the bounds of its path as
// given, the transform it was drawn under, and whether a transparency layer
// was open.
class RecordingContext : public DrawingContext {
public:
    // The kind is "fill", "clip", "text" or "stroke" followed by the line width. Fill colour and
    // shadow are those in force at the moment of the call, and the text is empty for everything
    // but texts.
    struct Call {
        std::string kind;
        CGRect bounds;
        CGAffineTransform transform;
        bool inLayer;
        std::optional<Color> fill;
        std::optional<Shadow> shadow;
        std::string text;
    };

    // Saves the transform, fill, shadow and line width. The path and the layer count aren't part
    // of the state and pass through a restore unchanged. Each restore needs an earlier save, as
    // the stack is read without a check.
    void save() override { m_saved.push_back(m_state); }
    void restore() override
    {
        m_state = m_saved.back();
        m_saved.pop_back();
    }
    void translate(CGFloat dx, CGFloat dy) override { concatenateTransform(CGAffineTransformMakeTranslation(dx, dy)); }
    void scale(CGFloat sx, CGFloat sy) override { concatenateTransform(CGAffineTransformMakeScale(sx, sy)); }
    void concatenateTransform(const CGAffineTransform& t) override
    {
        // The new transform goes first, so it acts on points before those already in force. After
        // translate(10, 0) and then scale(2, 2), the point (1, 0) becomes 2 and then 12, as in a
        // real context.
        m_state.transform = CGAffineTransformConcat(t, m_state.transform);
    }
    CGAffineTransform currentTransform() const override { return m_state.transform; }
    // Alpha and stroke colour are dropped; no test looks at them.
    void setAlpha(CGFloat) override { }
    void setFillColor(Color color) override { m_state.fill = color; }
    void setStrokeColor(Color) override { }
    void setLineWidth(CGFloat width) override { m_state.lineWidth = width; }
    void setShadow(std::optional<Shadow> shadow) override { m_state.shadow = shadow; }
    // A count rather than a flag, so that the end of a nested layer doesn't make the outer one
    // look closed.
    void beginTransparencyLayer() override { ++m_layers; }
    void endTransparencyLayer() override { --m_layers; }
    // Only this empties the path. Filling, stroking or clipping leaves the points in place, so a
    // second call on the same path records the same bounds.
    void beginPath() override { m_points.clear(); }
    void moveTo(CGPoint point) override { m_points.push_back(point); }
    void lineTo(CGPoint point) override { m_points.push_back(point); }
    void curveTo(CGPoint control1, CGPoint control2, CGPoint end) override
    {
        // The control points count towards the bounds too. For a rounded rectangle they lie on its
        // edges, so the bounds are still the rectangle's own.
        m_points.insert(m_points.end(), {control1, control2, end});
    }
    void closePath() override { }
    void fillPath(FillRule) override { record("fill"); }
    // std::to_string writes six decimals, so a width of 0.5 gives "stroke 0.500000". The test
    // builds its expected string in the same way.
    void strokePath() override { record("stroke " + std::to_string(m_state.lineWidth)); }
    void clipToPath(FillRule) override { record("clip"); }
    CGSize measureText(std::string_view text, const Font&) override { return CGSizeMake(6.0 * text.size(), 15); }
    void drawText(std::string_view text, const Font&, CGRect rect) override
    {
        calls.push_back({"text", rect, m_state.transform, m_layers > 0, m_state.fill, m_state.shadow, std::string(text)});
    }
    void drawImage(const Bitmap&, CGRect) override { }

    std::vector<Call> calls;

    // Gives the first fill in exactly this colour, or null. The pointer leads into the list of
    // calls and holds only while the context lives and records nothing more.
    const Call* fillIn(const Color& color) const
    {
        for (const auto& call : calls)
            if (call.kind == "fill" && call.fill == color)
                return &call;
        return nullptr;
    }

private:
    void record(std::string kind)
    {
        // Starting from infinities lets the first point set all four sides. A path needs at least
        // one point for its bounds to be finite.
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const auto& point : m_points) {
            minX = std::min(minX, point.x);
            minY = std::min(minY, point.y);
            maxX = std::max(maxX, point.x);
            maxY = std::max(maxY, point.y);
        }
        calls.push_back({std::move(kind), CGRectMake(minX, minY, maxX - minX, maxY - minY), m_state.transform,
            m_layers > 0, m_state.fill, m_state.shadow, {}});
    }

    struct State {
        CGAffineTransform transform = CGAffineTransformIdentity;
        std::optional<Color> fill;
        std::optional<Shadow> shadow;
        double lineWidth = 1;
    };
    State m_state;
    std::vector<State> m_saved;
    std::vector<CGPoint> m_points;
    int m_layers = 0;
};

// These must match the strings in switchPainter. All four differ, since the tests tell the parts
// of a switch apart by fill colour alone.
const Color kOn = QXPainter::color(QXColor::fromRGB(0x30C050));
const Color kOff = QXPainter::color(QXColor::fromRGB(0x707070));
const Color kThumb = QXPainter::color(QXColor::fromRGB(0xFFFFFF));
const Color kText = QXPainter::color(QXColor::fromRGB(0x202020));

std::shared_ptr<PXBaseSwitchPainter> switchPainter(const std::string& className)
{
    // The classes have to be registered before the painter is looked up by its key, as the
    // dictionary names the class to make.
    PXBaseSwitchPainter::registerInfoClasses();
    Dictionary keys {{"nsClass", Value(QXClass(className))}, {"qxOnColor", "#30C050"}, {"qxOffColor", "#707070"},
        {"qxThumbColor", "#FFFFFF"}, {"qxTextColor", "#202020"}};
    auto holder = QXInfo::infoWithDictionary(Value(Dictionary {{"painter", Value(std::move(keys))}}));
    auto painter = QXPainter::painterForKey(*holder, "painter");
    // This function returns a value, and googletest's fatal assertions work only in functions that
    // return void, hence the platform's own check.
    platform::check(painter.ok() && painter.value(), "a switch painter");
    auto made = std::dynamic_pointer_cast<PXBaseSwitchPainter>(painter.value());
    platform::check(made != nullptr, "a switch");
    return made;
}

RecordingContext recorded(PXBaseSwitchPainter& painter, const std::optional<Value>& value)
{
    RecordingContext context;
    // The scope borrows the context and is declared after it, so it ends first and never points at
    // a context that is gone.
    GraphicsContext::Scope scope(GraphicsContext::borrowing(&context));
    painter.drawInRect(CGRectMake(100, 100, 10, 10), value);   // the rectangle moves nothing
    return context;
}

void expectRect(CGRect actual, CGRect expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

// The on and off fills slide along with the thumb and the track clips them, so each is longer than
// the part that shows. Every rectangle is given as a function of the distance t the thumb has
// moved.
TEST(SwitchPainter, EachPartLiesWhereTheGeometryPutsItAtEachFraction)
{
    using RectAt = std::function<CGRect(double)>;
    struct Row {
        const char* className;
        double travel;
        // Set only for the vertical switches: the shift that follows a quarter turn. Their track
        // and fills are drawn lying down and then turned.
        std::optional<CGPoint> turn;
        CGRect clip;
        RectAt off, on, thumb;
        bool texts;
    };
    // For the small horizontal switch halfway, t is 14.5: the thumb covers 15.5 to 36.5, the on
    // fill ends at 26.5 and the off fill starts at 25.5, so they meet under the thumb. For the
    // small vertical one, a point (x, y) turns to (22 - y, 1 + x), which puts the 50 by 21 track
    // at 1 to 22 across and 1 to 51 down, where its thumb moves.
    const Row rows[] = {
        {"PXHorizontalSwitchPainter", 29, std::nullopt, CGRectMake(1, 1, 50, 21),
            [](double t) { return CGRectMake(11 + t, 1, 61, 21); }, [](double t) { return CGRectMake(t - 32, 1, 44, 21); },
            [](double t) { return CGRectMake(t + 1, 1, 21, 21); }, true},
        {"PXHorizontalSwitchLargePainter", 31, std::nullopt, CGRectMake(1, 1, 56, 25),
            [](double t) { return CGRectMake(13 + t, 1, 47, 25); }, [](double t) { return CGRectMake(t - 32, 1, 46, 25); },
            [](double t) { return CGRectMake(t + 1, 1, 25, 25); }, true},
        {"PXVerticalSwitchPainter", 29, CGPointMake(22, 1), CGRectMake(0, 0, 50, 21),
            [](double t) { return CGRectMake(11 + t, 0, 61, 21); }, [](double t) { return CGRectMake(t - 32, 0, 44, 21); },
            [](double t) { return CGRectMake(1, t + 1, 21, 21); }, false},
        {"PXVerticalSwitchLargePainter", 31, CGPointMake(21, 1), CGRectMake(0, -5, 56, 25),
            [](double t) { return CGRectMake(12 + t, -5, 48, 25); }, [](double t) { return CGRectMake(t - 36, -5, 48, 25); },
            [](double t) { return CGRectMake(1, t + 1, 25, 25); }, false},
    };
    for (const auto& row : rows) {
        for (const double fraction : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE(std::string(row.className) + " at " + std::to_string(fraction));
            auto painter = switchPainter(row.className);
            const auto context = recorded(*painter, Value(fraction));
            const double t = row.travel * fraction;
            // The rotation comes first and the shift second; the other way round, the shift would
            // be turned as well and the track would land elsewhere.
            const CGAffineTransform turned = row.turn
                ? CGAffineTransformConcat(CGAffineTransformMakeRotation(std::numbers::pi / 2),
                      CGAffineTransformMakeTranslation(row.turn->x, row.turn->y))
                : CGAffineTransformIdentity;

            ASSERT_FALSE(context.calls.empty());
            // The clip has to come before any fill. At the on end the off fill of the small switch
            // reaches from 40 to 101, far past the track's end at 51.
            const auto& clip = context.calls.front();
            EXPECT_EQ(clip.kind, "clip");
            EXPECT_TRUE(clip.inLayer);
            EXPECT_EQ(clip.transform, turned);
            expectRect(clip.bounds, row.clip, "track");

            const auto* off = context.fillIn(kOff);
            const auto* on = context.fillIn(kOn);
            const auto* thumb = context.fillIn(kThumb);
            ASSERT_TRUE(off && on && thumb);
            expectRect(off->bounds, row.off(t), "off fill");
            expectRect(on->bounds, row.on(t), "on fill");
            EXPECT_EQ(off->transform, turned);
            EXPECT_TRUE(off->inLayer && on->inLayer);

            expectRect(thumb->bounds, row.thumb(t), "thumb");
            // The thumb is drawn after the turn and the layer have ended, also for the vertical
            // switches, so its rectangle is in plain upright coordinates and the track doesn't
            // clip its shadow.
            EXPECT_EQ(thumb->transform, CGAffineTransformIdentity);
            EXPECT_FALSE(thumb->inLayer);
            ASSERT_TRUE(thumb->shadow);
            EXPECT_EQ(*thumb->shadow, (Shadow {CGSizeMake(0, 1), 2, Color::black(0.5)}));
            // The outline is the last call of all, so nothing is drawn over it, and it has the
            // same rectangle as the thumb.
            const auto& outline = context.calls.back();
            EXPECT_EQ(outline.kind, "stroke " + std::to_string(0.5));
            expectRect(outline.bounds, row.thumb(t), "outline");

            std::vector<std::string> texts;
            for (const auto& call : context.calls)
                if (call.kind == "text")
                    texts.push_back(call.text);
            // The order counts: "Off" is drawn before "On". The vertical switches draw no text at
            // all.
            const std::vector<std::string> expectedTexts = row.texts ? std::vector<std::string> {"Off", "On"}
                                                                      : std::vector<std::string> {};
            EXPECT_EQ(texts, expectedTexts);
        }
    }
}

// Halfway, t is 14.5, and the texts move with it just as the fills do.
TEST(SwitchPainter, TextsAreCentredInTheirBoxesInTheTextColour)
{
    auto painter = switchPainter("PXHorizontalSwitchPainter");
    const auto context = recorded(*painter, Value(0.5));
    std::vector<const RecordingContext::Call*> texts;
    for (const auto& call : context.calls)
        if (call.kind == "text")
            texts.push_back(&call);
    ASSERT_EQ(texts.size(), 2u);
    // Measured 15 high in a box 21 high.
    expectRect(texts[0]->bounds, CGRectMake(25 + 14.5, 3.5, 25, 15), "off text");
    // The "On" box runs from -4.5 to 16.5 here, partly outside the track. The rectangle keeps the
    // box's width of 21, not the 12 that "On" measures; only its height is cut down to the
    // measured 15.
    expectRect(texts[1]->bounds, CGRectMake(14.5 - 19, 3.5, 21, 15), "on text");
    EXPECT_EQ(texts[0]->fill, kText);
    EXPECT_TRUE(texts[0]->inLayer);
    EXPECT_NEAR(context.fillIn(kThumb)->bounds.origin.x, 15.5, 1e-9);

    auto large = switchPainter("PXHorizontalSwitchLargePainter");
    // Set after the painter is made and before it draws, which shows that the text is read at
    // drawing time. At the on end t is 31, so the box starts at 11.
    large->onText = "I";
    const auto largeContext = recorded(*large, Value(1.0));
    const auto found = std::find_if(largeContext.calls.begin(), largeContext.calls.end(),
        [](const auto& call) { return call.kind == "text" && call.text == "I"; });
    ASSERT_NE(found, largeContext.calls.end());
    expectRect(found->bounds, CGRectMake(31 - 20, 5.5, 21, 15), "large on text");
}

TEST(SwitchPainter, AValueThatIsNoNumberDrawsNothing)
{
    auto painter = switchPainter("PXHorizontalSwitchPainter");
    // No value at all, a string, and a null value, in that order. The list of calls has to be
    // empty, so not even the clip may be recorded.
    for (const auto& value : {std::optional<Value>(), std::optional<Value>(Value("on")), std::optional<Value>(Value())}) {
        EXPECT_TRUE(recorded(*painter, value).calls.empty());
    }
    // NaN has the type of a number but stands for no position, and is treated like the values
    // above.
    EXPECT_TRUE(recorded(*painter, Value(std::nan(""))).calls.empty());
    // A Boolean stands for its end.
    const auto on = recorded(*painter, Value(true));
    ASSERT_TRUE(on.fillIn(kThumb));
    // True counts as fraction 1: a travel of 29 plus the thumb's offset of 1 gives 30.
    EXPECT_NEAR(on.fillIn(kThumb)->bounds.origin.x, 30, 1e-9);
}

TEST(SwitchPainter, InfoTextsAndDefaultSizes)
{
    // The sizes are the tracks with 2 more across and 4 more down: 50 by 21 gives 52 by 25, and 56
    // by 25 gives 58 by 29. The vertical switches state no default size.
    EXPECT_EQ(switchPainter("PXHorizontalSwitchPainter")->defaultSizeWithValue(Value(0)), CGSizeMake(52, 25));
    EXPECT_EQ(switchPainter("PXHorizontalSwitchLargePainter")->defaultSizeWithValue(Value(0)), CGSizeMake(58, 29));
    EXPECT_FALSE(switchPainter("PXVerticalSwitchPainter")->defaultSizeWithValue(Value(0)));
    EXPECT_FALSE(switchPainter("PXVerticalSwitchLargePainter")->defaultSizeWithValue(Value(0)));

    auto plain = switchPainter("PXHorizontalSwitchPainter");
    EXPECT_EQ(plain->onText, "On");
    EXPECT_EQ(plain->offText, "Off");
    // Built by hand because switchPainter always sets the colours, and the last check needs a
    // painter whose on colour was left out. The classes are already registered by the calls above.
    auto holder = QXInfo::infoWithDictionary(Value(Dictionary {{"painter",
        Value(Dictionary {{"nsClass", Value(QXClass("PXHorizontalSwitchPainter"))}, {"qxOnText", "I"}, {"qxOffText", "O"}})}}));
    auto named = std::dynamic_pointer_cast<PXBaseSwitchPainter>(QXPainter::painterForKey(*holder, "painter").value());
    ASSERT_TRUE(named);
    EXPECT_EQ(named->onText, "I");
    EXPECT_EQ(named->offText, "O");
    EXPECT_FALSE(named->onColor);
}

TEST(SwitchPainter, TheFourSwitchesAtThreeFractionsInOnePicture)
{
    // Cells of 70, three across for the fractions and four down for the classes, make a picture of
    // 210 by 280.
    constexpr double kCell = 70;
    const char* classes[] = {"PXHorizontalSwitchPainter", "PXHorizontalSwitchLargePainter", "PXVerticalSwitchPainter",
        "PXVerticalSwitchLargePainter"};
    const double fractions[] = {0, 0.5, 1};
    auto picture = Bitmap::create(int(3 * kCell), int(4 * kCell));
    ASSERT_TRUE(picture.ok());
    {
        // The inner block ends the scope before any pixel is read or the file is written.
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*picture));
        DrawingContext& context = *QXPainter::currentContext();
        // White over the whole picture first, so that the switches don't stand on whatever an
        // untouched bitmap holds.
        context.setFillColor(Color {1, 1, 1, 1});
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 3 * kCell, 4 * kCell));
        context.fillPath();
        for (int row = 0; row < 4; ++row) {
            auto painter = switchPainter(classes[row]);
            for (int column = 0; column < 3; ++column) {
                context.save();
                // Save and restore around each cell keep the offsets from adding up; each switch
                // starts 8 in from its own cell's corner.
                context.translate(column * kCell + 8, row * kCell + 8);
                painter->drawInRect(CGRectMake(0, 0, 60, 60), Value(fractions[column]));
                context.restore();
            }
        }
    }
    // Off, the small horizontal track shows grey right of the thumb; on, green left of it.
    auto near = [](Pixel pixel, const Color& color) {
        // A tolerance of 40 out of 255 leaves room for smoothing and colour rounding, and still
        // keeps the green, the grey and the white apart.
        return std::abs(pixel.red - color.red * 255) < 40 && std::abs(pixel.green - color.green * 255) < 40
            && std::abs(pixel.blue - color.blue * 255) < 40;
    };
    // Inside the switch this is the point (40, 11): the thumb at the off end covers only 1 to 22,
    // and the track runs on to 51. In the next line the thumb is at 30 to 51, so the point (5, 11)
    // shows the on fill.
    EXPECT_TRUE(near(picture->pixel(8 + 40, 8 + 11), kOff));
    EXPECT_TRUE(near(picture->pixel(int(2 * kCell) + 8 + 5, 8 + 11), kOn));
    // The small vertical switch on: green above the thumb, which sits at the bottom.
    EXPECT_TRUE(near(picture->pixel(int(2 * kCell) + 8 + 11, int(2 * kCell) + 8 + 12), kOn));
    // The off switch is in the first column: its thumb covers 1 to 22 from the top, so 40 down is
    // track below it.
    EXPECT_TRUE(near(picture->pixel(8 + 11, int(2 * kCell) + 8 + 40), kOff));

    // The picture is written only when the variable names a directory; without it, the four pixels
    // above are all that is checked.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "node-switches.png"));
    }
}

}   // namespace
