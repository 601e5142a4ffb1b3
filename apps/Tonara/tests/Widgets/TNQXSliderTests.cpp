// TNQXSliderTests: keyed steps by modifiers, clamped and stopping on detents; typed entry taken or refused by
// where it lands, shown through the registry or the readout and cleared by the keys, the model and the focus;
// which keys the slider would take; keys dropped while disabled or locked and a claiming superview served
// first; clicks, double-click resets and focus; the detent tick; the wheel's routing; and the draggers the
// slider uses.
#include "TNQXSlider.h"

#include <chrono>
#include <functional>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/HapticFeedback.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Sound.h"
#include "platform/Dispatch/testing/World.h"

#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "PXTypedEntryClaiming.h"
#include "QXEventHook.h"
#include "QXFormatter.h"
#include "QXLabelView.h"
#include "QXListItemView.h"
#include "SliderTesting.h"
#include "TNQXSliderDragger.h"
#include "TNQXSliderKeyedEntry.h"
#include "TNScrollView.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace slidertesting;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;

namespace {

// A host that claims the keys it is told to, as an effect's parameter row does.
class ClaimingHost : public QXDrawView, public PXTypedEntryClaiming {
public:
    // Compares the whole string, so a host told to claim "4" leaves "5" to the slider.
    bool claimsTypedKey(const Event& event) override { return event.charactersIgnoringModifiers == claimed; }
    std::string claimed;
};

// A view the slider takes for a list, by its class.
class ListHost : public QXDrawView {
public:
    // The slider goes by this reported name, not by the C++ type, so a plain view can stand for a
    // list. It must also accept first responder, or the focus that Escape hands over could not
    // land on it.
    std::string className() const override { return "TNQXListView"; }
    bool acceptsFirstResponder() const override { return true; }
};

// A slider that refuses the double-click reset, as the volume slider does.
class NoReset : public TNQXSlider {
public:
    bool doubleClickResetsToDefault() const override { return false; }
};

// A slider in a host view, the window's content, bound to a model's "volume".
class SliderRow : public ::testing::Test {
protected:
    // Beeps, notifications, haptic ticks, modifier flags and the VoiceOver state are shared by the
    // whole process. They are reset here so that the counts and states a test reads are its own.
    SliderRow()
    {
        window->setContentView(host);
        host->setFrame(CGRectMake(0, 0, 300, 100));
        platform::appkit::Sound::resetPlayed();
        platform::appkit::AccessibilityNotifications::reset();
        platform::appkit::HapticFeedbackPerformer::defaultPerformer().resetPerformed();
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        MWSetVoiceOverActive(false);
    }
    // Runs the clock on by a second while the slider and window still exist, so that a glide still
    // under way can finish before the members are destroyed.
    ~SliderRow() override
    {
        MWSetVoiceOverActive(false);
        world.advance(1s);
    }

    // Replaces the current slider, so a table test can call it once per row with the same host and
    // model. A slider passed as `made` is used as it is and given the info here instead of through
    // makeSlider.
    std::shared_ptr<TNQXSlider> build(Dictionary info, std::shared_ptr<TNQXSlider> made = nullptr)
    {
        if (slider)
            slider->removeFromSuperview();
        // The info is moved from only when no slider was passed in, so it is still whole for the
        // vlSetInfo call below, which runs only in the other case.
        slider = made ? made : makeSlider(std::move(info));
        if (made)
            (void)made->vlSetInfo(QXInfo::infoWithDictionary(Value(info)));
        // At this width the knob's left edge travels 200 points, so a value of 0.5 puts it at x =
        // 100. The knob checks and the mouse helper depend on that figure.
        slider->setFrame(CGRectMake(0, 0, 220, 32));
        host->addSubview(slider);
        // Attaching starts from the host, so the slider must already be in it. A readout added
        // before build is reached in the same pass.
        vlAttachViewsToModel(*host, model);
        return slider;
    }
    // A readout label beside the slider, showing percentages.
    std::shared_ptr<QXLabelView> addReadout()
    {
        // Nothing hands this label to the slider; its view name is what ties the two together. The
        // formatter multiplies by 100, so a value of 0.5 reads "50%".
        auto label = std::make_shared<QXLabelView>();
        (void)label->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxViewName", "readout"}})));
        label->setFormatter(std::make_shared<QXScaledFormatter>(100, "%.0f%%"));
        host->addSubview(label);
        return label;
    }
    // Aims at the middle of the knob for a given value: 0.8 gives x = 10 + 160 = 170. The y of 84
    // is 16 below the content's top, halfway down the 32-high slider.
    static Event mouse(EventType type, double value, int clicks = 1)
    {
        // The window's y grows upwards: its content is 100 high, the flipped host puts the slider at its top.
        return Event::mouseEvent(type, CGPointMake(10 + 200 * value, 100 - 16), 0, 0, 0, clicks, 1);
    }
    // The posted list grows from the reset in the constructor onwards and may hold other
    // notifications too. Callers therefore compare the count before and after an action.
    size_t valueNotices() const
    {
        size_t count = 0;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted())
            count += posted.name == platform::appkit::kAccessibilityValueChangedNotification;
        return count;
    }

    // Declared first, so it is built before the window and views and destroyed after them.
    platform::testing::World world;
    std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 300, 100));
    std::shared_ptr<QXDrawView> host = std::make_shared<QXDrawView>();
    std::shared_ptr<Volume> model = std::make_shared<Volume>();
    std::shared_ptr<TNQXSlider> slider;
};

} // namespace

TEST_F(SliderRow, KeyedStepsMoveByTheModifiersFractionClampedAndStopOnADetentBetween)
{
    struct Row {
        const char* name;
        // A detent stops a step if it is the one nearest the step's target and lies on the way
        // there. From 0.25 with a step of 0.25 the target is 0.5, and 0.375 and 0.625 are equally
        // near. The first listed is chosen: 0.625 lies beyond the target and leaves the step at
        // 0.5, while 0.375 stops it.
        const char* detents;
        double fraction;
        double from;
        uint16_t code;
        platform::appkit::EventModifierFlags flags;
        double to;
    };
    // A plain step adds the fraction, 0.5 + 0.0625 = 0.5625. Shift doubles it to 0.125, and Option
    // replaces it with a fixed 0.01, which is also the smallest plain step. From 0.9 the target
    // would be 0.9625, so the detent at 0.95 catches it. From 0.95 the next target, 1.0125, is
    // clamped to 1.
    const Row rows[] = {
        {"up", "", 0.0625, 0.5, kUp, 0, 0.5625},
        {"right with command", "", 0.0625, 0.5, kRight, kCommand, 0.5625},
        {"shift up", "", 0.0625, 0.5, kUp, kShift, 0.625},
        {"option up", "", 0.0625, 0.5, kUp, kOption, 0.51},
        {"shift and option: option wins", "", 0.0625, 0.5, kUp, kShift | kOption, 0.51},
        {"command-=", "", 0.0625, 0.5, 0x18, kCommand, 0.5625},
        {"down", "", 0.0625, 0.5, kDown, 0, 0.4375},
        {"clamped at the top", "", 0.0625, 0.95, kUp, 0, 1.0},
        {"clamped at the bottom", "", 0.0625, 0.05, kLeft, 0, 0.0},
        {"a detent between stops the step", "0.5, 0.95", 0.0625, 0.9, kUp, 0, 0.95},
        {"the next step goes on", "0.5, 0.95", 0.0625, 0.95, kUp, 0, 1.0},
        {"a detent beyond the target does not", "0.7", 0.0625, 0.5, kUp, 0, 0.5625},
        {"going down, a detent between", "0.25", 0.25, 0.375, kDown, 0, 0.25},
        {"equally near: the first listed is above the target", "0.625, 0.375", 0.25, 0.25, kUp, 0, 0.5},
        {"equally near: the first listed lies between", "0.375, 0.625", 0.25, 0.25, kUp, 0, 0.375},
        {"a tiny fraction steps at least a hundredth", "", 0.001, 0.5, kUp, 0, 0.51},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The glide time is there so that an animated step would show: the knob would still be on
        // its way when its place is read below.
        build(Dictionary {{"qxKeystrokeFraction", row.fraction}, {"qxDetents", row.detents},
            {"qxKnobPainter", Dictionary {{"qxGlideTime", 0.3}}}});
        model->show(row.from);
        // Lets the glide started by the model's value finish, since one second is longer than the
        // 0.3 s glide. Otherwise the knob's place after the key could not be told from that
        // earlier movement.
        world.advance(1s);
        const int commits = model->commits;
        const size_t notices = valueNotices();
        const char* characters = row.code == 0x18 ? "=" : "";
        EXPECT_TRUE(slider->handleKeyDown(key(row.code, characters, row.flags)));
        EXPECT_NEAR(model->volume, row.to, 1e-6);
        // One key press makes one commit and one notice, in the clamped and detent-stopped rows as
        // well.
        EXPECT_EQ(model->commits, commits + 1);
        EXPECT_EQ(valueNotices(), notices + 1);
        // Unanimated: the knob is at its place at once.
        EXPECT_NEAR(slider->knobRect().origin.x, 200 * slider->knobValue(), 1e-6);
    }
}

TEST_F(SliderRow, WithSliderAnimationOffModelValuesAndTypedCommitsJump)
{
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "animation off" : "animated");
        build(Dictionary {{"qxDisableSliderAnimation", disabled}, {"qxKeyedEntryScale", 100.0},
            {"qxKnobPainter", Dictionary {{"qxGlideTime", 0.3}}}});
        model->show(0.0);
        world.advance(1s);
        model->show(1.0);
        // Read without advancing the clock: with animation off the knob is already at the far end,
        // and with it on the glide has only begun. The comparison with `disabled` covers both
        // passes.
        EXPECT_EQ(slider->knobRect().origin.x == 200, disabled);
        world.advance(1s);
        slider->setTypedEntry("50");
        slider->handleKeyDown(key(kReturn));
        // The model has the typed value at once in both passes, 50 / 100 = 0.5. Only the knob's
        // drawing may lag, from x = 200 to x = 100.
        EXPECT_NEAR(model->volume, 0.5, 1e-9);
        EXPECT_EQ(slider->knobRect().origin.x == 100, disabled);
        world.advance(1s);
        EXPECT_NEAR(slider->knobRect().origin.x, 100, 1e-9);
    }
}

TEST_F(SliderRow, WithoutAFractionOnlyTheCommandKeysStepAndTheArrowsGoToTheBase)
{
    // No qxKeystrokeFraction is given, so the Command keys fall back on the step size: 0.5 plus or
    // minus 0.1.
    build(Dictionary {{"qxStepSize", 0.1}});
    struct Row {
        const char* name;
        Event event;
        bool consumed;
        double to;
    };
    const Row rows[] = {
        {"command-=", key(0x18, "=", kCommand), true, 0.6},
        {"command-minus", key(0x1B, "-", kCommand), true, 0.4},
        {"with control too", key(0x18, "=", kCommand | kControl), false, 0.5},
        {"the up arrow", key(kUp), false, 0.5},
        {"the up arrow with command", key(kUp, "", kCommand), false, 0.5},
        {"= alone", key(0x18, "="), false, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Earlier rows may have moved the model, so each row starts again from 0.5.
        model->show(0.5);
        EXPECT_EQ(slider->handleKeyDown(row.event), row.consumed);
        EXPECT_NEAR(model->volume, row.to, 1e-6);
    }
    // The arrow the slider leaves alone, the base steps by its step size.
    model->show(0.5);
    // handleKeyDown reports whether the slider itself used the key, while keyDown is the full
    // route that passes an unused key on to the base class.
    slider->keyDown(key(kUp));
    EXPECT_NEAR(model->volume, 0.6, 1e-6);
}

TEST_F(SliderRow, TypedCharactersAreTakenOrRefusedWithABeepByWhereTheyLand)
{
    struct Row {
        const char* name;
        double minimum;
        // Pressed one after another. A refused key leaves the entry as it stood, so `entry` holds
        // only the characters that were taken.
        std::vector<std::string> keys;
        std::string entry;
        size_t beeps;
    };
    // With a scale of 100, "15" means 0.15 and "150" would mean 1.5, above the top of 1, so the
    // last key is refused; "100" lands on the top and is taken. A text that is not yet a number,
    // such as "-" or "..", is not held to the range. With a bottom of 0 the sign is therefore
    // taken, and the 5 that would make it -0.05 is refused.
    const Row rows[] = {
        {"1, 5, 0: the third would be 1.5", 0, {"1", "5", "0"}, "15", 1},
        {"at the top exactly", 0, {"1", "0", "0"}, "100", 0},
        {"negative, within", -1, {"-", "5", "0"}, "-50", 0},
        {"negative, below the bottom", -1, {"-", "1", "5", "0"}, "-15", 1},
        {"negative where the range has none", 0, {"-", "5"}, "-", 1},
        {"a lone sign", 0, {"-"}, "-", 0},
        {"a plus sign", 0, {"+", "2"}, "+2", 0},
        {"two points wait for more", 0, {".", "."}, "..", 0},
        {"a letter is no typed key", 0, {"a"}, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        build(Dictionary {{"qxKeyedEntryScale", 100.0}, {"qxRangeMin", row.minimum}});
        // The beep count runs on until it is reset, so each row clears it before typing.
        platform::appkit::Sound::resetPlayed();
        model->show(0.3);
        for (const auto& character : row.keys)
            slider->handleKeyDown(typed(character));
        EXPECT_EQ(slider->typedEntry(), row.entry);
        EXPECT_EQ(platform::appkit::Sound::beepCount(), row.beeps);
        EXPECT_EQ(model->volume, 0.3); // typing never moves the knob
        // The registry goes by model and key, which the next row's slider shares, so nothing may
        // be left in it.
        slider->setTypedEntry({});
    }
}

TEST_F(SliderRow, ReturnCommitsAWholeNumberAndEveryClearingKeyEndsTheEntry)
{
    build(Dictionary {{"qxKeyedEntryScale", 100.0}, {"qxKnobPainter", Dictionary {{"qxGlideTime", 0.3}}}});
    model->show(0.3);
    EXPECT_FALSE(slider->handleKeyDown(key(kReturn))); // nothing typed: left to others

    for (const char* character : {"4", "2"})
        slider->handleKeyDown(typed(character));
    // The keypad's Enter commits as Return does: 42 / 100 = 0.42. The model has the number at once
    // despite the glide time.
    EXPECT_TRUE(slider->handleKeyDown(key(kEnter)));
    EXPECT_NEAR(model->volume, 0.42, 1e-9);
    EXPECT_EQ(model->commits, 1);
    EXPECT_EQ(slider->typedEntry(), "");

    struct Row {
        const char* name;
        std::string entry;
        uint16_t code;
    };
    // A lone sign holds no number, so Return ends that entry without committing. The commit count
    // stays at the 1 left by the Enter above, and each key still counts as used because there was
    // an entry to end.
    const Row rows[] = {
        {"a lone sign, then Return", "-", kReturn},
        {"Delete", "12", kDelete},
        {"Forward Delete", "12", kForwardDelete},
        {"Escape", "12", kEscape},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        slider->setTypedEntry(row.entry);
        EXPECT_TRUE(slider->handleKeyDown(key(row.code)));
        EXPECT_EQ(slider->typedEntry(), "");
        EXPECT_EQ(model->commits, 1);
    }
    // Delete with nothing typed is not the slider's.
    EXPECT_FALSE(slider->handleKeyDown(key(kDelete)));
}

TEST_F(SliderRow, EscapeWithNothingTypedFocusesTheEnclosingListUnlessVoiceOverRuns)
{
    // The host goes inside the list, so the slider is two levels down and the list is not its
    // direct superview.
    auto list = std::make_shared<ListHost>();
    list->setFrame(CGRectMake(0, 0, 300, 100));
    window->setContentView(list);
    list->addSubview(host);
    build(Dictionary {});
    // The slider needs the focus first, or the checks below could not tell a focus that stayed
    // from one that moved.
    ASSERT_TRUE(window->makeFirstResponder(slider));

    MWSetVoiceOverActive(true);
    EXPECT_TRUE(slider->handleTypedKey(key(kEscape, "", 0)) == false);
    EXPECT_FALSE(slider->handleKeyDown(key(kEscape)));
    EXPECT_EQ(window->firstResponder(), slider);

    MWSetVoiceOverActive(false);
    // handleTypedKey and handleKeyDown have to agree in each of the three states here, because the
    // first tells others whether the second would take the key.
    EXPECT_TRUE(slider->handleTypedKey(key(kEscape)));
    EXPECT_TRUE(slider->handleKeyDown(key(kEscape)));
    EXPECT_EQ(window->firstResponder(), list);

    // Outside any list Escape is not the slider's.
    window->setContentView(host);
    EXPECT_FALSE(slider->handleTypedKey(key(kEscape)));
    EXPECT_FALSE(slider->handleKeyDown(key(kEscape)));
}

TEST_F(SliderRow, WithAScaleTheEntryGoesToTheRegistryPerModelAndKey)
{
    build(Dictionary {{"qxKeyedEntryScale", 100.0}});
    slider->handleKeyDown(typed("4"));
    // The registry holds the number as typed, not divided by the scale: 4 here and not 0.04.
    EXPECT_EQ(TNQXSliderKeyedEntry::value(*model, "volume"), 4.0);
    slider->handleKeyDown(typed("2"));
    EXPECT_EQ(TNQXSliderKeyedEntry::value(*model, "volume"), 42.0);
    // The registry is shared between models, so the test counts its own model's entries rather
    // than the whole list.
    size_t mine = 0;
    for (const auto& entry : TNQXSliderKeyedEntry::entries())
        mine += entry.model.lock() == model;
    EXPECT_EQ(mine, 1u); // replaced, not added
    // The text is still there, but a sign alone has no number, so the 42 stored earlier must go
    // instead of lingering.
    slider->setTypedEntry("-");
    EXPECT_FALSE(TNQXSliderKeyedEntry::value(*model, "volume")); // no number yet
    slider->setTypedEntry({});
    EXPECT_FALSE(TNQXSliderKeyedEntry::value(*model, "volume"));

    // A released model's entry goes at the next set; another key of the same model is its own entry.
    auto gone = std::make_shared<Volume>();
    TNQXSliderKeyedEntry::set(7, gone, "volume");
    TNQXSliderKeyedEntry::set(8, model, "balance");
    // Entries hold their model weakly, so this leaves an expired one behind. The next set removes
    // it, even though that call concerns a different model.
    gone.reset();
    TNQXSliderKeyedEntry::set(9, model, "volume");
    for (const auto& entry : TNQXSliderKeyedEntry::entries())
        EXPECT_TRUE(entry.model.lock());
    EXPECT_EQ(TNQXSliderKeyedEntry::value(*model, "balance"), 8.0);
    EXPECT_EQ(TNQXSliderKeyedEntry::value(*model, "volume"), 9.0);
    // Setting nothing removes an entry. Both are removed so that the shared registry keeps nothing
    // from this test.
    TNQXSliderKeyedEntry::set(std::nullopt, model, "balance");
    TNQXSliderKeyedEntry::set(std::nullopt, model, "volume");
}

TEST_F(SliderRow, WithoutAScaleTheReadoutShowsTheEntryItalicThroughItsFormatter)
{
    // Added before build, so the readout is in the host when the slider is attached to the model.
    auto readout = addReadout();
    build(Dictionary {});
    slider->handleKeyDown(typed("5"));
    slider->handleKeyDown(typed("0"));
    // Kept in a local so that begin and end come from the same container.
    const auto styles = readout->vlHelper().styles();
    EXPECT_NE(std::find(styles.begin(), styles.end(), "italic"), styles.end());
    // There is no scale to divide by, so the percent formatter is what gives the digits their
    // meaning: 50 shows as "50%".
    EXPECT_EQ(readout->vlViewValue(), Value("50%"));
    // The readout shows the number clamped to the range.
    slider->setTypedEntry("-5");
    // Minus five percent lies below the range's bottom of 0, so 0 is shown.
    EXPECT_EQ(readout->vlViewValue(), Value("0%"));

    slider->setTypedEntry({});
    const auto restored = readout->vlHelper().styles();
    EXPECT_EQ(std::find(restored.begin(), restored.end(), "italic"), restored.end());
    // Without a readout or a scale, digits are not typed entry at all.
    readout->removeFromSuperview();
    EXPECT_FALSE(slider->handleKeyDown(typed("5")));
}

TEST_F(SliderRow, AModelValueOrTheLossOfFocusClearsTheEntry)
{
    build(Dictionary {{"qxKeyedEntryScale", 100.0}});
    ASSERT_TRUE(window->makeFirstResponder(slider));
    slider->setTypedEntry("12");
    // A changed model value moves the knob, which makes a half-typed number out of date.
    model->show(0.8);
    EXPECT_EQ(slider->typedEntry(), "");

    slider->setTypedEntry("12");
    model->show(0.8); // the same value changes nothing shown
    EXPECT_EQ(slider->typedEntry(), "12");
    // Takes the focus away without giving it to another view. Both the slider's text and the
    // registry's number must go, or a readout would still show typing.
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    EXPECT_EQ(slider->typedEntry(), "");
    EXPECT_FALSE(TNQXSliderKeyedEntry::value(*model, "volume"));
}

TEST_F(SliderRow, HandleTypedKeySaysWhichKeysTheSliderWouldTake)
{
    struct Row {
        const char* name;
        bool scale;
        std::string entry;
        Event event;
        bool takes;
    };
    // Return, Enter, Delete and Escape belong to the slider only while there is an entry to end. A
    // typed key is one character out of a number; Shift does not rule it out, but Command does.
    // The plain arrow is taken although no keystroke fraction is set, since the base class steps
    // on it.
    const Row rows[] = {
        {"Return with an entry", true, "1", key(kReturn), true},
        {"Return without", true, "", key(kReturn), false},
        {"Enter with an entry", true, "1", key(kEnter), true},
        {"Delete with an entry", true, "1", key(kDelete), true},
        {"Forward Delete without", true, "", key(kForwardDelete), false},
        {"Escape with an entry", true, "1", key(kEscape), true},
        {"Escape without, outside a list", true, "", key(kEscape), false},
        {"an arrow", false, "", key(kLeft), true},
        {"an arrow with command", false, "", key(kLeft, "", kCommand), false},
        {"an arrow with control", false, "", key(kUp, "", kControl), false},
        {"a digit with a scale", true, "", typed("7"), true},
        {"a digit with shift", true, "", typed("7", kShift), true},
        {"a digit with command", true, "", typed("7", kCommand), false},
        {"a digit without scale or readout", false, "", typed("7"), false},
        {"two characters", true, "", typed("77"), false},
        {"a letter", true, "", typed("x"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        build(row.scale ? Dictionary {{"qxKeyedEntryScale", 100.0}} : Dictionary {});
        // Set directly rather than typed, so the row's event is the first key the slider is asked
        // about.
        slider->setTypedEntry(row.entry);
        EXPECT_EQ(slider->handleTypedKey(row.event), row.takes);
        slider->setTypedEntry({});
    }
}

TEST_F(SliderRow, KeysAreDroppedWhileDisabledOrLockedAndAClaimingSuperviewIsServedFirst)
{
    for (const char* state : {"disabled", "locked"}) {
        SCOPED_TRACE(state);
        // Both typing and stepping are enabled, so a key that got through would show up either in
        // the entry or in the model.
        build(Dictionary {{"qxKeyedEntryScale", 100.0}, {"qxKeystrokeFraction", 0.1}});
        model->show(0.5);
        if (std::string(state) == "locked")
            slider->vlHelper().setLocked(true);
        else
            slider->vlSetEnabled(false);
        // Sent through keyDown, the full route, so that the base class must not step the value
        // either.
        slider->keyDown(typed("4"));
        slider->keyDown(key(kUp));
        EXPECT_EQ(slider->typedEntry(), "");
        EXPECT_EQ(model->volume, 0.5);
    }

    auto claiming = std::make_shared<ClaimingHost>();
    claiming->claimed = "4";
    host->addSubview(claiming);
    build(Dictionary {{"qxKeyedEntryScale", 100.0}});
    // build puts the slider in the plain host and attaches it to the model, so it can move under
    // the claiming view only afterwards.
    slider->removeFromSuperview();
    claiming->addSubview(slider);
    // The answer is yes even though the slider will not use the key itself: the claiming superview
    // will, so the key is still wanted here.
    EXPECT_TRUE(slider->handleTypedKey(typed("4")));
    slider->keyDown(typed("4"));
    EXPECT_EQ(slider->typedEntry(), ""); // the base had it
    slider->keyDown(typed("5"));
    EXPECT_EQ(slider->typedEntry(), "5");
}

TEST_F(SliderRow, ADoubleClickInTheKnobResetsAPlainSliderToItsDefault)
{
    struct Row {
        const char* name;
        std::shared_ptr<TNQXSlider> made;
        Value defaultValue;
        int clicks;
        double at;
        double to;
    };
    // The knob stands at 0.8, covering x from 160 to 180. A double click at 0.8 falls in its
    // middle, while 0.4 is x = 90, on the track, and drags the knob there. A default that is not a
    // number resets to 1.
    const Row rows[] = {
        {"a number", nullptr, Value(0.25), 2, 0.8, 0.25},
        {"no number: the fallback", nullptr, Value("loud"), 2, 0.8, 1.0},
        {"a single click drags instead", nullptr, Value(0.25), 1, 0.8, 0.8},
        {"outside the knob drags instead", nullptr, Value(0.25), 2, 0.4, 0.4},
        {"a slider that refuses", std::make_shared<NoReset>(), Value(0.25), 2, 0.8, 0.8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The slider passed in as `made` does not go through makeSlider, so the value key and
        // range are spelled out for it.
        Dictionary info {{"qxDefaultValue", row.defaultValue}, {"qxValueKey", "volume"}, {"qxRangeMin", 0.0},
            {"qxRangeMax", 1.0}};
        build(info, row.made);
        model->show(0.8);
        slider->mouseDown(mouse(EventType::LeftMouseDown, row.at, row.clicks));
        slider->mouseUp(mouse(EventType::LeftMouseUp, row.at, row.clicks));
        EXPECT_NEAR(model->volume, row.to, 1e-9);
    }
}

TEST_F(SliderRow, ADisabledSliderIgnoresClicksAndALockedOneTakesNoFocus)
{
    // A list row stands between the slider and the host, so clicks are tried on a slider inside a
    // list item.
    auto row = std::make_shared<QXListItemView>();
    row->setFrame(CGRectMake(0, 0, 300, 100));
    host->addSubview(row);
    build(Dictionary {{"qxDefaultValue", 0.25}});
    slider->removeFromSuperview();
    row->addSubview(slider);

    model->show(0.8);
    slider->vlSetEnabled(false);
    // On an enabled slider this double click on the knob would reset the value to 0.25, so a model
    // still at 0.8 shows that it was ignored.
    slider->mouseDown(mouse(EventType::LeftMouseDown, 0.8, 2));
    EXPECT_EQ(model->volume, 0.8);
    EXPECT_NE(window->firstResponder(), slider);
    EXPECT_FALSE(slider->acceptsFirstResponder());

    slider->vlSetEnabled(true);
    slider->vlHelper().setLocked(true);
    slider->mouseDown(mouse(EventType::LeftMouseDown, 0.8, 2));
    EXPECT_EQ(model->volume, 0.8);
    EXPECT_NE(window->firstResponder(), slider);
    EXPECT_TRUE(slider->acceptsFirstResponder()); // still focusable by other means

    slider->vlHelper().setLocked(false);
    // The same slider takes the focus on a plain click once it is enabled and unlocked, so the
    // refusals above came from those two states.
    slider->mouseDown(mouse(EventType::LeftMouseDown, 0.3));
    slider->mouseUp(mouse(EventType::LeftMouseUp, 0.3));
    EXPECT_EQ(window->firstResponder(), slider);
}

TEST_F(SliderRow, TheTickSoundsOnlyWhenADragLandsOnADetent)
{
    build(Dictionary {{"qxDetents", "0.5"}});
    // A reference to the performer's own list, so the later size checks see new ticks without
    // fetching it again.
    const auto& performed = platform::appkit::HapticFeedbackPerformer::defaultPerformer().performed();
    model->show(0.2);
    slider->mouseDown(mouse(EventType::LeftMouseDown, 0.2));
    EXPECT_TRUE(performed.empty());
    // 0.51 is 2 points past the detent, near enough to be pulled onto 0.5. The next drag, to 0.49,
    // is pulled to the same value, so the knob has not moved and there is no second tick.
    slider->mouseDragged(mouse(EventType::LeftMouseDragged, 0.5 + 2.0 / 200)); // snapped onto it
    EXPECT_EQ(performed.size(), 1u);
    slider->mouseDragged(mouse(EventType::LeftMouseDragged, 0.5 - 2.0 / 200)); // still on it
    slider->mouseDragged(mouse(EventType::LeftMouseDragged, 0.7)); // leaving is silent
    EXPECT_EQ(performed.size(), 1u);
    // Having left for 0.7, the knob lands on the detent anew, and that counts as another tick.
    slider->mouseDragged(mouse(EventType::LeftMouseDragged, 0.5));
    EXPECT_EQ(performed.size(), 2u);
    slider->mouseUp(mouse(EventType::LeftMouseUp, 0.5));

    // Values that do not come from the hand do not tick.
    slider->setKnobValue(0.2);
    slider->setKnobValue(0.5);
    EXPECT_EQ(performed.size(), 2u);
    // Nor does a drag with Command held.
    ModifierFlagMonitor::shared().modifiersPressed.set(ModifierFlagMonitor::kCommandKeyMask);
    slider->mouseDown(mouse(EventType::LeftMouseDown, 0.2));
    slider->mouseDragged(mouse(EventType::LeftMouseDragged, 0.5));
    slider->mouseUp(mouse(EventType::LeftMouseUp, 0.5));
    EXPECT_EQ(performed.size(), 2u);
}

TEST_F(SliderRow, TheWheelIsTheSlidersOnlyWhenItClearlyStartsThere)
{
    // A scroll view hears the last wheel at 10 s.
    TNScrollExchanges::vlDoSwizzle();
    auto scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 300, 100));
    auto wheel
        = [](double timestamp, platform::appkit::EventPhase phase, platform::appkit::EventPhase momentum) {
              // The factory takes no time, so the timestamp is set afterwards. A phase and
              // momentum of 0 make a classic wheel event without gesture phases.
              auto event = Event::scrollEvent({}, 0, 0, 1, true, phase, momentum);
              event.timestamp = timestamp;
              return event;
          };
    scroll->scrollWheel(wheel(10, 0, 0));
    ASSERT_EQ(lastScrollWheelTime(), 10);

    using namespace platform::appkit;
    struct Row {
        const char* name;
        Event event;
        bool takes;
    };
    // Where a gesture begins decides at once, even 0.1 s after the last wheel. Its later phases
    // and momentum are refused even 10 s later, as they belong to a scroll that started elsewhere.
    // A classic wheel has no beginning to go by, so it must come later than the quiet time: 10.29
    // and the exact limit are refused, 10.31 is taken.
    const Row rows[] = {
        {"momentum", wheel(20, kEventPhaseNone, kEventPhaseChanged), false},
        {"began", wheel(10.1, kEventPhaseBegan, 0), true},
        {"may begin", wheel(10.1, kEventPhaseMayBegin, 0), true},
        {"changed", wheel(20, kEventPhaseChanged, 0), false},
        {"ended", wheel(20, kEventPhaseEnded, 0), false},
        {"a classic wheel just before the quiet time", wheel(10.29, 0, 0), false},
        {"at it", wheel(10 + TNQXSlider::kScrollQuietTime, 0, 0), false},
        {"after it", wheel(10.31, 0, 0), true},
    };
    build(Dictionary {});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNQXSlider::sliderTakesScrollEvent(row.event), row.takes);
        // From the middle the knob has room both ways, so a wheel that is taken always shows as a
        // change.
        model->show(0.5);
        slider->scrollWheel(row.event);
        EXPECT_EQ(model->volume != 0.5, row.takes);
    }
    // The exchange applies to the scroll view's class, not to this one view, so it is undone
    // before other tests run.
    TNScrollExchanges::restoreForTesting();
}

TEST_F(SliderRow, DragsPressTheSliderAndTheNamedDraggerStays)
{
    build(Dictionary {});
    auto plain = slider->makeDragger();
    EXPECT_TRUE(std::dynamic_pointer_cast<TNQXSliderDragger>(plain));
    // A cast also succeeds for a derived class, so this check is what rules out the live dragger
    // as the default.
    EXPECT_FALSE(std::dynamic_pointer_cast<TNQXLiveSliderDragger>(plain));

    build(Dictionary {{"qxDragger", Dictionary {{"nsClass", Value(QXClass("TNQXLiveSliderDragger"))}}}});
    EXPECT_TRUE(std::dynamic_pointer_cast<TNQXLiveSliderDragger>(slider->makeDragger()));

    slider->mouseDown(mouse(EventType::LeftMouseDown, 0.4));
    EXPECT_TRUE(slider->vlHelper().pressed());
    slider->mouseUp(mouse(EventType::LeftMouseUp, 0.4));
    EXPECT_FALSE(slider->vlHelper().pressed());
    // Pressing and releasing without moving further makes one commit for the whole click, with the
    // live dragger too.
    EXPECT_EQ(model->commits, 1);
}

TEST_F(SliderRow, TheWholeBoundsTakeClicksOnlyWhenAsked)
{
    // A hit test that would pass the slider by, as one for a view that draws only its knob does.
    platform::appkit::View::ignoreHitTestHook().install(
        "test", [](const auto& previous, const platform::appkit::View& view) {
            // Hides every TNQXSlider from hit testing and leaves other views to the previous
            // answer. A hit below can then only come from the slider's own whole-bounds rule.
            return dynamic_cast<const TNQXSlider*>(&view) != nullptr || previous(view);
        });
    struct Row {
        const char* name;
        bool whole;
        bool hidden;
        CGPoint point;
        bool hits;
    };
    // The points are in the superview's coordinates. The slider covers x from 10 to 230, so 20 is
    // inside and 240 is outside. Being hidden wins over the whole-bounds setting.
    const Row rows[] = {
        {"plain", false, false, CGPointMake(20, 20), false},
        {"whole bounds", true, false, CGPointMake(20, 20), true},
        {"whole bounds, outside", true, false, CGPointMake(240, 20), false},
        {"whole bounds, hidden", true, true, CGPointMake(20, 20), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        build(Dictionary {{"tnTrackHitsWholeBounds", row.whole}});
        // build places the slider at the origin, so the shifted frame is set after it.
        slider->setFrame(CGRectMake(10, 10, 220, 32));
        slider->setHidden(row.hidden);
        EXPECT_EQ(slider->hitTest(row.point) == slider, row.hits);
    }
    // The hook serves all views, so leaving it in place would make sliders in later tests miss
    // their hits.
    platform::appkit::View::ignoreHitTestHook().restore("test");
}

TEST(KeyedEntryReadoutStyles, AddTheEntryAndBoostStyles)
{
    platform::testing::World world;
    auto model = std::make_shared<Volume>();
    struct Row {
        const char* name;
        std::optional<double> typed;
        double volume;
        bool boostAware;
        std::vector<std::string> styles;
    };
    // A typed number is in percent and the model's volume in fractions: 150 and 1.5 are both past
    // full, while exactly 1.0 is not. While typing, the typed number decides about the boost, as
    // the model stays at 0.5 in those rows. The entry's style comes before the boost's.
    const Row rows[] = {
        {"typing", 50.0, 0.5, true, {"keyedEntry"}},
        {"typing past full", 150.0, 0.5, true, {"keyedEntry", "volumeBoost"}},
        {"typing past full, not boost-aware", 150.0, 0.5, false, {"keyedEntry"}},
        {"not typing, boosted", std::nullopt, 1.5, true, {"volumeBoost"}},
        {"not typing, full", std::nullopt, 1.0, true, {}},
        {"not typing, boosted, not boost-aware", std::nullopt, 1.5, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->volume = row.volume;
        // In the rows without typing this removes the 150 set earlier, which would otherwise still
        // count as an entry being typed.
        TNQXSliderKeyedEntry::set(row.typed, model, "volume");
        EXPECT_EQ(keyedEntryReadoutStyles(model, "volume", "keyedEntry", row.boostAware, "volumeBoost"),
            row.styles);
    }
    TNQXSliderKeyedEntry::set(std::nullopt, model, "volume");
}
