/*
 * Sends the typed text to the model at every change and refuses model text while an edit is under
 * way.
 */
#include "PXGenericAUFilterField.h"

#include "QXElement.h"
#include "QXObjectFromInfo.h"

void PXGenericAUFilterField::registerInfoClass()
{
    QXRegisterInfoClass("PXGenericAUFilterField", [] { return std::make_shared<PXGenericAUFilterField>(); });
}

bool PXGenericAUFilterField::vlSetViewValue(const std::optional<Value>& value)
{
    // The refused value is not kept here, so nothing in this class writes it once editing ends.
    if (isEditing())
        return false;
    return QXTextField::vlSetViewValue(value);
}

void PXGenericAUFilterField::fieldEditorTextDidChange(platform::appkit::FieldEditor& editor)
{
    QXTextField::fieldEditorTextDidChange(editor);
    vlHelper().editModelValue(Value(stringValue()), true);
}
