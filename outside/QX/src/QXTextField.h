// QXTextField: the markup's single-line text field: its text, placeholder, font and insets, its cell, and its edits
// in the window's field editor.
#pragma once

// Main queue only. Becoming first responder starts an edit: the window's
// field editor goes into the field, in a clip view over its bounds, with the
// field's text selected, and takes the field's keys; the field stays its
// window's first responder. Every command of the editor is offered to the
// delegate first. The edit ends when the field resigns first responder, or
// when the text system ends it (Return, Tab, Shift-Tab not taken by the
// delegate: Tab and Shift-Tab then move along the key-view loop); the text
// typed is the field's, and textDidEndEditing() follows. abortEditing()
// ends it without that notice. The base notices post
// "NSControlTextDidChangeNotification" and
// "NSControlTextDidEndEditingNotification" with the field. The info gives
// "qxPlaceholderString", "qxEditable" (or "qxIsEditable"), "qxEdgeInsets" and
// the font of "qxTextPainter"; the value is the text.
//
//     auto field = vlObjectFromInfo<QXTextField>(info, "QXTextField").value();
//     window->makeFirstResponder(field);        // editing
//     field->currentEditor()->insertText("Desk");

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/TextSystem.h"
#include "platform/CoreGraphics/Font.h"

#include "QXInfo.h"
#include "QXView.h"

namespace platform::undo {
class UndoManager;
}

inline constexpr const char* QXControlTextDidChangeNotification = "NSControlTextDidChangeNotification";
inline constexpr const char* QXControlTextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";

class QXTextField;

// The cell: the title rectangle (the bounds less the field's insets), the
// placeholders and what assistive software is told of the field.
class QXTextFieldCell : public platform::appkit::AccessibilityObject {
public:
    explicit QXTextFieldCell(QXTextField& field) : m_field(field) { }

    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityObjectPointer() override;
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityParent() const override;

    CGRect titleRectForBounds(CGRect bounds) const;
    const std::optional<std::string>& placeholderString() const { return m_placeholder; }
    void setPlaceholderString(std::optional<std::string> text) { m_placeholder = std::move(text); }
    const std::optional<platform::appkit::AttributedString>& placeholderAttributedString() const { return m_attributedPlaceholder; }
    void setPlaceholderAttributedString(std::optional<platform::appkit::AttributedString> text)
    {
        m_attributedPlaceholder = std::move(text);
    }
    const std::optional<std::string>& accessibilityPlaceholderValue() const { return m_placeholderValue; }
    void setAccessibilityPlaceholderValue(std::optional<std::string> value) { m_placeholderValue = std::move(value); }

private:
    QXTextField& m_field;
    std::optional<std::string> m_placeholder;
    std::optional<platform::appkit::AttributedString> m_attributedPlaceholder;
    std::optional<std::string> m_placeholderValue;
};

class QXTextFieldDelegate {
public:
    virtual ~QXTextFieldDelegate() = default;
    // True when the delegate took the command.
    virtual bool controlTextViewDoCommandBySelector(QXTextField& control, platform::appkit::FieldEditor& textView,
        std::string_view command) = 0;
};

class QXTextField : public QXView, public platform::appkit::FieldEditorClient {
public:
    explicit QXTextField(CGRect frame = CGRectZero);
    ~QXTextField() override;
    std::string className() const override { return "QXTextField"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::optional<Value> vlViewValue() const override { return Value(m_string); }
    // A text, else empty; true when the text changed.
    bool vlSetViewValue(const std::optional<Value>& value) override;

    const std::string& stringValue() const { return m_string; }
    void setStringValue(std::string text);
    // In the text colour.
    platform::appkit::AttributedString attributedStringValue() const;
    // The colour of the text painter ("qxTextPainter") in the styles the field draws in, else black; the field
    // editor takes it for the text and the insertion point while the field edits.
    platform::graphics::Color textColor() const;
    // None: the system font at its size.
    const std::optional<platform::graphics::Font>& font() const { return m_font; }
    void setFont(std::optional<platform::graphics::Font> font) { m_font = font; }
    platform::graphics::Font effectiveFont() const;
    const QXEdgeInsets& insets() const { return m_insets; }
    void setInsets(QXEdgeInsets insets) { m_insets = insets; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    const std::optional<std::string>& placeholderString() const { return m_cell.placeholderString(); }
    void setPlaceholderString(std::optional<std::string> text) { m_cell.setPlaceholderString(std::move(text)); }
    const std::optional<platform::appkit::AttributedString>& placeholderAttributedString() const
    {
        return m_cell.placeholderAttributedString();
    }
    QXTextFieldCell& cell() { return m_cell; }
    const QXTextFieldCell& cell() const { return m_cell; }

    QXTextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(QXTextFieldDelegate* delegate) { m_delegate = delegate; }

    // The window's field editor while the field edits, else none.
    std::shared_ptr<platform::appkit::FieldEditor> currentEditor() const { return m_editor; }
    bool isEditing() const { return m_editor != nullptr; }
    // Makes the field first responder when it is not, then selects all its text.
    virtual void selectText();
    // Ends the edit without its notice; false when there was none.
    virtual bool abortEditing();
    // The window's, or none without a window.
    platform::undo::UndoManager* undoManager() const;

    bool acceptsFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const platform::appkit::Event& event) override;
    // The text cursor over an editable field.
    void resetCursorRects() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // From the field editor during an edit.
    virtual void textDidChange();
    virtual void textDidEndEditing(platform::appkit::TextMovement movement);

    bool fieldEditorDoCommand(platform::appkit::FieldEditor& editor, std::string_view command) override;
    void fieldEditorTextDidChange(platform::appkit::FieldEditor& editor) override;
    void fieldEditorEndEditing(platform::appkit::FieldEditor& editor, platform::appkit::TextMovement movement) override;

private:
    void finishEditing(platform::appkit::TextMovement movement, bool notify);

    std::string m_string;
    std::optional<platform::graphics::Font> m_font;
    QXEdgeInsets m_insets;
    bool m_editable = true;
    QXTextFieldCell m_cell{*this};
    QXTextFieldDelegate* m_delegate = nullptr;
    std::shared_ptr<platform::appkit::FieldEditor> m_editor;
};

// Binds QXTextField to its declared descriptor, once.
void QXRegisterTextField();
