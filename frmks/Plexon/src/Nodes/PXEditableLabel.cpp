#include "PXEditableLabel.h"

#include "QXElement.h"
#include "QXObjectFromInfo.h"

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"

using platform::appkit::TextField;
using platform::appkit::View;

PXTitleTextField::PXTitleTextField(CGRect frame) : TextField(frame)
{
    setEditable(false);
    setSelectable(false);
    setBezeled(false);
}

CGRect PXTitleTextField::focusRingMaskBounds() const
{
    const auto parent = superview();
    if (!parent)
        return bounds();
    const CGRect around = convertRectFromView(parent->bounds(), parent.get());
    return CGRectMake(around.origin.x - 4, around.origin.y, around.size.width + 4, around.size.height);
}

void PXTitleTextField::keyDown(const platform::appkit::Event& event)
{
    if (event.charactersIgnoringModifiers == "\r") {
        if (const auto shown = window(); shown && shown->firstResponder().get() == this)
            (void)shown->makeFirstResponder(nullptr);
        else
            (void)resignFirstResponder();
        return;
    }
    TextField::keyDown(event);
}

bool PXTitleTextField::resignFirstResponder()
{
    if (!TextField::resignFirstResponder())
        return false;
    if (m_didEndEditing)
        m_didEndEditing();
    return true;
}

void PXEditableLabel::registerInfoClass()
{
    QXRegisterInfoClass("PXEditableLabel", [] { return std::make_shared<PXEditableLabel>(); });
}

PXEditableLabel::PXEditableLabel()
    : m_field(std::make_shared<PXTitleTextField>())
    , m_editButton(View::create(CGRectMake(0, 0, 20, 20)))
    , m_confirmButton(View::create(CGRectMake(0, 0, 20, 20)))
    , m_cancelButton(View::create(CGRectMake(0, 0, 20, 20)))
{
    m_confirmButton->setHidden(true);
    m_cancelButton->setHidden(true);
}

platform::Result<void> PXEditableLabel::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXView::vlSetInfo(info);
    if (!taken)
        return taken;
    // Added here, not when made: a view being made has no owner yet for its subviews to point back to.
    if (!m_field->superview()) {
        addSubview(m_field);
        for (const auto& button : {m_cancelButton, m_confirmButton, m_editButton})
            addSubview(button);
    }
    m_nilWhenEmpty = info->boolForKey("qxNilWhenEmpty", false);
    m_labelDescription = info->stringForKey("pxLabelDescription", "Label");
    return {};
}

bool PXEditableLabel::locked()
{
    // A label never bound has no lock.
    auto* helper = vlHelperMaybe(*this);
    return helper && helper->isLocked();
}

std::optional<PXEditableLabel::Value> PXEditableLabel::vlViewValue() const
{
    if (m_nilWhenEmpty && m_field->stringValue().empty())
        return std::nullopt;
    return Value(m_field->stringValue());
}

bool PXEditableLabel::vlSetViewValue(const std::optional<Value>& value)
{
    // The user's typing is not overwritten by the model it is being written to.
    if (m_editing)
        return false;
    const std::string* text = value ? value->string() : nullptr;
    if (text && *text != m_field->stringValue())
        m_field->setStringValue(*text);
    return false;
}

bool PXEditableLabel::vlUpdateCustom()
{
    const bool usable = m_editable && !locked();
    m_editButton->setHidden(!usable || m_editing);
    m_confirmButton->setHidden(!usable || !m_editing);
    m_cancelButton->setHidden(!usable || !m_editing);
    return true;
}

void PXEditableLabel::setIsEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    if (!m_editable && m_editing)
        endEdit(false);
    vlHelper().forceFullUpdate();
    (void)vlUpdateCustom();
}

bool PXEditableLabel::accessibilityPerformPress()
{
    (void)beginEdit();
    return true;
}

bool PXEditableLabel::beginEdit()
{
    if (!m_editable || m_editing || locked())
        return false;
    m_preEditText = m_field->stringValue();
    m_field->setEditable(true);
    m_field->setSelectable(true);
    m_editing = true;
    std::weak_ptr<View> weak = weak_from_this();
    m_field->setDidEndEditing([weak] {
        if (auto label = std::static_pointer_cast<PXEditableLabel>(weak.lock()))
            label->textDidEndEditing();
    });
    if (const auto shown = window())
        (void)shown->makeFirstResponder(m_field);
    (void)vlUpdateCustom();
    return true;
}

void PXEditableLabel::textDidChange(std::string text)
{
    if (!m_editing)
        return;
    m_field->setStringValue(std::move(text));
    if (const auto shown = window())
        shown->undoManager().removeAllActionsWithTarget(this);
    (void)vlHelper().editModelValue(vlViewValue().value_or(Value()), false);
}

void PXEditableLabel::endEdit(bool commit)
{
    if (!m_editing)
        return;
    if (!commit || m_field->stringValue().empty())
        m_field->setStringValue(m_preEditText);
    // Written before the field gives up the focus, which would end the edit again.
    m_editing = false;
    vlSetModelValue();
    m_field->setEditable(false);
    m_field->setSelectable(false);
    if (const auto shown = window(); shown && shown->firstResponder() == m_field)
        (void)shown->makeFirstResponder(nullptr);
    (void)vlUpdateCustom();
    platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(shared_from_this()),
        platform::appkit::kAccessibilityFocusedUIElementChangedNotification);
}
