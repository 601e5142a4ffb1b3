// TNQXSourceMeterViewTests: the row's level meter built from the row's own markup: it meters only while it can be
// seen (in a window, a shown popover, not occluded, not hidden itself or by an ancestor), counts two views of one
// source once each with the last stopping the meter, runs at 0 fps while drawn disabled and 15 otherwise, restarts
// one held linear animation per level that departs from the running one, fades the clip light at twice the rate,
// and keeps no subscription once it has left its window. The level is sampled over virtual time and printed.
#include "TNQXSourceMeterView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXBuilderRenderer.h"
#include "QXMarkupPrinter.h"
#include "QXView.h"
#include "SourceRowsTesting.h"
#include "ModifierFlagMonitor.h"
#include "TNAppModelSource.h"
#include "TNAudioTapActivityTracker.h"
#include "TNMeter.h"
#include "TNMeterTargets.h"
#include "TNModelSource+RowCommands.h"
#include "TNModelSource.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNQXMeterDisabledView.h"
#include "TNQXSourceRowMarkup.h"
#include "VolumeController.h"

using namespace sourcerows;
using namespace std::chrono_literals;
using platform::appkit::Window;
using platform::quartz::BasicAnimation;

namespace {

// A source whose meter always draws, unless its strategy says otherwise.
class MeterSource : public TNModelSource {
public:
    // The volume controller, the name and the strategy are set before finishBootstrap, so the
    // source is complete when bootstrapping ends.
    explicit MeterSource(std::string name) : TNModelSource(false)
    {
        setName(std::move(name));
        setVolumeController(std::make_shared<VolumeController>());
        setMeterActivationStrategy(TNMeterActivationStrategy::alwaysActive);
        finishBootstrap();
    }
    bool shouldEnableMeter() const override { return true; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
};

// An application source whose meter is enabled while the test says so.
class RingApplication : public TNAppModelSource {
public:
    // Gives the application source its own volume controller and an always active strategy, so
    // that meterEnabled alone is left for a test to change.
    RingApplication() : TNAppModelSource(PassKey())
    {
        setName("Player");
        setVolumeController(std::make_shared<VolumeController>());
        setMeterActivationStrategy(TNMeterActivationStrategy::alwaysActive);
    }
    bool shouldEnableMeter() const override { return meterEnabled; }
    bool meterEnabled = true;
};

// Holds both views strongly, so a test can still inspect the meter's masks after the host has left
// its window.
struct ShownMeter {
    std::shared_ptr<QXView> host;
    std::shared_ptr<TNQXSourceMeterView> meter;
};

// The window is marked visible at the start, because a meter in an occluded window does not run.
// The destructor closes it and drains the queue while the world member still exists.
class SourceMeter : public ::testing::Test {
protected:
    SourceMeter() { window->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible); }
    ~SourceMeter() override
    {
        window->close();
        world.runUntilIdle();
    }

    // The row's meter, 10 × 25, bound to `model`, in `into` (none: in no window).
    ShownMeter show(const std::shared_ptr<QXModelBase>& model, const std::shared_ptr<Window>& into)
    {
        // In a container of its own: a flex host would take the meter's place.
        const QXMarkupNode host = QXMarkupNode::frameHost(
            10, 25, false, {QXMarkupNode::stack("vstack", "top", std::nullopt, "y", {}, {TNQXSourceRowMarkup::levelMeter()})});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
        EXPECT_TRUE(made.ok());
        ShownMeter shown;
        shown.host = std::dynamic_pointer_cast<QXView>(made.value());
        shown.host->setFrame(CGRectMake(0, 0, 10, 25));
        // The meter is buried in the view tree built from the markup, so it is found by type, and
        // its shared pointer is recovered from the view itself.
        vlForViewAndSubviews(*shown.host, [&](platform::appkit::View& view) {
            if (auto* meter = dynamic_cast<TNQXSourceMeterView*>(&view))
                shown.meter = std::static_pointer_cast<TNQXSourceMeterView>(meter->shared_from_this());
        });
        if (!shown.meter) {
            std::string classes;
            vlForViewAndSubviews(*shown.host, [&](platform::appkit::View& view) { classes += view.className() + " "; });
            ADD_FAILURE() << "no meter among " << classes << "\n" << QXMarkupPrinter::dictionaryText(host.compileInfo());
        }
        if (into)
            into->contentView()->addSubview(shown.host);
        // The model is attached once the host is in its window, and the layout is forced
        // afterwards so that the fill has a height; a meter with a fill of no height draws
        // nothing.
        vlAttachViewsToModel(*shown.host, model);
        shown.host->vlLayoutFlexNow();
        world.runUntilIdle();
        return shown;
    }

    std::shared_ptr<TNMeter> meterOf(const TNModelSource& source) { return rowMeter(source); }

    platform::testing::World world;
    std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 100, 100));
    std::shared_ptr<MeterSource> music = std::make_shared<MeterSource>("Music");
};

// The mask's y as it is on screen at a given time, which differs from the model value while an
// animation runs. 0 shows the whole fill and the fill's height shows none, so the drawn level is 1
// − y / height.
double presentedY(const platform::quartz::Layer& layer, double at)
{
    return layer.presentation(at).position.y;
}

} // namespace

// Each case first brings up a running meter in the visible window and then takes one condition
// away, so a false result proves that the meter stopped and not merely that it never started. The
// popover is marked visible too, which leaves its shown state as the only reason for the last
// case.
TEST_F(SourceMeter, MetersOnlyWhileTheRowCanBeSeen)
{
    auto popover = Window::create<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 100, 100));
    popover->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    struct Row {
        const char* what;
        std::function<void(ShownMeter&)> arrange;
        bool runs;
    };
    const Row rows[] = {
        {"in a visible window", [](ShownMeter&) {}, true},
        {"in no window", [](ShownMeter& shown) { shown.host->removeFromSuperview(); }, false},
        {"in an occluded window", [&](ShownMeter&) { window->setOcclusionState(0); }, false},
        {"hidden itself", [](ShownMeter& shown) { shown.meter->setHidden(true); }, false},
        {"under a hidden ancestor", [](ShownMeter& shown) { shown.host->setHidden(true); }, false},
        {"in a popover not shown", [&](ShownMeter& shown) { popover->contentView()->addSubview(shown.host); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An earlier case may have left the shared window occluded.
        window->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
        ShownMeter shown = show(music, window);
        row.arrange(shown);
        world.runUntilIdle();
        EXPECT_EQ(shown.meter->isRunning(), row.runs);
        EXPECT_EQ(TNQXSourceMeterView::runningViewCount(*music), row.runs ? 1 : 0);
        EXPECT_EQ(meterOf(*music)->fps(), row.runs ? 15 : 0);
        // Removing the host returns the source's count to 0, so the next case can expect exactly 1
        // or 0.
        shown.host->removeFromSuperview();
        world.runUntilIdle();
    }
}

// The view stays in its window throughout. Starting and stopping therefore has to follow the
// notices about the popover and the occlusion, not only moves between windows.
TEST_F(SourceMeter, APopoverShownAgainRestartsItsMeterAndAWindowThatShowsAgainToo)
{
    auto popover = Window::create<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 100, 100));
    popover->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    ShownMeter shown = show(music, popover);
    EXPECT_FALSE(shown.meter->isRunning()) << "the popover is not shown yet";
    popover->setShown(true);
    world.runUntilIdle();
    EXPECT_TRUE(shown.meter->isRunning()) << "its shown notice restarts the meter";
    EXPECT_EQ(meterOf(*music)->fps(), 15);
    popover->setShown(false);
    world.runUntilIdle();
    EXPECT_FALSE(shown.meter->isRunning()) << "the window is still there, but nobody sees it";
    EXPECT_EQ(meterOf(*music)->fps(), 0);

    ShownMeter plain = show(music, window);
    window->setOcclusionState(0);
    world.runUntilIdle();
    EXPECT_FALSE(plain.meter->isRunning());
    window->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    world.runUntilIdle();
    EXPECT_TRUE(plain.meter->isRunning()) << "the occlusion notice restarts it";
    popover->close();
}

// Both views share one meter, so the count per source decides when it may rest: 2, then 1 with the
// rate still at 15, then 0 and a rate of 0. If each view stopped the meter on leaving, the
// remaining row would freeze.
TEST_F(SourceMeter, TwoViewsOfOneSourceCountOnceEachAndTheLastToGoStopsTheMeter)
{
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    // What the first row of a process sets up once (the meters' controller, the markup's shared observers) stays.
    show(music, window).host->removeFromSuperview();
    world.runUntilIdle();
    // The baseline is taken only after one meter has come and gone, so that observers set up once
    // do not look like a leak.
    const size_t observersBefore = centre.observerCount();
    ShownMeter first = show(music, window);
    ShownMeter second = show(music, window);
    EXPECT_EQ(TNQXSourceMeterView::runningViewCount(*music), 2);
    const std::shared_ptr<TNMeter> meter = meterOf(*music);
    EXPECT_EQ(meter->fps(), 15);

    first.host->removeFromSuperview();
    world.runUntilIdle();
    EXPECT_EQ(TNQXSourceMeterView::runningViewCount(*music), 1);
    EXPECT_EQ(meter->fps(), 15) << "the other row still shows the meter";
    second.host->removeFromSuperview();
    world.runUntilIdle();
    EXPECT_EQ(TNQXSourceMeterView::runningViewCount(*music), 0);
    EXPECT_EQ(meter->fps(), 0);
    EXPECT_EQ(centre.observerCount(), observersBefore) << "no window observer left behind";

    // A delivery after the views left their window draws nothing.
    meter->applyLevels(TNMeterAddress::forSource(*music), {0, 1, 1});
    world.runUntilIdle();
    EXPECT_TRUE(first.meter->levelMask()->animationKeys().empty());
    EXPECT_TRUE(second.meter->levelMask()->animationKeys().empty());
}

// The same view gets a new model while it stays in the window. It must give up its count on the
// old source as well as take one on the new, or the old meter would go on running with no row to
// show it.
TEST_F(SourceMeter, ARecycledRowMovesItsCountToItsNewSource)
{
    auto radio = std::make_shared<MeterSource>("Radio");
    ShownMeter shown = show(music, window);
    ASSERT_EQ(TNQXSourceMeterView::runningViewCount(*music), 1);
    vlAttachViewsToModel(*shown.host, radio);
    world.runUntilIdle();
    EXPECT_EQ(TNQXSourceMeterView::runningViewCount(*music), 0);
    EXPECT_EQ(TNQXSourceMeterView::runningViewCount(*radio), 1);
    EXPECT_EQ(meterOf(*music)->fps(), 0);
    EXPECT_EQ(meterOf(*radio)->fps(), 15);

    // A model that is no source stops it quietly.
    vlAttachViewsToModel(*shown.host, std::make_shared<QXModelBase>());
    world.runUntilIdle();
    EXPECT_FALSE(shown.meter->isRunning());
    EXPECT_EQ(meterOf(*radio)->fps(), 0);
}

// Being counted and being drawn are separate: a disabled meter still counts as a running view but
// asks for no frames. Its strategy is set before the view is shown, so the disabled state also has
// to be picked up on the first attachment.
TEST_F(SourceMeter, ADisabledMeterShowsTheHatchRunsAtNoFramesAndDrawsNoMix)
{
    music->setMeterActivationStrategy(TNMeterActivationStrategy::disabled);
    ShownMeter shown = show(music, window);
    const std::shared_ptr<TNMeter> meter = meterOf(*music);
    EXPECT_TRUE(shown.meter->isRunning()) << "counted: the row is seen, only drawn disabled";
    EXPECT_EQ(meter->fps(), 0);
    EXPECT_TRUE(shown.meter->disabled()->showsHatch());
    EXPECT_EQ(shown.meter->fill()->alphaValue(), 0);
    meter->applyLevels(TNMeterAddress::forSource(*music), {1, 1, 1});
    world.runUntilIdle();
    EXPECT_TRUE(shown.meter->levelMask()->animationKeys().empty()) << "a mix while disabled draws nothing";
    EXPECT_TRUE(shown.meter->clipMask()->animationKeys().empty());

    music->setMeterActivationStrategy(TNMeterActivationStrategy::alwaysActive);
    // Reads the strategy again for a view already on screen; rate, hatch and fill then change
    // together.
    shown.meter->refreshMetering();
    EXPECT_EQ(meter->fps(), 15);
    EXPECT_FALSE(shown.meter->disabled()->showsHatch());
    EXPECT_EQ(shown.meter->fill()->alphaValue(), 1);
}

// The first number given to applyLevels is the clip value, and the larger of the other two is the
// level drawn. Here that is 1, so the mask starts at y = 0, waits there until the hold time and
// then slides down by the fill's full height.
TEST_F(SourceMeter, ALevelShowsFullUntilItsHoldThenFallsAtTheMetersOwnRate)
{
    ShownMeter shown = show(music, window);
    const std::shared_ptr<TNMeter> meter = meterOf(*music);
    const auto& mask = *shown.meter->levelMask();
    const double h = shown.meter->fill()->bounds().size.height;
    // A height of 0 would make the position checks meaningless, since shown and hidden would be
    // the same y.
    ASSERT_GT(h, 0);
    EXPECT_TRUE(mask.animationKeys().empty()) << "level 0: nothing animates";
    EXPECT_EQ(mask.position().y, h) << "and the mask lies wholly below the fill";

    meter->applyLevels(TNMeterAddress::forSource(*music), {0, 1, 0.5});
    world.runUntilIdle();
    const double start = CACurrentMediaTime();
    const double hold = meter->holdUntil();
    auto decay = std::dynamic_pointer_cast<const BasicAnimation>(mask.animationForKey("decay"));
    ASSERT_NE(decay, nullptr);
    // A fall from 1 to 0 takes the reciprocal of the decay rate. The hold is not part of this
    // duration, which is why the end is looked for at hold plus duration.
    EXPECT_DOUBLE_EQ(decay->duration(), 1 / TNQXSourceMeterView::kLevelDecayPerSecond);
    EXPECT_NEAR(presentedY(mask, start), 0, 1e-9) << "the whole fill shows";
    EXPECT_NEAR(presentedY(mask, hold), 0, 1e-9) << "until the hold time";
    EXPECT_NEAR(presentedY(mask, hold + decay->duration() + 0.01), h, 1e-9) << "then nothing";

    // The meter's own decay follows the animation: a delivery of what it shows restarts nothing.
    world.advance(1s);
    shown.meter->drawFromMeter();
    // Comparing the pointers shows that the very same animation goes on. Replacing it for a
    // difference too small to see would restart the motion at each delivery.
    EXPECT_EQ(mask.animationForKey("decay"), decay) << "within half a point of the running animation";
    meter->applyLevels(TNMeterAddress::forSource(*music), {0, 1, 1});
    world.runUntilIdle();
    EXPECT_NE(mask.animationForKey("decay"), decay) << "a new peak restarts it";
}

// The animation and the meter compute the decay independently, and nothing ties them together
// between deliveries. Sampling both on the same virtual clock shows that they use the same hold
// time and the same rate.
TEST_F(SourceMeter, BetweenDeliveriesTheAnimatedLevelIsWhatTheMeterReads)
{
    ShownMeter shown = show(music, window);
    const std::shared_ptr<TNMeter> meter = meterOf(*music);
    const auto& mask = *shown.meter->levelMask();
    const double h = shown.meter->fill()->bounds().size.height;
    meter->applyLevels(TNMeterAddress::forSource(*music), {0, 0.9, 0.6});
    world.runUntilIdle();
    const double start = CACurrentMediaTime();
    std::printf("level over virtual time (fill %.0f points high, held until %+.3f s)\n", h, meter->holdUntil() - start);
    std::printf("     t (s)   drawn level   meter level\n");
    // Nine samples half a second apart cover 0 to 4 s, with no further levels applied.
    for (int step = 0; step <= 8; ++step) {
        const double now = CACurrentMediaTime();
        const double drawn = 1 - presentedY(mask, now) / h;
        const double read = std::max(meter->peakStereoMax(), meter->rmsStereoMax());
        std::printf("    %6.2f        %6.3f        %6.3f\n", now - start, drawn, read);
        // The tolerance is half a point of the fill's height, written as a share of the level: for
        // a fill 20 points high it would be 0.5 / 20 = 0.025.
        EXPECT_NEAR(drawn, read, 0.5 / h) << "at " << now - start << " s";
        world.advance(500ms);
    }
}

// A clip value of 0.25 is doubled to an opacity of 0.5. A whole unit would take the reciprocal of
// the clip rate to fade, so this fade takes half of that.
TEST_F(SourceMeter, TheClipLightShowsTwiceTheClipValueAndFadesAtTwiceTheRate)
{
    ShownMeter shown = show(music, window);
    const std::shared_ptr<TNMeter> meter = meterOf(*music);
    meter->applyLevels(TNMeterAddress::forSource(*music), {0.25, 0.5, 0.5});
    world.runUntilIdle();
    const auto& mask = *shown.meter->clipMask();
    auto fade = std::dynamic_pointer_cast<const BasicAnimation>(mask.animationForKey("fade"));
    ASSERT_NE(fade, nullptr);
    ASSERT_TRUE(fade->fromValue());
    EXPECT_NEAR(std::get<double>(*fade->fromValue()), 0.5, 1e-6);
    EXPECT_NEAR(fade->duration(), 0.5 / TNQXSourceMeterView::kClipDecayPerSecond, 1e-6);
    EXPECT_EQ(mask.bounds().size.height, TNQXSourceMeterView::kClipBandHeight);
    // The model value is already 0 while the light still shows, so the animation alone keeps it at
    // 0.5 until the hold time, and no later step is needed to put it out.
    EXPECT_EQ(mask.opacity(), 0) << "out once the fade is over";
    const double hold = meter->holdUntil();
    EXPECT_NEAR(mask.presentation(hold).opacity, 0.5, 1e-6);
    EXPECT_NEAR(mask.presentation(hold + fade->duration() + 0.01).opacity, 0, 1e-9);

    music->setMeterActivationStrategy(TNMeterActivationStrategy::disabled);
    shown.meter->refreshMetering();
    EXPECT_TRUE(mask.animationKeys().empty()) << "drawn disabled, the clip light goes out at once";
}

// The levels are all at their highest, so the missing animations can only come from the fill's
// height. The clip light is included, although its band has a height of its own.
TEST_F(SourceMeter, AFillOfNoHeightDrawsNothingNotEvenTheClipLight)
{
    ShownMeter shown = show(music, window);
    shown.meter->fill()->setFrame(CGRectMake(0, 0, 10, 0));
    meterOf(*music)->applyLevels(TNMeterAddress::forSource(*music), {1, 1, 1});
    world.runUntilIdle();
    EXPECT_TRUE(shown.meter->levelMask()->animationKeys().empty());
    EXPECT_TRUE(shown.meter->clipMask()->animationKeys().empty());
}

// Each row brings a new player and tracker, so the activity starts from full every time. At 9 s
// the opacity has fallen to 0.5, below the 0.9 above which the ring jumps, so a glide is expected:
// 1 s, or 4 s with Shift alone.
TEST_F(SourceMeter, TheRingFollowsTheApplicationsTapActivityJumpingUpAndGlidingDown)
{
    struct Row {
        const char* what;
        uint64_t modifiers;
        double glide;
    };
    const Row rows[] = {
        {"no modifier", 0, 1.0},
        {"Shift alone", ModifierFlagMonitor::kShiftKeyMask, 4.0},
        {"Shift with Option", ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kOptionKeyMask, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ModifierFlagMonitor::shared().modifiersPressed.set(row.modifiers);
        auto player = std::make_shared<RingApplication>();
        // A timeout of 10 s: full for 8 s, then down to 0.5 at 9 s.
        auto tracker = TNAudioTapActivityTracker::create(10);
        player->setTapActivity(tracker);
        // Active before the view is shown, so the first attachment already finds full activity and
        // has to light the ring without a glide.
        tracker->setActive();
        world.runUntilIdle();
        ShownMeter shown = show(player, window);
        const std::shared_ptr<QXView> ring = shown.meter->activityRing();
        ASSERT_NE(ring->layer(), nullptr);
        EXPECT_EQ(ring->alphaValue(), 1) << "lit at once";
        EXPECT_EQ(ring->layer()->animationForKey("fade"), nullptr) << "a rise above 0.9 does not glide";

        world.advance(9s);
        // The view must show what the tracker reports at that moment, without a new call to
        // setActive to prompt it.
        EXPECT_DOUBLE_EQ(shown.meter->ringOpacity(), tracker->recentActivityRingOpacity());
        EXPECT_LT(ring->alphaValue(), 0.9);
        auto glide = std::dynamic_pointer_cast<const BasicAnimation>(ring->layer()->animationForKey("fade"));
        ASSERT_NE(glide, nullptr);
        EXPECT_DOUBLE_EQ(glide->duration(), row.glide);

        // The row reused for a device source: the ring goes out at once.
        vlAttachViewsToModel(*shown.host, music);
        world.runUntilIdle();
        // The glide may still be under way when the model changes. It has to be removed as well as
        // the opacity set to 0, or the ring would go on glowing on a row that no longer shows an
        // application.
        EXPECT_EQ(ring->alphaValue(), 0);
        EXPECT_EQ(ring->layer()->animationForKey("fade"), nullptr);
        shown.host->removeFromSuperview();
        world.runUntilIdle();
    }
    // The fixture's destructor does not touch the shared modifier flags, so they are cleared here.
    ModifierFlagMonitor::shared().modifiersPressed.set(0);
}
