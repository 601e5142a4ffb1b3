// TNQXMenuMeterViewTests: a source's menu-bar item built from its markup over its model, in a window: the strip's
// fill rises to each level, holds it and falls at 0.3 of the track a second as one recorded animation; a new hold
// time always shows again, a resize keeps the fall where it is, two screens re-push the falling level, the end of a
// fall is shown once, and hiding the meter drops it; the static drawing hatches a disabled track and draws nothing
// with the meter hidden; the icon keeps to 20 points, dims while muted and casts its shadow on a light bar only.
#include "TNQXMenuMeterView.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/System/WindowServerScene.h"

#include "MenuMeterMarkup.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXView.h"
#include "TNMeter.h"
#include "TNMeterTargets.h"
#include "TNModelSource.h"
#include "TNQXMenuMeterIconView.h"
#include "TNQXMenuMeterModel.h"
#include "TNQXMuteKnockoutView.h"
#include "VolumeController.h"
#include "apps/Tonara/tools/ApplicationDrawing.h"
#include "apps/Tonara/tools/PictureLooks.h"

using namespace std::chrono_literals;
using platform::appkit::Window;
using platform::quartz::BasicAnimation;

namespace {

// A source whose meter always draws unless its strategy says otherwise.
class MenuMeterSource : public TNModelSource {
public:
    MenuMeterSource() : TNModelSource(false)
    {
        setName("Music");
        setVolumeController(std::make_shared<VolumeController>());
        setMeterActivationStrategy(TNMeterActivationStrategy::alwaysActive);
        setSourceImageBuilder([] { return SourceImage {std::nullopt, platform::graphics::Image::systemSymbol("speaker.wave.3.fill"), 32, false}; });
        // Called last, when the name, volume, strategy and image are in place.
        finishBootstrap();
    }
    // Answers from the flag and ignores the strategy. A test can therefore hide the meter and
    // disable its drawing independently, which the real rule would tie together.
    bool shouldEnableMeter() const override { return meterWanted; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
    // A plain field that notifies nobody, so a test has to call model->sync() after changing it.
    bool meterWanted = true;
};

// Builds the item from its real markup, puts it in a window and attaches it to a model that
// follows the source. Time comes from the test world, so holds and falls can be measured exactly.
class MenuMeterItem : public ::testing::Test {
protected:
    // The order is build, find the views, add to the window, attach the model, lay out, then run
    // the world until idle. Each test thus starts with a laid-out strip that has already reacted
    // to its model.
    MenuMeterItem()
    {
        tools::installApplicationDrawing();
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(
            QXMarkupNode::frameHost(52, 22, false, {menuMeterItemMarkup()}).compileInfo()));
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
        host = std::dynamic_pointer_cast<QXView>(made.value());
        host->setFrame(CGRectMake(0, 0, 52, 22));
        // Finds the two views by type, as the markup gives no handle to them. A view that is not
        // found leaves its pointer null.
        vlForViewAndSubviews(*host, [&](platform::appkit::View& view) {
            if (auto* found = dynamic_cast<TNQXMenuMeterView*>(&view))
                strip = std::static_pointer_cast<TNQXMenuMeterView>(found->shared_from_this());
            if (auto* found = dynamic_cast<TNQXMenuMeterIconView*>(&view))
                icon = std::static_pointer_cast<TNQXMenuMeterIconView>(found->shared_from_this());
        });
        window->contentView()->addSubview(host);
        vlAttachViewsToModel(*host, model);
        host->vlLayoutFlexNow();
        world.runUntilIdle();
    }
    // Puts back the scene that was current when the fixture was made. Without this, a test that
    // used two screens would leave them to the tests after it.
    ~MenuMeterItem() override
    {
        platform::appkit::Screen::setScene(heldScene);
        window->close();
        world.runUntilIdle();
    }

    // Feeds the meter as a mix would. The levels carry the source's address, the one its meter is
    // registered under. After deliver(0.6f) the strip shows 0.6.
    void deliver(float level)
    {
        model->meter()->applyLevels(TNMeterAddress::forSource(*source), {0, level, level / 2});
        world.runUntilIdle();
    }
    // Turns the fill layer's position at a given time into a level. The fill slides vertically,
    // with y equal to the height when empty and 0 when full: in a 16-point track, y = 6.4 gives 1
    // - 6.4 / 16 = 0.6.
    double shownAt(double time) const { return 1 - strip->fillLayer()->presentation(time).position.y / height(); }
    // Read afresh on each call, so shownAt() stays right after a resize.
    double height() const { return strip->trackRect().size.height; }
    // Null when nothing animates under the decay key, which the tests use to tell a resting strip
    // from a falling one.
    std::shared_ptr<const BasicAnimation> decay() const
    {
        return std::dynamic_pointer_cast<const BasicAnimation>(strip->fillLayer()->animationForKey(TNQXMenuMeterView::kDecayAnimationKey));
    }
    // Two screens of 1440 x 900 side by side. The scene is shared by the process and stays in
    // force until the destructor restores the old one.
    static void useTwoScreens()
    {
        auto read = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900]}, {"frame": [1440, 0, 1440, 900]}], "mainScreen": 0})");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(read.value()));
    }

    // Declared first, so the world exists before the window and the model are made and outlives
    // them at the end.
    platform::testing::World world;
    // Captured during construction, before any test can replace the scene.
    std::shared_ptr<const platform::system::WindowServerScene> heldScene = platform::system::WindowServerScene::current();
    std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 100, 100));
    std::shared_ptr<MenuMeterSource> source = std::make_shared<MenuMeterSource>();
    std::shared_ptr<TNQXMenuMeterModel> model = TNQXMenuMeterModel::create(source);
    std::shared_ptr<QXView> host;
    std::shared_ptr<TNQXMenuMeterView> strip;
    std::shared_ptr<TNQXMenuMeterIconView> icon;
};

} // namespace

TEST_F(MenuMeterItem, TheFillRisesHoldsAndFallsAtTheMetersSpeed)
{
    ASSERT_TRUE(strip && icon);
    // The expected positions below rest on this height.
    ASSERT_EQ(height(), 16);
    EXPECT_EQ(strip->subscribedMeter(), model->meter());
    EXPECT_EQ(model->meter()->fps(), TNQXMenuMeterModel::kMeterFps);
    EXPECT_EQ(strip->fillLayer()->position().y, height()) << "level 0: an empty track";
    EXPECT_FALSE(decay()) << "and nothing animates";

    deliver(0.6f);
    const double now = CACurrentMediaTime();
    // The meter decides how long a level is held; the strip must start its fall at that moment and
    // not at the delivery.
    const double hold = model->meter()->holdUntil();
    ASSERT_GT(hold, now);
    auto fall = decay();
    ASSERT_TRUE(fall);
    // The fall lasts the level divided by the speed: 0.6 / 0.3 = 2 seconds, so a lower level takes
    // less time to empty.
    EXPECT_NEAR(fall->duration(), 0.6 / 0.3, 1e-6);
    // The animation's begin time is in the layer's own time, so the media time of the hold is
    // converted before comparing.
    EXPECT_NEAR(fall->beginTime(), strip->fillLayer()->convertTime(hold, nullptr), 1e-9) << "the fall begins at the hold";
    EXPECT_NEAR(shownAt(now), 0.6, 1e-6) << "risen at once";
    EXPECT_NEAR(shownAt(hold), 0.6, 1e-6) << "held";
    // One second into the fall 0.6 - 0.3 = 0.3 is left. At 2.5 seconds the 2-second fall is over
    // and the level stays at 0 instead of going below it.
    EXPECT_NEAR(shownAt(hold + 1), 0.3, 1e-6) << "0.3 a second";
    EXPECT_NEAR(shownAt(hold + 2.5), 0, 1e-9) << "and empty after";
    // The model level stays at what was delivered; the fall exists in the animation alone.
    EXPECT_NEAR(strip->modelLevel(), 0.6, 1e-6);

    // Muted, the strip still shows (with the mark over it) but does not start the meter the model stopped.
    source->volumeController()->setMuted(true);
    model->sync();
    world.runUntilIdle();
    ASSERT_TRUE(model->meterVisible());
    EXPECT_TRUE(strip->drawsLevels());
    EXPECT_EQ(model->meter()->fps(), 0) << "a muted source's meter stays stopped";
    source->volumeController()->setMuted(false);
    model->sync();
    // Unmuting has to start the meter again, as muting stopped it.
    EXPECT_EQ(model->meter()->fps(), TNQXMenuMeterModel::kMeterFps);
}

// Both halves guard the same thing, a strip that is already falling: a new delivery must restart
// it, and a resize must not disturb it.
TEST_F(MenuMeterItem, ANewHoldTimeAlwaysShowsAgainAndAResizeKeepsTheFallWhereItIs)
{
    deliver(0.5f);
    auto first = decay();
    world.advance(1s);
    // Nearly what the fall shows by now, but held anew.
    const double falling = strip->decayedLevel(CACurrentMediaTime());
    deliver(float(falling));
    // Compares animation objects. The first one is still held by this test, so a new one cannot
    // turn up at the same address and pass for it.
    EXPECT_NE(decay(), first) << "a new hold time is shown even within half a point";

    // Long enough for the fall to be under way again. The two assertions after it prove that the
    // level is neither held nor empty, as the resize check would mean little in either state.
    world.advance(500ms);
    const double before = shownAt(CACurrentMediaTime());
    ASSERT_GT(before, 0);
    ASSERT_LT(before, falling);
    // The track doubles from 16 to 32 points, so the same level needs another position: 0.25 lies
    // at y = 12 before and at y = 24 after. An animation left with its old end points would make
    // the level jump.
    strip->setFrameSize(CGSizeMake(strip->frame().size.width, 32));
    EXPECT_EQ(height(), 32);
    EXPECT_NEAR(shownAt(CACurrentMediaTime()), before, 1e-6) << "no jump";
}

// With one screen the recorded animation carries the whole fall. With two, the present level is
// also written to the layer on each refresh.
TEST_F(MenuMeterItem, AFallingLevelIsRePushedOnlyWithTwoScreensAndItsEndIsShownOnce)
{
    // One screen comes first because the two-screen scene, once set, lasts until the fixture goes.
    for (const bool twoScreens : {false, true}) {
        SCOPED_TRACE(twoScreens ? "two screens" : "one screen");
        if (twoScreens)
            useTwoScreens();
        // From 0.8 the fall takes 0.8 / 0.3, about 2.7 seconds after the hold. The refresh after 1
        // second therefore meets a strip not yet empty, and the one 5 seconds later meets a
        // finished fall.
        deliver(0.8f);
        world.advance(1s);
        // A mix that brings nothing new: the meter decays as the strip does.
        strip->refreshFromMeter();
        if (twoScreens)
            EXPECT_LT(strip->modelLevel(), 0.79) << "the falling level pushed to the other screens' copies";
        else
            EXPECT_NEAR(strip->modelLevel(), 0.8, 1e-6) << "nothing pushed while it falls";
        world.advance(5s);
        strip->refreshFromMeter();
        // The end is exact zero in the layer itself, and the animation is gone, so the strip is
        // truly at rest.
        EXPECT_EQ(strip->modelLevel(), 0) << "the fall's end shown";
        EXPECT_FALSE(decay());
    }
}

// Hidden and drawn disabled are different states of the model, but the strip must let go of its
// meter in both.
TEST_F(MenuMeterItem, HidingOrDisablingTheMeterDetachesAndDropsTheLevel)
{
    for (const bool disable : {false, true}) {
        SCOPED_TRACE(disable ? "drawn disabled" : "hidden");
        // Undoes what the pass before left behind, as its meterWanted = false would keep the
        // second pass from showing a level.
        source->meterWanted = true;
        source->setMeterActivationStrategy(TNMeterActivationStrategy::alwaysActive);
        model->sync();
        deliver(0.7f);
        // Makes sure that there is a level to drop; otherwise the zero below would prove nothing.
        ASSERT_GT(strip->modelLevel(), 0);
        if (disable)
            source->setMeterActivationStrategy(TNMeterActivationStrategy::disabled);
        else
            source->meterWanted = false;
        // sync() publishes the new state, and the views react to it while the world runs.
        model->sync();
        world.runUntilIdle();
        EXPECT_FALSE(strip->subscribedMeter());
        EXPECT_EQ(strip->modelLevel(), 0);
        // The fill at the track's full height is the empty position, so no old level flashes when
        // the meter comes back.
        EXPECT_EQ(strip->fillLayer()->position().y, height());
        EXPECT_FALSE(decay());
    }
}

TEST_F(MenuMeterItem, TheTrackIsDimWhileLiveHatchedWhileDisabledAndNotDrawnWhileHidden)
{
    // Counts the strip's pixels that have any ink, however faint. Layers marked for display are
    // drawn first, so the picture shows the state after the latest sync().
    auto inked = [&] {
        tools::displayMarkedLayers(*host);
        auto bitmap = strip->cacheDisplayInRect(strip->bounds(), 2);
        EXPECT_TRUE(bitmap.ok());
        int count = 0;
        for (int y = 0; y < bitmap.value().height(); ++y)
            for (int x = 0; x < bitmap.value().width(); ++x)
                count += bitmap.value().pixel(x, y).alpha > 0;
        return count;
    };
    EXPECT_EQ(TNQXMenuMeterView::hatchLineCount(CGSizeMake(4, 16)), 8);
    const int live = inked();
    EXPECT_GT(live, 0) << "the dim track";
    EXPECT_FALSE(strip->trackLayer()->isHidden());

    source->setMeterActivationStrategy(TNMeterActivationStrategy::disabled);
    model->sync();
    // At least as many, not strictly more, because hatch lines may fall on pixels that the track
    // already covers.
    EXPECT_GE(inked(), live) << "the hatch over the track";
    EXPECT_TRUE(strip->trackLayer()->isHidden()) << "no live fill over the hatch";

    source->meterWanted = false;
    // The strategy is set back so that the hatch is ruled out and hiding alone accounts for the
    // empty picture.
    source->setMeterActivationStrategy(TNMeterActivationStrategy::alwaysActive);
    model->sync();
    ASSERT_FALSE(model->meterVisible());
    EXPECT_EQ(inked(), 0);
}

// Larger icons are scaled so that the longer side is 20, and the other side is rounded to a whole
// point: 25 x 17 shrinks by 0.8 to 20 x 13.6, drawn as 20 x 14. Smaller ones such as 16 x 12 are
// not enlarged.
TEST_F(MenuMeterItem, TheIconKeepsToTwentyPointsAndItsAspect)
{
    struct Case {
        CGSize size, drawn;
    };
    for (const Case& each : {Case {{40, 40}, {20, 20}}, Case {{30, 15}, {20, 10}}, Case {{25, 17}, {20, 14}}, Case {{16, 12}, {16, 12}}})
        EXPECT_TRUE(CGSizeEqualToSize(TNQXMenuMeterIconView::fittedIconSize(each.size), each.drawn))
            << each.size.width << " x " << each.size.height;
}

TEST_F(MenuMeterItem, TheIconDimsWhileMutedCastsItsShadowOnALightBarOnlyAndDrawsASymbolFromItsMask)
{
    ASSERT_TRUE(icon);
    // Two measures of one drawing: how many pixels have ink, which a shadow raises, and the
    // highest alpha, which dimming lowers.
    struct Ink {
        int covered = 0;
        int strongest = 0;
    };
    // Draws the icon with the given appearance current, as the icon chooses its look while
    // drawing.
    auto inkOf = [&](bool dark) {
        Ink ink;
        platform::appkit::Appearance::named(dark ? platform::appkit::kAppearanceNameDarkAqua : platform::appkit::kAppearanceNameAqua)
            ->performAsCurrentDrawingAppearance([&] {
                auto bitmap = icon->cacheDisplayInRect(icon->bounds(), 2);
                // A failed assertion leaves just this inner lambda. The ink then stays at zero,
                // which the check on dark.covered turns into a failure of the test.
                ASSERT_TRUE(bitmap.ok());
                for (int y = 0; y < bitmap.value().height(); ++y)
                    for (int x = 0; x < bitmap.value().width(); ++x) {
                        const int alpha = bitmap.value().pixel(x, y).alpha;
                        ink.covered += alpha > 0;
                        ink.strongest = std::max(ink.strongest, alpha);
                    }
            });
        return ink;
    };
    ASSERT_TRUE(model->iconImageLight());
    const Ink light = inkOf(false);
    const Ink dark = inkOf(true);
    ASSERT_GT(dark.covered, 0);
    EXPECT_GT(light.covered, dark.covered) << "the shadow's blur reaches past the ink on a light bar only";

    source->volumeController()->setMuted(true);
    model->sync();
    // Compared on a dark bar, where no shadow adds to the alpha. A strongest pixel of 255 must
    // come down to about 127.5.
    const Ink muted = inkOf(true);
    EXPECT_NEAR(muted.strongest, dark.strongest / 2.0, 3) << "half opacity while muted";

    // This field tells nobody of its change, so the next call draws once more and throws the
    // counts away: the mask is made during drawing.
    source->symbolIconName = "speaker.wave.3.fill";
    (void)inkOf(true);
    ASSERT_TRUE(icon->symbolMask());
    EXPECT_EQ(icon->symbolMask()->name, "speaker.wave.3.fill");
    EXPECT_EQ(icon->symbolMask()->scale, 2);
    // The mask's height is in pixels, so the limit in points is multiplied by the scale of 2.
    EXPECT_LE(icon->symbolMask()->image->height(), int(TNQXMenuMeterIconView::kSymbolHeight * 2)) << "16 points high at most";
}

// The mask is made and dropped while drawing, so each check on it follows a call of drawWindow().
TEST_F(MenuMeterItem, TheMuteCutIsTheStripsSizeStaysForAnyPartOfTheGlideGoesAtZeroAndIsDrawnAtTwiceOutsideAWindow)
{
    // A plain pointer is enough: the fixture owns host, which keeps its subviews alive even while
    // it is out of the window.
    TNQXMuteKnockoutView* knockout = nullptr;
    vlForViewAndSubviews(*host, [&](platform::appkit::View& view) {
        if (auto* found = dynamic_cast<TNQXMuteKnockoutView*>(&view))
            knockout = found;
    });
    ASSERT_NE(knockout, nullptr) << "the strip sits in the mute knock-out";
    EXPECT_TRUE(CGSizeEqualToSize(knockout->bounds().size, CGSizeMake(8, 16))) << "the cut is the strip's size";
    // A display cycle of the window, drawn at whatever part of the glide it has reached.
    auto drawWindow = [&] {
        knockout->setNeedsDisplay(true);
        tools::displayMarkedLayers(*host);
        (void)platform::appkit::pictureOfWindow(*window, platform::graphics::Color::white());
    };
    EXPECT_FALSE(knockout->maskLayer());

    source->volumeController()->setMuted(true);
    model->sync();
    // 50 ms is inside the 0.3 s glide, so the value must lie strictly between 0 and 1.
    world.advance(50ms);
    drawWindow();
    ASSERT_TRUE(knockout->maskLayer()) << "early in the glide it already cuts";
    EXPECT_GT(*knockout->maskValue(), 0);
    EXPECT_LT(*knockout->maskValue(), 1);
    EXPECT_EQ(knockout->maskLayer()->contentsScale(), window->backingScaleFactor());

    // Without a window there is no backing scale to read, so the mask has to fall back to a fixed
    // one.
    host->removeFromSuperview();
    drawWindow();
    ASSERT_TRUE(knockout->maskLayer());
    EXPECT_EQ(knockout->maskLayer()->contentsScale(), 2) << "outside a window: the common Retina scale";

    window->contentView()->addSubview(host);
    // Lets the glide in finish, so the glide out below starts from 1.
    world.advance(400ms);
    source->volumeController()->setMuted(false);
    model->sync();
    // 200 ms of the 300 ms glide have passed, so the mask is still needed. Another 300 ms take it
    // past the end, and the next drawing removes it.
    world.advance(200ms);
    drawWindow();
    EXPECT_TRUE(knockout->maskLayer()) << "not yet back at 0";
    world.advance(300ms);
    drawWindow();
    EXPECT_FALSE(knockout->maskLayer()) << "at 0 the cut goes";
}
