// PXHeaderButton: hidden while its value is absent.
#include "PXHeaderButton.h"

#include "PXPopover.h"
#include "QXObjectFromInfo.h"

void PXHeaderButton::registerInfoClass()
{
    QXRegisterInfoClass("PXHeaderButton", [] { return std::make_shared<PXHeaderButton>(); });
}

bool PXHeaderButton::vlSetViewValue(const std::optional<Value>& value)
{
    const bool hidden = !value || value->isNull();
    bool changed = hidden != isHidden();
    if (changed) {
        setHidden(hidden);
        // The header's stack closes up around the button, or makes room again.
        if (auto popover = std::dynamic_pointer_cast<PXPopover>(window()))
            popover->lineUpHeader();
    }
    if (!hidden)
        changed |= QXButtonView::vlSetViewValue(value);
    return changed;
}
