/*
 * Computes window levels in two stages: level() condenses the controller, the window list and the
 * frontmost application into a Policy, and targetLevel() then ranks one window against it by a
 * chain of checks where the first match wins. apply() writes the result. A Policy is a snapshot
 * and must be made again after its sources change, whereas the modal window is looked up during
 * the ranking itself.
 */
#include "TNWindowLevelPolicy.h"

#include "TNAppController.h"
#include "TNWindowKinds.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Workspace.h"

#include <algorithm>

using platform::appkit::Window;
using platform::appkit::WindowLevel;

namespace {

constexpr WindowLevel kAboveFloating = platform::appkit::kFloatingWindowLevel + 1;

bool systemSettingsIsFrontmost()
{
    const auto frontmost = platform::appkit::Workspace::shared().frontmostApplication();
    return frontmost && frontmost->bundleIdentifier() == TNSystemSettingsBundleIdentifier;
}

} // namespace

TNWindowLevelPolicy& TNWindowLevelPolicy::shared()
{
    static auto* made = new TNWindowLevelPolicy;
    return *made;
}

TNWindowLevelPolicy::Policy TNWindowLevelPolicy::level(const TNAppController& controller,
    const std::vector<std::shared_ptr<Window>>& windows) const
{
    Policy policy;
    policy.userInterfaceLocked = controller.userInterfaceLocked();
    WindowLevel candidate = platform::appkit::kFloatingWindowLevel;
    if (const auto& popover = controller.mainPopoverDontMake()) {
        policy.popoverPinnedOrAbsent = popover->isPinned();
        if (popover->isPinned())
            candidate = popover->level();
    }
    const bool permissionContext = controller.settingsModeFlag() >= 1
        || std::any_of(windows.begin(), windows.end(), [](const auto& window) { return window && tnIsPermissionWindow(*window); });
    if (permissionContext && systemSettingsIsFrontmost()) {
        policy.baseLevel = platform::appkit::kNormalWindowLevel;
        policy.systemSettingsFront = true;
        return policy;
    }
    // A popover pinned at 0 gives min(0, 3) = 0, one pinned at 8 still gives 3, and without a
    // pinned popover the candidate is already 3.
    policy.baseLevel = std::min(candidate, platform::appkit::kFloatingWindowLevel);
    return policy;
}

WindowLevel TNWindowLevelPolicy::targetLevel(const Window& window, const Policy& policy) const
{
    const WindowLevel current = window.level();
    const WindowLevel base = policy.baseLevel;
    const WindowLevel floating = platform::appkit::kFloatingWindowLevel;
    // Alerts come first, so neither System Settings nor a modal window pulls them down: with base
    // 3, an alert at 0 goes to 4 and one at 8 stays.
    if (tnIsAlertMessage(window))
        return std::max({current, kAboveFloating, base});
    if (!tnIsManagedWindow(window))
        return current;
    if (policy.systemSettingsFront)
        return base;
    if (const auto modal = platform::appkit::Application::shared().modalWindow()) {
        if (modal.get() == &window)
            return current;
        // With base 3, a modal window at 0 puts the others at 0 and one at 8 leaves them at 3; a
        // negative modal level still gives 0.
        return std::max(std::min(base, modal->level()), platform::appkit::kNormalWindowLevel);
    }
    if (tnIsPermissionWindow(window))
        return base;
    if (tnIsDriverManagerWindow(window) || policy.userInterfaceLocked || tnIsSupportWindow(window))
        return std::max(base, floating);
    if (tnIsMainPopoverWindow(window)) {
        if (const auto parent = window.parentWindow())
            return std::max(base, parent->level());
        return std::max(base, floating);
    }
    return std::max(base, platform::appkit::kNormalWindowLevel);
}

bool TNWindowLevelPolicy::apply(Window& window, const Policy& policy) const
{
    const WindowLevel target = targetLevel(window, policy);
    // While System Settings is in front, a window at -1 whose target is 0 stays at -1; otherwise
    // any difference is applied.
    const bool change = policy.systemSettingsFront ? target < window.level() : target != window.level();
    if (change)
        window.setLevel(target);
    return change;
}
