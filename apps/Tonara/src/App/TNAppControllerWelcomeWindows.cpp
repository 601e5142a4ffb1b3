// TNAppController's windows that set the application up and take it away: the onboarding tour, the permissions
// window and the driver manager's uninstall and reinstall windows.
#include "TNAppController.h"

#include "AppActivity.h"
#include "CYPermissionsManager.h"
#include "TNApplicationPolicies.h"
#include "GWWindowController.h"
#include "HDXAudioPolicies.h"
#include "MWPreferences.h"
#include "ORBManager.h"
#include "platform/AppKit/Application.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Strings.h"

#include <fstream>
#include <sstream>

using platform::appkit::Application;
using platform::appkit::Window;

namespace {

constexpr int kAccessibilityPermission = 4;
constexpr int kBluetoothPermission = 5;
constexpr int kLocalNetworkPermission = 7;

} // namespace

platform::Result<std::string> TNAppController::tourConfiguration()
{
    const std::optional<std::filesystem::path> path = platform::foundation::Bundle::mainBundle()->pathForResource("config", "json", "Tour");
    if (!path)
        return platform::Error {"TNAppController", 1, "the tour configuration Tour/config.json is not among the bundle's resources"};
    std::ifstream file(*path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file.good() && !file.eof())
        return platform::Error {"TNAppController", 2, path->string() + ": the tour configuration cannot be read"};
    std::string config = std::move(text).str();
    if (!platform::foundation::isValidUTF8(config))
        return platform::Error {"TNAppController", 3, path->string() + ": the tour configuration is not UTF-8 text"};
    return config;
}

const std::shared_ptr<GWWindowController>& TNAppController::guidewellController()
{
    if (!m_guidewellController) {
        platform::Result<std::string> config = tourConfiguration();
        // The configuration ships inside the bundle: without it the installation is broken.
        platform::check(config.ok(), "TNAppController: " + (config.ok() ? std::string() : config.error().message));
        m_guidewellController = GWWindowController::initWithJSONConfig(std::move(config).value());
    }
    return m_guidewellController;
}

const std::shared_ptr<CYPermissionsManager>& TNAppController::permissionsManager()
{
    // The list is the policies' (the framework's one object, of the class this controller names); a host whose
    // framework made policies of another class still asks for the application's permissions.
    if (!m_permissionsManager) {
        auto policies = std::dynamic_pointer_cast<TNApplicationPolicies>(MWApplicationPolicies::appPolicy());
        m_permissionsManager = CYPermissionsManager::withPermissions(
            policies ? policies->systemPermissions() : TNApplicationPolicies().systemPermissions(), HDXAudioPolicies::policies());
    }
    return m_permissionsManager;
}

void TNAppController::showGuidewell()
{
    (void)mainPopover()->hideIfAllowed(true);
    guidewellController()->beginTourWithCompletion(nullptr);
}

void TNAppController::showPermissionsWindow()
{
    Application::shared().activateIgnoringOtherApps(true);
    (void)permissionsManager()->showWindow(true);
    activateAndShow();
}

void TNAppController::showPermissionsWindowForBluetoothPermission()
{
    Application::shared().activateIgnoringOtherApps(true);
    (void)permissionsManager()->showWindow(true, kBluetoothPermission);
    activateAndShow();
}

void TNAppController::showPermissionsWindowForAccessibilityPermission()
{
    Application::shared().activateIgnoringOtherApps(true);
    (void)permissionsManager()->showWindow(true, kAccessibilityPermission);
    activateAndShow();
}

void TNAppController::showPermissionsWindowForNetworkPermission()
{
    Application::shared().activateIgnoringOtherApps(true);
    const bool accessibilityGranted = permissionsManager()->status(kAccessibilityPermission) == CYPermissionStatusGranted;
    (void)permissionsManager()->showWindow(true, accessibilityGranted ? kLocalNetworkPermission : kAccessibilityPermission);
    activateAndShow();
}

void TNAppController::showUninstallWindowWithIsReinstalling(bool reinstalling)
{
    for (const std::shared_ptr<Window>& window : markedWindows()) {
        if (window != m_mainPopoverWindow) {
            // The effects' popovers go at once, without their animation; any other window closes.
            if (auto popover = std::dynamic_pointer_cast<QXPopover>(window)) {
                popover->setShown(false);
                popover->orderOut();
            } else {
                window->close();
            }
            continue;
        }
        // A popover the person is still working in (a save panel on it, a modal window, a shortcut recording) stays;
        // any other leaves at once.
        m_mainPopoverWindow->hideIfAllowed(false);
    }
    lockUserInterface();
    auto completion = [weak = weak_from_this(), reinstalling](ORBManagerState state, const ORBError&) {
        auto self = std::static_pointer_cast<TNAppController>(weak.lock());
        if (!self)
            return;
        if (state == ORBManagerState::closed) {
            self->unlockUserInterface();
            self->showMainPopoverWithActivate(false);
            return;
        }
        if (reinstalling)
            return;
        const std::shared_ptr<MWPreferences> preferences = MWPreferences::sharedPrefs();
        (void)preferences->setVersionHighestLaunched("0");
        (void)preferences->setLaunchCount(0);
        Application::shared().terminate();
    };
    if (!ORBManager::shared().audioPolicies())
        ORBManager::shared().setAudioPolicies(HDXAudioPolicies::policies());
    if (reinstalling)
        ORBManager::shared().showReinstallWindow(std::move(completion));
    else
        ORBManager::shared().showUninstallWindow(false, std::move(completion));
}
