// platform::appkit::DynamicColor: picking a look's value.
#include "platform/AppKit/DynamicColor.h"

namespace platform::appkit {

graphics::Color DynamicColor::resolvedFor(const Appearance& appearance) const
{
    if (appearance.isHighContrast())
        return appearance.isDark() ? m_looks.highContrastDarkAqua : m_looks.highContrastAqua;
    return appearance.isDark() ? m_looks.darkAqua : m_looks.aqua;
}

graphics::Color DynamicColor::resolved() const
{
    return resolvedFor(*Appearance::currentDrawingAppearance());
}

DynamicColor DynamicColor::colorWithAlphaComponent(double alpha) const
{
    return DynamicColor(Looks {m_looks.aqua.withAlpha(alpha), m_looks.darkAqua.withAlpha(alpha),
        m_looks.highContrastAqua.withAlpha(alpha), m_looks.highContrastDarkAqua.withAlpha(alpha)});
}

} // namespace platform::appkit
