// platform::appkit::Appearance: the table of named appearances and the matching rule.
#include "platform/AppKit/Appearance.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/AppKit/Application.h"

namespace platform::appkit {

namespace {

// Null while no performAsCurrentDrawingAppearance() runs on this thread.
thread_local std::shared_ptr<const Appearance> t_drawingAppearance;

} // namespace

std::shared_ptr<const Appearance> Appearance::named(const std::string& name)
{
    // Never destroyed: appearances are read by views while the process exits.
    static const auto& table = *new const std::map<std::string, std::shared_ptr<const Appearance>> {
        {kAppearanceNameAqua, std::make_shared<const Appearance>(kAppearanceNameAqua, false, false)},
        {kAppearanceNameDarkAqua, std::make_shared<const Appearance>(kAppearanceNameDarkAqua, true, false)},
        {kAppearanceNameVibrantLight, std::make_shared<const Appearance>(kAppearanceNameVibrantLight, false, false)},
        {kAppearanceNameVibrantDark, std::make_shared<const Appearance>(kAppearanceNameVibrantDark, true, false)},
        {kAppearanceNameAccessibilityHighContrastAqua,
            std::make_shared<const Appearance>(kAppearanceNameAccessibilityHighContrastAqua, false, true)},
        {kAppearanceNameAccessibilityHighContrastDarkAqua,
            std::make_shared<const Appearance>(kAppearanceNameAccessibilityHighContrastDarkAqua, true, true)},
    };
    // The look-up gives a null pointer for an unknown name rather than some default look.
    // bestMatchFromAppearancesWithNames() counts on that to pass over listed names the table does
    // not have.
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

std::optional<std::string> Appearance::bestMatchFromAppearancesWithNames(const std::vector<std::string>& names) const
{
    // Compared by name alone, so an appearance made outside the table still matches itself.
    if (std::find(names.begin(), names.end(), m_name) != names.end())
        return m_name;
    // The first pass wants the same lightness and contrast, the second only the same lightness;
    // within a pass the earlier name wins. High contrast dark aqua asked about aqua and dark aqua
    // finds nothing in the first pass and dark aqua in the second.
    for (const bool sameContrast : {true, false}) {
        for (const auto& name : names) {
            auto candidate = named(name);
            if (candidate && candidate->isDark() == m_dark && (!sameContrast || candidate->isHighContrast() == m_highContrast))
                return name;
        }
    }
    return std::nullopt;
}

std::shared_ptr<const Appearance> Appearance::currentDrawingAppearance()
{
    // Asked anew at each call, so a later change of the application's appearance is seen.
    return t_drawingAppearance ? t_drawingAppearance : Application::shared().effectiveAppearance();
}

void Appearance::performAsCurrentDrawingAppearance(const std::function<void()>& work) const
{
    // shared_from_this() needs this object to be owned by a shared_ptr, and throws
    // std::bad_weak_ptr otherwise. The thread's slot then shares ownership, so the appearance
    // outlives the work.
    struct Restore {
        std::shared_ptr<const Appearance> before;
        ~Restore() { t_drawingAppearance = std::move(before); }
    } restore {std::exchange(t_drawingAppearance, shared_from_this())};
    work();
}

} // namespace platform::appkit
