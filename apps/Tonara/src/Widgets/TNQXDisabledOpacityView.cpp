// TNQXDisabledOpacityView: the dim level from the value, the enabled state and the info, kept with the view.
#include "TNQXDisabledOpacityView.h"

#include <algorithm>
#include <mutex>

#include "QXElement.h"
#include "QXInfo.h"
#include "SetAlphaValueCancellingGlide.h"

namespace {

// The key of the level applied last, private to this class.
const char kDimLevelKey = 0;

} // namespace

double TNQXDisabledOpacityView::effectiveDisabledOpacity() const
{
    const QXElement* element = vlHelperMaybe(const_cast<TNQXDisabledOpacityView&>(*this));
    if (element && element->info())
        return element->info()->floatForKey("qxDisabledOpacity", m_disabledOpacity);
    return m_disabledOpacity;
}

double TNQXDisabledOpacityView::dimLevel() const
{
    auto level = std::static_pointer_cast<double>(associatedObject(&kDimLevelKey));
    return level ? *level : 1;
}

void TNQXDisabledOpacityView::applyDimLevel(double level)
{
    setAssociatedObject(&kDimLevelKey, std::make_shared<double>(level));
    setAlphaValueCancellingGlide(*this, level);
}

void TNQXDisabledOpacityView::setDisabled(bool disabled)
{
    m_disabled = disabled;
    applyDimLevel(disabled ? effectiveDisabledOpacity() : 1);
}

void TNQXDisabledOpacityView::setDisabledOpacity(double opacity)
{
    m_disabledOpacity = opacity;
    if (m_disabled)
        applyDimLevel(effectiveDisabledOpacity());
}

void TNQXDisabledOpacityView::vlSetEnabled(bool enabled)
{
    QXDrawView::vlSetEnabled(enabled);
    applyDimLevel(enabled && !m_disabled ? 1 : effectiveDisabledOpacity());
}

void TNQXDisabledOpacityView::vlSetOpacity(double opacity)
{
    QXDrawView::vlSetOpacity(std::min(dimLevel(), opacity));
}

bool TNQXDisabledOpacityView::vlUpdateCustom()
{
    const QXElement* element = vlHelperMaybe(*this);
    const auto value = element ? vlViewValue() : std::nullopt;
    // A Boolean is a number here, as the platform's numbers carry both.
    setDisabled(value && (value->isNumber() || value->isBoolean()) && value->boolValue().value_or(false));
    return QXDrawView::vlUpdateCustom();
}

void TNQXRegisterDisabledOpacityView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXDisabledOpacityView", [] { return std::make_shared<TNQXDisabledOpacityView>(); });
    });
}
