// QXHotkeyRecorderViewTests: the recorder's states and what moves it between them, as one table; then the keys it
// takes and lets through, the conflict question and its answers, the Escape it swallows and forgets, and what it
// says to assistive technologies.
#include "QXHotkeyRecorderView.h"

#include <gtest/gtest.h>

#include "HotkeyRecorderTesting.h"
#include "QXHotkeyRecorderEnabledHostView.h"
#include "QXInfo.h"
#include "QXMarkupAccessibilityHostView.h"
#include "TNVoiceOver.h"

using namespace recorder_testing;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// No view stores these states; stateOf derives them. Conflict is not a state beside recording but
// on top of it: while the question is open the hot key still reports isRecording().
enum class State { idle, recording, conflict };

// Reads the state from two places, the view for the sheet and the hot key for the recording, so a
// test sees a disagreement between them as a wrong state.
State stateOf(const RecorderWorld& world)
{
    // The sheet has to be asked about first. During a conflict isRecording() is still true, so
    // with the checks swapped each conflict would read as recording.
    if (world.view->sheetUp())
        return State::conflict;
    return world.hotkey->isRecording() ? State::recording : State::idle;
}

// Gives the state as text so that a failed EXPECT_STREQ prints "recording" against "conflict"
// instead of raw enum values.
const char* stateName(State state)
{
    return state == State::idle ? "idle" : state == State::recording ? "recording" : "conflict";
}

// A named, visible child of the recorder that the pointer is over, as the face's buttons are.
void pointAtButton(RecorderWorld& world, const char* name)
{
    // The point converted below, (9, 10), is the middle of this 18 by 20 button in its own
    // coordinates. It goes first to window and then to screen coordinates, because the pointer is
    // placed on the screen. The button must already be a subview of the recorder for that
    // conversion to mean anything.
    auto button = std::make_shared<QXDrawView>(CGRectMake(160, 2, 18, 20));
    // The name decides what a click does: the two rows that use this helper differ only in "clear"
    // and "snapBack", yet one empties the shortcut and the other keeps it.
    button->setVlName(name);
    world.view->addSubview(button);
    const CGPoint inWindow = button->convertPointToView(CGPointMake(9, 10), nullptr);
    platform::appkit::Pointer::moveTo(world.window->convertPointToScreen(inWindow));
}

// Runs the first action with this name and passes on its answer. A name that is not offered
// records a failure and returns false, so the EXPECT_TRUE around the call fails too, and the
// message says which action was missing.
bool performCustomAction(RecorderWorld& world, const std::string& name)
{
    // A view that offers no actions returns an empty optional; value_or turns that into an empty
    // list, so it ends in the same failure as a wrong name.
    for (const auto& action : world.view->accessibilityCustomActions().value_or(platform::appkit::AccessibilityCustomActions{})) {
        if (action->name() == name)
            return action->perform();
    }
    ADD_FAILURE() << "no custom action " << name;
    return false;
}

using Said = std::vector<std::pair<std::string, int64_t>>;
// An announcement is compared as a pair, so a changed number fails a row just as a changed text
// does.
const std::pair<std::string, int64_t> kCancelled{"Recording cancelled, shortcut unchanged", 50};
const std::pair<std::string, int64_t> kCleared{"Shortcut cleared", 90};

// One row of the state table. The test brings a new world to `from`, runs `event` once, and
// compares the state, the stored key text and the announcements with the remaining fields.
struct Transition {
    const char* name;
    State from;
    std::function<void(RecorderWorld&)> event;
    State to;
    const char* shortcut;   // the recording hot key's key text afterwards
    // The complete list in order, not a selection: {} means that the event must stay silent.
    Said said;
    // Has a default so that a row can leave it out; only the Return row needs a compact recorder,
    // since Return does not end the full form.
    bool compact = false;
};

// Builds the rows. Each lambda gets its world as an argument and captures nothing, so rows do not
// depend on each other or on their order. A new row needs a name of its own, because the name
// becomes part of the test's name.
std::vector<Transition> transitions()
{
    return {
        {"idle_click", State::idle, [](RecorderWorld& w) { w.click(); }, State::recording, "⌥ ⌘ K", {}},
        {"idle_space_while_first_responder", State::idle,
            [](RecorderWorld& w) {
                // Without this step the view refuses the space key and the row would stay idle;
                // SpaceStartsOnlyWhileTheViewIsFirstResponder shows the refusal.
                w.window->makeFirstResponder(w.view);
                EXPECT_TRUE(w.view->performKeyEquivalent(keyEvent(EventType::KeyDown, 49, 0, " ")));
            },
            State::recording, "⌥ ⌘ K", {}},
        {"idle_voiceover_press", State::idle, [](RecorderWorld& w) { EXPECT_TRUE(w.view->accessibilityPerformPress()); },
            State::recording, "⌥ ⌘ K", {}},
        {"idle_record_shortcut_action", State::idle, [](RecorderWorld& w) { EXPECT_TRUE(performCustomAction(w, "Record Shortcut")); },
            State::recording, "⌥ ⌘ K", {}},
        {"recording_free_combination", State::recording, [](RecorderWorld& w) { w.keyDown(kKeyS, kShift | kCommand, "s"); },
            State::idle, "⇧ ⌘ S", {{"Shortcut set to ⇧ ⌘ S", 90}}},
        {"recording_its_own_combination", State::recording, [](RecorderWorld& w) { w.keyDown(kKeyK, kOption | kCommand); },
            State::idle, "⌥ ⌘ K", {}},
        {"recording_another_hot_keys_combination", State::recording,
            [](RecorderWorld& w) { w.keyDown(kKeyM, kControl | kOption, "m"); }, State::conflict, "⌥ ⌘ K", {}},
        {"recording_escape", State::recording, [](RecorderWorld& w) { w.keyDown(53, 0, "\x1b"); }, State::idle, "⌥ ⌘ K",
            {kCancelled}},
        {"recording_delete", State::recording, [](RecorderWorld& w) { w.keyDown(51, 0, "\x7f"); }, State::idle, "", {kCleared}},
        {"recording_forward_delete", State::recording, [](RecorderWorld& w) { w.keyDown(117, 0, "\xef\x9c\xa8"); }, State::idle,
            "", {kCleared}},
        {"recording_return_compact", State::recording, [](RecorderWorld& w) { w.keyDown(36, 0, "\r"); }, State::idle, "⌥ ⌘ K",
            {}, true},
        {"recording_click_on_clear", State::recording,
            [](RecorderWorld& w) {
                pointAtButton(w, "clear");
                w.click();
            },
            State::idle, "", {kCleared}},
        {"recording_click_on_snap_back", State::recording,
            [](RecorderWorld& w) {
                pointAtButton(w, "snapBack");
                w.click();
            },
            State::idle, "⌥ ⌘ K", {}},
        {"recording_voiceover_press", State::recording, [](RecorderWorld& w) { EXPECT_TRUE(w.view->accessibilityPerformPress()); },
            State::idle, "⌥ ⌘ K", {}},
        {"recording_cancel_recording_action", State::recording,
            [](RecorderWorld& w) { EXPECT_TRUE(performCustomAction(w, "Cancel Recording")); }, State::idle, "⌥ ⌘ K", {kCancelled}},
        {"recording_cancel_operation", State::recording, [](RecorderWorld& w) { w.view->cancelOperation(); }, State::idle,
            "⌥ ⌘ K", {kCancelled}},
        {"recording_clear_shortcut_action", State::recording,
            [](RecorderWorld& w) { EXPECT_TRUE(performCustomAction(w, "Clear Shortcut")); }, State::idle, "", {kCleared}},
        {"recording_resign_first_responder", State::recording, [](RecorderWorld& w) { w.window->makeFirstResponder(nullptr); },
            State::idle, "⌥ ⌘ K", {}},
        {"recording_window_resigns_key", State::recording,
            [](RecorderWorld& w) {
                // Making a second window key takes key status from the recorder's window. The
                // settle() below runs inside the lambda while `another` is still in scope; the
                // test's own settle() comes after this window's pointer is gone.
                auto another = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
                another->makeKeyWindow();
                w.settle();
            },
            State::idle, "⌥ ⌘ K", {}},
        {"recording_view_leaves_window", State::recording, [](RecorderWorld& w) { w.view->removeFromSuperview(); }, State::idle,
            "⌥ ⌘ K", {}},
        {"recording_manager_reports_in_use", State::recording, [](RecorderWorld& w) { w.other->fire(); }, State::conflict,
            "⌥ ⌘ K", {}},
        {"conflict_replace", State::conflict,
            [](RecorderWorld&) { EXPECT_TRUE(platform::appkit::answerHeldAlertSheet(QXHotkeyRecorderView::kReplaceResponse)); },
            State::idle, "⌃ ⌥ M", {{"Shortcut set to ⌃ ⌥ M", 90}}},
        {"conflict_cancel", State::conflict,
            [](RecorderWorld&) { EXPECT_TRUE(platform::appkit::answerHeldAlertSheet(QXHotkeyRecorderView::kCancelResponse)); },
            State::idle, "⌥ ⌘ K", {}},
        {"idle_clear_shortcut_action", State::idle, [](RecorderWorld& w) { EXPECT_TRUE(performCustomAction(w, "Clear Shortcut")); },
            State::idle, "", {kCleared}},
    };
}

// Holds nothing itself. The world is built in the test body, because its constructor needs the
// row's `compact` value.
class RecorderTransition : public testing::TestWithParam<Transition> { };

} // namespace

// Reaches the starting state through the same key presses a user would make, rather than by
// setting it, so a row also depends on the transitions that lead to it.
TEST_P(RecorderTransition, FollowsTheTable)
{
    const Transition& row = GetParam();
    RecorderWorld world(row.compact);
    world.window->makeKeyWindow();
    // A conflict row passes through both branches. For conflict_replace, the recording starts, ⌃ ⌥
    // M collides with the other hot key and opens the sheet, and only then does the row's event
    // answer it.
    if (row.from != State::idle)
        world.startRecording();
    if (row.from == State::conflict)
        world.keyDown(kKeyM, kControl | kOption, "m");
    // Stops the test here, because an event sent in the wrong state would produce failures that
    // point at the wrong transition.
    ASSERT_EQ(stateOf(world), row.from);

    row.event(world);
    // Runs before the results are read, so that effects which do not happen within the event call
    // itself are counted as well.
    world.settle();

    EXPECT_STREQ(stateName(stateOf(world)), stateName(row.to));
    EXPECT_EQ(world.hotkey->keyEquivalent(), row.shortcut);
    // Nothing is cleared between the setup and the event, so this also covers the way to the
    // starting state: conflict_cancel expects {}, which means that starting to record and opening
    // the question are silent too.
    EXPECT_EQ(announcements(), row.said);
}

// GoogleTest needs a distinct name without spaces for each parameter. The first row becomes
// QXHotkeyRecorderView/RecorderTransition.FollowsTheTable/idle_click, which can be used as a
// filter to run that row alone.
INSTANTIATE_TEST_SUITE_P(QXHotkeyRecorderView, RecorderTransition, testing::ValuesIn(transitions()),
    [](const testing::TestParamInfo<Transition>& info) { return std::string(info.param.name); });

// Keys.

TEST(QXHotkeyRecorderView, StoresACombinationWithAnyOfTheFourModifiersShiftAloneIncluded)
{
    RecorderWorld world;
    world.startRecording();
    // The key helpers hand back what is left of the event: an empty result means the recorder
    // swallowed it, a value means it went on to the application. The EXPECT_FALSE and EXPECT_TRUE
    // checks around key events in the tests below read that way.
    EXPECT_FALSE(world.keyDown(kKeyS, kShift, "S"));
    EXPECT_EQ(world.hotkey->keyEquivalent(), "⇧ S");
    EXPECT_FALSE(world.hotkey->isRecording());
}

// A key without one of the four modifiers is swallowed but ends nothing: recording goes on, the
// stored shortcut stays, and the field shows the stored text or, if there is none, the prompt.
TEST(QXHotkeyRecorderView, NeverStoresAKeyWithoutAModifierAndFallsBackToTheStoredText)
{
    struct Row {
        const char* name;
        uint16_t keyCode;
        uint64_t flags;
        bool stored;   // whether the hot key has a shortcut when recording starts
        // What the field shows after the key: the stored text, or "Type Shortcut" when nothing is
        // stored.
        const char* typed;
    };
    // The function and caps lock rows do carry a flag, so a check for "any flag set" would wrongly
    // store them. The Return row uses the default, full form; in a compact recorder Return would
    // end the recording.
    const Row rows[] = {
        {"a letter", kKeyK, 0, true, "⌥ ⌘ K"},
        {"a function key", kKeyF5, platform::appkit::kEventModifierFlagFunction, true, "⌥ ⌘ K"},
        {"caps lock is no modifier", kKeyK, platform::appkit::kEventModifierFlagCapsLock, true, "⌥ ⌘ K"},
        {"return in the full form", 36, 0, true, "⌥ ⌘ K"},
        {"a letter, nothing stored", kKeyK, 0, false, "Type Shortcut"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecorderWorld world;
        // The data has to be emptied before startRecording(), since the row describes what is
        // stored at the moment recording begins.
        if (!row.stored)
            world.hotkey->setData({});
        world.startRecording();
        EXPECT_FALSE(world.keyDown(row.keyCode, row.flags));
        EXPECT_TRUE(world.hotkey->isRecording());
        EXPECT_EQ(world.hotkey->keyEquivalent(), row.stored ? "⌥ ⌘ K" : "");
        EXPECT_EQ(world.hotkey->typedString(), row.typed);
    }
}

// Held modifiers alone change only the typed text. They neither store anything nor end the
// recording, and releasing them restores what was shown before.
TEST(QXHotkeyRecorderView, ShowsTheHeldModifiersLiveAndPutsTheTextBackWhenTheyAreReleased)
{
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "a shortcut stored" : "none stored");
        RecorderWorld world;
        if (!stored)
            world.hotkey->setData({});
        world.startRecording();
        EXPECT_FALSE(world.press(flagsChanged(kShiftKey, kShift)));
        EXPECT_EQ(world.hotkey->typedString(), "⇧");
        EXPECT_TRUE(world.hotkey->typedStringIsCombo());
        // The flags carry the whole set of held modifiers, not just the key that changed: the
        // event is for Command, but with Shift still in its flags the text becomes "⇧ ⌘".
        EXPECT_FALSE(world.press(flagsChanged(kCommandKey, kShift | kCommand)));
        EXPECT_EQ(world.hotkey->typedString(), "⇧ ⌘");
        // No flags left means that nothing is held, so the field returns to the stored text or the
        // prompt.
        EXPECT_FALSE(world.press(flagsChanged(kCommandKey, 0)));
        EXPECT_EQ(world.hotkey->typedString(), stored ? "⌥ ⌘ K" : "Type Shortcut");
        EXPECT_TRUE(world.hotkey->isRecording());
    }
}

// Tries both cases that would matter on a key-down: ⇧ ⌘ S is free and would be stored, ⌃ ⌥ M
// belongs to the other hot key and would open the question. As key-ups both are swallowed without
// effect.
TEST(QXHotkeyRecorderView, AKeyUpNeverStoresNorAsks)
{
    RecorderWorld world;
    world.startRecording();
    EXPECT_FALSE(world.keyUp(kKeyS, kShift | kCommand, "s"));
    EXPECT_FALSE(world.keyUp(kKeyM, kControl | kOption, "m"));
    EXPECT_TRUE(world.hotkey->isRecording());
    EXPECT_FALSE(world.view->sheetUp());
    EXPECT_FALSE(world.inUse());
    EXPECT_EQ(world.hotkey->keyEquivalent(), "⌥ ⌘ K");
}

// With Command held, the two delete keys are ordinary keys that can be recorded. Without modifiers
// they clear the shortcut, as the recording_delete and recording_forward_delete rows show.
TEST(QXHotkeyRecorderView, DeleteClearsOnlyWithoutModifiers)
{
    for (uint16_t code : {QXHotkeyRecorderView::kDeleteKeyCode, QXHotkeyRecorderView::kForwardDeleteKeyCode}) {
        SCOPED_TRACE(code);
        RecorderWorld world;
        world.startRecording();
        // Both codes are sent with the same character, so the different symbols expected below, ⌫
        // for 51 and ⌦ for 117, can only come from the key code.
        EXPECT_FALSE(world.keyDown(code, kCommand, "\x7f"));
        EXPECT_EQ(world.hotkey->keyEquivalent(), code == 51 ? "⌘ ⌫" : "⌘ ⌦");
        EXPECT_FALSE(world.hotkey->isRecording());
    }
}

// Key and flags are those of the ⇧ ⌘ S that other tests store successfully, so the empty character
// string alone is the reason for the refusal here.
TEST(QXHotkeyRecorderView, AKeyWithoutCharactersIsSwallowedAndNotStored)
{
    RecorderWorld world;
    world.startRecording();
    EXPECT_FALSE(world.keyDown(kKeyS, kShift | kCommand, ""));
    EXPECT_TRUE(world.hotkey->isRecording());
    EXPECT_EQ(world.hotkey->keyEquivalent(), "⌥ ⌘ K");
}

// The key-down is swallowed in both forms. The difference is what follows: the compact recorder
// ends its recording, the full one treats Return as a key without a modifier and goes on.
TEST(QXHotkeyRecorderView, ReturnEndsOnlyACompactRecorderKeepingTheShortcut)
{
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        RecorderWorld world(compact);
        world.startRecording();
        EXPECT_FALSE(world.keyDown(36, 0, "\r"));
        // A compact recorder stopped taking keys with its recording; the full one still swallows the key-up.
        EXPECT_EQ(world.keyUp(36, 0, "\r").has_value(), compact);
        EXPECT_EQ(world.hotkey->isRecording(), !compact);
        EXPECT_EQ(world.hotkey->keyEquivalent(), "⌥ ⌘ K");
    }
}

// The Escape that cancels is a press with a key-up, and perhaps repeats, still to come. The
// recorder keeps its key monitor after the recording has ended just to swallow these, so that one
// press does not also act on whatever handles Escape next.
TEST(QXHotkeyRecorderView, SwallowsTheCancellingEscapesKeyUpAndRepeatsThenLetsEscapeThrough)
{
    RecorderWorld world;
    world.startRecording();
    EXPECT_FALSE(world.keyDown(53, 0, "\x1b"));
    EXPECT_FALSE(world.hotkey->isRecording());
    EXPECT_TRUE(world.view->swallowingEscape());
    // The last argument marks the event as a repeat, as when the key is held down. It is swallowed
    // and leaves the wait for the key-up in place.
    EXPECT_FALSE(world.press(keyEvent(EventType::KeyDown, 53, 0, "\x1b", true)));
    // Other keys are no longer taken once the recording ended.
    EXPECT_TRUE(world.keyDown(kKeyS, kShift | kCommand, "s"));
    // The key-up ends the wait: the flag is cleared, the monitor is removed, and the next Escape
    // passes through.
    EXPECT_FALSE(world.keyUp(53, 0, "\x1b"));
    EXPECT_FALSE(world.view->swallowingEscape());
    EXPECT_FALSE(world.view->hasKeyMonitor());
    EXPECT_TRUE(world.keyDown(53, 0, "\x1b"));
    EXPECT_EQ(world.hotkey->keyEquivalent(), "⌥ ⌘ K");
}

// Both events can keep the awaited key-up from arriving. If the recorder went on waiting, it would
// swallow an Escape that belongs to a later, unrelated press.
TEST(QXHotkeyRecorderView, ForgetsAPendingEscapeWhenTheApplicationResignsActiveOrTheViewLeavesItsWindow)
{
    const std::pair<const char*, std::function<void(RecorderWorld&)>> rows[] = {
        {"the application resigns active",
            [](RecorderWorld& w) {
                // The application is made active first, so that deactivate() below has an active
                // state to leave.
                platform::appkit::Application::shared().activateIgnoringOtherApps(true);
                w.startRecording();
                w.keyDown(53, 0, "\x1b");
                platform::appkit::Application::shared().deactivate();
                w.settle();
            }},
        {"the view leaves its window",
            [](RecorderWorld& w) {
                w.startRecording();
                w.keyDown(53, 0, "\x1b");
                // No settle() follows here, unlike in the row above: the wait must already be over
                // when removeFromSuperview() returns.
                w.view->removeFromSuperview();
            }},
    };
    for (const auto& [name, leave] : rows) {
        SCOPED_TRACE(name);
        RecorderWorld world;
        leave(world);
        EXPECT_FALSE(world.view->swallowingEscape());
        EXPECT_FALSE(world.view->hasKeyMonitor());
        // The key-up went elsewhere; the next Escape is the user's.
        EXPECT_TRUE(world.keyDown(53, 0, "\x1b"));
        EXPECT_TRUE(world.keyUp(53, 0, "\x1b"));
    }
}

// Two duties overlap here: the old Escape's key-up must still be swallowed, but finishing that
// wait must not take away the key capture that the new recording needs.
TEST(QXHotkeyRecorderView, ARecordingStartedWhileAnEscapeKeyUpIsPendingStillTakesKeys)
{
    RecorderWorld world;
    world.startRecording();
    world.keyDown(53, 0, "\x1b");
    world.startRecording();
    EXPECT_FALSE(world.keyUp(53, 0, "\x1b"));
    // This is the point at risk: the same key-up removes the monitor when nothing is recording, as
    // the earlier Escape test shows.
    EXPECT_TRUE(world.view->capturing());
    EXPECT_FALSE(world.keyDown(kKeyS, kShift | kCommand, "s"));
    EXPECT_EQ(world.hotkey->keyEquivalent(), "⇧ ⌘ S");
}

TEST(QXHotkeyRecorderView, KeepsRecordingWithoutAWindowOrWhenArchivingFails)
{
    {
        SCOPED_TRACE("no window at a conflict");
        RecorderWorld world;
        world.view->removeFromSuperview();
        // A press can start a recording even though the view is in no window.
        EXPECT_TRUE(world.view->accessibilityPerformPress());
        // A sheet needs a window to hang on. Without one the question is not asked: nothing is
        // marked as in use, the typed text shows the refused ⌃ ⌥ M, the stored shortcut stays, and
        // the user can try another combination.
        EXPECT_FALSE(world.keyDown(kKeyM, kControl | kOption, "m"));
        EXPECT_TRUE(world.hotkey->isRecording());
        EXPECT_FALSE(world.view->sheetUp());
        EXPECT_FALSE(world.inUse());
        EXPECT_EQ(world.hotkey->typedString(), "⌃ ⌥ M");
        EXPECT_EQ(world.hotkey->keyEquivalent(), "⌥ ⌘ K");
    }
    {
        SCOPED_TRACE("a failed archive");
        RecorderWorld world;
        // The slot belongs to the class and not to this view, so the replacement would outlast
        // this world and make storing fail in later tests unless it is restored.
        QXHotkeyRecorderView::archiveSlot().install("failing archive", [](const auto&, const MWHotKeyCombo&) {
            return platform::Result<platform::foundation::Data>(platform::Error{"NSCocoaErrorDomain", 4866, "no archive"});
        });
        world.startRecording();
        EXPECT_FALSE(world.keyDown(kKeyS, kShift | kCommand, "s"));
        // Restored before the remaining checks. The check above it is an EXPECT, which does not
        // leave the function, so this line is reached even when that check fails.
        QXHotkeyRecorderView::archiveSlot().restore("failing archive");
        EXPECT_TRUE(world.hotkey->isRecording());
        EXPECT_EQ(world.hotkey->keyEquivalent(), "⌥ ⌘ K");
    }
}

// While the sheet is up the keys belong to it: Escape and Return have to reach it, and neither a
// free combination nor a held modifier may change the recording beneath it.
TEST(QXHotkeyRecorderView, LetsEveryKeyThroughToAnOpenSheet)
{
    RecorderWorld world;
    world.startRecording();
    world.keyDown(kKeyM, kControl | kOption, "m");
    ASSERT_TRUE(world.view->sheetUp());
    EXPECT_TRUE(world.keyDown(53, 0, "\x1b"));
    EXPECT_TRUE(world.keyDown(kKeyS, kShift | kCommand, "s"));
    EXPECT_TRUE(world.press(flagsChanged(kShiftKey, kShift)));
    EXPECT_TRUE(world.keyDown(36, 0, "\r"));
    // The recording is only suspended by the question, not ended. stateOf relies on this when it
    // looks at the sheet first.
    EXPECT_TRUE(world.hotkey->isRecording());
    EXPECT_EQ(world.hotkey->typedString(), "Replace Shortcut?");
}

// The conflict question.

TEST(QXHotkeyRecorderView, AsksBeforeTakingAnotherHotKeysCombination)
{
    RecorderWorld world;
    world.startRecording();
    EXPECT_FALSE(world.keyDown(kKeyM, kControl | kOption, "m"));

    // A local copy, which `sheet` refers into for the checks below; back() is the most recent
    // alert.
    const auto alerts = platform::appkit::Application::shared().alerts();
    ASSERT_FALSE(alerts.empty());
    const auto& sheet = alerts.back();
    EXPECT_EQ(sheet.style, "warning");
    EXPECT_EQ(sheet.messageText, "Shortcut In Use");
    // The message writes the combination without spaces, ⌃⌥M, while keyEquivalent() separates the
    // same symbols with spaces.
    EXPECT_EQ(sheet.informativeText, "“⌃⌥M” is already used to mute Speakers");
    EXPECT_EQ(sheet.buttons, (std::vector<std::string>{"Cancel", "Replace Shortcut"}));
    // An index into `buttons`: 1 is "Replace Shortcut", so the destructive mark is on the
    // replacement and not on Cancel.
    EXPECT_EQ(sheet.destructiveButtons, (std::vector<size_t>{1}));
    EXPECT_TRUE(sheet.asSheet);
    EXPECT_EQ(sheet.sheetWindowNumber, world.window->windowNumber());

    EXPECT_EQ(world.view->conflictingHotkey(), world.other);
    // Has to be an ASSERT, because the two lines below dereference the result.
    ASSERT_TRUE(world.inUse());
    EXPECT_EQ(world.inUse()->owner, world.other);
    EXPECT_EQ(world.inUse()->reason, "to mute Speakers");
    // The window carries a mark for as long as the question is open; the tests for both answers
    // check that it is taken off again.
    EXPECT_TRUE(world.window->associatedFlag());
    EXPECT_EQ(world.hotkey->typedString(), "Replace Shortcut?");
    EXPECT_EQ(world.hotkey->keyEquivalent(), "⌥ ⌘ K");
    // Nothing is offered while the sheet is up, and clicks and presses do nothing.
    EXPECT_FALSE(world.view->accessibilityCustomActions());
    EXPECT_FALSE(world.view->accessibilityPerformPress());
    world.click();
    // Without the sheet this would end the recording, as in the recording_resign_first_responder
    // row. Here it must not, since the answer still has to find the recording it belongs to.
    world.window->makeFirstResponder(nullptr);
    EXPECT_TRUE(world.hotkey->isRecording());
    // The click and the press above must not have opened a second question.
    EXPECT_EQ(platform::appkit::heldAlertSheetCount(), 1u);
}

// Replacing has to leave exactly the recording hot key with the combination. Each other holder is
// emptied, including one that the question did not name, and the typed text, the in-use record and
// the window's mark are cleared.
TEST(QXHotkeyRecorderView, ReplaceMovesTheShortcutEmptiesEveryHolderAndActivatesTheRecordingHotKey)
{
    RecorderWorld world;
    // A second holder of the same text, and a recording hot key not yet active.
    auto copy = world.manager->hotkey(TNHotkeyIdentifier::model("SOURCE-2", TNHotkeyType::toggleMute), false);
    copy->setData(archived(kKeyM, kControl | kOption));
    // Starts the recording hot key as inactive, so the checks below show that the answer itself
    // activates it and registers the new combination with the system.
    world.hotkey->active = false;
    world.hotkey->updateRegistration();
    world.startRecording();
    world.keyDown(kKeyM, kControl | kOption, "m");
    ASSERT_TRUE(platform::appkit::answerHeldAlertSheet(QXHotkeyRecorderView::kReplaceResponse));

    EXPECT_EQ(world.hotkey->keyEquivalent(), "⌃ ⌥ M");
    EXPECT_EQ(world.other->keyEquivalent(), "");
    EXPECT_EQ(copy->keyEquivalent(), "");
    EXPECT_TRUE(world.hotkey->active);
    // Checks the system registration as well as the stored text, since a hot key whose text
    // changed without it would look right and not respond.
    EXPECT_EQ(world.hotkey->systemHotKey().hotKeyCombo(), MWHotKeyCombo::initWithKeyCode(kKeyM, kControl | kOption));
    EXPECT_FALSE(world.other->systemHotKey().hotKeyCombo());
    EXPECT_FALSE(world.hotkey->isRecording());
    EXPECT_FALSE(world.view->sheetUp());
    EXPECT_FALSE(world.view->conflictingHotkey());
    EXPECT_FALSE(world.inUse());
    EXPECT_FALSE(world.window->associatedFlag());
    EXPECT_EQ(world.hotkey->typedString(), "");
}

// Cancel ends the recording too; it does not go back to waiting for another combination. Both hot
// keys keep what they had.
TEST(QXHotkeyRecorderView, CancelKeepsEveryShortcut)
{
    RecorderWorld world;
    world.startRecording();
    world.keyDown(kKeyM, kControl | kOption, "m");
    ASSERT_TRUE(platform::appkit::answerHeldAlertSheet(QXHotkeyRecorderView::kCancelResponse));
    EXPECT_EQ(world.hotkey->keyEquivalent(), "⌥ ⌘ K");
    EXPECT_EQ(world.other->keyEquivalent(), "⌃ ⌥ M");
    EXPECT_FALSE(world.hotkey->isRecording());
    EXPECT_FALSE(world.inUse());
    EXPECT_FALSE(world.window->associatedFlag());
}

TEST(QXHotkeyRecorderView, ASheetAnsweredAfterTheViewOrAHotKeyWentMovesNothingAndStillCleansUp)
{
    {
        SCOPED_TRACE("the view gone");
        RecorderWorld world;
        world.startRecording();
        world.keyDown(kKeyM, kControl | kOption, "m");
        // The sheet is still held when the view goes. Replace is then answered, yet no shortcut
        // moves; what must still happen is the cleanup outside the view: the hot key stops
        // recording, and the in-use record and the window's mark disappear.
        world.view->removeFromSuperview();
        world.view.reset();
        ASSERT_TRUE(platform::appkit::answerHeldAlertSheet(QXHotkeyRecorderView::kReplaceResponse));
        EXPECT_EQ(world.hotkey->keyEquivalent(), "⌥ ⌘ K");
        EXPECT_EQ(world.other->keyEquivalent(), "⌃ ⌥ M");
        EXPECT_FALSE(world.hotkey->isRecording());
        EXPECT_FALSE(world.inUse());
        EXPECT_FALSE(world.window->associatedFlag());
    }
    {
        SCOPED_TRACE("the recording hot key gone");
        RecorderWorld world;
        world.startRecording();
        world.keyDown(kKeyM, kControl | kOption, "m");
        // The view's model, the manager and the world each refer to the hot key, so all three have
        // to let go before it is really gone.
        world.view->vlHelper().setModel(nullptr);
        world.manager->deregister(world.hotkey);
        world.hotkey.reset();
        // With nobody left to receive the combination, the other hot key must keep it: emptying it
        // would lose the shortcut altogether.
        ASSERT_TRUE(platform::appkit::answerHeldAlertSheet(QXHotkeyRecorderView::kReplaceResponse));
        EXPECT_EQ(world.other->keyEquivalent(), "⌃ ⌥ M");
        EXPECT_FALSE(world.view->sheetUp());
        EXPECT_FALSE(world.view->conflictingHotkey());
        EXPECT_FALSE(world.inUse());
        EXPECT_FALSE(world.window->associatedFlag());
        // Gives the world a hot key again before it is destroyed at the closing brace.
        world.hotkey = world.manager->hotkey(TNHotkeyIdentifier::model("SOURCE-1", TNHotkeyType::volumeUp), true);
    }
}

// A registered combination can reach the application as a fired hot key instead of a key event.
// While a recording runs, that must ask the same question and not carry out the action.
TEST(QXHotkeyRecorderView, AHotKeyFiredWhileRecordingBecomesTheSameQuestion)
{
    RecorderWorld world;
    int actions = 0;
    world.other->action = [&] { ++actions; };
    world.startRecording();
    world.other->fire();
    // Had the action run, trying out a combination in the recorder would also have muted the
    // speakers.
    EXPECT_EQ(actions, 0);
    ASSERT_TRUE(world.view->sheetUp());
    EXPECT_EQ(world.view->conflictingHotkey(), world.other);
    EXPECT_EQ(platform::appkit::Application::shared().alerts().back().informativeText, "“⌃⌥M” is already used to mute Speakers");
    ASSERT_TRUE(platform::appkit::answerHeldAlertSheet(QXHotkeyRecorderView::kReplaceResponse));
    EXPECT_EQ(world.hotkey->keyEquivalent(), "⌃ ⌥ M");
    // Once nothing records, a firing hot key acts again.
    world.hotkey->fire();
    // The world's own hot key does not carry the counting action, so the count stays 0 although
    // nothing is recording; only firing `other` raises it to 1.
    EXPECT_EQ(actions, 0);
    world.other->action = [&] { ++actions; };
    world.other->fire();
    EXPECT_EQ(actions, 1);
}

// Assistive technologies.

TEST(QXHotkeyRecorderView, NamesItselfAfterItsOwnTextsThenItsHostThenTheHotKeysType)
{
    // These worlds give the recorder no texts of its own and no host, so the label falls through
    // to the last source, the hot key's type.
    struct TypeRow {
        TNHotkeyType type;
        const char* label;
    };
    const TypeRow types[] = {
        {TNHotkeyType::none, "Keyboard Shortcut"},
        {TNHotkeyType::volumeUp, "Volume Up Shortcut"},
        {TNHotkeyType::volumeDown, "Volume Down Shortcut"},
        {TNHotkeyType::toggleMute, "Toggle Mute Shortcut"},
        {TNHotkeyType::toggleFX, "Bypass Effects Shortcut"},
        {TNHotkeyType::bringTonaraForward, "Show Tonara Shortcut"},
        {TNHotkeyType::setAsSystem, "Set as System Default Shortcut"},
        {TNHotkeyType::setAsSystemEffects, "Set as System Effects Shortcut"},
        {TNHotkeyType::loadQuickConfig, "Load Vedid Uvazod Shortcut"},
    };
    for (const TypeRow& row : types) {
        SCOPED_TRACE(row.label);
        RecorderWorld world;
        world.hotkey->type = row.type;
        EXPECT_EQ(world.view->accessibilityLabel(), row.label);
    }
    {
        SCOPED_TRACE("without a hot key");
        RecorderWorld world;
        // Without a hot key the label is the same as for the type none.
        world.view->vlHelper().setModel(nullptr);
        EXPECT_EQ(world.view->accessibilityLabel(), "Keyboard Shortcut");
    }

    auto info = [](Dictionary dictionary) { return QXInfo::infoWithDictionary(Value(std::move(dictionary))); };
    struct SourceRow {
        const char* name;
        Dictionary own;
        const char* hostClass;   // the view around the recorder, if any
        Dictionary host;
        const char* label;
    };
    // The rows follow the order of the sources: own title, own label, host, then type. An own
    // title that is present but empty still counts as the own source, so {"axTitle": "",
    // "axLabel": "Skipped"} goes on to the host and not to "Skipped". An accessibility host names
    // the recorder only in "combine" mode.
    const SourceRow sources[] = {
        {"its own title", {{"axTitle", "Mine"}, {"axLabel", "Mine too"}}, nullptr, {}, "Mine"},
        {"its own label", {{"axLabel", "Labelled"}}, "enabledHost", {{"axTitle", "Host"}}, "Labelled"},
        {"an empty own title skips its own label", {{"axTitle", ""}, {"axLabel", "Skipped"}}, "enabledHost",
            {{"axTitle", "Host"}}, "Host"},
        {"the enabled host's label", {}, "enabledHost", {{"axLabel", "Host label"}}, "Host label"},
        {"an accessibility host combining its children", {}, "axHost", {{"axChildren", "combine"}, {"axTitle", "Row"}}, "Row"},
        {"an accessibility host containing them is passed by", {}, "axHost", {{"axChildren", "contain"}, {"axTitle", "Row"}},
            "Volume Up Shortcut"},
        {"an accessibility host without a mode contains", {}, "axHost", {{"axTitle", "Row"}}, "Volume Up Shortcut"},
    };
    for (const SourceRow& row : sources) {
        SCOPED_TRACE(row.name);
        RecorderWorld world;
        (void)world.view->vlSetInfo(info(row.own));
        // The rows that fall through to "Volume Up Shortcut" need a hot key on the view when the
        // label is read; without one it would be "Keyboard Shortcut".
        world.view->vlHelper().setModel(world.hotkey);
        if (row.hostClass) {
            std::shared_ptr<QXDrawView> host;
            if (std::string(row.hostClass) == "enabledHost")
                host = std::make_shared<QXHotkeyRecorderEnabledHostView>();
            else
                host = std::make_shared<QXMarkupAccessibilityHostView>();
            (void)host->vlSetInfo(info(row.host));
            // The host goes into the window first, then the recorder moves into it. Being inside
            // the host is what lets the label find the host's texts.
            world.window->contentView()->addSubview(host);
            host->addSubview(world.view);
        }
        EXPECT_EQ(world.view->accessibilityLabel(), row.label);
    }
}

TEST(QXHotkeyRecorderView, ReadsAsAButtonWithItsShortcutAsValueAndTheClickOrVoiceOverHelp)
{
    RecorderWorld world;
    EXPECT_TRUE(world.view->isAccessibilityElement());
    EXPECT_EQ(world.view->accessibilityRole(), platform::appkit::kAccessibilityButtonRole);
    EXPECT_EQ(world.view->accessibilityRoleDescription(),
        platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityButtonRole, std::nullopt));
    EXPECT_FALSE(world.view->accessibilityTitle());
    EXPECT_FALSE(world.view->accessibilityChildren());
    EXPECT_EQ(world.view->accessibilityValue(), Value("⌥ ⌘ K"));
    world.startRecording();
    // While recording, the value is the prompt the field shows and not the stored shortcut.
    EXPECT_EQ(world.view->accessibilityValue(), Value("Type Shortcut"));
    world.keyDown(51, 0, "\x7f");
    // An empty shortcut and, below, a missing hot key both read as "None", so the value is not
    // left blank.
    EXPECT_EQ(world.view->accessibilityValue(), Value("None"));
    world.view->vlHelper().setModel(nullptr);
    EXPECT_EQ(world.view->accessibilityValue(), Value("None"));

    EXPECT_EQ(world.view->accessibilityHelp(), "Click to record shortcut");
    EXPECT_EQ(world.view->toolTip(), "Click to record shortcut");
    (void)world.view->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"axHelp", "Records the volume key"}})));
    // Help given in the view's info takes precedence over the built-in text.
    EXPECT_EQ(world.view->accessibilityHelp(), "Records the volume key");

    // This state is shared by the whole process, so the previous value is kept and put back at the
    // end; otherwise later tests would see the VoiceOver wording.
    auto& voiceOver = TNVoiceOverState::shared()->active;
    const bool was = voiceOver.get();
    voiceOver.set(false);
    EXPECT_EQ(QXHotkeyRecorderView::hotkeyRecorderHelp(), "Click to record shortcut");
    voiceOver.set(true);
    EXPECT_EQ(QXHotkeyRecorderView::hotkeyRecorderHelp(), "VO—Press to record shortcut");
    voiceOver.set(was);
}

TEST(QXHotkeyRecorderView, OffersCustomActionsByState)
{
    // Lists the names in the order offered. An absent list and an empty one look alike here, which
    // is why the cases that must offer nothing check the optional itself.
    auto names = [](const QXHotkeyRecorderView& view) {
        std::vector<std::string> listed;
        for (const auto& action : view.accessibilityCustomActions().value_or(platform::appkit::AccessibilityCustomActions{}))
            listed.push_back(action->name());
        return listed;
    };
    {
    // The inner braces end this world before the second one below is built.
    RecorderWorld world;
    EXPECT_EQ(names(*world.view), (std::vector<std::string>{"Record Shortcut", "Clear Shortcut"}));
    world.startRecording();
    EXPECT_EQ(names(*world.view), (std::vector<std::string>{"Cancel Recording", "Clear Shortcut"}));
    world.keyDown(51, 0, "\x7f");
    // Clearing ended the recording and left nothing to clear, so only "Record Shortcut" remains.
    EXPECT_EQ(names(*world.view), (std::vector<std::string>{"Record Shortcut"}));
    world.view->setEnabled(false);
    EXPECT_FALSE(world.view->accessibilityCustomActions());
    world.view->setEnabled(true);
    world.view->vlHelper().setModel(nullptr);
    EXPECT_FALSE(world.view->accessibilityCustomActions());
    }

    // An action kept after its view went answers no.
    RecorderWorld again;
    // An assistive technology can hold on to an action longer than the view exists. Performing it
    // must then return false and not reach for the view that is gone.
    auto kept = again.view->accessibilityCustomActions()->front();
    again.view->removeFromSuperview();
    again.view.reset();
    EXPECT_FALSE(kept->perform());
}

TEST(QXHotkeyRecorderView, APressTogglesTheRecordingAndADisabledRecorderTakesNothing)
{
    RecorderWorld world;
    EXPECT_TRUE(world.view->accessibilityPerformPress());
    EXPECT_TRUE(world.hotkey->isRecording());
    // The press also has to move the focus, because losing first responder status is one of the
    // things that ends a recording.
    EXPECT_EQ(world.window->firstResponder(), world.view);
    EXPECT_TRUE(world.view->capturing());
    EXPECT_TRUE(world.view->accessibilityPerformPress());
    EXPECT_FALSE(world.hotkey->isRecording());
    world.settle();
    // Ending by a second press is silent, whereas the Cancel Recording action announces the
    // cancellation.
    EXPECT_EQ(announcements(), Said{});

    world.view->setEnabled(false);
    EXPECT_FALSE(world.view->accessibilityPerformPress());
    world.click();
    EXPECT_FALSE(world.hotkey->isRecording());
    // A disabled recorder is not found by hit testing at all, so the mouse does not reach it;
    // enabling it makes the same point hit again.
    EXPECT_FALSE(world.view->hitTest(CGPointMake(30, 30)));
    world.view->setEnabled(true);
    EXPECT_EQ(world.view->hitTest(CGPointMake(30, 30)), world.view);
}

TEST(QXHotkeyRecorderView, BecomesAKeyViewOnlyWithKeyboardNavigationOn)
{
    struct Row {
        const char* name;
        bool enabled;
        bool fullKeyboardAccess;
        bool tabNavigation;
        // Empty means the info says nothing on the matter. False refuses even when navigation is
        // on. The row with true also has tab navigation on, so it does not show that true is
        // enough by itself.
        std::optional<bool> infoAllows;
        bool keyView;
    };
    const Row rows[] = {
        {"navigation off", true, false, false, std::nullopt, false},
        {"full keyboard access", true, true, false, std::nullopt, true},
        {"tab navigation", true, false, true, std::nullopt, true},
        {"disabled", false, true, true, std::nullopt, false},
        {"refused by its info", true, true, false, false, false},
        {"allowed by its info", true, false, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecorderWorld world;
        if (row.infoAllows)
            (void)world.view->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxCanBecomeKeyView", *row.infoAllows}})));
        world.view->setEnabled(row.enabled);
        // Both settings live outside the world, so each row sets both and does not inherit them
        // from the row before.
        platform::appkit::setFullKeyboardAccessEnabled(row.fullKeyboardAccess);
        QXFocusRingTabNavigation::setActive(row.tabNavigation);
        EXPECT_EQ(world.view->canBecomeKeyView(), row.keyView);
    }
}

TEST(QXHotkeyRecorderView, AControlClickGoesToTheContextMenuPathAndStartsNothing)
{
    // Stands in the responder chain behind the recorder and counts the right clicks that are
    // passed on to it.
    class Next : public platform::appkit::Responder {
    public:
        void rightMouseDown(const Event&) override { ++rightClicks; }
        int rightClicks = 0;
    };
    RecorderWorld world;
    auto next = std::make_shared<Next>();
    world.view->setNextResponder(next);
    // A click with Control held has to arrive at the next responder as a right click, where a
    // context menu can be handled, and must not start a recording.
    world.click(kControl);
    EXPECT_EQ(next->rightClicks, 1);
    EXPECT_FALSE(world.hotkey->isRecording());
}

TEST(QXHotkeyRecorderView, SpaceStartsOnlyWhileTheViewIsFirstResponder)
{
    RecorderWorld world;
    const Event space = keyEvent(EventType::KeyDown, 49, 0, " ");
    // Returning false leaves the key to others, so a space typed elsewhere in the window does not
    // start a recording.
    EXPECT_FALSE(world.view->performKeyEquivalent(space));
    EXPECT_FALSE(world.hotkey->isRecording());
    world.window->makeFirstResponder(world.view);
    EXPECT_TRUE(world.view->performKeyEquivalent(space));
    EXPECT_TRUE(world.hotkey->isRecording());
    // Once recording runs, the same event is no longer taken here, although the view is still
    // first responder.
    EXPECT_FALSE(world.view->performKeyEquivalent(space));
}

// Starting in a second recorder ends the first one's recording, even though both views are in the
// same window and no window loses its key status.
TEST(QXHotkeyRecorderView, OneRecordingAtATimeAcrossRecorders)
{
    RecorderWorld world;
    auto second = std::make_shared<QXHotkeyRecorderView>(CGRectMake(20, 50, 200, 24));
    second->vlHelper().setModel(world.other);
    world.window->contentView()->addSubview(second);
    world.startRecording();
    // Sent to the second view directly, so the result does not depend on where the pointer is.
    second->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {}, 0, 0, world.window->windowNumber(), 1, 1));
    EXPECT_TRUE(world.other->isRecording());
    EXPECT_FALSE(world.hotkey->isRecording());
    EXPECT_EQ(TNHotkey::currentRecording(), world.other);
    EXPECT_EQ(world.hotkey->typedString(), "");
    // The prompt appears although this hot key already has ⌃ ⌥ M stored; the stored text returns
    // only after a key or modifier that stores nothing.
    EXPECT_EQ(world.other->typedString(), "Type Shortcut");
}
