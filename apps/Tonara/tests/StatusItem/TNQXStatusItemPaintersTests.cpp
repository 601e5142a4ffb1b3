// TNQXStatusItemPaintersTests: the status colour and its fallback, segments lit from their threshold and dimmed
// below it, level fills at their edges, the icon drawn at the status colour's opacity with the painter's own tint
// kept, and the hover modifier writing and removing its key.
#include "TNQXStatusItemFillPainter.h"

#include "StatusItemPaintersTesting.h"
#include "TNApplicationMarkup.h"
#include "TNQXHoverKey.h"
#include "TNQXMuteMarkPainter.h"
#include "TNQXStatusColor.h"
#include "TNQXStatusItemImagePainter.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/Dispatch/testing/World.h"

using namespace status_item_painters_testing;
using platform::appkit::Appearance;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

const std::shared_ptr<const Appearance> kAqua = Appearance::named(platform::appkit::kAppearanceNameAqua);
const std::shared_ptr<const Appearance> kDark = Appearance::named(platform::appkit::kAppearanceNameDarkAqua);

bool sameColour(Color a, Color b)
{
    // A hundredth is about two and a half steps of an 8-bit channel, enough to absorb rounding but
    // far less than the distance between the colours compared here.
    const auto close = [](double x, double y) { return std::abs(x - y) < 0.01; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) && close(a.alpha, b.alpha);
}

} // namespace

TEST_F(PaintersTest, TheStatusColourComesFromTheCatalogueOrFallsBackToTheAppearancesInk)
{
    struct Case {
        const char* name;
        bool dark;
        Color expected;
    };
    // The "patterned" entry must end up at the same fallback as an unknown name: opaque black on a
    // light appearance and opaque white on a dark one.
    const Case cases[] = {
        {"statusItem", false, kLightInk},
        {"statusItem", true, kDarkInk},
        {"noSuchColour", false, Color::sRGB(0, 0, 0)},
        {"noSuchColour", true, Color::sRGB(1, 1, 1)},
        {"patterned", false, Color::sRGB(0, 0, 0)},
        {"patterned", true, Color::sRGB(1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.dark ? " on dark" : " on light"));
        const Color found = statusColor(c.name, c.dark ? *kDark : *kAqua);
        EXPECT_TRUE(sameColour(found, c.expected)) << found.red << " " << found.green << " " << found.blue << " " << found.alpha;
    }
    // This appearance has a name of its own, so a fallback that only compared with the plain dark
    // name would wrongly choose black.
    const auto highContrastDark = Appearance::named(platform::appkit::kAppearanceNameAccessibilityHighContrastDarkAqua);
    EXPECT_TRUE(sameColour(statusColor("noSuchColour", *highContrastDark), Color::sRGB(1, 1, 1))) << "dark at high contrast too";
}

TEST_F(PaintersTest, ASegmentIsLitFromItsThresholdAndDimmedBelowIt)
{
    // The first painter gets no threshold at all, the second is lit from 3 upwards.
    auto unbounded = made<TNQXStatusItemFillPainter>({});
    auto third = made<TNQXStatusItemFillPainter>({{"qxLitAt", 3}});
    // Expected alphas are on the bitmap's scale of 0 to 255. The dimmed one multiplies the ink's
    // own alpha by the unlit opacity, so the two factors combine.
    const int full = int(std::lround(kLightInk.alpha * 255));
    const int dimmed = int(std::lround(kLightInk.alpha * TNQXStatusItemFillPainter::kUnlitOpacity * 255));
    // 2.99 and 3.0 pin down the edge: the threshold itself counts as lit, and a value just below
    // is not rounded up to it.
    for (double value : {0.0, 1.0, 2.0, 2.99, 3.0, 4.0}) {
        SCOPED_TRACE(value);
        const Bitmap always = drawn(4, 4, 1, false, [&] { unbounded->drawInRect(CGRectMake(0, 0, 4, 4), Value(value)); });
        EXPECT_NEAR(always.pixel(2, 2).alpha, full, 1) << "without a threshold always lit";
        const Bitmap segment = drawn(4, 4, 1, false, [&] { third->drawInRect(CGRectMake(0, 0, 4, 4), Value(value)); });
        EXPECT_NEAR(segment.pixel(2, 2).alpha, value >= 3 ? full : dimmed, 1);
    }
    // The text "3" would light the segment if it were parsed. Counted as 0 it stays below the
    // threshold and is dimmed.
    const Bitmap noValue = drawn(4, 4, 1, false, [&] { third->drawInRect(CGRectMake(0, 0, 4, 4), Value("3")); });
    EXPECT_NEAR(noValue.pixel(2, 2).alpha, dimmed, 1) << "a value that is no number counts as 0";
}

TEST_F(PaintersTest, ALevelFillsTheShapeFromItsBottomEdge)
{
    auto level = made<TNQXStatusItemFillPainter>({{"qxFillsLevel", true}, {"qxStatusColorName", "halfInk"}});
    EXPECT_EQ(level->colorName, "halfInk");
    struct Case {
        double value;
        int filledRows;   // of 10, from the bottom
    };
    // Values outside 0 to 1 are held at the ends, so 1.7 fills all ten rows and -0.4 none, while
    // 0.3 of 10 gives three rows.
    const Case cases[] = {{0, 0}, {0.5, 5}, {1, 10}, {1.7, 10}, {-0.4, 0}, {0.3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Bitmap bitmap = drawn(4, 10, 1, true, [&] { level->drawInRect(CGRectMake(0, 0, 4, 10), Value(c.value)); });
        int rows = 0;
        // Row 0 is the top and row 9 the bottom. Any alpha above 0 counts, so a fill that spilled
        // faintly into a fourth row at 0.3 would be noticed.
        for (int y = 0; y < 10; ++y)
            rows += bitmap.pixel(2, y).alpha > 0;
        EXPECT_EQ(rows, c.filledRows);
        if (c.filledRows > 0) {
            EXPECT_NEAR(bitmap.pixel(0, 9).alpha, 128, 1) << "the colour's own opacity, across the full width";
        }
        if (c.filledRows < 10) {
            EXPECT_EQ(bitmap.pixel(2, 0).alpha, 0) << "the top stays empty";
        }
    }
    // Both entries have the wrong type: the name falls back to the default and the threshold stays
    // unset, so the painter behaves as if neither had been given.
    auto named = made<TNQXStatusItemFillPainter>({{"qxStatusColorName", 7}, {"qxLitAt", "3"}});
    EXPECT_EQ(named->colorName, "statusItem") << "a name that is no text";
    EXPECT_FALSE(named->litAt) << "a threshold that is no number";
}

TEST_F(PaintersTest, TheIconTakesTheStatusColoursOpacityAndThePainterKeepsItsOwnTint)
{
    // Gives the painter a fixed frame of the same size as the icon, without insets, so the pixel
    // in the middle is sure to be covered.
    struct Layout : QXPainterLayout {
        CGRect frame() const override { return CGRectMake(0, 0, 8, 8); }
        QXEdgeInsets insets() const override { return {}; }
    };
    // The square is fully opaque, so any transparency found later comes from the painter. The
    // context draws into this very bitmap and must be closed before the bitmap is moved into the
    // image.
    Bitmap square = Bitmap::create(8, 8).value();
    {
        platform::graphics::CairoDrawingContext context(square, 1);
        context.setFillColor(Color::black());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 8, 8));
        context.fillPath();
    }
    auto image = platform::graphics::Image::bitmap(std::make_shared<const Bitmap>(std::move(square)));
    // As a template the image lends only its shape, and the colour comes from the tint; without
    // this the square would stay black.
    image.setTemplate(true);
    const auto icon = platform::appkit::SymbolImage::plain(image);

    auto painter = made<TNQXStatusItemImagePainter>({});
    const auto layout = std::make_shared<Layout>();
    painter->setFlex(layout);
    // Red and 0.7 are chosen to show up if they leak into the drawing: an alpha of 0.7 would give
    // about 179, and 0.7 times 0.5 about 89, instead of the expected 128.
    painter->tintColor = QXColor {1, 0, 0, 1};
    painter->alpha = 0.7;
    const auto drawIcon = [&] { painter->drawInRect(CGRectMake(0, 0, 8, 8), Value(std::const_pointer_cast<platform::appkit::SymbolImage>(icon))); };
    platform::appkit::ColorCatalog::setApplicationColors({{"statusItem", Color::sRGB(0, 0, 1, 0.5)}});
    const Pixel half = drawn(8, 8, 1, false, drawIcon).pixel(4, 4);
    EXPECT_NEAR(half.alpha, 128, 2) << "the colour's alpha is the icon's opacity";
    // The pixel's colour reads 255 although its alpha is only half, so it is given without the
    // alpha multiplied in.
    EXPECT_EQ(half.blue, 255) << "drawn in the status colour, not the painter's red";
    EXPECT_EQ(painter->tintColor, (QXColor {1, 0, 0, 1})) << "the painter's own tint back";
    EXPECT_DOUBLE_EQ(painter->alpha, 0.7);
    // Emptying the catalogue removes the colour set above and at the same time sets up the
    // fallback checked next.
    platform::appkit::ColorCatalog::setApplicationColors({});
    const Pixel fallback = drawn(8, 8, 1, true, drawIcon).pixel(4, 4);
    EXPECT_EQ(fallback, (Pixel {255, 255, 255, 255})) << "no catalogue colour: white on dark";
}

TEST(StatusItemHoverKey, WritesTheKeyOrRemovesAnEarlierOne)
{
    platform::testing::World world;
    TNInstallApplicationMarkup();
    // The child and the name are there to show that setting the key leaves the rest of the node as
    // it was.
    QXMarkupNode row {QXMarkupNode::infoAttributes({}), {}, "row"};
    row.children.push_back(QXMarkupNode {QXMarkupNode::infoAttributes({}), {}, "child"});
    const QXMarkupNode hovering = hoverKey(row, std::string("hovered"));
    ASSERT_TRUE(hovering.attributes.find("qxHoverKey"));
    EXPECT_EQ(*hovering.attributes.find("qxHoverKey")->string(), "hovered");
    EXPECT_EQ(hovering.children, row.children);
    EXPECT_EQ(hovering.generatedNameStem, "row");
    // Each call returns a changed node and leaves its argument alone, so the untouched row can
    // serve as the reference for the node whose key was removed again.
    const QXMarkupNode plain = hoverKey(hovering, std::nullopt);
    EXPECT_FALSE(plain.attributes.find("qxHoverKey"));
    EXPECT_EQ(plain, row);
}

TEST(StatusItemPainterClasses, MarkupFindsEachPainterByItsClassName)
{
    platform::testing::World world;
    TNInstallApplicationMarkup();
    // An unknown class records a failure and gives null. The casts below pass null on, so the test
    // reports the name instead of crashing.
    const auto made = [](const char* name) {
        auto painter = QXPainter::painterWithInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxClass", name}})));
        EXPECT_TRUE(painter) << name;
        return painter ? *painter : nullptr;
    };
    EXPECT_TRUE(std::dynamic_pointer_cast<TNQXStatusItemImagePainter>(made("TNQXStatusItemImagePainter")));
    EXPECT_TRUE(std::dynamic_pointer_cast<TNQXStatusItemFillPainter>(made("TNQXStatusItemFillPainter")));
    const auto mark = std::dynamic_pointer_cast<TNQXMuteMarkPainter>(made("TNQXMuteMarkPainter"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->drawsMark());
    // Both names lead to a painter of the same type, and only drawsMark() tells the mark from the
    // knockout. A copy that lost this difference would answer true below.
    const auto knockout = std::dynamic_pointer_cast<TNQXMuteMarkPainter>(made("TNQXMuteKnockoutPainter"));
    ASSERT_TRUE(knockout);
    EXPECT_FALSE(knockout->drawsMark());
    EXPECT_FALSE(std::dynamic_pointer_cast<TNQXMuteMarkPainter>(knockout->copy())->drawsMark()) << "a copy keeps its class";
}
