#include "PXGenericAUFilterField.h"

#include "QXObjectFromInfo.h"

void PXGenericAUFilterField::registerInfoClass()
{
    QXRegisterInfoClass("PXGenericAUFilterField", [] { return std::make_shared<PXGenericAUFilterField>(); });
}

bool PXGenericAUFilterField::vlSetViewValue(const std::optional<Value>& value)
{
    if (isEditing())
        return false;
    return QXTextField::vlSetViewValue(value);
}
