// TNQXMuteMarkPainterTests: the mark's device scale and bitmap side at 1×, 1.5× and 2×, its spring, nothing drawn at
// progress 0 or without its symbol, the gap erased beneath it at the glide's opacity, the mark over it, the knock-out
// painter cutting only the gap, and the overshoot midway.
#include "TNQXMuteMarkPainter.h"

#include "StatusItemPaintersTesting.h"
#include "platform/CoreGraphics/SystemSymbols.h"

using namespace status_item_painters_testing;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A pure colour that isGauge() can match exactly, so a pixel erased even slightly no longer counts
// as gauge.
const Color kGauge = Color::sRGB(0, 0, 1);
constexpr int kSide = 20;   // points: the mark's 15 and room for the spring and the gap
// Pixels per point: the 20-point square becomes a bitmap of 40 x 40 with its centre at pixel 20.
constexpr double kScale = 2;

class MuteMarkTest : public PaintersTest {
protected:
    static Dictionary markInfo() { return {{"qxSymbolName", "xmark"}, {"qxFontSize", 12}, {"qxFontWeight", "bold"}}; }

    // Draws either painter over a filled ground and returns the pixels. With a clear ground just
    // the painter's own ink remains; with the gauge colour, what it erases shows too.
    template<class Painter>
    static Bitmap paint(const std::optional<Value>& progress, Color ground = kGauge)
    {
        auto painter = made<Painter>(markInfo());
        return drawn(kSide, kSide, kScale, false, [&] { painter->drawInRect(CGRectMake(0, 0, kSide, kSide), progress); }, ground);
    }
    static int count(const Bitmap& bitmap, const std::function<bool(Pixel)>& which)
    {
        int found = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                found += which(bitmap.pixel(x, y));
        return found;
    }
    static bool isGauge(Pixel p) { return p == Pixel {0, 0, 255, 255}; }
    static bool isClear(Pixel p) { return p.alpha == 0; }
    // More than half opaque and with little blue, which keeps both the gauge and the faint edge
    // pixels out.
    static bool isInk(Pixel p) { return p.alpha > 128 && p.blue < 64; }
};

} // namespace

// The scale goes to a half step and not below 1: 1.4 gives 1.5, and 0.5 gives 1. The sides match
// 15 points times that scale, taken up to an even number: 22.5 becomes 24 and 45 becomes 46.
TEST(TNQXMuteMarkPainter, ScaleAndBitmapSideFollowTheDevice)
{
    struct Case {
        double scale;       // the transform's horizontal step
        double rounded;
        int side;
    };
    const Case cases[] = {{1, 1, 16}, {1.5, 1.5, 24}, {2, 2, 30}, {1.4, 1.5, 24}, {0.5, 1, 16}, {3, 3, 46}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_DOUBLE_EQ(TNQXMuteMarkPainter::deviceScale(CGAffineTransformMakeScale(c.scale, c.scale)), c.rounded);
        EXPECT_EQ(TNQXMuteMarkPainter::bitmapSide(c.rounded), c.side);
    }
    // After a quarter turn the matrix's first entry is about 0 and the step lies in the second, so
    // the scale has to come from the length of the step: 1.
    EXPECT_DOUBLE_EQ(TNQXMuteMarkPainter::deviceScale(CGAffineTransformMakeRotation(std::acos(-1.0) / 2)), 1) << "turned, a step is still one pixel";
}

// The ends must be exact, so that nothing shows at 0 and the mark has its true size at 1. In
// between, growth goes above 1 before it returns.
TEST(TNQXMuteMarkPainter, TheSpringStartsAtNothingOvershootsAndSettles)
{
    EXPECT_DOUBLE_EQ(TNQXMuteMarkPainter::growth(0), 0);
    EXPECT_DOUBLE_EQ(TNQXMuteMarkPainter::growth(1), 1);
    EXPECT_GT(TNQXMuteMarkPainter::growth(0.6), 1.05);
    EXPECT_LT(TNQXMuteMarkPainter::growth(0.2), 1);
}

TEST_F(MuteMarkTest, NothingIsDrawnAtProgressZeroOrWithoutTheSymbol)
{
    // Three values that mean no progress: zero, none at all, and a string, which is not taken as a
    // number even when it reads "1".
    for (const std::optional<Value>& progress : {std::optional<Value>(Value(0)), std::optional<Value>(), std::optional<Value>(Value("1"))}) {
        const Bitmap bitmap = paint<TNQXMuteMarkPainter>(progress);
        EXPECT_EQ(count(bitmap, isGauge), bitmap.width() * bitmap.height());
    }
    // The symbol table is shared by the process, so it is reset straight after the drawing and
    // before the check.
    platform::graphics::SystemSymbols::remove("xmark");
    const Bitmap missing = paint<TNQXMuteMarkPainter>(Value(1));
    platform::graphics::SystemSymbols::reset();
    EXPECT_EQ(count(missing, isGauge), missing.width() * missing.height()) << "a symbol the system lacks";
}

TEST_F(MuteMarkTest, TheMarkStandsInAGapCutFromTheGauge)
{
    // Three views of the same mark: over the gauge, cut out of the gauge, and alone on nothing.
    // The counts below compare them.
    const Bitmap mark = paint<TNQXMuteMarkPainter>(Value(1));
    const Bitmap knockout = paint<TNQXMuteKnockoutPainter>(Value(1));
    const Bitmap alone = paint<TNQXMuteMarkPainter>(Value(1), Color::clear());
    const int centre = int(kSide * kScale / 2);

    EXPECT_TRUE(isInk(mark.pixel(centre, centre))) << "the cross at the centre";
    EXPECT_TRUE(isClear(knockout.pixel(centre, centre))) << "the knock-out cuts the cross's shape";
    EXPECT_EQ(count(knockout, isInk), 0) << "and draws no mark";
    EXPECT_TRUE(isGauge(mark.pixel(1, 1))) << "the gauge stays away from the mark";

    const int inked = count(alone, [](Pixel p) { return p.alpha > 128; });
    const int cut = count(knockout, isClear);
    EXPECT_GT(cut, inked + 40) << "the cut is the mark widened by the gap";
    // In this picture the cross fills the middle of its own cut, so the clear pixels left over are
    // the ring around it.
    const int gap = count(mark, isClear);
    EXPECT_GT(gap, 16) << "a ring of nothing between mark and gauge";
    // The cut minus the ink is the ring together with its partly covered edges. Bounding it by the
    // clear pixels catches a gap that has grown too wide.
    EXPECT_LT(cut - inked, 4 * gap) << "the gap is thin";
}

TEST_F(MuteMarkTest, MidwayTheMarkIsLargerAndTheGapPartlyClear)
{
    const int centre = int(kSide * kScale / 2);
    const Bitmap knockout = paint<TNQXMuteKnockoutPainter>(Value(0.6));
    // At progress 0.6 the erasing takes away 60 percent, so 255 x 0.4 = 102 of the gauge's alpha
    // is left.
    EXPECT_NEAR(knockout.pixel(centre, centre).alpha, 255 * 0.4, 6) << "the gauge erased at the glide's opacity";
    // Sums the alpha instead of counting pixels, so that soft edges weigh in and a small growth is
    // noticed.
    const auto ink = [](const Bitmap& bitmap) {
        double total = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                total += bitmap.pixel(x, y).alpha;
        return total;
    };
    const double settled = ink(paint<TNQXMuteMarkPainter>(Value(1), Color::clear()));
    const double springing = ink(paint<TNQXMuteMarkPainter>(Value(0.6), Color::clear()));
    // Grown by about 7 % each way, the mark covers some 14 % more.
    EXPECT_GT(springing, settled * 1.08) << "the overshoot";
    // 1.07 squared is about 1.14, between the two limits. Had the mark faded with the progress
    // too, the sum would be near 0.6 x 1.14 = 0.69 of the settled one and fail the lower limit.
    EXPECT_LT(springing, settled * 1.25);
}

TEST_F(MuteMarkTest, TheMarkSitsOnWholePixelsAtEachScale)
{
    for (double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        auto painter = made<TNQXMuteMarkPainter>(markInfo());
        // A rectangle whose centre falls between pixels: the mark's centre is rounded onto one.
        const Bitmap bitmap = drawn(kSide, kSide, scale, false, [&] { painter->drawInRect(CGRectMake(0.3, 0.3, kSide, kSide), Value(1)); });
        // The bounds start inside out. If no pixel passes, right stays at -1 and the assertion
        // below stops the test.
        int left = bitmap.width(), right = -1;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                if (bitmap.pixel(x, y).alpha > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0);
        // The rectangle's centre in pixels: at scale 2, (10 + 0.3) x 2 = 20.6, which rounds to 21.
        // Ink from pixel 6 to pixel 35 would have its middle there: (6 + 35 + 1) / 2 = 21.
        const double middle = (kSide / 2.0 + 0.3) * scale;
        EXPECT_NEAR((left + right + 1) / 2.0, std::round(middle), 1.0);
        // The ink may be at most as wide as the bitmap that holds it: 16, 24 and 30 pixels at the
        // three scales.
        EXPECT_LE(right - left + 1, TNQXMuteMarkPainter::bitmapSide(scale)) << "within its bitmap";
    }
}
