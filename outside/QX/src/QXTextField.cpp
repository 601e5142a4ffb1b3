// QXTextField: the edit in the window's field editor, the cell's title rectangle, and the idle text drawn.
#include "QXTextField.h"

#include <algorithm>
#include <mutex>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXElement.h"
#include "QXStringPainter.h"

using platform::appkit::AttributedString;
using platform::appkit::FieldEditor;
using platform::appkit::TextMovement;
using platform::graphics::Font;

// The returned pointer points at the cell but shares ownership of the field. The cell is a member
// of the field, so it can have no owner of its own, and whoever holds the pointer keeps the whole
// field alive. The field must already be held by a shared_ptr.
std::shared_ptr<platform::appkit::AccessibilityObject> QXTextFieldCell::accessibilityObjectPointer()
{
    auto field = std::static_pointer_cast<QXTextField>(m_field.shared_from_this());
    return std::shared_ptr<platform::appkit::AccessibilityObject>(field, this);
}

std::shared_ptr<platform::appkit::AccessibilityObject> QXTextFieldCell::accessibilityParent() const
{
    if (auto parent = AccessibilityObject::accessibilityParent())
        return parent;
    return m_field.accessibilityObjectPointer();
}

// Bounds of 100 by 22 at the origin with insets of 4 left and right and 3 top and bottom give (4,
// 3, 92, 16). Insets wider than the bounds give a width of 0, not a negative one.
CGRect QXTextFieldCell::titleRectForBounds(CGRect bounds) const
{
    const QXEdgeInsets& insets = m_field.insets();
    return CGRectMake(bounds.origin.x + insets.left, bounds.origin.y + insets.top,
        std::max(0.0, bounds.size.width - insets.left - insets.right),
        std::max(0.0, bounds.size.height - insets.top - insets.bottom));
}

QXTextField::QXTextField(CGRect frame)
    : QXView(frame)
{
    setFlipped(true);
}

QXTextField::~QXTextField()
{
    // The editor is shared and can outlive the field, so it must not stay attached to a view that
    // is gone.
    if (m_editor)
        m_editor->detach();
}

platform::Result<void> QXTextField::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXView::vlSetInfo(info);
    if (!taken)
        return taken;
    if (info->hasKey("qxPlaceholderString"))
        setPlaceholderString(info->stringForKey("qxPlaceholderString"));
    // "qxEditable" wins over "qxIsEditable"; with neither key the present setting stays.
    m_editable = info->boolForKey("qxEditable", info->boolForKey("qxIsEditable", m_editable));
    m_insets = info->insetsForKey("qxEdgeInsets", m_insets);
    // Without a text painter the font stays as it was; a painter that names no size or weight
    // gives 13 points, regular.
    if (auto painter = info->childInfoForKey("qxTextPainter")) {
        m_font = Font::system(painter->floatForKey("qxFontSize", 13),
            platform::graphics::fontWeightNearest(painter->fontWeightForKey("qxFontWeight", platform::graphics::kFontWeightRegular)));
    }
    return {};
}

bool QXTextField::vlSetViewValue(const std::optional<Value>& value)
{
    std::string text;
    if (value && value->string())
        text = *value->string();
    // The same text stops here, so writing back what the field already holds does not reset the
    // editor during an edit.
    if (text == m_string)
        return false;
    setStringValue(std::move(text));
    return true;
}

void QXTextField::setStringValue(std::string text)
{
    m_string = std::move(text);
    // The editor needs the text too: finishEditing() copies the editor's string back and would
    // otherwise undo this change.
    if (m_editor)
        m_editor->setString(m_string);
    setNeedsDisplay(true);
}

AttributedString QXTextField::attributedStringValue() const
{
    return AttributedString(m_string, effectiveFont(), textColor());
}

platform::graphics::Color QXTextField::textColor() const
{
    const auto& info = vlInfo();
    if (!info)
        return platform::graphics::Color::black();
    // Made afresh for the styles of now: the look the field draws in may have changed since it last drew.
    auto made = QXPainter::painterForKey(*info, "qxTextPainter", const_cast<QXTextField&>(*this).vlHelper().painterStyles());
    // Black is the answer when the painter cannot be made or is not a QXStringPainter.
    if (made && *made)
        if (const auto* text = dynamic_cast<const QXStringPainter*>(made->get()))
            return text->attributes.color;
    return platform::graphics::Color::black();
}

Font QXTextField::effectiveFont() const
{
    return m_font.value_or(Font::system(13));
}

platform::undo::UndoManager* QXTextField::undoManager() const
{
    auto owner = window();
    return owner ? &owner->undoManager() : nullptr;
}

bool QXTextField::becomeFirstResponder()
{
    auto owner = window();
    if (!owner)
        return false;
    auto editor = FieldEditor::forWindow(*owner);
    // The previous field must finish before the editor is given new text below, since it reads its
    // typed text from this same editor. The cast makes both sides of the comparison pointers to
    // the FieldEditorClient base.
    if (auto previous = editor->client(); previous && previous.get() != static_cast<FieldEditorClient*>(this)) {
        if (auto field = std::dynamic_pointer_cast<QXTextField>(previous))
            field->finishEditing(TextMovement::Other, true);
    }
    editor->setFont(effectiveFont());
    editor->setTextColor(textColor());
    editor->setInsertionPointColor(textColor());
    // The clip takes the whole field, as a borderless cell edits: the text's own place is the editor's to find.
    editor->attach(*this, bounds(),
        std::shared_ptr<FieldEditorClient>(std::static_pointer_cast<QXTextField>(shared_from_this()), this));
    editor->setString(m_string);
    editor->selectAll();
    // Set last, so isEditing() turns true only when the editor holds the field's text.
    m_editor = std::move(editor);
    return true;
}

bool QXTextField::resignFirstResponder()
{
    if (m_editor)
        finishEditing(TextMovement::Other, true);
    return true;
}

void QXTextField::selectText()
{
    auto owner = window();
    if (!owner)
        return;
    // Becoming first responder is what starts the edit. A refusal ends the call, and the editor is
    // checked again below because acceptance alone does not prove there is one.
    if (!m_editor && !owner->makeFirstResponder(std::static_pointer_cast<QXTextField>(shared_from_this())))
        return;
    if (m_editor)
        m_editor->selectAll();
}

// Only the notice is left out: finishEditing() still takes the typed text, so aborting does not
// bring back the text from before the edit.
bool QXTextField::abortEditing()
{
    if (!m_editor)
        return false;
    finishEditing(TextMovement::Other, false);
    return true;
}

void QXTextField::keyDown(const platform::appkit::Event& event)
{
    // The field stays first responder during an edit, so keys arrive here and have to be handed
    // on.
    if (m_editor)
        m_editor->keyDown(event);
    else
        QXView::keyDown(event);
}

void QXTextField::resetCursorRects()
{
    if (m_editable)
        addCursorRect(bounds(), "IBeam");
}

void QXTextField::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    // During an edit the editor shows the text; drawing it here as well would show it twice.
    if (m_editor)
        return;
    const CGRect title = m_cell.titleRectForBounds(bounds());
    AttributedString text = attributedStringValue();
    // An attributed placeholder wins and keeps its own font and colour. A plain one takes the
    // field's font and half the text colour's alpha, so 0.8 becomes 0.4.
    if (m_string.empty()) {
        if (m_cell.placeholderAttributedString())
            text = *m_cell.placeholderAttributedString();
        else if (m_cell.placeholderString())
            text = AttributedString(*m_cell.placeholderString(), effectiveFont(), textColor().withAlpha(textColor().alpha * 0.5));
    }
    // Set after the choice above, so that text and placeholder alike are cut at the tail.
    text.setParagraphStyle({platform::appkit::kLineBreakByTruncatingTail});
    text.drawWithRect(context, title, platform::appkit::kStringDrawingUsesLineFragmentOrigin);
}

void QXTextField::textDidChange()
{
    platform::observation::NotificationCenter::defaultCenter().post(QXControlTextDidChangeNotification, shared_from_this());
}

void QXTextField::textDidEndEditing(TextMovement movement)
{
    platform::observation::NotificationCenter::defaultCenter().post(QXControlTextDidEndEditingNotification,
        shared_from_this(), platform::foundation::Value(platform::foundation::Dictionary{{"NSTextMovement", int(movement)}}));
}

bool QXTextField::fieldEditorDoCommand(FieldEditor& editor, std::string_view command)
{
    // False, also when there is no delegate, tells the editor that the command was not taken. The
    // delegate is a bare pointer, so it must be cleared before it is destroyed.
    return m_delegate && m_delegate->controlTextViewDoCommandBySelector(*this, editor, command);
}

void QXTextField::fieldEditorTextDidChange(FieldEditor& editor)
{
    // Stored before the notice, so observers that read stringValue() get the new text.
    m_string = editor.string();
    textDidChange();
}

void QXTextField::fieldEditorEndEditing(FieldEditor&, TextMovement movement)
{
    // Held for the whole call, since an observer of the end notice may let go of the field. The
    // edit ends before the key view moves, and the window is asked for only afterwards because the
    // notice may have changed it.
    auto self = std::static_pointer_cast<QXTextField>(shared_from_this());
    finishEditing(movement, true);
    auto owner = window();
    if (!owner)
        return;
    if (movement == TextMovement::Tab)
        owner->selectKeyViewFollowingView(self);
    else if (movement == TextMovement::Backtab)
        owner->selectKeyViewPrecedingView(self);
}

void QXTextField::finishEditing(TextMovement movement, bool notify)
{
    // The member is emptied before anything else, so a call that comes back here from detach() or
    // from an observer finds no editor and returns. Each edit thus ends, and gives its notice,
    // once.
    auto editor = std::move(m_editor);
    m_editor.reset();
    if (!editor)
        return;
    // Read before detach(), while the editor still serves this field.
    m_string = editor->string();
    editor->detach();
    setNeedsDisplay(true);
    if (notify)
        textDidEndEditing(movement);
}

void QXRegisterTextField()
{
    static std::once_flag registered;
    std::call_once(registered, [] { QXRegisterInfoClass("QXTextField", [] { return std::make_shared<QXTextField>(); }); });
}
