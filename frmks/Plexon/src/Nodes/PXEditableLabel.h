// PXEditableLabel: a label the user renames in place: the edit button begins, confirm writes the text to the
// model with a commit, cancel (or Escape) puts back the text the edit began with.
#pragma once

// Main thread. Markup: "qxNilWhenEmpty" (an empty text is shown to the
// model as no value), "pxLabelDescription" (what the label names, in the
// buttons' tooltips; "Label" by default). A label that is not editable, or
// that is locked, shows none of its buttons and begins no edit. While the
// user types, the model follows without a commit, and the window's undo
// steps for the label are dropped (the typing is undone as one rename, not
// keystroke by keystroke); every end of an edit writes the text that stays
// to the model and commits it, and tells assistive technologies the focus
// moved. Return in the field ends the edit as the loss of focus does. A
// press by assistive technologies begins an edit.

#include "QXView.h"

#include "platform/AppKit/TextField.h"

#include <functional>
#include <memory>
#include <string>

// The label's one-line field: its focus ring takes in the label's buttons to
// the right and 4 points more to the left; Return gives up the focus.
class PXTitleTextField : public platform::appkit::TextField {
public:
    explicit PXTitleTextField(CGRect frame = CGRectZero);
    std::string className() const override { return "PXTitleTextField"; }

    // The superview's bounds in the field's coordinates, 4 points wider to
    // the left; the field's own bounds without a superview.
    CGRect focusRingMaskBounds() const;
    void keyDown(const platform::appkit::Event& event) override;
    bool resignFirstResponder() override;
    // Heard when the field gives up the focus.
    void setDidEndEditing(std::function<void()> handler) { m_didEndEditing = std::move(handler); }

private:
    std::function<void()> m_didEndEditing;
};

class PXEditableLabel : public QXView {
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
    // What typing does: the field shows `text` and the model follows, uncommitted.
    void textDidChange(std::string text);
    // The field lost the focus: an empty text is put back, any other is written.
    void textDidEndEditing() { endEdit(true); }

    const std::shared_ptr<PXTitleTextField>& textField() const { return m_field; }
    // Their tooltips name the label; each is shown only where it can act.
    const std::shared_ptr<platform::appkit::View>& editButton() const { return m_editButton; }
    const std::shared_ptr<platform::appkit::View>& confirmButton() const { return m_confirmButton; }
    const std::shared_ptr<platform::appkit::View>& cancelButton() const { return m_cancelButton; }
    std::string editButtonToolTip() const { return "Edit " + m_labelDescription; }
    std::string confirmButtonToolTip() const { return "Confirm Editing " + m_labelDescription; }
    std::string cancelButtonToolTip() const { return "Cancel Editing " + m_labelDescription; }

private:
    void endEdit(bool commit);
    bool locked();

    std::shared_ptr<PXTitleTextField> m_field;
    std::shared_ptr<platform::appkit::View> m_editButton;
    std::shared_ptr<platform::appkit::View> m_confirmButton;
    std::shared_ptr<platform::appkit::View> m_cancelButton;
    bool m_nilWhenEmpty = false;
    std::string m_labelDescription = "Label";
    std::string m_preEditText;
    bool m_editable = true;
    bool m_editing = false;
};
