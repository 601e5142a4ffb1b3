// TNQXBoostChevronsViewTests: the surge's durations, stagger, total and re-flattening time by the number of chevrons
// and Shift; what each chevron's layer is given turning on and off, in which order; the re-flattening that only the
// latest surge does, on the virtual clock; the changes that never surge; and the column taking only its chevrons.
#include "TNQXBoostChevronsView.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/AnimationGroup.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include "ModifierFlagMonitor.h"

using namespace std::chrono_literals;
using namespace platform::quartz;
using platform::appkit::View;
using platform::foundation::Value;

namespace {

// A flipped column of three chevrons, 5 points apart, in a window.
class ChevronColumn : public ::testing::Test {
public:
    ChevronColumn()
    {
        // The modifier state and the accessibility options are shared by the whole process, so
        // both are set to a known state before the column takes its first value.
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        window->setContentView(host);
        host->setFrame(CGRectMake(0, 0, 100, 100));
        // Each frame is 6 points high at steps of 5, so neighbours overlap by one point. They are
        // added from the top down, which in a flipped column is the order of rising y.
        for (double y : {1.0, 6.0, 11.0}) {
            auto chevron = std::make_shared<TNQXBoostChevronView>(CGRectMake(0, y, 15, 6));
            column->addSubview(chevron);
            chevrons.push_back(chevron);
        }
        host->addSubview(column);
        // The first value only sets the state and starts no surge. With it in place, the next true
        // in a test is a real change and surge counting starts from zero.
        column->vlSetViewValue(Value(false));
    }
    ~ChevronColumn() override
    {
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        // Lets pending re-flattenings run while the column and the clock still exist, as members
        // are destroyed only after this body. Five seconds is well past the longest wait in the
        // timing table, 1.97 s with Shift.
        world.advance(5s);
    }

    static std::shared_ptr<const AnimationGroup> surgeOf(const TNQXBoostChevronView& chevron)
    {
        // Null both when the chevron has no surge and when the animation under the key is not a
        // group, so callers assert on it before reading.
        return std::dynamic_pointer_cast<const AnimationGroup>(
            chevron.layer()->animationForKey(TNQXBoostChevronsView::kSurgeKey));
    }
    static std::shared_ptr<const KeyframeAnimation> part(const AnimationGroup& group, const char* keyPath)
    {
        // Finds the part by the property it animates, not by its place in the group, so the
        // group's order is free to change. Null means that the surge leaves that property alone.
        for (const auto& each : group.animations()) {
            auto keyframes = std::dynamic_pointer_cast<const KeyframeAnimation>(each);
            if (keyframes && keyframes->keyPath() == keyPath)
                return keyframes;
        }
        return nullptr;
    }
    // True only if every chevron has a layer and it is hidden; a chevron without a layer counts as
    // showing. A false result therefore says no more than that at least one is not hidden.
    bool layersHidden() const
    {
        for (const auto& chevron : chevrons) {
            if (!chevron->layer() || !chevron->layer()->isHidden())
                return false;
        }
        return true;
    }

    // Declared first so that the virtual clock exists before the views are made and outlives them.
    platform::testing::World world;
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
    std::shared_ptr<QXDrawView> host = std::make_shared<QXDrawView>();
    std::shared_ptr<TNQXBoostChevronsView> column = std::make_shared<TNQXBoostChevronsView>(CGRectMake(0, 0, 16, 18));
    std::vector<std::shared_ptr<TNQXBoostChevronView>> chevrons;   // top to bottom on screen
};

TEST(TNQXBoostChevronsView, TheSurgesTimingByChevronsAndShift)
{
    struct Row {
        const char* name;
        uint64_t modifiers;
        size_t count;
        double duration, stagger, fade, total, reflatten;
    };
    const uint64_t shift = ModifierFlagMonitor::kShiftKeyMask;
    // The total is the duration plus one stagger for each chevron after the first: 0.36 + 2 × 0.06
    // = 0.48 for three. Re-flattening follows 0.05 s later, at 0.53. Shift multiplies duration,
    // stagger and fade by four, but not that margin: 1.92 becomes 1.97. With no chevrons the count
    // must not go below zero staggers, so the total stays 0.36.
    const Row rows[] = {
        {"three chevrons", 0, 3, 0.36, 0.06, 0.15, 0.48, 0.53},
        {"Shift alone: four times as long", shift, 3, 1.44, 0.24, 0.6, 1.92, 1.97},
        {"Shift with Command is not slow motion", shift | ModifierFlagMonitor::kCommandKeyMask, 3, 0.36, 0.06, 0.15,
            0.48, 0.53},
        {"one chevron", 0, 1, 0.36, 0.06, 0.15, 0.36, 0.41},
        {"none", 0, 0, 0.36, 0.06, 0.15, 0.36, 0.41},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModifierFlagMonitor::shared().modifiersPressed.set(row.modifiers);
        // Read after the modifiers are set, because the timing follows the keys held at the moment
        // of the call.
        const auto timing = TNQXBoostChevronsView::currentTiming();
        EXPECT_NEAR(timing.duration, row.duration, 1e-9);
        EXPECT_NEAR(timing.stagger, row.stagger, 1e-9);
        EXPECT_NEAR(timing.tintFade, row.fade, 1e-9);
        EXPECT_NEAR(timing.total(row.count), row.total, 1e-9);
        EXPECT_NEAR(timing.reflattenAfter(row.count), row.reflatten, 1e-9);
    }
    ModifierFlagMonitor::shared().modifiersPressed.set(0);
}

TEST_F(ChevronColumn, TurningOnPopsTheChevronsUpFromTheBottomWithADip)
{
    ASSERT_TRUE(column->flattened());
    // The clock moves only when the test advances it, so the surge starts at exactly this time and
    // begin times can be compared to within 1e-9.
    const double start = CACurrentMediaTime();
    column->vlSetViewValue(Value(true));
    EXPECT_EQ(column->isOn(), true);
    EXPECT_FALSE(column->flattened());
    EXPECT_FALSE(layersHidden());
    EXPECT_TRUE(column->tints().empty()) << "no flash turning on";
    // Bottom first.
    for (size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        // The list runs from top to bottom, so 2 - index visits the lowest chevron first; the
        // expected starts are then 0, 0.06 and 0.12 s after the change.
        const auto group = surgeOf(*chevrons[2 - index]);
        ASSERT_TRUE(group);
        EXPECT_NEAR(group->beginTime(), start + 0.06 * double(index), 1e-9);
        EXPECT_NEAR(group->duration(), 0.36, 1e-9);
        const auto transform = part(*group, "transform");
        ASSERT_TRUE(transform);
        EXPECT_EQ(transform->keyTimes(), (std::vector<double> {0, 0.4, 1}));
        // The middle of the three values belongs to key time 0.4, which is 0.144 s into a surge of
        // 0.36 s.
        const auto& peak = std::get<CATransform3D>(transform->values()[1]);
        EXPECT_DOUBLE_EQ(peak.m11, 1.3);
        // The centre (7.5, 3) stays put, lifted 3 points: up is towards y = 0 in the flipped column.
        EXPECT_NEAR(7.5 * peak.m11 + peak.m41, 7.5, 1e-9);
        // Scaling by 1.3 takes y = 3 to 3.9, so a shift of -3.9 in m42 brings the centre to 0, 3
        // points above where it was.
        EXPECT_NEAR(3 * peak.m22 + peak.m42, 0, 1e-9);
        // Three key times make two segments, and each segment has its own timing function.
        EXPECT_EQ(transform->timingFunctions().size(), 2u);
        const auto dip = part(*group, "opacity");
        ASSERT_TRUE(dip);
        // Being additive, the -0.5 is added to the layer's own opacity instead of replacing it: a
        // chevron at 1 dips to 0.5.
        EXPECT_TRUE(dip->isAdditive());
        EXPECT_EQ(dip->keyTimes(), (std::vector<double> {0, 0.25, 1}));
        EXPECT_DOUBLE_EQ(std::get<double>(dip->values()[1]), -0.5);
    }
    // 0.52 s is just before the re-flattening at 0.53 s and the next step, to 0.54 s, just after
    // it, so the two checks enclose the moment.
    world.advance(520ms);
    EXPECT_FALSE(column->flattened());
    world.advance(20ms);
    EXPECT_TRUE(column->flattened()) << "0.53 s after the start";
    EXPECT_TRUE(layersHidden());
}

TEST_F(ChevronColumn, TurningOffShrinksThemFromTheTopWithOneFlash)
{
    column->vlSetViewValue(Value(true));
    // Lets the surge of turning on finish and flatten, so that what is found below belongs to
    // turning off alone.
    world.advance(1s);
    const double start = CACurrentMediaTime();
    column->vlSetViewValue(Value(false));
    for (size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const auto group = surgeOf(*chevrons[index]);
        ASSERT_TRUE(group);
        EXPECT_NEAR(group->beginTime(), start + 0.06 * double(index), 1e-9) << "top first";
        EXPECT_EQ(part(*group, "opacity"), nullptr);
        const auto& peak = std::get<CATransform3D>(part(*group, "transform")->values()[1]);
        EXPECT_DOUBLE_EQ(peak.m11, 0.85);
        // The centre at y = 3 scales by 0.85 to 2.55, and a shift of 2.45 takes it to 5; larger y
        // is further down in this flipped column.
        EXPECT_NEAR(3 * peak.m22 + peak.m42, 5, 1e-9) << "sunk 2 points";
    }
    ASSERT_EQ(column->tints().size(), 3u);
    for (size_t index = 0; index < 3; ++index) {
        const auto& tint = column->tints()[index];
        EXPECT_EQ(tint->superlayer(), chevrons[index]->layer());
        // The layer's lasting opacity is already 0 and only the animation starts from 1, so the
        // tint is invisible as soon as the flash ends, even before it is removed.
        EXPECT_DOUBLE_EQ(tint->opacity(), 0);
        auto flash = std::dynamic_pointer_cast<const BasicAnimation>(
            tint->animationForKey(TNQXBoostChevronsView::kTintFadeKey));
        ASSERT_TRUE(flash);
        EXPECT_NEAR(flash->beginTime(), start, 1e-9) << "all flashes start together";
        EXPECT_NEAR(flash->duration(), 0.15, 1e-9);
        EXPECT_DOUBLE_EQ(std::get<double>(*flash->fromValue()), 1);
    }
    world.advance(540ms);
    EXPECT_TRUE(column->flattened());
    EXPECT_TRUE(column->tints().empty());
}

TEST_F(ChevronColumn, OnlyTheLatestSurgeFlattensTheColumn)
{
    // Repeats the value the column already has, so it must not count; the generation of 3 below
    // comes from the three changes that follow.
    column->vlSetViewValue(Value(false));
    ModifierFlagMonitor::shared().modifiersPressed.set(ModifierFlagMonitor::kShiftKeyMask);
    column->vlSetViewValue(Value(true));
    // Shift is held only while the first surge starts. That surge keeps its slow timing and is due
    // to flatten at 1.97 s, while the later ones run at normal speed.
    ModifierFlagMonitor::shared().modifiersPressed.set(0);
    world.advance(100ms);
    column->vlSetViewValue(Value(false));
    // A copy, so the old tint layers stay alive after the column drops them and can be asked for
    // their superlayer.
    const auto firstTints = column->tints();
    world.advance(100ms);
    column->vlSetViewValue(Value(true));
    EXPECT_EQ(column->surgeGeneration(), 3);
    EXPECT_TRUE(column->tints().empty()) << "the newer surge took the older flashes away";
    for (const auto& tint : firstTints)
        EXPECT_EQ(tint->superlayer(), nullptr);
    // Counted from the first surge, the second started at 0.1 s and is due at 0.63, the third at
    // 0.2 s and due at 0.73. This step reaches 0.7 s, between the two; the next reaches 0.74 s.
    world.advance(500ms);
    EXPECT_FALSE(column->flattened()) << "the older surges' re-flattening found a newer one";
    world.advance(40ms);
    EXPECT_TRUE(column->flattened());
    // Goes to 2.74 s, past the first surge's own time of 1.97 s.
    world.advance(2s);
    EXPECT_TRUE(column->flattened()) << "the slow first surge's late re-flattening changes nothing";
}

TEST_F(ChevronColumn, ChangesThatNeverSurge)
{
    struct Case {
        const char* name;
        // Runs after the column has taken its first value of false and before the value under
        // test, so each case changes just one circumstance.
        std::function<void(ChevronColumn&)> prepare;
        Value value;
    };
    const std::vector<Case> cases {
        {"the same value again", [](ChevronColumn&) {}, Value(false)},
        {"the first value after attaching", [](ChevronColumn& test) { test.column->vlDidAttachToModel(); },
            Value(true)},
        {"Reduce Motion",
            [](ChevronColumn&) { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true); },
            Value(true)},
        {"no window", [](ChevronColumn& test) { test.column->removeFromSuperview(); }, Value(true)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh column for each case, so the generation starts at zero and an earlier case's
        // attachment or removal has no influence.
        column = std::make_shared<TNQXBoostChevronsView>(CGRectMake(0, 0, 16, 18));
        column->addSubview(std::make_shared<TNQXBoostChevronView>(CGRectMake(0, 1, 15, 6)));
        host->addSubview(column);
        column->vlSetViewValue(Value(false));
        each.prepare(*this);
        column->vlSetViewValue(each.value);
        // The value is taken over even when nothing is animated; only the surge is left out.
        EXPECT_EQ(column->isOn(), each.value.boolValue());
        EXPECT_TRUE(column->flattened());
        EXPECT_EQ(column->surgeGeneration(), 0);
        column->removeFromSuperview();
        // Switches Reduce Motion off again, since otherwise the case after it would pass for the
        // wrong reason.
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
    }
}

TEST(TNQXBoostChevronsView, TheColumnTakesOnlyItsChevronsTopDown)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        auto column = std::make_shared<TNQXBoostChevronsView>(CGRectMake(0, 0, 16, 16));
        column->setFlipped(flipped);
        auto first = std::make_shared<TNQXBoostChevronView>(CGRectMake(0, 0, 15, 6));
        auto second = std::make_shared<TNQXBoostChevronView>(CGRectMake(0, 5, 15, 6));
        column->addSubview(first);
        // A plain view placed between the two chevrons in the order of adding; it must be left out
        // without disturbing them.
        column->addSubview(View::create(CGRectMake(0, 20, 4, 4)));
        column->addSubview(second);
        const auto sorted = column->sortedChevrons();
        ASSERT_EQ(sorted.size(), 2u) << "only the chevrons";
        // In an unflipped view y grows upwards, so the chevron at y = 5 is the top one; flipped,
        // it is the one at y = 0. The order of adding is the same in both runs and must not
        // decide.
        EXPECT_EQ(sorted.front(), flipped ? std::shared_ptr<View>(first) : std::shared_ptr<View>(second));
    }
}

} // namespace
