// TNQXEditableTextFieldTests: the commands that end an edit, clicks inside, elsewhere and in another window, the
// window resigning key with and without the character palette above it, Escape passed on when not editing, and the
// monitors' lifetime.
#include "TNQXEditableTextField.h"

#include <gtest/gtest.h>

#include "WidgetTextTesting.h"
#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/WindowServerScene.h"

using platform::appkit::Window;
using namespace widgettext;

namespace {

// Hears Escape that its subviews pass on.
class EscapeCatcher : public platform::appkit::View, public platform::appkit::ActionResponder {
public:
    explicit EscapeCatcher(CGRect frame) : View(frame) { }
    // Claims this one action only, so any other action looking for a responder does not count as
    // an escape.
    bool respondsToAction(std::string_view action) const override { return action == "cancelOperation:"; }
    // Counts without looking at the action's name; it relies on respondsToAction to let nothing
    // but cancelOperation: through.
    void performAction(std::string_view, const platform::appkit::MenuItem&) override { ++escapes; }
    int escapes = 0;
};

// One window holds the field between two plain text fields, with a click target and a default
// button below them, and a second window stands beside it. All controls sit inside the catcher, so
// what the field does not handle itself can travel up to it and be counted.
class TNQXEditableTextFieldTest : public ::testing::Test {
protected:
    TNQXEditableTextFieldTest()
    {
        window = Window::create(CGRectMake(0, 0, 300, 100));
        other = Window::create(CGRectMake(400, 0, 200, 100));
        catcher = std::make_shared<EscapeCatcher>(CGRectMake(0, 0, 300, 100));
        before = std::make_shared<TNQXTextField>(CGRectMake(10, 10, 60, 24));
        field = std::make_shared<TNQXEditableTextField>(CGRectMake(80, 10, 100, 24));
        after = std::make_shared<TNQXTextField>(CGRectMake(190, 10, 60, 24));
        target = std::make_shared<ClickTarget>(CGRectMake(10, 50, 100, 40));
        button = std::make_shared<DefaultButton>(CGRectMake(200, 50, 80, 24));
        window->contentView()->addSubview(catcher);
        for (const std::shared_ptr<platform::appkit::View>& view : std::initializer_list<std::shared_ptr<platform::appkit::View>>{before, field, after, target, button})
            catcher->addSubview(view);
        // The key view order before, field, after is what Tab and Shift-Tab follow in the tests:
        // forward from the field leads to after, backward to before.
        before->setNextKeyView(field);
        field->setNextKeyView(after);
        window->makeKeyWindow();
        field->setStringValue("Desk");
    }
    // The scene is set through a static call and would outlast the fixture, so the one installed
    // by the character palette test is taken away here.
    ~TNQXEditableTextFieldTest() override { platform::appkit::Screen::setScene(nullptr); }

    void beginEdit()
    {
        // A failed ASSERT returns from this helper only; the calling test goes on, with the
        // failure already recorded.
        ASSERT_TRUE(window->makeFirstResponder(field));
        ASSERT_TRUE(field->isEditing());
        ASSERT_TRUE(field->hasEditingFocus());
    }
    // The key code is that of the A key whatever the text is. The inserted characters come from
    // the text, so a whole word such as "Mic" arrives in a single event.
    void type(const std::string& text) { send(keyDown(*window, platform::appkit::kVK_ANSI_A, text)); }

    // The first member, so it is built before the windows and views and destroyed after them.
    platform::testing::World world;
    FixedAdvances advances;
    std::shared_ptr<Window> window;
    std::shared_ptr<Window> other;
    std::shared_ptr<EscapeCatcher> catcher;
    std::shared_ptr<TNQXTextField> before;
    std::shared_ptr<TNQXEditableTextField> field;
    std::shared_ptr<TNQXTextField> after;
    std::shared_ptr<ClickTarget> target;
    std::shared_ptr<DefaultButton> button;
};

TEST_F(TNQXEditableTextFieldTest, EscapeAndReturnEndTheEditKeepingTheTextAndReturnStillReachesTheKeyEquivalents)
{
    // Both keys run on the same field, so the second round starts from the text the first one
    // left.
    for (uint16_t code : {platform::appkit::kVK_Escape, platform::appkit::kVK_Return}) {
        SCOPED_TRACE(code);
        beginEdit();
        // Selecting everything makes the typed text replace the old content, so the result is
        // exactly "Mic" in both rounds.
        field->currentEditor()->selectAll();
        type("Mic");
        // The button's counter runs on through both rounds, so each compares with its own starting
        // value: Return must add 1, Escape 0.
        const int pressed = button->pressed;
        send(keyDown(*window, code));
        EXPECT_FALSE(field->isEditing());
        EXPECT_FALSE(field->hasEditingFocus());
        EXPECT_EQ(field->stringValue(), "Mic");
        EXPECT_EQ(button->pressed - pressed, code == platform::appkit::kVK_Return ? 1 : 0);
        EXPECT_EQ(catcher->escapes, 0) << "an edit's Escape stops at the field";
    }
}

TEST_F(TNQXEditableTextFieldTest, TabAndShiftTabEndTheEditAndMoveTheFocusAndAreTakenOnlyWithFocusAndAWindow)
{
    beginEdit();
    send(keyDown(*window, platform::appkit::kVK_Tab));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(window->firstResponder(), after);

    // Tab has moved the focus to the following field, so the edit has to begin again before
    // Shift-Tab can leave it backwards.
    beginEdit();
    send(keyDown(*window, platform::appkit::kVK_Tab, {}, platform::appkit::kEventModifierFlagShift));
    EXPECT_EQ(window->firstResponder(), before);

    beginEdit();
    // Fetched while the edit runs, so that there is still an editor to pass to the delegate call
    // after the focus has been taken away.
    auto editor = field->currentEditor();
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    // Without the focus, neither is taken; Escape and Return always are.
    EXPECT_FALSE(field->controlTextViewDoCommandBySelector(*field, *editor, "insertTab:"));
    EXPECT_FALSE(field->controlTextViewDoCommandBySelector(*field, *editor, "insertBacktab:"));
    EXPECT_TRUE(field->controlTextViewDoCommandBySelector(*field, *editor, "cancelOperation:"));
    EXPECT_TRUE(field->controlTextViewDoCommandBySelector(*field, *editor, "insertNewline:"));
    // This field was never put into a window. Tab has nowhere to go and is refused, while ending
    // the edit is still accepted; a command that is none of the four, such as moveLeft:, is left
    // to the editor.
    auto loose = std::make_shared<TNQXEditableTextField>(CGRectMake(0, 0, 60, 24));
    EXPECT_FALSE(loose->controlTextViewDoCommandBySelector(*loose, *editor, "insertTab:"));
    EXPECT_TRUE(loose->controlTextViewDoCommandBySelector(*loose, *editor, "cancelOperation:"));
    EXPECT_FALSE(loose->controlTextViewDoCommandBySelector(*loose, *editor, "moveLeft:"));
}

TEST_F(TNQXEditableTextFieldTest, AClickInsideKeepsTheEditOneElsewhereEndsItAndReachesItsTargetOneInAnotherWindowIsIgnored)
{
    beginEdit();
    // Window coordinates are y upwards, as the views here have theirs.
    send(click(*window, CGPointMake(120, 20)));
    // The point 120, 20 lies in the field's frame, which spans 80 to 180 across and 10 to 34 up.
    EXPECT_TRUE(field->isEditing());

    send(click(*other, CGPointMake(20, 20)));
    // The field's window is made key again, so the checks and the next click do not depend on what
    // the other window's click did to the key state.
    window->makeKeyWindow();
    EXPECT_TRUE(field->hasEditingFocus()) << "another window's click is not the field's";

    ASSERT_TRUE(field->hasEditingFocus());
    // The point 50, 70 falls on the click target and outside the field. The target must count it
    // as well: ending the edit does not swallow the click.
    send(click(*window, CGPointMake(50, 70)));
    EXPECT_EQ(target->clicks, 1);
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(field->isMonitoring()) << "the monitors wait for the turn after the edit";
    // Runs the queued work, in which the field finds that no edit is going on and removes its
    // monitors.
    world.runUntilIdle();
    EXPECT_FALSE(field->isMonitoring());
}

TEST_F(TNQXEditableTextFieldTest, ATargetThatTakesTheFocusBackWithinTheClickIsResignedAgainOneTurnLater)
{
    // The target hands the focus straight back to the field while it handles the click, undoing
    // the resignation that the same click caused.
    target->focusOnClick = field;
    beginEdit();
    send(click(*window, CGPointMake(50, 70)));
    // Still focused here, because the second resignation is queued and has not run. It comes only
    // with the drained queue below.
    EXPECT_TRUE(field->hasEditingFocus());
    world.runUntilIdle();
    EXPECT_FALSE(field->hasEditingFocus());
    EXPECT_FALSE(field->isEditing());
}

TEST_F(TNQXEditableTextFieldTest, AWindowResigningKeyEndsTheEditUnlessTheCharacterPaletteIsAboveIt)
{
    // The scene must list the real window under its own number, or the field could not find what
    // lies above it.
    const std::string number = std::to_string(window->windowNumber());
    // The palette round comes first and leaves the edit running; the round without a palette then
    // has to end it.
    for (bool palette : {true, false}) {
        SCOPED_TRACE(palette);
        // The palette's window is listed ahead of the field's window, which places it above. Its
        // owner, process 77, leads to the application entry with the palette's bundle identifier.
        // In the second round that application is still listed but owns no window, so a running
        // palette alone does not keep the edit.
        const std::string windows = palette
            ? R"([{"kCGWindowNumber": 900, "kCGWindowOwnerPID": 77}, {"kCGWindowNumber": )" + number + "}]"
            : R"([{"kCGWindowNumber": )" + number + "}]";
        auto scene = platform::system::WindowServerScene::read(R"({"windows": )" + windows
            + R"(, "applications": [{"pid": 77, "bundleIdentifier": "com.apple.CharacterPaletteIM", "name": "Palette"}]})");
        ASSERT_TRUE(scene.ok());
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));

        window->makeKeyWindow();
        beginEdit();
        other->makeKeyWindow();
        // The outcome is read only after the queue has drained, so work put off by the change of
        // key window is included.
        world.runUntilIdle();
        EXPECT_EQ(field->isEditing(), palette);
    }
}

TEST_F(TNQXEditableTextFieldTest, EscapeSentToAFieldNotEditingGoesOnToTheNextResponder)
{
    // With no edit to end, the call travels on to the enclosing catcher, which counts 1. During an
    // edit the field uses it up and the count stays at 1.
    field->cancelOperation();
    EXPECT_EQ(catcher->escapes, 1);

    beginEdit();
    field->cancelOperation();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(catcher->escapes, 1);

    auto alone = std::make_shared<TNQXEditableTextField>(CGRectMake(0, 0, 60, 24));
    alone->cancelOperation();   // nobody to hear it
}

TEST_F(TNQXEditableTextFieldTest, TheMonitorsStayForAnEditBegunAgainAndGoWhenTheFieldChangesWindows)
{
    beginEdit();
    // The first edit ends and the second begins with no queue run between them. The check left
    // over from the first then finds the field editing and must keep the monitors.
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    beginEdit();
    world.runUntilIdle();
    EXPECT_TRUE(field->isMonitoring()) << "an edit began again before the check";

    // Adding the view to another parent takes it out of its old one. The monitors go at once,
    // without a turn of the queue, even though an edit had been running.
    other->contentView()->addSubview(field);
    EXPECT_FALSE(field->isMonitoring());
}

} // namespace
