// TNQXLoadingShimmerView: the loading flag, the appearance's base opacity, and the wrapper that binds them.
#include "TNQXLoadingShimmerView.h"

#include "platform/AppKit/Appearance.h"

#include "QXClasses.h"

using platform::foundation::Value;

bool TNQXLoadingShimmerView::vlSetViewValue(const std::optional<Value>& value)
{
    QXDrawView::vlSetViewValue(value);
    const bool loading = value && (value->isNumber() || value->isBoolean()) && value->boolValue().value_or(false);
    if (loading != m_loading) {
        m_loading = loading;
        apply();
    }
    return false;
}

void TNQXLoadingShimmerView::viewDidChangeEffectiveAppearance()
{
    QXDrawView::viewDidChangeEffectiveAppearance();
    if (m_loading)
        apply();
}

double TNQXLoadingShimmerView::baseAlpha() const
{
    const auto appearance = effectiveAppearance();
    const auto match = appearance ? appearance->bestMatchFromAppearancesWithNames(
                                        {platform::appkit::kAppearanceNameAqua, platform::appkit::kAppearanceNameDarkAqua})
                                  : std::nullopt;
    return match == std::optional<std::string>(platform::appkit::kAppearanceNameDarkAqua) ? 0.3 : 0.55;
}

void TNQXLoadingShimmerView::apply()
{
    setAlphaValue(m_loading ? baseAlpha() : 1.0);
}

QXMarkupNode loadingShimmer(const QXMarkupNode& node, std::string_view loadingKey)
{
    return node.wrapped(QXClass("TNQXLoadingShimmerView"), "loadingShimmer", {})
        .valueKey(Value(std::string(loadingKey)))
        .attribute("qxWantsLayer", true);
}
