/*
 * Sorts windows into kinds with stateless predicates that read only the window and arguments
 * passed in. The simple ones test a controller type name or a class; the last two build on them to
 * decide which windows are managed and which may hide.
 */
#include "TNWindowKinds.h"

#include "QXWindow.h"
#include "TNQXMainPopoverWindow.h"

namespace {

bool controlledBy(const platform::appkit::Window& window, std::string_view type)
{
    return window.windowControllerTypeName() == type;
}

} // namespace

bool tnIsAlertMessage(const platform::appkit::Window& window)
{
    return controlledBy(window, TNAlertMessageControllerType);
}

bool tnIsPermissionWindow(const platform::appkit::Window& window)
{
    // Searched for as a substring, so a qualified name such as "Module.CYPermissionsWindow"
    // matches too, where controlledBy() would demand equality.
    constexpr std::string_view kPermissionsWindow = "CYPermissionsWindow";
    return window.windowControllerTypeName().find(kPermissionsWindow) != std::string::npos
        || window.className().find(kPermissionsWindow) != std::string::npos;
}

bool tnIsDriverManagerWindow(const platform::appkit::Window& window)
{
    return controlledBy(window, TNDriverManagerWindowControllerType);
}

bool tnIsSupportWindow(const platform::appkit::Window& window)
{
    return controlledBy(window, TNSupportWindowControllerType);
}

bool tnIsMainPopoverWindow(const platform::appkit::Window& window)
{
    // The cast also accepts classes derived from TNQXMainPopoverWindow.
    return dynamic_cast<const TNQXMainPopoverWindow*>(&window) != nullptr;
}

bool tnIsMarkupWindow(const platform::appkit::Window& window)
{
    return dynamic_cast<const QXWindow*>(&window) != nullptr;
}

bool tnIsManagedWindow(const platform::appkit::Window& window)
{
    return !window.isExcludedFromWindowsMenu() || controlledBy(window, TNErrorWindowControllerType)
        || controlledBy(window, TNWebWindowControllerType) || tnIsMarkupWindow(window);
}

bool tnMayHideOnDeactivate(const platform::appkit::Window& window, bool settingsModeActive)
{
    if (window.isLayerAnimationWindow() || (settingsModeActive && window.title() == TNAudioDevicesWindowTitle)
        || tnIsPermissionWindow(window) || tnIsDriverManagerWindow(window)
        || controlledBy(window, TNReleaseNotesWindowControllerType) || tnIsSupportWindow(window))
        return false;
    // An error window left out of the Windows menu is managed, yet gets false here.
    return !window.isExcludedFromWindowsMenu();
}
