// PXEditableLabel: a label the user renames in place: the edit button begins, confirm writes the text to the
// model with a commit, cancel (or Escape) puts back the text the edit began with.
#pragma once

// Main thread. Markup: "qxNilWhenEmpty" (an empty text is shown to the
// model as no value), "pxLabelDescription" (what the label names, in the
// buttons' tooltips; "Label" by default), "buttonColor" (the buttons'
// colour, under the label's styles; dark grey in the light theme and white
// otherwise without it), and the field's style ("qxTextPainter",
// "qxBackPainter", "qxInsertionPointColor", "qxSelectionColor"). A label
// that is not editable, or that is locked, shows none of its buttons and
// begins no edit. While the user types, the model follows without a
// commit, and the window's undo steps for the label are dropped (the typing
// is undone as one rename, not keystroke by keystroke); every end of an
// edit writes the text that stays to the model and commits it, and tells
// assistive technologies the focus moved. Return in the field ends the edit
// as the loss of focus does. A press by assistive technologies begins an
// edit.
//
// Layout: the platform resolves sizes only, so the label places its field and
// its buttons itself by the constraints it keeps: the buttons at its right
// edge, the field ending 4 points before them, from the label's left edge
// while editing and centred on the label otherwise, 2 points below the
// label's middle.

#include "PXDrawView.h"
#include "QXView.h"

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/StackView.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/TextField.h"
#include "platform/CoreGraphics/Color.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PXEditableLabel;

// How a button's symbol is configured: a text style's size at a symbol
// scale, in one colour whose layers keep their opacity (hierarchical).
struct PXSymbolStyle {
    std::string textStyle = "headline";
    std::string scale = "large";
    platform::graphics::Color hierarchicalColor;
    friend bool operator==(const PXSymbolStyle&, const PXSymbolStyle&) = default;
};

// One of the label's buttons: plain and borderless, its image a system
// symbol, clicked only while enabled.
class PXLabelButton : public platform::appkit::Button {
public:
    // The headline style's size and weight.
    static constexpr CGFloat kHeadlinePointSize = 13;
    static constexpr CGFloat kSize = 20;

    explicit PXLabelButton(std::string symbolName);
    std::string className() const override { return "PXLabelButton"; }

    const std::string& symbolName() const { return m_symbolName; }
    bool isBordered() const { return false; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // The symbol configured for `color`; the same colour again makes nothing new.
    void setSymbolColor(platform::graphics::Color color);
    const std::shared_ptr<platform::appkit::SymbolImage>& image() const { return m_image; }
    const std::optional<PXSymbolStyle>& symbolStyle() const { return m_style; }

    bool acceptsFirstResponder() const override { return false; }
    void mouseDown(const platform::appkit::Event& event) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    std::string m_symbolName;
    bool m_enabled = true;
    std::shared_ptr<platform::appkit::SymbolImage> m_image;
    std::optional<PXSymbolStyle> m_style;
};

// The label's one-line field: its focus ring takes in the label's buttons to
// the right and 4 points more to the left; Return gives up the focus. While
// it has the focus it edits in its window's field editor.
class PXTitleTextField : public platform::appkit::TextField, public platform::appkit::FieldEditorClient {
public:
    enum class Alignment { Natural, Left, Center, Right };

    // One line, its middle cut when too long, neither editable nor selectable, without border or bezel.
    explicit PXTitleTextField(CGRect frame = CGRectZero);
    std::string className() const override { return "PXTitleTextField"; }

    // The field's style from the info, applied with no styles; the field asks for room only at 500.
    void vlSetInfo(const std::shared_ptr<QXInfo>& info);
    // The style read again for `styles` and applied: font and colour when given, left aligned while focused and
    // the style's alignment otherwise, the field editor's colours while one is active, the background or none.
    void applyFieldStyle(const std::vector<std::string>& styles);
    Alignment alignment() const { return m_alignment; }
    const std::optional<platform::graphics::Color>& backgroundColor() const { return m_background; }
    const std::optional<platform::graphics::Color>& insertionPointColor() const { return m_insertionPoint; }
    const std::optional<platform::graphics::Color>& selectedTextBackgroundColor() const { return m_selection; }
    // Where styles come from when drawing: the label's.
    void setStylesProvider(std::function<std::vector<std::string>()> provider) { m_styles = std::move(provider); }

    // The text as drawn: whole when it fits inside the insets, else its start and end around an ellipsis.
    std::string displayedTitle() const;

    // The superview's bounds in the field's coordinates, 4 points wider to
    // the left; the field's own bounds without a superview.
    CGRect focusRingMaskBounds() const;
    // The "qxFocusRingPainter" of "BaseControlView" over the mask's bounds; nothing without either.
    void drawFocusRingMask(platform::graphics::DrawingContext& context) const;

    // While editing: the text's size within 1000 × 10000 points and the editor's insets and padding.
    CGSize intrinsicContentSize() const override;
    const std::shared_ptr<platform::appkit::FieldEditor>& currentEditor() const { return m_editor; }

    void keyDown(const platform::appkit::Event& event) override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // Heard as the text changes, and when the field gives up the focus.
    void setTextDidChange(std::function<void(const std::string&)> handler) { m_textDidChange = std::move(handler); }
    void setDidEndEditing(std::function<void()> handler) { m_didEndEditing = std::move(handler); }
    // Escape in the field editor: the label's cancel.
    void setCancelOperation(std::function<void()> handler) { m_cancel = std::move(handler); }

    bool fieldEditorDoCommand(platform::appkit::FieldEditor& editor, std::string_view command) override;
    void fieldEditorTextDidChange(platform::appkit::FieldEditor& editor) override;
    void fieldEditorEndEditing(platform::appkit::FieldEditor& editor, platform::appkit::TextMovement movement) override;

private:
    void giveUpFocus();

    std::shared_ptr<QXInfo> m_info;
    Alignment m_alignment = Alignment::Natural;
    Alignment m_styleAlignment = Alignment::Natural;
    std::optional<platform::graphics::Color> m_background;
    std::optional<platform::graphics::Color> m_insertionPoint;
    std::optional<platform::graphics::Color> m_selection;
    std::function<std::vector<std::string>()> m_styles;
    std::shared_ptr<platform::appkit::FieldEditor> m_editor;
    std::function<void(const std::string&)> m_textDidChange;
    std::function<void()> m_didEndEditing;
    std::function<void()> m_cancel;
};

class PXEditableLabel : public QXView, public platform::appkit::ActionResponder {
public:
    static void registerInfoClass();

    PXEditableLabel();
    std::string className() const override { return "PXEditableLabel"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::optional<Value> vlViewValue() const override;
    // Shows a text that differs from the field's; never reports a change.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    bool vlUpdateCustom() override;
    bool vlLockable() const override { return true; }
    bool accessibilityPerformPress() override;
    // Its field and buttons are its own parts, not elements of their own.
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override
    {
        return platform::appkit::AccessibilityElements{};
    }

    bool isEditable() const { return m_editable; }
    // Taking the right away ends an edit in progress without writing it.
    void setIsEditable(bool editable);
    bool isEditing() const { return m_editing; }
    bool nilWhenEmpty() const { return m_nilWhenEmpty; }
    const std::string& labelDescription() const { return m_labelDescription; }

    // False, changing nothing, when not editable, locked or already editing.
    bool beginEdit();
    void confirmEdit() { endEdit(true); }
    void cancelEdit() { endEdit(false); }
    // Escape.
    void cancelOperation() { endEdit(false); }
    // What typing does: the field shows `text` and the model follows, uncommitted.
    void textDidChange(std::string text);
    // The field lost the focus: an empty text is put back, any other is written.
    void textDidEndEditing() { endEdit(true); }

    // "beginEdit:", "cancelEdit:" and "confirmEdit:", which the buttons send.
    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;

    const std::shared_ptr<PXTitleTextField>& textField() const { return m_field; }
    // Their tooltips name the label; each is shown only where it can act.
    const std::shared_ptr<PXLabelButton>& editButton() const { return m_editButton; }
    const std::shared_ptr<PXLabelButton>& confirmButton() const { return m_confirmButton; }
    const std::shared_ptr<PXLabelButton>& cancelButton() const { return m_cancelButton; }
    // The draw view holding the buttons' stack: cancel, confirm, edit.
    const std::shared_ptr<PXDrawView>& buttonsView() const { return m_buttons; }
    std::string editButtonToolTip() const { return "Edit " + m_labelDescription; }
    std::string confirmButtonToolTip() const { return "Confirm Editing " + m_labelDescription; }
    std::string cancelButtonToolTip() const { return "Cancel Editing " + m_labelDescription; }
    // The info's "buttonColor" under the label's styles, else the theme's.
    platform::graphics::Color buttonColor();

    // Drops the editing constraints and activates those of the current state, then places the field and buttons.
    void updateConstraints() override;
    const std::vector<std::shared_ptr<platform::appkit::LayoutConstraint>>& editingConstraints() const
    {
        return m_editingConstraints;
    }

    // One area over the label's frame: entering, leaving and moving, and the cursor, while the window is key.
    void updateTrackingAreas() override;
    void mouseEntered(const platform::appkit::Event& event) override { refreshButtons(event); }
    void mouseMoved(const platform::appkit::Event& event) override { refreshButtons(event); }
    void mouseExited(const platform::appkit::Event& event) override { refreshButtons(event); }
    // Each button enabled unless locked; the one under the pointer at full opacity, the others at half.
    void refreshButtons(const platform::appkit::Event& event);

    void viewFrameDidChange(CGRect oldFrame) override;

private:
    void endEdit(bool commit);
    bool locked();
    void placeParts();
    void refreshButtonImages(const PXLabelButton* hovered);

    std::shared_ptr<PXTitleTextField> m_field;
    std::shared_ptr<PXDrawView> m_buttons;
    std::shared_ptr<platform::appkit::StackView> m_stack;
    std::shared_ptr<PXLabelButton> m_editButton;
    std::shared_ptr<PXLabelButton> m_confirmButton;
    std::shared_ptr<PXLabelButton> m_cancelButton;
    std::vector<std::shared_ptr<platform::appkit::LayoutConstraint>> m_editingConstraints;
    bool m_nilWhenEmpty = false;
    std::string m_labelDescription = "Label";
    std::string m_preEditText;
    bool m_editable = true;
    bool m_editing = false;
    bool m_placing = false;
};
