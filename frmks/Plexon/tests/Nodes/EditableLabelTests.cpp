// EditableLabelTests: the editable label in a window: an edit begun by assistive technologies, Return in its
// field ending it as the loss of focus does, the label's undo steps dropped while typing, every end written
// and committed and announced as a focus change, and the field's focus ring taking in the label.
#include "PXEditableLabel.h"

#include "MWAppThemeCenter.h"

#include <filesystem>
#include <unistd.h>

#include "platform/Defaults/UserDefaults.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Cursor.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXModelTree.h"

#include <gtest/gtest.h>

using platform::appkit::AccessibilityNotifications;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// A model with one writable name that also observes itself to count commits. Writes and commits
// are counted apart, which lets the tests tell a name changed while typing from one that was
// finished.
class Named : public QXModelTree, private QXModelObserver {
public:
    Named()
    {
        setRegisteringClass("Named");
        registerKey(
            "name", [this] { return AnyValue(name); },
            [this](const AnyValue& written) {
                // get answers null for a value that is not a string; the write is then refused and
                // the name stays as it was.
                const auto* text = written.get<std::string>();
                if (!text)
                    return false;
                name = *text;
                return true;
            });
        addCommitObserver(*this);
    }
    // The model is its own observer, so it has to take itself off the list before its parts are
    // destroyed.
    ~Named() override { removeObserver(*this); }
    std::string name = "Echo";
    int commits = 0;

private:
    void modelDidCommit(QXModelBase&) override { ++commits; }
};

// Puts one label in a window and attaches it to the model. The label is 200 × 24 at (10, 10) and
// its field starts at (30, 2) inside it; the ring and layout numbers in the tests follow from
// these frames.
class EditableLabelTest : public ::testing::Test {
protected:
    EditableLabelTest()
    {
        PXEditableLabel::registerInfoClass();
        auto made = vlObjectFromInfo<PXEditableLabel>(
            QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("PXEditableLabel"))}, {"qxValueKey", "name"}})),
            "QXView");
        EXPECT_TRUE(made.ok());
        label = made.value();
        label->setFrame(CGRectMake(10, 10, 200, 24));
        label->textField()->setFrame(CGRectMake(30, 2, 120, 20));
        window->contentView()->addSubview(label);
        vlAttachViewsToModel(*label, model);
        // Discards whatever was posted while the label was set up, so focusNotices counts the
        // test's own notices.
        AccessibilityNotifications::reset();
    }
    ~EditableLabelTest() override
    {
        // The views are detached while label, model and window are all still alive; the window is
        // closed after that and its remaining work is run off.
        vlDetachViewsFromModel(*label);
        window->close();
        world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
    }

    int focusNotices() const
    {
        int count = 0;
        // Counts focus changes posted for the label itself; a notice for its text field or for
        // another element does not count.
        for (const auto& posted : AccessibilityNotifications::posted())
            count += posted.name == platform::appkit::kAccessibilityFocusedUIElementChangedNotification
                && posted.element.viewElement() == label;
        return count;
    }
    // The pointer over `point` of `view`, as the window delivers it.
    Event movedTo(const platform::appkit::View& view, CGPoint point) const
    {
        // Converting to a null view gives window coordinates, which is what a mouse event carries.
        return Event::mouseEvent(EventType::MouseMoved, view.convertPointToView(point, nullptr), 0, 0, window->windowNumber(), 0, 0);
    }
    Event movedOver(const platform::appkit::View& view) const
    {
        return movedTo(view, CGPointMake(view.bounds().size.width / 2, view.bounds().size.height / 2));
    }
    // A button's opacity is in its symbol's colour rather than in the view, so this is where
    // hovering shows.
    static double alphaOf(const PXLabelButton& button) { return button.symbolStyle()->hierarchicalColor.alpha; }

    // Picks the key code from the character: the Return key for "\r" and the A key for anything
    // else, which is enough for the one letter typed here.
    Event key(std::string characters) const
    {
        const uint16_t code = characters == "\r" ? platform::appkit::kVK_Return : platform::appkit::kVK_ANSI_A;
        return Event::keyEvent(EventType::KeyDown, CGPointZero, 0, 0, window->windowNumber(), characters, characters, false, code);
    }

    // Declared first, so that it outlives the model, window and label, whose destruction may still
    // queue work.
    platform::testing::World world;
    std::shared_ptr<Named> model = std::make_shared<Named>();
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 100));
    std::shared_ptr<PXEditableLabel> label;
};

TEST_F(EditableLabelTest, APressBeginsAnEditAndReturnEndsItWrittenCommittedAndAnnounced)
{
    ASSERT_EQ(label->textField()->stringValue(), "Echo");
    EXPECT_TRUE(label->accessibilityPerformPress());
    ASSERT_TRUE(label->isEditing());
    EXPECT_EQ(window->firstResponder(), label->textField());

    int undone = 0;
    // Registered against the label as its target; the next change of text has to drop this step,
    // and its block must never run.
    window->undoManager().registerUndo(label.get(), [&] { ++undone; });
    label->textDidChange("Delta");
    EXPECT_FALSE(window->undoManager().canUndo()) << "the label's steps go while typing";
    // The model follows the text with every change, but no commit comes until the edit ends. An
    // observer of commits therefore sees one per edit, however many keys were typed.
    EXPECT_EQ(model->name, "Delta");
    EXPECT_EQ(model->commits, 0);

    // A key typed goes through the window's field editor, and the model follows it too.
    ASSERT_TRUE(label->textField()->currentEditor());
    label->textField()->keyDown(key("a"));
    EXPECT_TRUE(label->isEditing()) << "only Return ends the edit";
    EXPECT_EQ(model->name, "Deltaa");
    EXPECT_EQ(model->commits, 0);
    label->textField()->keyDown(key("\r"));
    EXPECT_FALSE(label->isEditing());
    // Ending the edit also has to give up the focus, or the field would keep receiving keys after
    // the name was committed.
    EXPECT_NE(window->firstResponder(), label->textField());
    EXPECT_FALSE(label->textField()->currentEditor()) << "the field editor leaves with the focus";
    EXPECT_EQ(model->name, "Deltaa");
    EXPECT_EQ(model->commits, 1);
    // One notice covers the whole edit; beginning it, typing and ending it do not each post one of
    // their own.
    EXPECT_EQ(focusNotices(), 1);
    EXPECT_EQ(undone, 0);
}

TEST_F(EditableLabelTest, ACancelledEditWritesBackTheNameItBeganWithCommitted)
{
    ASSERT_TRUE(label->beginEdit());
    label->textDidChange("Half");
    EXPECT_EQ(model->name, "Half");
    // Typing has already written "Half" to the model, so leaving the edit is not enough: the
    // starting name has to be written back. That write is committed too, so a cancelled edit
    // counts as one commit and one focus notice, just like a confirmed one.
    label->cancelEdit();
    EXPECT_EQ(model->name, "Echo");
    EXPECT_EQ(model->commits, 1);
    EXPECT_EQ(focusNotices(), 1);

    // A press on a locked label begins nothing, and still reports it was taken.
    label->vlHelper().setLocked(true);
    EXPECT_TRUE(label->accessibilityPerformPress());
    EXPECT_FALSE(label->isEditing());
}

TEST_F(EditableLabelTest, TheFocusRingTakesInTheLabelAndFourPointsToTheLeft)
{
    const CGRect ring = label->textField()->focusRingMaskBounds();
    const CGPoint field = label->textField()->frame().origin;
    // The ring is in the field's coordinates, where the label's left edge is at -30. It runs from
    // -34 for a width of 204, ending at 170, which is the label's right edge seen from the field
    // (200 - 30).
    EXPECT_EQ(ring, CGRectMake(-field.x - 4, -field.y, 204, 24)) << "the label's 200 × 24 and 4 points to its left";
    // Outside a label there is nothing to widen to, and the mask is the field's own bounds with
    // their origin at zero.
    PXTitleTextField alone(CGRectMake(5, 5, 50, 20));
    EXPECT_EQ(alone.focusRingMaskBounds(), CGRectMake(0, 0, 50, 20));
}


TEST_F(EditableLabelTest, EachButtonIsItsSymbolInTheHeadlineStyleAtFullOpacityUnderThePointerOnly)
{
    // The expected symbol and tool tip of each button. The table is used twice, first at rest and
    // later locked, when the same buttons must be back at half opacity.
    const struct {
        const std::shared_ptr<PXLabelButton>& button;
        const char* symbol;
        const char* toolTip;
    } buttons[] = {
        {label->editButton(), "pencil.circle.fill", "Edit Label"},
        {label->cancelButton(), "xmark.circle.fill", "Cancel Editing Label"},
        {label->confirmButton(), "checkmark.circle.fill", "Confirm Editing Label"},
    };
    for (const auto& entry : buttons) {
        SCOPED_TRACE(entry.symbol);
        EXPECT_EQ(entry.button->symbolName(), entry.symbol);
        ASSERT_TRUE(entry.button->image()) << "the system has the symbol";
        EXPECT_EQ(entry.button->image()->name(), entry.symbol);
        EXPECT_EQ(entry.button->symbolStyle()->textStyle, "headline");
        EXPECT_EQ(entry.button->symbolStyle()->scale, "large");
        EXPECT_EQ(entry.button->frame().size, CGSizeMake(20, 20));
        EXPECT_FALSE(entry.button->isBordered());
        EXPECT_EQ(entry.button->toolTip(), std::optional<std::string>(entry.toolTip));
        EXPECT_DOUBLE_EQ(alphaOf(*entry.button), 0.5) << "at rest";
    }
    // The buttons' stack: cancel, confirm, edit, nothing between them.
    auto stack = std::dynamic_pointer_cast<platform::appkit::StackView>(label->buttonsView()->subviews().front());
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->spacing(), 0);
    const std::vector<std::shared_ptr<platform::appkit::View>> order {label->cancelButton(), label->confirmButton(), label->editButton()};
    EXPECT_EQ(stack->arrangedSubviews(), order);

    platform::appkit::Cursor::resetForTesting();
    label->mouseEntered(movedOver(*label->editButton()));
    EXPECT_DOUBLE_EQ(alphaOf(*label->editButton()), 1) << "under the pointer";
    EXPECT_EQ(platform::appkit::Cursor::current(), platform::appkit::Cursor("arrow"));
    // (2, 12) is at the label's left end, away from the buttons on the right. The pointer stays
    // inside the label, so no exit event arrives and the move itself has to put the button back to
    // rest.
    label->mouseMoved(movedTo(*label, CGPointMake(2, 12)));
    EXPECT_DOUBLE_EQ(alphaOf(*label->editButton()), 0.5) << "over the label, not a button";
    label->mouseMoved(movedOver(*label->editButton()));
    // An exit has to do the same by itself, since no further move is delivered once the pointer is
    // outside.
    label->mouseExited(movedTo(*label, CGPointMake(-30, 12)));
    EXPECT_DOUBLE_EQ(alphaOf(*label->editButton()), 0.5) << "the pointer left the label";

    // While editing, the confirm button lights up under the pointer, the cancel button beside it does not.
    ASSERT_TRUE(label->beginEdit());
    label->mouseMoved(movedOver(*label->confirmButton()));
    EXPECT_DOUBLE_EQ(alphaOf(*label->confirmButton()), 1);
    EXPECT_DOUBLE_EQ(alphaOf(*label->cancelButton()), 0.5);
    label->cancelEdit();

    // Locked, every button is disabled and at rest, even under the pointer, and clicks on it do nothing.
    label->vlHelper().setLocked(true);
    // A move over the locked button must not light it: being disabled takes precedence over the
    // pointer's position.
    label->mouseMoved(movedOver(*label->editButton()));
    for (const auto& entry : buttons) {
        EXPECT_FALSE(entry.button->isEnabled());
        EXPECT_DOUBLE_EQ(alphaOf(*entry.button), 0.5);
    }
    // The click goes straight to the button, so it is the button's disabled state that has to stop
    // it.
    label->editButton()->mouseDown(movedOver(*label->editButton()));
    EXPECT_FALSE(label->isEditing());
    label->vlHelper().setLocked(false);
    label->mouseMoved(movedOver(*label->editButton()));
    EXPECT_TRUE(label->editButton()->isEnabled());
    label->editButton()->mouseDown(movedOver(*label->editButton()));
    EXPECT_TRUE(label->isEditing()) << "the edit button sends beginEdit: to the label";
    label->confirmButton()->performClick();
    EXPECT_FALSE(label->isEditing());
    // One commit from the cancelled edit and one from the confirmed edit. The click on the locked
    // button began nothing and adds none.
    EXPECT_EQ(model->commits, 2);
}

TEST_F(EditableLabelTest, TheButtonsAreTheMarkupsColourElseTheThemesDarkGreyOrWhite)
{
    auto& themes = MWAppThemeCenter::sharedCenter();
    // A suite of this process's own: the standard defaults are shared with every test process running beside it.
    const auto before = themes.userDefaults();
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("label-theme-" + std::to_string(::getpid()));
    themes.setUserDefaults(platform::defaults::UserDefaults::suite("com.example.LabelTheme", folder));
    // A colour in the markup wins over the theme. Without one the theme decides: a grey of one
    // third when light, white when dark.
    const struct {
        const char* name;
        std::optional<const char*> color;
        int32_t theme;
        platform::graphics::Color expected;
    } rows[] = {
        {"the markup's colour", "#FF0000", MWAppThemeLight, platform::graphics::Color::sRGB(1, 0, 0)},
        {"the light theme: dark grey", std::nullopt, MWAppThemeLight, platform::graphics::Color::grey(1.0 / 3)},
        {"the dark theme: white", std::nullopt, MWAppThemeDark, platform::graphics::Color::white()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(themes.setCurrentTheme(row.theme));
        Dictionary info {{"nsClass", Value(QXClass("PXEditableLabel"))}};
        // The key is left out entirely for the theme rows, because its absence is what makes the
        // label ask the theme.
        if (row.color)
            info.set("buttonColor", *row.color);
        auto made = vlObjectFromInfo<PXEditableLabel>(QXInfo::infoWithDictionary(Value(info)), "QXView");
        ASSERT_TRUE(made.ok());
        const auto color = (*made)->buttonColor();
        EXPECT_NEAR(color.red, row.expected.red, 0.01);
        EXPECT_NEAR(color.green, row.expected.green, 0.01);
        EXPECT_NEAR(color.blue, row.expected.blue, 0.01);
        // At rest the opacity is half of the colour's own alpha rather than a flat 0.5, so a
        // translucent colour in the markup would come out fainter still.
        EXPECT_DOUBLE_EQ(alphaOf(*(*made)->editButton()), 0.5 * color.alpha);
    }
    // The theme centre is shared, so it gets its former defaults back before the folder behind the
    // temporary suite is deleted.
    themes.setUserDefaults(before);
    std::filesystem::remove_all(folder);
}

TEST_F(EditableLabelTest, ButtonsAndConstraintsFollowWhetherTheLabelIsEditableAndEditing)
{
    using platform::appkit::LayoutAttribute;
    // Looks for an active constraint with exactly these items in this order and this constant. One
    // written the other way round, or present but inactive, is not found, and that is how the
    // negative checks below work.
    auto has = [&](const std::shared_ptr<platform::appkit::View>& first, LayoutAttribute attribute,
                   const std::shared_ptr<platform::appkit::View>& second, LayoutAttribute other, CGFloat constant) {
        for (const auto& constraint : label->editingConstraints())
            if (constraint->isActive() && constraint->firstItem() == first && constraint->firstAttribute() == attribute
                && constraint->secondItem() == second && constraint->secondAttribute() == other && constraint->constant() == constant)
                return true;
        return false;
    };
    const auto field = std::static_pointer_cast<platform::appkit::View>(label->textField());
    const auto buttons = std::static_pointer_cast<platform::appkit::View>(label->buttonsView());
    // The three states of the label. Confirm and cancel appear together and take the place of
    // edit; a label that is not editable shows no button.
    const struct {
        const char* name;
        bool editable, editing;
        bool edit, confirm, cancel;
    } rows[] = {
        {"editable, idle", true, false, true, false, false},
        {"editing", true, true, false, true, true},
        {"not editable", false, false, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        label->setIsEditable(row.editable);
        if (row.editing) {
            ASSERT_TRUE(label->beginEdit());
        }
        EXPECT_EQ(!label->editButton()->isHidden(), row.edit);
        EXPECT_EQ(!label->confirmButton()->isHidden(), row.confirm);
        EXPECT_EQ(!label->cancelButton()->isHidden(), row.cancel);
        EXPECT_EQ(label->editingConstraints().size(), 3u);
        // The first two constraints hold in all three states. The third swaps: the field is pinned
        // to the left while editing and centred otherwise, so the total stays at three.
        EXPECT_TRUE(has(field, LayoutAttribute::Right, buttons, LayoutAttribute::Left, -4));
        EXPECT_TRUE(has(buttons, LayoutAttribute::Right, label, LayoutAttribute::Right, 0));
        EXPECT_EQ(has(field, LayoutAttribute::Left, label, LayoutAttribute::Left, 0), row.editing);
        EXPECT_EQ(has(field, LayoutAttribute::CenterX, label, LayoutAttribute::CenterX, 0), !row.editing);
        // Placed by them: the buttons on the right edge, the field 4 points before them, from the left or centred.
        const int shown = int(row.edit) + int(row.confirm) + int(row.cancel);
        // Hidden buttons take no room. One button gives a 20 point strip at 180, two give 40
        // points at 160, and none gives an empty strip at 200, so the field then ends at 196.
        EXPECT_EQ(buttons->frame(), CGRectMake(200 - 20 * shown, 0, 20 * shown, 24));
        EXPECT_EQ(CGRectGetMaxX(field->frame()), CGRectGetMinX(buttons->frame()) - 4);
        if (row.editing) {
            EXPECT_EQ(field->frame().origin.x, 0);
        } else {
            EXPECT_EQ(CGRectGetMidX(field->frame()), 100);
        }
        // Below means a larger y in a flipped view and a smaller one otherwise, hence the sign;
        // the middle of the 24 point label is 12.
        EXPECT_EQ(CGRectGetMidY(field->frame()), 12 + (label->isFlipped() ? 2 : -2)) << "2 points below the middle";
        // Ends the edit of the middle row, so the next row starts with an idle label.
        label->cancelEdit();
    }
}

TEST_F(EditableLabelTest, WhileTheFieldEditorIsActiveTheFieldIsAsWideAsItsText)
{
    ASSERT_TRUE(label->beginEdit());
    const auto& editor = label->textField()->currentEditor();
    ASSERT_TRUE(editor);
    // An inset other than the usual one, with different width and height, so that leaving it out
    // or mixing up its sides shows in the size.
    editor->setTextContainerInset(CGSizeMake(3, 1));
    label->textDidChange("A much longer name than before");
    // Measured in a rectangle 1000 points wide, far more than this text needs, so that it stays on
    // one line.
    const CGSize text = platform::appkit::sizeWithString(editor->string(), editor->font(), CGRectMake(0, 0, 1000, 10000),
        platform::appkit::kLineBreakByWordWrapping);
    const CGFloat padding = editor->textContainer().lineFragmentPadding;
    // The inset counts on both sides, 2 × 3 = 6 across and 2 × 1 = 2 down, and the line fragment
    // padding is added twice to the width only.
    EXPECT_EQ(label->textField()->intrinsicContentSize(), CGSizeMake(text.width + 6 + 2 * padding, text.height + 2));
    label->confirmEdit();
    EXPECT_FALSE(label->textField()->currentEditor());
    EXPECT_EQ(model->name, "A much longer name than before");
}

TEST_F(EditableLabelTest, EscapeInTheFieldEditorCancelsAndTheTrackingAreaCoversTheLabel)
{
    ASSERT_TRUE(label->beginEdit());
    label->textDidChange("Gone");
    // cancelOperation: is the command AppKit sends for Escape, so this takes the path of the key
    // without a key event.
    label->textField()->currentEditor()->doCommandBySelector("cancelOperation:");
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(model->name, "Echo");

    // Called twice on purpose: the window system may ask for new areas again and again, and
    // leftover ones would deliver each pointer event more than once.
    label->updateTrackingAreas();
    label->updateTrackingAreas();
    ASSERT_EQ(label->trackingAreas().size(), 1u) << "the areas are replaced, not added to";
    const auto& area = label->trackingAreas().front();
    EXPECT_EQ(area.rect, label->frame());
    using namespace platform::appkit;
    EXPECT_EQ(area.options, kTrackingMouseEnteredAndExited | kTrackingMouseMoved | kTrackingCursorUpdate | kTrackingActiveInKeyWindow);
}

TEST_F(EditableLabelTest, TheFocusRingMaskIsTheControlsPainterOverTheWidenedBounds)
{
    // The mask's painter comes from the shared markup of the base control, so it is merged in
    // there rather than set on the label. Its colour hardly matters, as the checks look at alpha.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary {
        {"BaseControlView", Dictionary {{"qxFocusRingPainter", Dictionary {{"qxFillColor", "#000000"}}}}}})));
    auto bitmap = platform::graphics::Bitmap::create(300, 100);
    ASSERT_TRUE(bitmap.ok());
    {
        platform::graphics::CairoDrawingContext context(*bitmap);
        // The field's coordinates put where the field sits in the window.
        const CGRect ring = label->textField()->focusRingMaskBounds();
        // Moves the field's origin to (60, 30) in the bitmap. The ring begins at (-34, -2) there,
        // so it covers x from 26 up to 230, and the row tested is y = 40.
        context.translate(60, 30);
        label->textField()->drawFocusRingMask(context);
        auto painted = [&](CGFloat x, CGFloat y) { return bitmap->pixel(int(60 + x), int(30 + y)).alpha > 0; };
        // The three points fall on x = 27, 229 and 24: just inside the left edge, just inside the
        // right edge and 2 points outside on the left.
        EXPECT_TRUE(painted(ring.origin.x + 1, ring.origin.y + 12)) << "from 4 points left of the label";
        EXPECT_TRUE(painted(CGRectGetMaxX(ring) - 1, ring.origin.y + 12)) << "to the label's right edge";
        EXPECT_FALSE(painted(ring.origin.x - 2, ring.origin.y + 12));
    }
}

TEST_F(EditableLabelTest, TheFieldTakesItsStyleFromTheMarkupAndIsLeftAlignedWhileFocused)
{
    const Value info = Dictionary {{"nsClass", Value(QXClass("PXEditableLabel"))}, {"qxValueKey", "name"},
        {"qxTextPainter", Dictionary {{"qxClass", "QXStringPainter"}, {"qxFontSize", 15}, {"qxFontColor", "#FF0000"},
                              {"qxHAlign", 0.5}}},
        {"qxBackPainter", Dictionary {{"qxFillColor", "#00FF00"}}}, {"qxInsertionPointColor", "#0000FF"},
        {"qxSelectionColor", "#FFFF00"},
        {"dark", Dictionary {{"qxBackPainter", Dictionary {{"qxFillColor", "#000000"}}}}}};
    auto made = vlObjectFromInfo<PXEditableLabel>(QXInfo::infoWithDictionary(info), "QXView");
    ASSERT_TRUE(made.ok());
    auto styled = *made;
    styled->setFrame(CGRectMake(10, 50, 200, 24));
    window->contentView()->addSubview(styled);
    vlAttachViewsToModel(*styled, model);
    const auto& field = styled->textField();
    EXPECT_EQ(field->font().size, 15);
    EXPECT_NEAR(field->textColor().red, 1, 0.01);
    EXPECT_NEAR(field->textColor().green, 0, 0.01);
    // The alignment comes from the painter's qxHAlign, where 0.5 is the centre.
    EXPECT_EQ(field->alignment(), PXTitleTextField::Alignment::Center);
    ASSERT_TRUE(field->backgroundColor());
    EXPECT_NEAR(field->backgroundColor()->green, 1, 0.01);
    EXPECT_EQ(field->contentCompressionResistancePriority(false), 500);
    field->applyFieldStyle({"dark"});
    EXPECT_NEAR(field->backgroundColor()->green, 0, 0.01) << "the style's own background";

    ASSERT_TRUE(styled->beginEdit());
    ASSERT_TRUE(field->currentEditor());
    // While it has the focus the field overrides the alignment from the markup; the style's own is
    // kept aside and must return once the edit ends, as checked below.
    EXPECT_EQ(field->alignment(), PXTitleTextField::Alignment::Left) << "left aligned while it has the focus";
    EXPECT_NEAR(field->currentEditor()->insertionPointColor().blue, 1, 0.01);
    const auto& selected = field->currentEditor()->selectedTextAttributes();
    ASSERT_TRUE(selected.count(platform::appkit::kBackgroundColorAttributeName));
    EXPECT_NEAR(std::get<platform::graphics::Color>(selected.at(platform::appkit::kBackgroundColorAttributeName)).red, 1, 0.01);
    styled->confirmEdit();
    EXPECT_EQ(field->alignment(), PXTitleTextField::Alignment::Center) << "the style's alignment again";
    // The fixture detaches its own label and knows nothing of this second one.
    vlDetachViewsFromModel(*styled);
}

TEST(PXTitleTextField, ANameTooLongLosesItsMiddle)
{
    // Stands alone, without a label or window: the shortening depends on the field's width and
    // font.
    PXTitleTextField field(CGRectMake(0, 0, 120, 20));
    EXPECT_FALSE(field.isEditable());
    EXPECT_FALSE(field.isSelectable());
    EXPECT_FALSE(field.isBezeled());
    field.setStringValue("Short");
    EXPECT_EQ(field.displayedTitle(), "Short") << "a name that fits stays whole";
    const std::string name = "Parametric Equaliser of the Living Room Speakers";
    field.setStringValue(name);
    const std::string shown = field.displayedTitle();
    // Finds where the name was cut. The text before it must be a beginning of the full name and
    // the text after it an ending, so nothing is reordered or altered.
    const auto cut = shown.find("…");
    ASSERT_NE(cut, std::string::npos);
    EXPECT_GT(cut, 0u);
    // rfind with position 0 can match at the very start and nowhere else, so this asks whether the
    // name begins with the kept part.
    EXPECT_EQ(name.rfind(shown.substr(0, cut), 0), 0u) << "its start kept";
    // The ellipsis is one character but three bytes in UTF-8, so its size is used to step over it;
    // adding 1 would leave two stray bytes in front of the ending.
    const std::string end = shown.substr(cut + std::string("…").size());
    EXPECT_FALSE(end.empty());
    EXPECT_EQ(name.substr(name.size() - end.size()), end) << "its end kept";
    // The text has to fit between the insets on both sides, not merely within the field's 120
    // points.
    EXPECT_LE(platform::appkit::TextField::measure(shown, field.font()).width, 120 - 2 * platform::appkit::TextField::kHorizontalInset);
}

}   // namespace
