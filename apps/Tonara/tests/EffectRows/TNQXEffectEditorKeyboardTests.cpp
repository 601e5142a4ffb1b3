// TNQXEffectEditorKeyboardTests: the order in which an editor popover's keys are left to a focused control, a preset
// manager or a sheet, or taken: Escape and Space closing an unpinned editor (Space not under VoiceOver or Tab
// navigation), Command-B switching the processing, Command-P pinning, anything else passed on.
#include "TNQXEffectEditorKeyboard.h"

#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"

#include "EffectRowCardsTesting.h"
#include "MWVoiceOver.h"
#include "QXFocusRingTabNavigation.h"
#include "QXSelection.h"
#include "TNEffectKinds.h"
#include "TNQXEffectRowFace.h"
#include "TNQXSlider.h"

using effectstesting::effect;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

using platform::appkit::kEventModifierFlagCommand;
using platform::appkit::kEventModifierFlagOption;

// The same string serves as the characters and as the characters ignoring modifiers, so a test
// cannot tell which of the two the keyboard reads. The location, timestamp and window number are
// fillers.
Event key(uint16_t code, const std::string& characters, platform::appkit::EventModifierFlags flags = 0)
{
    return Event::keyEvent(EventType::KeyDown, {}, flags, 0, 1, characters, characters, false, code);
}

const Event kEscape = key(TNQXEffectEditorKeyboard::kEscapeKeyCode, "\x1b");
const Event kSpace = key(TNQXEffectEditorKeyboard::kSpaceKeyCode, " ");
const Event kCommandB = key(11, "b", kEventModifierFlagCommand);
// Carries a capital B, so the letter has to be matched without regard to case.
const Event kCommandShiftB = key(11, "B", kEventModifierFlagCommand | platform::appkit::kEventModifierFlagShift);
const Event kCommandP = key(35, "p", kEventModifierFlagCommand);
// The same key code and letter as Command-B without the flag, which leaves the modifier as the one
// difference between a command and typing.
const Event kPlainB = key(11, "b");
const Event kDigit = key(18, "1");

// A field editor with the focus, as while a name or a number is typed.
class FocusedText : public platform::appkit::TextView {
public:
    explicit FocusedText(CGRect frame) : TextView(frame) { }
    // Lets the window accept this view as its first responder, on which the focus checks rely.
    bool acceptsFirstResponder() const override { return true; }
};

class EffectEditorKeyboard : public effectrows::EffectRowTest {
protected:
    // The base fixture comes first because it installs the markup. The effect then needs its host
    // and its row anchor before the popover is presented, since an editor attached to its row
    // opens unpinned and most cases start from that.
    void SetUp() override
    {
        effectrows::EffectRowTest::SetUp();
        gain = effect(kDehumNodeUID);
        gain->setEnabled(true);
        source = hostWith({gain});
        // Attached to its row, the editor opens unpinned.
        anchorFor(gain);
        gain->rowFace().setPopoverPresented(true);
        window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 200), platform::appkit::kWindowStyleMaskBorderless);
        keyboard = std::make_shared<TNQXEffectEditorKeyboard>(gain);
    }
    // VoiceOver and Tab navigation are set through global calls and would outlast the test. They
    // are reset here and not in the test bodies, because this runs even after a fatal assertion
    // has cut a body short.
    void TearDown() override
    {
        MWSetVoiceOverActive(false);
        QXFocusRingTabNavigation::setActive(false);
        window->close();
        effectrows::EffectRowTest::TearDown();
    }

    // True means that the keyboard took the key, false that the key is passed on to whatever else
    // handles it in the window.
    bool press(const Event& event) { return keyboard->handleKeyDown(event, *window); }

    std::shared_ptr<TNEffectModel> gain;
    std::shared_ptr<effectstesting::TestHost> source;
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<TNQXEffectEditorKeyboard> keyboard;
};

} // namespace

TEST_F(EffectEditorKeyboard, EscapeAndSpaceCloseAnUnpinnedEditorAndGiveTheFocusBackToTheRow)
{
    struct Case {
        const char* name;
        Event event;
        bool pinned;
        bool voiceOver;
        bool tabbing;
        bool taken;
    };
    // Pinning stops both keys. VoiceOver stops Space but not Escape, and Tab navigation is tried
    // with Space, which it stops too. Option or Command held down makes no difference to closing.
    const Case cases[] = {
        {"Escape", kEscape, false, false, false, true},
        {"Escape with Option", key(TNQXEffectEditorKeyboard::kEscapeKeyCode, "\x1b", kEventModifierFlagOption), false, false,
            false, true},
        {"Escape under VoiceOver", kEscape, false, true, false, true},
        {"Escape pinned", kEscape, true, false, false, false},
        {"Space", kSpace, false, false, false, true},
        {"Space with Command", key(TNQXEffectEditorKeyboard::kSpaceKeyCode, " ", kEventModifierFlagCommand), false, false,
            false, true},
        {"Space pinned", kSpace, true, false, false, false},
        {"Space under VoiceOver", kSpace, false, true, false, false},
        {"Space while tabbing", kSpace, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left the editor closed and the row selected. Closing it,
        // setting the pin and presenting it again, then clearing the selection, gives each case
        // the same start.
        gain->rowFace().setPopoverPresented(false);
        gain->rowFace().setPopoverPinned(c.pinned);
        gain->rowFace().setPopoverPresented(true);
        gain->selection()->clear();
        MWSetVoiceOverActive(c.voiceOver);
        QXFocusRingTabNavigation::setActive(c.tabbing);
        // If the editor were not open here, the cases expecting it closed would pass without the
        // key having done anything.
        ASSERT_TRUE(gain->rowFace().popoverPresented());

        EXPECT_EQ(press(c.event), c.taken);
        // One flag predicts three results: a key that is taken closes the editor and selects the
        // row, and one that is not leaves the editor open and the row unselected.
        EXPECT_EQ(gain->rowFace().popoverPresented(), !c.taken);
        EXPECT_EQ(gain->selection()->isSelectedUID(gain->uid()), c.taken) << "the row takes the focus back";
    }
}

TEST_F(EffectEditorKeyboard, CommandBSwitchesTheProcessingAndCommandPTwiceRestoresThePin)
{
    // The fixture switches the effect on, so the first command turns it off and the shifted one
    // turns it on again; each press flips the state and does not set a fixed one.
    EXPECT_TRUE(press(kCommandB));
    EXPECT_FALSE(gain->enabled());
    EXPECT_TRUE(press(kCommandShiftB)) << "the letter ignoring modifiers, in either case";
    EXPECT_TRUE(gain->enabled());
    EXPECT_FALSE(press(kPlainB)) << "b without Command is typing";
    EXPECT_TRUE(gain->enabled());

    EXPECT_TRUE(press(kCommandP));
    EXPECT_TRUE(gain->rowFace().popoverPinned());
    EXPECT_TRUE(press(kCommandP));
    EXPECT_FALSE(gain->rowFace().popoverPinned());
    EXPECT_FALSE(press(key(35, "p"))) << "p without Command";
    // A key with Command that the keyboard does not know must be passed on, or the editor would
    // swallow the application's other shortcuts.
    EXPECT_FALSE(press(key(12, "q", kEventModifierFlagCommand))) << "other commands go on";
}

TEST_F(EffectEditorKeyboard, AFocusedControlAPresetManagerOrASheetKeepsTheKeys)
{
    auto slider = std::make_shared<TNQXSlider>(CGRectMake(0, 0, 100, 20));
    window->contentView()->addSubview(slider);
    ASSERT_TRUE(window->makeFirstResponder(slider));
    EXPECT_FALSE(press(kDigit)) << "a digit is the slider's typed entry";
    // With an entry begun, Escape belongs to the slider. Were it taken here, the editor would
    // close when the user meant to drop the number.
    slider->setTypedEntry("5");
    EXPECT_FALSE(press(kEscape)) << "Escape cancels the typed entry";
    EXPECT_TRUE(gain->rowFace().popoverPresented());
    // The slider still has the focus and its entry, yet the command goes through: a slider holds
    // back its own keys, not commands. The effect stays off from here on, which the text check
    // below relies on.
    EXPECT_TRUE(press(kCommandB)) << "the slider takes no commands";
    EXPECT_FALSE(gain->enabled());
    slider->setTypedEntry("");

    auto text = std::make_shared<FocusedText>(CGRectMake(0, 30, 100, 20));
    window->contentView()->addSubview(text);
    ASSERT_TRUE(window->makeFirstResponder(text));
    // Had this been taken, the effect would be on again, so the later check that it is still off
    // covers the side effect as well as the answer.
    EXPECT_FALSE(press(kCommandB)) << "never while typing, not even a command";
    EXPECT_FALSE(press(kEscape));
    EXPECT_FALSE(gain->enabled());
    // Drops the focus so that the text view cannot be the reason for the refusals that follow.
    // Each condition is likewise undone before the next is set up.
    ASSERT_TRUE(window->makeFirstResponder(nullptr));

    gain->rowFace().setPresetManagerPresentationPending(true);
    EXPECT_FALSE(press(kEscape)) << "the manager about to show";
    gain->rowFace().setPresetManagerPresentationPending(false);

    auto sheet = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100), platform::appkit::kWindowStyleMaskBorderless);
    window->beginSheet(sheet);
    EXPECT_FALSE(press(kEscape)) << "a sheet attached";
    window->endSheet(sheet);
    sheet->close();

    // The same key works once the conditions are lifted, so each refusal above came from its own
    // condition and not from a keyboard that had stopped answering.
    EXPECT_TRUE(press(kEscape));
    EXPECT_FALSE(gain->rowFace().popoverPresented());
}

TEST_F(EffectEditorKeyboard, TheWindowsHandlerPassesEverythingOnOnceItsKeyboardOrEffectHasGone)
{
    auto handler = TNQXEffectEditorKeyboard::handler(keyboard);
    // Command-P is sent first to show that the handler reaches a living keyboard, before the
    // fixture's pointer to it is dropped.
    EXPECT_TRUE(handler(kCommandP, *window));
    keyboard.reset();
    EXPECT_FALSE(handler(kEscape, *window));

    // The effect is a temporary: its pointer ends with this statement and the test keeps no other,
    // so the keyboard is left without an effect to act on.
    auto orphan = std::make_shared<TNQXEffectEditorKeyboard>(effect(kDehumNodeUID));
    EXPECT_FALSE(orphan->handleKeyDown(kEscape, *window)) << "the effect has gone";
}
