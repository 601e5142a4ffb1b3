#include "PXEditableLabel.h"

#include "QXElement.h"
#include "QXObjectFromInfo.h"

using platform::appkit::TextField;
using platform::appkit::View;

void PXEditableLabel::registerInfoClass()
{
    QXRegisterInfoClass("PXEditableLabel", [] { return std::make_shared<PXEditableLabel>(); });
}

PXEditableLabel::PXEditableLabel()
    : m_field(TextField::create())
    , m_editButton(View::create(CGRectMake(0, 0, 20, 20)))
    , m_confirmButton(View::create(CGRectMake(0, 0, 20, 20)))
    , m_cancelButton(View::create(CGRectMake(0, 0, 20, 20)))
{
    m_field->setEditable(false);
    m_field->setSelectable(false);
    m_field->setBezeled(false);
    addSubview(m_field);
    for (const auto& button : {m_cancelButton, m_confirmButton, m_editButton})
        addSubview(button);
    m_confirmButton->setHidden(true);
    m_cancelButton->setHidden(true);
}

platform::Result<void> PXEditableLabel::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXView::vlSetInfo(info);
    if (!taken)
        return taken;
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

bool PXEditableLabel::beginEdit()
{
    if (!m_editable || m_editing || locked())
        return false;
    m_preEditText = m_field->stringValue();
    m_field->setEditable(true);
    m_field->setSelectable(true);
    m_editing = true;
    (void)vlUpdateCustom();
    return true;
}

void PXEditableLabel::textDidChange(std::string text)
{
    if (!m_editing)
        return;
    m_field->setStringValue(std::move(text));
    (void)vlHelper().editModelValue(vlViewValue().value_or(Value()), false);
}

void PXEditableLabel::endEdit(bool commit)
{
    if (!m_editing)
        return;
    if (!commit || m_field->stringValue().empty())
        m_field->setStringValue(m_preEditText);
    m_field->setEditable(false);
    m_field->setSelectable(false);
    m_editing = false;
    (void)vlHelper().editModelValue(vlViewValue().value_or(Value()), commit);
    (void)vlUpdateCustom();
}
