// PresetIconTests: an equaliser preset's curve, read from a recording context and from pixels.
#include "TNPresetIcon.h"

#include "PresetsTesting.h"
#include "TNPresetSubclasses.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/SystemSymbols.h"

using namespace presetstest;
using namespace platform::graphics;

namespace {

// Keeps the points of every path call, in user space after the transforms, so
// a test reads where the curve lies on the image.
class RecordingContext : public DrawingContext {
public:
    // One piece of the path in image coordinates. A straight line is stored with its end in all
    // three places, so readers need not tell the two kinds apart.
    struct Segment {
        CGPoint control1;
        CGPoint control2;
        CGPoint end;
    };

    void save() override { m_saved.push_back(m_transform); }
    void restore() override
    {
        // Needs a matching save before it, since taking the last element of an empty vector is
        // undefined.
        m_transform = m_saved.back();
        m_saved.pop_back();
    }
    void translate(CGFloat dx, CGFloat dy) override
    {
        // The shift is multiplied by the scale in force, so after scaling by 2 a translation of 3
        // moves the origin by 6.
        m_transform.dx += m_transform.sx * dx;
        m_transform.dy += m_transform.sy * dy;
    }
    void scale(CGFloat sx, CGFloat sy) override
    {
        // The offset stays as it is, so the origin remains where earlier translations put it.
        m_transform.sx *= sx;
        m_transform.sy *= sy;
    }
    void setAlpha(CGFloat) override { }
    void setFillColor(Color) override { }
    void setStrokeColor(Color color) override { strokeColor = color; }
    void setLineWidth(CGFloat width) override { lineWidth = width; }
    void beginPath() override
    {
        // A new path drops the old points, so after drawing the context describes the last path
        // only.
        start.reset();
        segments.clear();
    }
    void moveTo(CGPoint point) override { start = map(point); }
    void lineTo(CGPoint point) override { segments.push_back({map(point), map(point), map(point)}); }
    void curveTo(CGPoint control1, CGPoint control2, CGPoint end) override
    {
        segments.push_back({map(control1), map(control2), map(end)});
    }
    void closePath() override { }
    void fillPath(FillRule) override { }
    // Counts without clearing the path, unlike a real context, so a test can still read the points
    // after the stroke.
    void strokePath() override { ++strokes; }
    void clipToPath(FillRule) override { }
    CGSize measureText(std::string_view, const Font&) override { return {}; }
    void drawText(std::string_view, const Font&, CGRect) override { }
    void drawImage(const Bitmap&, CGRect) override { }

    // Stays empty until moveTo is called, which lets a test tell a missing start from one at the
    // origin.
    std::optional<CGPoint> start;
    std::vector<Segment> segments;
    int strokes = 0;
    double lineWidth = 0;
    std::optional<Color> strokeColor;
    // Zero after drawing means that each save was matched by a restore.
    size_t savedDepth() const { return m_saved.size(); }

private:
    struct Transform {
        double sx = 1, sy = 1, dx = 0, dy = 0;
    };
    CGPoint map(CGPoint point) const { return CGPointMake(m_transform.sx * point.x + m_transform.dx, m_transform.sy * point.y + m_transform.dy); }
    Transform m_transform;
    std::vector<Transform> m_saved;
};

// Bands get the keys band0Gain, band1Gain and so on. A list shorter than ten leaves the remaining
// keys out of the settings.
std::shared_ptr<TN10BandEQPreset> equaliser(double preamp, const std::vector<double>& bands)
{
    Dictionary settings{{"preampGain", preamp}};
    for (size_t i = 0; i < bands.size(); ++i)
        settings.set(Value("band" + std::to_string(i) + "Gain"), Value(bands[i]));
    return TNPreset::make<TN10BandEQPreset>("EQ", settings);
}

} // namespace

TEST_F(PresetTest, TheCurveRunsThroughEachBandAtBothScales)
{
    // The first two bands go to opposite extremes and the last one is off centre, so a curve drawn
    // upside down or in reverse order would fail.
    auto preset = equaliser(0, {1, -1, 0, 0, 0, 0, 0, 0, 0, 0.5});
    const std::vector<double> points = preset->sparklinePoints();
    struct Row {
        const char* name;
        double scale;
        // The box is 10 high in an image of 18, so centring leaves 4 above it; at one pixel a
        // point it sits half a point higher, at 3.5.
        double top;  // Where the box's top edge lies on the image.
    };
    const Row rows[] = {
        {"a screen of one pixel a point: half a point up", 1, 3.5},
        {"two pixels a point: centred", 2, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingContext context;
        drawPresetCurve(context, points, row.scale);
        EXPECT_EQ(context.strokes, 1);
        EXPECT_EQ(context.lineWidth, 1);
        EXPECT_EQ(context.strokeColor, Color::black());
        EXPECT_EQ(context.savedDepth(), 0u);
        ASSERT_TRUE(context.start);
        // Ten bands give one starting point and nine segments.
        ASSERT_EQ(context.segments.size(), 9u);
        // A point p of the box lies 10·p above its bottom edge, which is its top plus 10.
        auto yOf = [&](double point) { return row.top + 10 - 10 * point; };
        EXPECT_DOUBLE_EQ(context.start->x, 1);
        EXPECT_DOUBLE_EQ(context.start->y, yOf(points[0]));
        double previousX = 1;
        double previousY = yOf(points[0]);
        for (size_t i = 1; i < 10; ++i) {
            const RecordingContext::Segment& segment = context.segments[i - 1];
            // The box runs from x 1 to x 21 and nine steps share its width of 20. Band 9 therefore
            // lands on 1 + 9 * 20 / 9 = 21.
            const double x = 1 + static_cast<double>(i) * 20 / 9;
            EXPECT_NEAR(segment.end.x, x, 1e-12) << "band " << i;
            EXPECT_NEAR(segment.end.y, yOf(points[i]), 1e-12) << "band " << i;
            // Both control points lie halfway between the bands, the first at the old height and
            // the second at the new one. The curve is thus level at each band and does not
            // overshoot.
            EXPECT_NEAR(segment.control1.x, (previousX + x) / 2, 1e-12);
            EXPECT_NEAR(segment.control2.x, (previousX + x) / 2, 1e-12);
            EXPECT_NEAR(segment.control1.y, previousY, 1e-12);
            EXPECT_NEAR(segment.control2.y, segment.end.y, 1e-12);
            previousX = x;
            previousY = segment.end.y;
        }
    }
    RecordingContext empty;
    // Without points there is nothing to start from, so no stroke is made.
    drawPresetCurve(empty, {}, 1);
    EXPECT_EQ(empty.strokes, 0);
}

TEST_F(PresetTest, AFlatEqualiserIconIsOneLineOfWholePixels)
{
    auto icon = presetIconImage(*equaliser(0, std::vector<double>(10, 0)), std::nullopt, 1);
    ASSERT_TRUE(icon);
    ASSERT_FALSE(icon->isSymbol());
    const Bitmap& pixels = *icon->bitmapData();
    ASSERT_EQ(pixels.width(), 22);
    ASSERT_EQ(pixels.height(), 18);
    // Flat is the middle of the box, 8.5 points down once it moved up half a
    // point, so the line fills row 8 alone.
    for (int x = 2; x < 20; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(pixels.pixel(x, 8).alpha, 255);
        EXPECT_EQ(pixels.pixel(x, 7).alpha, 0);
        EXPECT_EQ(pixels.pixel(x, 9).alpha, 0);
    }
    EXPECT_EQ(pixels.pixel(0, 8).alpha, 0) << "the box leaves a point each side";

    // The box's top edge lies at 3.5, so a line one point wide covers 3 to 4, which is row 3.
    auto raised = presetIconImage(*equaliser(1, std::vector<double>(10, 1)), std::nullopt, 1);
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->bitmapData()->pixel(11, 3).alpha, 255) << "all up is the box's top edge";

    // Twice the scale gives twice the pixels each way for the same 22 by 18 points.
    auto sharp = presetIconImage(*equaliser(0, std::vector<double>(10, 0)), std::nullopt, 2);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->bitmapData()->width(), 44);
    EXPECT_EQ(sharp->bitmapData()->height(), 36);
}

TEST_F(PresetTest, AnIconIsTheNamedSymbolElseTheCurveElseNone)
{
    auto plain = TNPreset::make("Plain", {});
    EXPECT_FALSE(presetIconImage(*plain, std::nullopt));
    // A name that no symbol answers to counts as no name, and a plain preset has no curve to fall
    // back on.
    plain->setIconName("no such symbol");
    EXPECT_FALSE(presetIconImage(*plain, std::nullopt));

    auto eq = equaliser(0, {});
    eq->setIconName("no such symbol");
    // The size asked for does not change the curve, which keeps its own 22 by 18.
    auto curve = presetIconImage(*eq, CGSizeMake(30, 30));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->bitmapData()->width(), 22) << "always 22 × 18";

    const std::string symbol = "preset.test.symbol";
    SystemSymbols::add(symbol);
    eq->setIconName(symbol);
    auto named = presetIconImage(*eq, std::nullopt);
    // Unregistered before the assertions, since a failing ASSERT returns early and would leave the
    // symbol behind for other tests.
    SystemSymbols::remove(symbol);
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->isSymbol());
    EXPECT_EQ(named->symbolName(), symbol);
}
