// WindowMode: the popover's widths and the stored expanded flag.
#include "WindowMode.h"

#include <algorithm>
#include <cmath>

#include "platform/Defaults/StandardDefaults.h"

namespace {

// Keeps the popover's expanded and alert flags and derives its width from them. The expanded flag
// is read from the defaults at creation and written back on each set, while the alert flag lasts
// only for the run. Each real change of a flag also raises m_widthChangeCount.
bool storedExpanded()
{
    std::optional<platform::foundation::Value> stored
        = platform::defaults::standardUserDefaults()->objectForKey(WindowMode::kExpandedDefaultsKey);
    // A missing value, or one with no boolean form, counts as expanded.
    return (stored ? stored->boolean() : std::nullopt).value_or(true);
}

} // namespace

WindowMode& WindowMode::shared()
{
    static auto& mode = *new WindowMode;
    return mode;
}

WindowMode::WindowMode()
    : m_showingAlerts(registrar, "showingAlerts", false), m_windowExpanded(registrar, "windowExpanded", storedExpanded())
{
}

void WindowMode::setShowingAlerts(bool showing)
{
    if (m_showingAlerts.get() == showing)
        return;
    m_showingAlerts.set(showing);
    ++m_widthChangeCount;
}

void WindowMode::setWindowExpanded(bool expanded)
{
    // A failed write leaves the flag as the user set it for this run; the next set tries again.
    (void)platform::defaults::standardUserDefaults()->setObject(kExpandedDefaultsKey, platform::foundation::Value(expanded));
    if (m_windowExpanded.get() == expanded)
        return;
    m_windowExpanded.set(expanded);
    ++m_widthChangeCount;
}

CGFloat WindowMode::currentWidth() const
{
    return (windowExpanded() ? expandedWidth : narrowWidth) + (showingAlerts() ? alertWidth : 0);
}

CGFloat WindowMode::alertProgress(CGFloat width) const
{
    if (!alertTransitionBaseWidth)
        return showingAlerts() ? 1 : 0;
    // Halfway through the added alertWidth gives 0.5. A width equal to the base with a zero
    // alertWidth would be 0/0, which std::clamp would pass through as NaN.
    const CGFloat progress = (width - *alertTransitionBaseWidth) / alertWidth;
    if (std::isnan(progress))
        return 0;
    return std::clamp<CGFloat>(progress, 0, 1);
}
