// TNQXDevicesWindowModel: discovery while a window is in front, the permissions watch under System Settings, the
// permissions section and its texts, the preferred-order sheet flag.
#include "TNQXDevicesWindowModel.h"

#include <set>

#include "AppActivity.h"
#include "CYPermissionsManager.h"
#include "TNPreferences.h"
#include "TNQXDeviceSectionModel.h"
#include "TNQXPriorityDeviceModel.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/OperatingSystemVersion.h"

namespace {

constexpr int kAccessibilityPermission = 4;
constexpr int kBluetoothPermission = 5;
constexpr int kLocalNetworkPermission = 7;
constexpr double kWatchInterval = 1.0;

// Holds a null pointer until setPermissionsManager installs one, so callers must test it. It is
// shared by all window models and never destroyed, which keeps it usable during shutdown.
std::shared_ptr<CYPermissionsManager>& installedPermissionsManager()
{
    static auto* const manager = new std::shared_ptr<CYPermissionsManager>();
    return *manager;
}

// Without a manager every permission counts as granted, so no missing permission is shown before
// one is installed.
bool granted(int kind)
{
    const auto& manager = installedPermissionsManager();
    return !manager || manager->status(kind) == CYPermissionStatusGranted;
}

// The windows on screen while System Settings is in front, by identity.
std::set<const platform::appkit::Window*>& windowsUnderSystemSettings()
{
    // The pointers are only compared, never followed, so the set keeps no window alive. It is
    // shared by all models, since one watch serves every window.
    static auto* const windows = new std::set<const platform::appkit::Window*>();
    return *windows;
}

} // namespace

void TNQXDevicesWindowModel::setPermissionsManager(std::shared_ptr<CYPermissionsManager> manager)
{
    installedPermissionsManager() = std::move(manager);
}

// Commits open edits at once, then leaves discovery and the permissions watch to a later turn of
// the main queue. Discovery needs a visible window and an active app; the watch needs a visible
// window with System Settings in front.
void TNQXDevicesWindowModel::windowStateDidChange(const std::shared_ptr<platform::appkit::Window>& window, bool isVisible,
    bool appIsActive, const std::optional<std::string>& frontmostBundleID)
{
    if (!appIsActive)
        commitEditing(window);
    const bool wantsDiscovery = isVisible && appIsActive;
    const bool underSystemSettings = isVisible && frontmostBundleID == std::string(kSystemSettingsBundleID);
    std::weak_ptr<TNQXDevicesWindowModel> weak = std::static_pointer_cast<TNQXDevicesWindowModel>(shared_from_this());
    const platform::appkit::Window* identity = window.get();
    // The conditions are worked out before the hop, so the block acts on the state that was
    // reported, in the order of the reports. The weak pointer lets a closed window's model go in
    // the meantime.
    platform::dispatch::Queue::main()->async([weak, wantsDiscovery, underSystemSettings, identity] {
        auto model = weak.lock();
        if (!model)
            return;
        if (wantsDiscovery)
            model->beginVisibleDiscovery();
        else
            model->endVisibleDiscovery();
        auto& windows = windowsUnderSystemSettings();
        if (underSystemSettings)
            windows.insert(identity);
        else
            windows.erase(identity);
        if (const auto& manager = installedPermissionsManager()) {
            // The watch runs as long as any window is in the set. With two windows under System
            // Settings, removing one leaves it running; removing the second stops it.
            if (!windows.empty())
                manager->startWatching(kWatchInterval);
            else
                manager->stopWatching();
        }
    });
}

void TNQXDevicesWindowModel::windowWillHide(const std::shared_ptr<platform::appkit::Window>& window)
{
    commitEditing(window);
}

void TNQXDevicesWindowModel::commitEditing(const std::shared_ptr<platform::appkit::Window>& window) const
{
    // Ending the field editor's session keeps what the user typed, as a committed edit does.
    if (window)
        (void)window->makeFirstResponder(nullptr);
}

void TNQXDevicesWindowModel::beginVisibleDiscovery()
{
    // State changes are reported repeatedly, so the flag makes each start of browsing pair with
    // exactly one stop in endVisibleDiscovery.
    if (m_discoveryActive)
        return;
    // Set before the source is called, so that a call coming back in from there or from sync()
    // returns at once.
    m_discoveryActive = true;
    m_source.startBrowsing();
    m_source.bluetoothShown();
    sync();
}

void TNQXDevicesWindowModel::endVisibleDiscovery()
{
    if (!m_discoveryActive)
        return;
    m_discoveryActive = false;
    m_source.stopBrowsing();
    m_source.bluetoothHidden();
}

// Names what is missing. Both give "Grant “Local Network” and “Accessibility” access to connect to
// AirPlay devices."; one gives that name alone. With neither, or with airplayMissing false, the
// word "required" stands in their place.
std::string TNQXDevicesWindowModel::airplayPermissionText(bool airplayMissing, bool localNetworkMissing, bool accessibilityMissing)
{
    std::string phrase = "required";
    if (airplayMissing) {
        std::vector<std::string> names;
        if (localNetworkMissing)
            names.emplace_back("“Local Network”");
        if (accessibilityMissing)
            names.emplace_back("“Accessibility”");
        if (names.size() == 1) {
            phrase = names.front();
        } else if (names.size() > 1) {
            phrase.clear();
            // Joins all names but the last with commas; the last follows "and". With two names the
            // loop runs once and adds no comma.
            for (size_t index = 0; index + 1 < names.size(); ++index)
                phrase += (index ? ", " : "") + names[index];
            phrase += " and " + names.back();
        }
    }
    return "Grant " + phrase + " access to connect to AirPlay devices.";
}

void TNQXDevicesWindowModel::setPermissionTexts(bool bluetoothMissing, bool airplayMissing)
{
    // Before system version 15.3 local network access is never counted as missing, whatever the
    // manager would say.
    const bool localNetworkMissing = platform::system::OperatingSystemVersion::isAtLeast(15, 3) && !granted(kLocalNetworkPermission);
    const bool accessibilityMissing = !granted(kAccessibilityPermission);
    m_permissionsSection->setPermissions(bluetoothMissing, airplayMissing,
        airplayPermissionText(airplayMissing, localNetworkMissing, accessibilityMissing));
}

// Works in two steps. Bluetooth is known at once and shown straight away; the AirPlay answer comes
// later through the source and then updates the texts, the visibility and the sidebar again.
void TNQXDevicesWindowModel::refreshPermissions()
{
    const bool bluetoothMissing = !granted(kBluetoothPermission);
    // Passes the last AirPlay answer through unchanged, since the new one isn't known yet.
    setPermissionTexts(bluetoothMissing, m_permissionsSection->airplayPermissionMissing());
    m_permissionsVisible = bluetoothMissing;
    rebuildSidebar();
    modelChanged();

    // Answers can come back out of order; an older one must not undo a newer one.
    const uint64_t refresh = ++m_permissionsRefreshes;
    std::weak_ptr<TNQXDevicesWindowModel> weak = std::static_pointer_cast<TNQXDevicesWindowModel>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak, refresh] {
        auto model = weak.lock();
        // The source's question is optional. If it isn't set, the result of the first step stands.
        if (!model || !model->m_source.receiversNeedNetworkAccess)
            return;
        model->m_source.receiversNeedNetworkAccess([weak, refresh](bool needsAccess) {
            // Back to the main queue, whichever thread the answer arrives on, because the model
            // and sidebar are changed there.
            platform::dispatch::Queue::main()->async([weak, refresh, needsAccess] {
                auto model = weak.lock();
                // If refresh 2 begins before the answer to refresh 1 arrives, the counter reads 2
                // and answer 1 is dropped.
                if (!model || refresh != model->m_permissionsRefreshes)
                    return;
                const auto& manager = installedPermissionsManager();
                // Needing network access isn't enough: the manager must also count at least one
                // AirPlay permission still required. Without a manager nothing is missing.
                const bool airplayMissing = needsAccess && manager && manager->requiredAirplayPermissionsCount() > 0;
                const bool bluetoothMissing = model->m_permissionsSection->bluetoothPermissionMissing();
                model->setPermissionTexts(bluetoothMissing, airplayMissing);
                model->m_permissionsVisible = bluetoothMissing || airplayMissing;
                model->rebuildSidebar();
                model->modelChanged();
            });
        });
    });
}

// Brings the app forward even when no manager is installed, and then stops. Otherwise the
// permissions window is opened at Bluetooth and ordered to the front twice over: through
// activation now, and by itself a turn later.
void TNQXDevicesWindowModel::openPermissions()
{
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    const auto& manager = installedPermissionsManager();
    if (!manager)
        return;
    const std::shared_ptr<platform::appkit::Window> shown = manager->showWindow(true, kBluetoothPermission);
    std::shared_ptr<platform::appkit::Window> found;
    for (const auto& window : markedWindows())
        if (window == shown)
            found = window;
    AppActivity::shared()->appActive.set(true);
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    (void)platform::appkit::RunningApplication::current().activate(platform::appkit::kApplicationActivateAllWindows);
    // Once this turn's activation has settled, or another window could end up in front of it.
    std::weak_ptr<platform::appkit::Window> weak = found ? found : shown;
    // Held weakly, so a window closed before this block runs is left closed.
    platform::dispatch::Queue::main()->async([weak] {
        if (auto window = weak.lock())
            window->makeKeyAndOrderFront();
    });
}

bool TNQXDevicesWindowModel::priorityDeviceSheetPresented() const
{
    return TNPreferences::shared()->priorityDeviceSheetPresented();
}

// The flag lives in the shared preferences, not in this model, so every devices window reads the
// same value. An unchanged value is neither written nor announced.
void TNQXDevicesWindowModel::setPriorityDeviceSheetPresented(bool presented)
{
    if (presented == priorityDeviceSheetPresented())
        return;
    TNPreferences::shared()->setPriorityDeviceSheetPresented(presented);
    modelChanged();
}

const std::shared_ptr<TNQXPriorityDeviceModel>& TNQXDevicesWindowModel::priorityDeviceModel() const
{
    return TNQXPriorityDeviceModel::shared();
}

void TNQXDevicesWindowModel::openPreferredOrder()
{
    // Brought up to date before the flag is set, so the sheet opens on the current order.
    priorityDeviceModel()->sync();
    setPriorityDeviceSheetPresented(true);
    // The setter announces nothing if the sheet was already up, so this call makes sure the newly
    // synced order is announced in that case too.
    modelChanged();
}

void TNQXDevicesWindowModel::preferencesDidChange()
{
    // The title depends on preferences, so it is worked out anew before the change is announced.
    m_airplaySection->setAirplayVisibilityTitle(airplayVisibilityTitle());
    modelChanged();
}
