// CYPermissionsManager: statuses from the system's stand-ins, the check, the window and the change notice.
#include "CYPermissionsManager.h"

#include <algorithm>

#include "KSInstallProbes.h"
#include "platform/AppKit/Application.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/AccessibilityTrust.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/Privacy.h"

using platform::system::Privacy;

namespace {

// The switches belong to the process, not to a manager. They are atomic because status() may be
// asked from any thread while one is being set.
std::atomic<int> s_bluetoothStatus{CYPermissionStatusGranted};
std::atomic<int> s_localNetworkStatus{CYPermissionStatusGranted};

// Every manager made, so that a switch set anywhere reaches each one's notice.
std::mutex s_managersMutex;
// Use the list only with s_managersMutex held. It is allocated once and never destroyed, so it is
// still there for code that runs during static destruction, and its weak entries keep no manager
// alive.
std::vector<std::weak_ptr<CYPermissionsManager>>& managers()
{
    static auto* list = new std::vector<std::weak_ptr<CYPermissionsManager>>;
    return *list;
}

// A restricted permission reads as denied. The final return also catches a value outside the
// enumeration.
int statusOfDecision(Privacy::Decision decision)
{
    switch (decision) {
    case Privacy::Decision::Granted:
        return CYPermissionStatusGranted;
    case Privacy::Decision::Undecided:
        return CYPermissionStatusNotAsked;
    case Privacy::Decision::Denied:
    case Privacy::Decision::Restricted:
        break;
    }
    return CYPermissionStatusDenied;
}

// An answer other than the two named ones counts as denied, so an unexpected code can't pass for a
// grant.
int statusOfPreflight(int preflight)
{
    switch (preflight) {
    case Privacy::kPreflightGranted:
        return CYPermissionStatusGranted;
    case Privacy::kPreflightUndecided:
        return CYPermissionStatusNotAsked;
    default:
        return CYPermissionStatusDenied;
    }
}

} // namespace

std::shared_ptr<CYPermission> permissionOfType(int type, std::string labelText, bool required, int order)
{
    return std::make_shared<CYPermission>(CYPermission{type, std::move(labelText), required, order});
}

CYPermissionsManager::CYPermissionsManager(std::vector<std::shared_ptr<CYPermission>> permissions,
    std::shared_ptr<HDXAudioPolicies> audioPolicies)
    : m_permissions(std::move(permissions))
    , m_audioPolicies(std::move(audioPolicies))
{
    // Nulls must go before the sort, whose comparison dereferences both sides. The sort is stable,
    // so permissions with equal order keep the sequence they were given in.
    std::erase(m_permissions, nullptr);
    std::stable_sort(m_permissions.begin(), m_permissions.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
}

// Managers have to be made here: the constructor neither records the first statuses nor joins the
// list that setSwitchStatus walks, and posting a notice needs the shared ownership set up here.
std::shared_ptr<CYPermissionsManager> CYPermissionsManager::withPermissions(std::vector<std::shared_ptr<CYPermission>> permissions,
    std::shared_ptr<HDXAudioPolicies> audioPolicies)
{
    auto manager = std::make_shared<CYPermissionsManager>(std::move(permissions), std::move(audioPolicies));
    {
        // Records the starting point without a notice, so the first check posts only if something
        // has moved since. status() does not take this mutex, so it can be called while it is
        // held.
        std::lock_guard lock(manager->m_mutex);
        for (const auto& permission : manager->m_permissions)
            manager->m_lastStatuses[permission->type] = manager->status(permission->type);
    }
    // Joined last, so a switch can't trigger a reading before the starting point exists. The
    // manager's own lock is released by then; the two mutexes are never held together. Entries of
    // managers that are gone are dropped at the same time.
    std::lock_guard lock(s_managersMutex);
    std::erase_if(managers(), [](const auto& weak) { return weak.expired(); });
    managers().push_back(manager);
    return manager;
}

// Asks the source on each call and remembers nothing, so an answer may differ from the last
// reading that readStatuses() kept.
int CYPermissionsManager::status(int type) const
{
    switch (type) {
    case 0:
        return statusOfDecision(Privacy::shared().captureDeviceAuthorization("soun"));
    case 1:
        return statusOfPreflight(Privacy::shared().accessPreflight("kTCCServiceAudioCapture"));
    case 4:
        return platform::system::AccessibilityTrust::shared().isProcessTrusted() ? CYPermissionStatusGranted : CYPermissionStatusDenied;
    case 5:
        return s_bluetoothStatus.load();
    case 6:
        return isKSDriverInstalled() ? CYPermissionStatusGranted : CYPermissionStatusDenied;
    case 7:
        return s_localNetworkStatus.load();
    default:
        return CYPermissionStatusNotAsked;
    }
}

std::map<int, int> CYPermissionsManager::readStatuses()
{
    // Read before locking. The map is keyed by kind, so a kind listed twice has one entry.
    std::map<int, int> statuses;
    for (const auto& permission : m_permissions)
        statuses[permission->type] = status(permission->type);
    bool changed = false;
    {
        // Compared and replaced under one lock, so that two readings can't both measure themselves
        // against the same old statuses.
        std::lock_guard lock(m_mutex);
        changed = statuses != m_lastStatuses;
        m_lastStatuses = statuses;
    }
    // Posted after the lock is released: an observer may start another reading, which would
    // deadlock on this mutex if it were still held.
    if (changed)
        platform::observation::NotificationCenter::defaultCenter().post(CYPermissionStatusChangedNotification, shared_from_this());
    return statuses;
}

void CYPermissionsManager::checkPermissions(std::function<void()> completion)
{
    // One reading serves both the notice and the decision below. It has an entry for each listed
    // kind, so at() finds them all.
    const auto statuses = readStatuses();
    for (const auto& permission : m_permissions) {
        if (permission->required && statuses.at(permission->type) != CYPermissionStatusGranted) {
            showWindow(true, permission->type);
            break;
        }
    }
    if (completion)
        platform::dispatch::Queue::main()->async(std::move(completion));
}

int CYPermissionsManager::requiredAirplayPermissionsCount() const
{
    // Asks for the kinds directly instead of going through m_permissions, so the count does not
    // depend on what the manager lists.
    int count = status(4) == CYPermissionStatusGranted ? 0 : 1;
    // From 15.3 on receivers also need Local Network, which counts as missing until the user was asked for it.
    if (platform::system::OperatingSystemVersion::isAtLeast(15, 3)
        && (!CYNetworkPermission::hasUserRequestedPermissions() || status(7) == CYPermissionStatusDenied))
        ++count;
    return count;
}

std::shared_ptr<CYPermissionsWindow> CYPermissionsManager::showWindow(bool activate)
{
    if (!m_window) {
        m_window = platform::appkit::Window::create<CYPermissionsWindow>(CGRectMake(0, 0, 480, 360));
        m_window->setTitle("Permissions");
    }
    // Clears the focus left by an earlier call, since the same window is used again.
    m_window->setFocusedType(std::nullopt);
    if (activate)
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    m_window->makeKeyAndOrderFront();
    return m_window;
}

std::shared_ptr<CYPermissionsWindow> CYPermissionsManager::showWindow(bool activate, int focusing)
{
    auto window = showWindow(activate);
    // Must follow the plain showWindow(), which clears the focus.
    window->setFocusedType(focusing);
    return window;
}

// The interval is only recorded; no timer is started. The fields are set before the reading, so an
// observer of its notice already sees the manager as watching.
void CYPermissionsManager::startWatching(double interval)
{
    ++m_watchStarts;
    m_watching = true;
    m_watchInterval = interval;
    readStatuses();
}

void CYPermissionsManager::stopWatching()
{
    ++m_watchStops;
    m_watching = false;
}

// Kinds other than these two are ignored and cause no reading. The new value is stored first, so
// the readings below see it.
void CYPermissionsManager::setSwitchStatus(int type, int status)
{
    if (type == 5)
        s_bluetoothStatus.store(status);
    else if (type == 7)
        s_localNetworkStatus.store(status);
    else
        return;
    // Strong references are collected under the lock and used after it: a reading can post a
    // notice, and an observer that made a manager would need the same mutex. They also keep each
    // manager alive through its reading.
    std::vector<std::shared_ptr<CYPermissionsManager>> live;
    {
        std::lock_guard lock(s_managersMutex);
        for (const auto& weak : managers())
            if (auto manager = weak.lock())
                live.push_back(std::move(manager));
    }
    // A manager that does not list the changed kind finds no difference from it and posts nothing
    // on its account.
    for (const auto& manager : live)
        manager->readStatuses();
}

bool CYNetworkPermission::hasUserRequestedPermissions()
{
    // A missing value, or one that does not read as a boolean, counts as never asked.
    const auto stored = platform::defaults::standardUserDefaults()->objectForKey(kUserRequestedNetworkPermissionsKey);
    return stored && stored->boolValue().value_or(false);
}

void CYNetworkPermission::setHasUserRequestedPermissions(bool requested)
{
    (void)platform::defaults::standardUserDefaults()->setObject(kUserRequestedNetworkPermissionsKey, platform::foundation::Value(requested));
}
