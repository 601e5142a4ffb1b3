// QXMenuItemHostingView: the build styles, the mode name and the enclosing item.
#include "QXMenuItemHostingView.h"

#include <atomic>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Workspace.h"

namespace {

// Keeps two process-wide states in function-local statics, the styles of content being built and
// the increased-contrast flag, and turns an appearance into a mode name.
std::optional<std::vector<std::string>>& buildStyles()
{
    static auto* styles = new std::optional<std::vector<std::string>>;   // Main queue only.
    return *styles;
}

} // namespace

const std::optional<std::vector<std::string>>& QXMenuItemHostingView::contentBuildStyles()
{
    return buildStyles();
}

void QXMenuItemHostingView::setContentBuildStyles(std::optional<std::vector<std::string>> styles)
{
    buildStyles() = std::move(styles);
}

std::string appearanceModeName(const platform::appkit::Appearance& appearance)
{
    // An appearance that matches neither name counts as light.
    const auto match = appearance.bestMatchFromAppearancesWithNames(
        {platform::appkit::kAppearanceNameDarkAqua, platform::appkit::kAppearanceNameAqua});
    return match && *match == platform::appkit::kAppearanceNameDarkAqua ? "darkMode" : "lightMode";
}

namespace {

std::atomic<bool>& increaseContrastFlag()
{
    // The workspace is asked once, on first use, even when that use is the setter, whose value
    // then replaces the answer. The flag is atomic, but relaxed order means it publishes no other
    // data.
    static std::atomic<bool> on {platform::appkit::Workspace::shared().accessibilityDisplayShouldIncreaseContrast()};
    return on;
}

} // namespace

bool isIncreaseContrastOn()
{
    return increaseContrastFlag().load(std::memory_order_relaxed);
}

void setIncreaseContrastOn(bool on)
{
    increaseContrastFlag().store(on, std::memory_order_relaxed);
}
