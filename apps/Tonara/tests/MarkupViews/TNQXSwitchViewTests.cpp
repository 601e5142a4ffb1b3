// TNQXSwitchViewTests: the knob's glide sampled per screen frame, slowed by Shift alone, started from where the knob is
// shown, jumping where it may not run and stopped by drags, full updates and window moves; drags settling to the
// nearer end; the checkbox value; the knob cut out of the track.
#include "TNQXSwitchView.h"

#include <cmath>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXModelTree.h"
#include "QXPainter.h"
#include "TNContentsSweep.h"
#include "TNQXInnerShadowPainter.h"
#include "TNQXSwitchKnobPainter.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using platform::graphics::Bitmap;
using platform::graphics::GraphicsContext;
using platform::observation::AnyValue;

namespace {

// An 18-point knob with insets of 2. In the 44 by 22 switch it fills the height (2 + 18 + 2) and
// its left edge travels from 2 at off to 44 - 2 - 18 = 24 at on.
Dictionary knobPainter(double glideTime, bool punchesOut = false)
{
    return Dictionary{{"nsClass", Value(QXClass("TNQXSwitchKnobPainter"))}, {"qxFillColor", "#FFFFFF"},
        {"qxCornerRadius", 9}, {"qxPositionSize", Dictionary{{"w", 18}, {"h", 18}}},
        {"qxPositionInsets", Dictionary{{"l", 2}, {"t", 2}, {"r", 2}, {"b", 2}}}, {"qxGlideTime", glideTime},
        {"tnPunchOut", punchesOut}};
}

// The track's radius of 11 is half the switch's height of 22, which gives round ends. The default
// glide of 0.25 s makes 15 frames at 60 Hz.
Dictionary switchInfo(double glideTime = 0.25)
{
    return Dictionary{{"qxBackPainter", Dictionary{{"qxFillColor", "#34C759"}, {"qxCornerRadius", 11}}},
        {"qxForePainter", knobPainter(glideTime)}};
}

// A model with one key, `isOn`, for switches bound through `qxValueKey`.
class Output : public QXModelTree {
public:
    Output()
    {
        setRegisteringClass("Output");
        // The setter refuses anything but a bool: it returns false and leaves `on` as it was.
        registerKey("isOn", [this] { return AnyValue(on); }, [this](const AnyValue& value) {
            const auto* given = value.get<bool>();
            if (!given)
                return false;
            on = *given;
            return true;
        });
    }
    void flip()
    {
        // The value changes before the notice goes out, so views that read the key in response get
        // the new one.
        on = !on;
        modelChanged();
    }
    bool on = false;
};

// A switch that notes what it tells assistive technologies while its value changes.
class ListeningSwitch : public TNQXSwitchView {
public:
    using TNQXSwitchView::TNQXSwitchView;
    bool vlSetViewValue(const std::optional<Value>& value) override
    {
        // The base runs first, so the note holds what a listener would be told just after the
        // change but still inside the press or key that caused it. That moment is gone once the
        // call returns to the test.
        const bool changed = TNQXSwitchView::vlSetViewValue(value);
        heard.push_back(accessibilityValue());
        return changed;
    }
    std::vector<std::optional<Value>> heard;
};

// Tests here change the held modifiers, VoiceOver and the display options, which are shared by the
// whole process. The destructor puts them back, even after a failed ASSERT.
class ShownSwitch : public ViewMotionTest {
protected:
    ShownSwitch() { TNQXRegisterControlViews(); }
    ~ShownSwitch() override
    {
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        MWSetVoiceOverActive(false);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        // Null when a test never called `shownSwitch`.
        if (window)
            window->close();
    }

    // A layer-backed switch, off, in a shown window on a screen at `framesPerSecond`.
    template<class T = TNQXSwitchView>
    std::shared_ptr<T> shownSwitch(int framesPerSecond = 60, Dictionary info = switchInfo())
    {
        // The screen's rate is set before the window is made, so the window opens on a screen that
        // already has it.
        useScreenAt(framesPerSecond);
        // A test that loops over rows calls this once a row; the earlier row's window is closed
        // before it is replaced.
        if (window)
            window->close();
        window = shownWindow();
        auto made = markupView<T>(std::move(info), CGRectMake(10, 10, 44, 22));
        window->contentView()->addSubview(made);
        // The sweep runs as an animation on the view's layer, so the switch needs one before its
        // value changes.
        made->adoptBackingLayer();
        // Starts from a known off, so that setting it on is a real change.
        made->vlSetViewValue(Value(false));
        return made;
    }

    std::shared_ptr<platform::appkit::Window> window;
};

// Empty in two cases: the view has no sweep, or its sweep has no path. The tests take both to mean
// that no glide runs.
std::optional<TNSweepPath> glide(const TNQXSwitchView& view)
{
    return view.thumbSweep() ? view.thumbSweep()->path() : std::nullopt;
}

} // namespace

TEST_F(ShownSwitch, TheGlideIsSampledOncePerScreenFrameFromTheShownPlaceToTheEnd)
{
    struct Row {
        const char* name;
        int framesPerSecond;
        uint64_t held;
        size_t steps;
        double step;
    };
    // Steps are glide time times frame rate: 0.25 × 60 = 15 and 0.25 × 120 = 30. Shift alone
    // stretches the time to 1 s, so 60 steps; with Option held too it is 15 again.
    const Row rows[] = {
        {"60 Hz", 60, 0, 15, 1.0 / 60},
        {"120 Hz", 120, 0, 30, 1.0 / 120},
        {"Shift alone: four times as long", 60, ModifierFlagMonitor::kShiftKeyMask, 60, 1.0 / 60},
        {"Shift with Option: the normal pace", 60, ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kOptionKeyMask,
            15, 1.0 / 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto toggle = shownSwitch(row.framesPerSecond);
        // Set before the value changes, because the path's length is settled at that change.
        ModifierFlagMonitor::shared().modifiersPressed.set(row.held);
        toggle->vlSetViewValue(Value(true));
        const auto path = glide(*toggle);
        ASSERT_TRUE(path);
        // One sample more than steps, since both ends are included: 15 steps need 16 samples.
        ASSERT_EQ(path->samples.size(), row.steps + 1);
        EXPECT_NEAR(path->step, row.step, 1e-12);
        EXPECT_NEAR(path->start, CACurrentMediaTime(), 1e-9);
        // The samples rise evenly from 0 to 1; with 15 steps, sample 3 is 3 / 15 = 0.2.
        for (size_t j = 0; j <= row.steps; ++j)
            EXPECT_NEAR(path->samples[j], double(j) / double(row.steps), 1e-12) << j;
        EXPECT_EQ(toggle->vlHelper().glideValueForPainterKey("qxForePainter"), 1.0)
            << "the painter's own glide is put at the end, so that it does not run as well";
        // Released before the next row builds its switch, which happens ahead of that row's own
        // modifiers being set.
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
    }
}

TEST_F(ShownSwitch, AChangeMidGlideStartsFromWhereTheKnobIsShown)
{
    auto toggle = shownSwitch();
    toggle->vlSetViewValue(Value(true));
    toggle->displayLayer();   // The drawing pass renders the frames and starts the sweep.
    ASSERT_TRUE(glide(*toggle));
    // Drawing has used the new path, so the sweep is under way and has a place to be interrupted
    // at.
    ASSERT_FALSE(toggle->thumbSweep()->isFresh());
    // Half of the 250 ms glide, so the knob is near 0.5. The bounds below are loose, as only a
    // place clearly between the ends matters.
    world.advance(125ms);
    const double shown = *toggle->thumbSweep()->value(CACurrentMediaTime());
    ASSERT_GT(shown, 0.3);
    ASSERT_LT(shown, 0.7);

    toggle->vlSetViewValue(Value(false));
    const auto back = glide(*toggle);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->samples.front(), shown, 1e-9) << "no jump back to on";
    EXPECT_EQ(back->samples.back(), 0);
    // Sixteen samples are 15 steps, the full 0.25 s, though only about half the way is left to go.
    EXPECT_EQ(back->samples.size(), 16u) << "the whole glide time again, whatever the distance";
}

TEST_F(ShownSwitch, ALetGoDragSettlesOnTheNearerEndHalvesAwayFromZero)
{
    struct Row {
        const char* name;
        double fraction;
        double end;
        bool on;
    };
    // 0.5 itself counts as on, and 0.49 fixes the other side of the boundary.
    const Row rows[] = {
        {"half way settles on", 0.5, 1, true},
        {"just short of half way settles off", 0.49, 0, false},
        {"near on", 0.9, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto toggle = shownSwitch();
        toggle->dragToFraction(row.fraction);
        EXPECT_TRUE(toggle->isDraggingKnob());
        // The argument 0 differs from every fraction in the table, so the answer must come from
        // the drag.
        EXPECT_EQ(toggle->switchShownKnobValue(0), row.fraction) << "the drag owns the knob";
        toggle->settleDrag();
        EXPECT_FALSE(toggle->isDraggingKnob());
        EXPECT_EQ(toggle->value(), row.on);
        const auto path = glide(*toggle);
        ASSERT_TRUE(path);
        // The settling glide begins where the knob was let go, so it does not jump before moving.
        EXPECT_EQ(path->samples.front(), row.fraction);
        EXPECT_EQ(path->samples.back(), row.end);
    }
}

TEST_F(ShownSwitch, TheKnobJumpsWhereNoGlideMayRun)
{
    struct Row {
        const char* name;
        std::function<void(TNQXSwitchView&, platform::appkit::Window&)> arrange;
    };
    // Each arrangement is applied to a switch already shown and off, and before the change whose
    // glide it must prevent.
    const Row rows[] = {
        {"Reduce Motion", [](TNQXSwitchView&, platform::appkit::Window&) {
             platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true);
         }},
        {"VoiceOver", [](TNQXSwitchView&, platform::appkit::Window&) { MWSetVoiceOverActive(true); }},
        {"a hidden window", [](TNQXSwitchView&, platform::appkit::Window& window) { window.orderOut(); }},
        {"the view's animations off", [](TNQXSwitchView& view, platform::appkit::Window&) {
             view.vlHelper().setAnimDisabled(true);
         }},
        {"no glide time", [](TNQXSwitchView& view, platform::appkit::Window&) {
             // An ASSERT in a lambda leaves only the lambda. The row would carry on, and the
             // expectations below would then fail as well.
             ASSERT_TRUE(view.vlSetInfo(QXInfo::infoWithDictionary(Value(switchInfo(0)))).ok());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto toggle = shownSwitch();
        row.arrange(*toggle, *window);
        EXPECT_FALSE(toggle->switchShouldAnimate());
        toggle->vlSetViewValue(Value(true));
        EXPECT_FALSE(glide(*toggle));
        EXPECT_EQ(toggle->vlHelper().glideValueForPainterKey("qxForePainter"), 1.0) << "at the end at once";
        // Passing 0 and getting 1 shows that the knob's own place is returned, not the argument.
        EXPECT_EQ(toggle->switchShownKnobValue(0), 1);
        // These two settings would reach the next row. The hidden window, the disabled animations
        // and the changed info belong to this row's switch and window, which are replaced.
        MWSetVoiceOverActive(false);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
    }
}

TEST_F(ShownSwitch, ADragStepAFullUpdateAndAWindowMoveStopTheSweep)
{
    struct Row {
        const char* name;
        std::function<void(TNQXSwitchView&, Output&)> interrupt;
        double knobAfter;
    };
    // `knobAfter` is where the knob must stand once the sweep is gone: at the drag's 0.3, at 0
    // because the model flipped back to off, and at 1 because moving the view leaves the value on.
    const Row rows[] = {
        {"a drag step", [](TNQXSwitchView& view, Output&) { view.dragToFraction(0.3); }, 0.3},
        {"a full update", [](TNQXSwitchView& view, Output& model) {
             // The full update is requested first, so the flip that follows is shown through it
             // and does not start a new glide.
             view.vlHelper().forceFullUpdate();
             model.flip();
         }, 0},
        {"a move to another window", [](TNQXSwitchView& view, Output&) {
             auto other = platform::appkit::Window::create(CGRectMake(300, 100, 200, 200));
             other->orderFront();
             other->contentView()->addSubview(view.shared_from_this());
             other->close();
         }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary info = switchInfo();
        // Binds the value to the model's key, so `flip` moves the switch the way a real model
        // change would.
        info.set("qxValueKey", Value("isOn"));
        auto toggle = shownSwitch(60, std::move(info));
        auto model = std::make_shared<Output>();
        vlAttachViewsToModel(*toggle, model);
        model->flip();
        ASSERT_TRUE(glide(*toggle)) << "the change glides";
        // The animation is put on the layer by drawing; without this there would be none to stop.
        toggle->displayLayer();
        // Held apart from the view, so the same layer can be examined after the interruption,
        // whatever the move did to the view.
        auto layer = toggle->layer();
        ASSERT_TRUE(layer && layer->animationForKey(TNContentsSweepKey));
        row.interrupt(*toggle, *model);
        EXPECT_FALSE(glide(*toggle));
        EXPECT_FALSE(layer->animationForKey(TNContentsSweepKey)) << "the model state shows";
        // -1 is no place on the track, so it cannot be mistaken for one of the expected values.
        EXPECT_EQ(toggle->switchShownKnobValue(-1), row.knobAfter);
    }
}

TEST_F(ShownSwitch, AssistiveTechnologiesHearOneOrZeroAndTheSwitchsOwnValueWhileTheyPress)
{
    auto toggle = shownSwitch<ListeningSwitch>();
    EXPECT_EQ(toggle->accessibilityRole(), "AXCheckBox");
    EXPECT_EQ(toggle->accessibilityValue(), Value(int64_t{0}));
    // Setting the switch off in `shownSwitch` already left a note; clearing it makes the counts
    // below start at zero.
    toggle->heard.clear();
    platform::appkit::AccessibilityNotifications::reset();

    EXPECT_TRUE(toggle->accessibilityPerformPress());
    EXPECT_TRUE(toggle->value());
    ASSERT_EQ(toggle->heard.size(), 1u);
    EXPECT_EQ(toggle->heard[0], Value("On")) << "the change is announced with the inherited value";
    // The text value lasts only for the press: `heard` has "On", while the same question asked
    // afterwards gives 1.
    EXPECT_FALSE(toggle->announcingValue());
    EXPECT_EQ(toggle->accessibilityValue(), Value(int64_t{1}));
    const auto posted = platform::appkit::AccessibilityNotifications::posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, platform::appkit::kAccessibilityValueChangedNotification);
    EXPECT_EQ(posted[0].element.viewElement(), toggle);

    toggle->heard.clear();
    // A press of the space bar goes the same way as the assistive press: "Off" while it is
    // handled, 0 afterwards.
    toggle->keyDown(platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, CGPointZero, 0, 0, 0, " ", " ",
        false, 49));
    EXPECT_FALSE(toggle->value());
    ASSERT_EQ(toggle->heard.size(), 1u);
    EXPECT_EQ(toggle->heard[0], Value("Off"));
    EXPECT_EQ(toggle->accessibilityValue(), Value(int64_t{0}));

    toggle->heard.clear();
    toggle->vlSetViewValue(Value(true));
    ASSERT_EQ(toggle->heard.size(), 1u);
    EXPECT_EQ(toggle->heard[0], Value(int64_t{1})) << "outside a press, the number";
}

TEST_F(ShownSwitch, TheInfoCanTakeTheSwitchOutOfTheKeyViewLoop)
{
    auto toggle = shownSwitch();
    // The qualified call bypasses the override and asks QXSwitchView itself, so the test compares
    // with the inherited answer instead of assuming one.
    const bool inherited = toggle->QXSwitchView::canBecomeKeyView();
    EXPECT_EQ(toggle->canBecomeKeyView(), inherited);
    Dictionary info = switchInfo();
    info.set("qxCanBecomeKeyView", Value(false));
    ASSERT_TRUE(toggle->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok());
    EXPECT_FALSE(toggle->canBecomeKeyView());
    EXPECT_FALSE(toggle->acceptsFirstResponder());
}

TEST(TNQXSwitchKnobPainter, APunchingKnobLeavesATransparentKnobInTheTrack)
{
    TNQXRegisterControlViews();
    TNQXRegisterMarkupViewPainters();
    // The values under "on" replace the plain ones when that style is asked for, so a single info
    // gives a painting knob and a punching one.
    const Dictionary on{{"tnPunchOut", true}};
    Dictionary knob = knobPainter(0.25);
    knob.set("tnPunchOut", Value(false));
    knob.set("on", Value(on));
    auto holder = QXInfo::infoWithDictionary(Value(Dictionary{{"qxForePainter", Value(knob)}}));
    struct Row {
        const char* name;
        QXInfo::Styles styles;
        bool punches;
    };
    const Row rows[] = {{"off: painted over the track", {}, false}, {"the on style: cut out", {"on"}, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = QXPainter::painterForKey(*holder, "qxForePainter", row.styles);
        ASSERT_TRUE(made.ok() && made.value());
        auto painter = std::dynamic_pointer_cast<TNQXSwitchKnobPainter>(made.value());
        ASSERT_TRUE(painter);
        EXPECT_EQ(painter->punchesOut, row.punches);
        // A copy that lost the flag would paint a white knob over the track where a hole is
        // expected.
        EXPECT_EQ(std::dynamic_pointer_cast<TNQXSwitchKnobPainter>(painter->copy())->punchesOut, row.punches);

        auto track = QXPainter::painterWithInfo(
            QXInfo::infoWithDictionary(Value(Dictionary{{"qxFillColor", "#34C759"}, {"qxCornerRadius", 11}})));
        ASSERT_TRUE(track.ok());
        auto bitmap = Bitmap::create(44, 22);
        ASSERT_TRUE(bitmap.ok());
        {
            GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap));
            // The track must be drawn first: a punching knob clears what is already in the bitmap.
            track.value()->drawInRect(CGRectMake(0, 0, 44, 22), Value(1.0));
            painter->drawInRect(CGRectMake(0, 0, 44, 22), Value(1.0));
        }
        // At on the knob spans x from 24 to 42 and y from 2 to 20, so its centre is (33, 11).
        const auto knobCentre = bitmap->pixel(33, 11);   // The knob at on: its right edge 2 points in.
        // x = 9 lies where the knob would be at off, so it shows bare track at on. The track's
        // green is 0xC7, or 199, well above the 150 asked for below.
        const auto trackOnly = bitmap->pixel(9, 11);
        EXPECT_EQ(trackOnly.alpha, 255);
        EXPECT_GT(trackOnly.green, 150);
        if (row.punches) {
            EXPECT_EQ(knobCentre.alpha, 0) << "the track shows a hole";
        } else {
            EXPECT_EQ(knobCentre.alpha, 255);
            // The track's red is only 0x34, or 52, so a full red tells the white knob from the
            // track beneath.
            EXPECT_EQ(knobCentre.red, 255) << "a white knob";
        }
    }
}
