// TNQXQuickConfigsIconViewTests: the Vedid Uvazods icon: the token's changes, the ring's turn, the save flash and
// its latest hide, slow motion with Shift alone, nothing played with Reduce Motion, the bounded image cache, the
// mirror about the centre for any anchor point, images made again only for a new colour, and its markup.
#include "TNQXQuickConfigsIconView.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/AnyValue.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transform3D.h"

#include "ModifierFlagMonitor.h"
#include "QXElement.h"
#include "QXModelBase.h"
#include "SmallWidgetsTesting.h"

using namespace smallwidgets;
using namespace std::chrono_literals;
using platform::appkit::ImageView;
using platform::graphics::Color;

namespace {

class Saving : public QXModelBase {
public:
    // The getter reads the field on each lookup, so a test just assigns saving. The assignment
    // announces nothing; the icon acts on it at the next token.
    Saving() { registerKey("saving", [this] { return platform::observation::AnyValue(saving); }); }
    bool saving = false;
};

class QuickConfigsIcon : public ::testing::Test {
protected:
    QuickConfigsIcon()
    {
        TNQXRegisterQuickConfigsIconView();
        icon = makeWidget<TNQXQuickConfigsIconView>("TNQXQuickConfigsIconView",
            Dictionary{{"qxQuickConfigSavingKey", "saving"}}, CGRectMake(0, 0, 15, 20));
        icon->vlHelper().setModel(model);
    }
    ~QuickConfigsIcon() override
    {
        // The modifiers and the display options are shared by the whole process; left set, Shift
        // or Reduce Motion would carry into the next test. The queue is drained here while the
        // icon is still alive, as members are destroyed only after this body.
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        world.runUntilIdle();
    }
    // Effects already played stay in these lists, so the tests compare running totals over the
    // icon's life.
    size_t turns() const { return icon->ringView()->symbolEffects().size(); }
    size_t bounces() const { return icon->saveView()->symbolEffects().size(); }

    // Members are destroyed in reverse order, so the world outlasts the icon and its model.
    platform::testing::World world;
    std::shared_ptr<Saving> model = std::make_shared<Saving>();
    std::shared_ptr<TNQXQuickConfigsIconView> icon;
};

} // namespace

TEST_F(QuickConfigsIcon, TheFirstTokenIsSilentAnEqualOneChangesNothingAndANewOneTurnsTheRing)
{
    // The return value tells whether the token changed, so none to none is false, as is 3 to 3
    // below.
    EXPECT_FALSE(icon->vlSetViewValue(std::nullopt)) << "no token and none given";
    EXPECT_TRUE(icon->vlSetViewValue(Value(3)));
    EXPECT_EQ(icon->token(), 3);
    EXPECT_EQ(turns(), 0u) << "the first value plays nothing";
    EXPECT_FALSE(icon->vlSetViewValue(Value(3)));
    EXPECT_EQ(turns(), 0u);
    EXPECT_TRUE(icon->vlSetViewValue(Value(4)));
    ASSERT_EQ(turns(), 1u);
    EXPECT_EQ(icon->ringView()->symbolEffects()[0], (ImageView::SymbolEffect{ImageView::SymbolEffect::Rotate, true, true, true}))
        << "a turn by layer, once";
    // Text that is no number counts as none. Going from 4 to none is a change like any other, so
    // it returns true and turns the ring a second time.
    EXPECT_TRUE(icon->vlSetViewValue(Value("not a number"))) << "a token set, none given: cleared";
    EXPECT_FALSE(icon->token());
    EXPECT_EQ(turns(), 2u);
    EXPECT_EQ(icon->vlViewValue(), std::nullopt);
}

TEST_F(QuickConfigsIcon, WhileSavingTheSaveGlyphFlashesAndTheLatestFlashsHideWins)
{
    // The first token plays nothing, so one is given beforehand and the flash starts with the
    // second.
    icon->vlSetViewValue(Value(1));
    model->saving = true;
    icon->vlSetViewValue(Value(2));
    EXPECT_EQ(turns(), 0u) << "a save bounces the glyph instead of turning the ring";
    EXPECT_EQ(bounces(), 1u);
    world.advance(500ms);
    EXPECT_DOUBLE_EQ(icon->saveView()->alphaValue(), 1) << "faded in within 0.18 s";
    EXPECT_DOUBLE_EQ(icon->ringView()->alphaValue(), 0);
    // At 0.5 s, while the first flash is held, this starts a second and raises the generation to
    // 2. The first hide, due at 1.2 s, is then out of date and does nothing; the second is due at
    // 1.7 s. At 1.5 s the glyph is still full, and by 2.0 s the 0.18 s fade is over.
    icon->vlSetViewValue(Value(3));
    EXPECT_EQ(icon->saveGeneration(), 2u);
    world.advance(1000ms);
    EXPECT_DOUBLE_EQ(icon->saveView()->alphaValue(), 1) << "1.5 s after the first: its hide is stale";
    world.advance(500ms);
    EXPECT_DOUBLE_EQ(icon->saveView()->alphaValue(), 0) << "1.2 s after the second, and its fade";
    EXPECT_DOUBLE_EQ(icon->slidersView()->alphaValue(), 1);
    EXPECT_DOUBLE_EQ(icon->ringView()->alphaValue(), 1);
}

TEST_F(QuickConfigsIcon, ShiftAloneSlowsTheFadeAndTheHoldShiftWithOptionDoesNot)
{
    struct Row {
        const char* name;
        uint64_t flags;
        std::chrono::milliseconds midFade;
        std::chrono::milliseconds held;
    };
    // Shift alone makes the times four times as long: the 0.18 s fade becomes 0.72 s, half of it
    // 360 ms, and the 1.2 s hold becomes 4.8 s. With Option held too, the normal times apply.
    const Row rows[] = {
        {"Shift alone", ModifierFlagMonitor::kShiftKeyMask, 360ms, 4800ms},
        {"Shift and Option", ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kOptionKeyMask, 90ms, 1200ms},
    };
    model->saving = true;
    double token = 0;
    icon->vlSetViewValue(Value(token));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModifierFlagMonitor::shared().modifiersPressed.set(row.flags);
        icon->vlSetViewValue(Value(++token));
        world.advance(row.midFade);
        EXPECT_NEAR(icon->saveView()->alphaValue(), 0.5, 0.15) << "halfway through the fade";
        // The steps add up to 10 ms before the end of the hold, then 10 ms past it plus two whole
        // fades. For Shift that is 4790 ms and 6250 ms, with the fade out over at about 5520 ms,
        // so the next row starts from a hidden glyph.
        world.advance(row.held - row.midFade - 10ms);
        EXPECT_DOUBLE_EQ(icon->saveView()->alphaValue(), 1) << "still held";
        world.advance(20ms + row.midFade * 4);
        EXPECT_DOUBLE_EQ(icon->saveView()->alphaValue(), 0) << "hidden after the hold";
    }
}

TEST_F(QuickConfigsIcon, WithReduceMotionTheTokenChangesAndNothingPlays)
{
    // Given before Reduce Motion is on, because a first token is silent anyway and would prove
    // nothing.
    icon->vlSetViewValue(Value(1));
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true);
    for (bool saving : {false, true}) {
        model->saving = saving;
        // The token differs each time, 2 then 3, so both the ring's path and the save path are
        // tried with a real change.
        EXPECT_TRUE(icon->vlSetViewValue(Value(saving ? 3 : 2)));
        world.advance(300ms);
    }
    EXPECT_EQ(icon->token(), 3);
    EXPECT_EQ(turns() + bounces(), 0u);
    EXPECT_DOUBLE_EQ(icon->saveView()->alphaValue(), 0);
    EXPECT_DOUBLE_EQ(icon->ringView()->alphaValue(), 1);
}

TEST(QuickConfigsIconImages, TheCacheHoldsAtMost65AndTheNextDistinctImageEmptiesItFirst)
{
    // The cache is static, so it is emptied before and after; entries from other tests would upset
    // the counts.
    TNQXQuickConfigsIconView::clearSymbolImageCacheForTesting();
    const platform::appkit::SymbolConfiguration configuration{14, 0, {Color::black()}};
    // Reds from 0.00 to 0.64 in steps of 0.01 differ within the four places of the key, so each
    // makes its own entry. The 0.64 asked for afterwards is the last of them, hence a hit.
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(TNQXQuickConfigsIconView::cachedSymbolImage(TNQXQuickConfigsIconView::kSaveSymbolName, "save", configuration,
            Color::sRGB(i / 100.0, 0, 0)));
    EXPECT_EQ(TNQXQuickConfigsIconView::symbolImageCacheSize(), 65u);
    auto again = TNQXQuickConfigsIconView::cachedSymbolImage(
        TNQXQuickConfigsIconView::kSaveSymbolName, "save", configuration, Color::sRGB(0.64, 0, 0));
    EXPECT_EQ(TNQXQuickConfigsIconView::symbolImageCacheSize(), 65u) << "a hit adds nothing";
    TNQXQuickConfigsIconView::cachedSymbolImage(TNQXQuickConfigsIconView::kSaveSymbolName, "save", configuration, Color::white());
    EXPECT_EQ(TNQXQuickConfigsIconView::symbolImageCacheSize(), 1u) << "the 66th emptied it";
    EXPECT_FALSE(TNQXQuickConfigsIconView::cachedSymbolImage("no.such.symbol", "save", configuration, Color::white()));
    EXPECT_EQ(TNQXQuickConfigsIconView::symbolImageCacheSize(), 1u) << "a missing image is not kept";

    // The key: extended sRGB to four places (a P3 red lies outside sRGB), else the colour's description.
    EXPECT_EQ(TNQXQuickConfigsIconView::colorCacheKey(Color::sRGB(0.25, 0.5, 1, 0.5)), "0.2500,0.5000,1.0000,0.5000");
    EXPECT_EQ(TNQXQuickConfigsIconView::colorCacheKey(Color::displayP3(1, 0, 0)).substr(0, 7), "1.0931,");
    EXPECT_EQ(TNQXQuickConfigsIconView::colorCacheKey(Color::pattern()), "pattern colour 0 0 0 1");
    TNQXQuickConfigsIconView::clearSymbolImageCacheForTesting();
}

TEST_F(QuickConfigsIcon, ImagesAreMadeAgainOnlyForANewColourAndEachLayerIsCentredOnWholePoints)
{
    const auto sliders = icon->slidersView()->image();
    ASSERT_TRUE(sliders);
    EXPECT_EQ(sliders->configuration()->paletteColors.size(), 3u);
    // The first palette entry colours the sliders and the second the ring. The ring's image has
    // the first one transparent, so lying on top it does not cover the sliders.
    EXPECT_EQ(sliders->configuration()->paletteColors[0], *icon->imageColor());
    EXPECT_EQ(icon->ringView()->image()->configuration()->paletteColors[1], *icon->imageColor());
    EXPECT_EQ(icon->ringView()->image()->configuration()->paletteColors[0].alpha, 0) << "the ring shows its own layer alone";
    icon->updateImages();
    EXPECT_EQ(icon->slidersView()->image(), sliders) << "the same colour keeps the images";

    auto tinted = makeWidget<TNQXQuickConfigsIconView>("TNQXQuickConfigsIconView",
        Dictionary{{"qxQuickConfigIconColor", Value(Dictionary{{"qxHexColor", "#1E64DC"}})}}, CGRectMake(0, 0, 15, 20));
    tinted->updateImages();
    EXPECT_NE(tinted->slidersView()->image(), sliders) << "another colour, other images";
    EXPECT_NEAR(tinted->imageColor()->blue, 0xDC / 255.0, 1e-6);

    // The sliders' image is 17 wide and 21.25 high in 15 × 20: origin (−1, −1), rounded down.
    const CGRect frame = icon->slidersView()->frame();
    EXPECT_DOUBLE_EQ(frame.origin.x, -1);
    // (20 − 21.25) / 2 = −0.625 goes down to −1; cutting off the fraction would give 0. The image
    // thus reaches past the view's bounds, which is why clipping has to be off.
    EXPECT_DOUBLE_EQ(frame.origin.y, -1);
    EXPECT_FALSE(icon->clipsToBounds());
    EXPECT_EQ(icon->subviews().back(), icon->ringView()) << "the ring on top";
    EXPECT_EQ(icon->subviews().front(), icon->saveView());
}

TEST(QuickConfigsIconMirror, TheContentIsMirroredAboutTheMiddleWhateverTheAnchorPoint)
{
    for (double anchor : {0.0, 0.25, 0.5, 1.0}) {
        SCOPED_TRACE(anchor);
        auto view = std::make_shared<TNQXMirroredImageView>(CGRectMake(0, 0, 40, 10));
        view->adoptBackingLayer();
        view->layer()->setAnchorPoint(CGPointMake(anchor, 0.5));
        view->setFrame(CGRectMake(0, 0, 40, 10));
        // Sublayer points are taken relative to the anchor: x from it maps to 2d − x, d the middle's offset.
        const auto mirror = CATransform3DGetAffineTransform(view->layer()->sublayerTransform());
        // With anchor 0.25 the left edge is at −10 and the middle at d = 10, so the mirror gives 2
        // · 10 − (−10) = 30; adding the anchor's 10 again makes 40, the right edge.
        const double fromAnchor = 0 - anchor * 40;   // The left edge.
        const CGPoint moved = CGPointApplyAffineTransform(CGPointMake(fromAnchor, 3), mirror);
        EXPECT_NEAR(moved.x + anchor * 40, 40, 1e-9) << "the left edge lands on the right";
        EXPECT_NEAR(moved.y, 3, 1e-9);
    }
}

TEST(QuickConfigsIconMarkup, TheAnimatedIconTheStaticOneAndTheLabel)
{
    const auto animated = QXQuickConfigsIconMarkup::quickConfigsIcon("token", "saving");
    EXPECT_EQ(animated.generatedNameStem, "quickConfigsIcon");
    const auto* colour = animated.attributes.find("qxQuickConfigIconColor");
    ASSERT_TRUE(colour && colour->dictionary());
    EXPECT_TRUE(colour->dictionary()->contains("qxMixToward"));
    ASSERT_TRUE(colour->dictionary()->find("keyWindow"));
    ASSERT_TRUE(animated.attributes.find("qxQuickConfigSavingKey")->string());
    EXPECT_EQ(*animated.attributes.find("qxQuickConfigSavingKey")->string(), "saving");
    EXPECT_TRUE(animated.attributes.find("axIsIgnored")->boolValue().value_or(false));
    EXPECT_FALSE(QXQuickConfigsIconMarkup::quickConfigsIcon("token", std::nullopt).attributes.contains("qxQuickConfigSavingKey"));

    // With no token there are no changes to animate, so the result is two fixed symbols without
    // the icon's colour attribute.
    const auto still = QXQuickConfigsIconMarkup::quickConfigsIcon(std::nullopt, std::nullopt);
    EXPECT_EQ(still.children.size(), 2u) << "two symbols over each other";
    EXPECT_FALSE(still.attributes.contains("qxQuickConfigIconColor")) << "nothing there animates";

    const auto label = QXQuickConfigsIconMarkup::quickConfigsIconLabel("Vedid Uvazods", "token", std::nullopt);
    ASSERT_EQ(label.size(), 2u);
    EXPECT_EQ(label[0].generatedNameStem, "quickConfigsIcon");
    EXPECT_TRUE(label[1].attributes.find("qxFontLocked")->boolValue().value_or(false));
}
