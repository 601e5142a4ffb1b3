// VLAUBackgroundTouchMonitor: the replaced add member, the table of live monitors and their reinstallation.
#include "VLAUBackgroundTouchMonitor.h"

#include "VLAURemoteView.h"

#include <algorithm>
#include <vector>

using platform::appkit::BackgroundTouchMonitors;
using platform::appkit::TouchMonitorToken;

namespace {

// Stands between the application and the platform's background touch monitors, so that touches in
// remote views' contexts are left out. The hook answers each add request with a wrapper that
// installs a platform monitor and is listed weakly in a table. When the remote views' contexts
// change, the listed wrappers replace their platform monitors with ones using the new set. All of
// it shares that table without locking, so it belongs on the main thread.
constexpr const char* kHookKey = "VLAUBackgroundTouchMonitor";

// Every live monitor made through the hook, held weakly. Main thread; never destroyed.
std::vector<std::weak_ptr<VLAUBackgroundTouchMonitor>>& liveMonitors()
{
    static auto* shared = new std::vector<std::weak_ptr<VLAUBackgroundTouchMonitor>>;
    return *shared;
}

void reinstallAll()
{
    auto& live = liveMonitors();
    std::erase_if(live, [](const auto& weak) { return weak.expired(); });
    // Installing touches no table entry, but take strong holds first all the same: a monitor stays whole meanwhile.
    std::vector<std::shared_ptr<VLAUBackgroundTouchMonitor>> held;
    for (const auto& weak : live)
        if (auto monitor = weak.lock())
            held.push_back(std::move(monitor));
    for (const auto& monitor : held)
        monitor->install();
}

} // namespace

void VLAUBackgroundTouchMonitor::install()
{
    // The old monitor goes first, or the handler would hear the same touch twice.
    if (m_systemMonitor)
        BackgroundTouchMonitors::removeMonitor(std::exchange(m_systemMonitor, nullptr));
    const std::set<uint32_t> excluded = VLAURemoteViewExcludedTouchContexts();
    m_systemMonitor = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler(m_handler,
        excluded.empty() ? std::nullopt : std::optional(excluded));
}

void VLAUBackgroundTouchMonitor::invalidate()
{
    // Leaving the table keeps a later context change from bringing this monitor back. A second
    // call finds nothing left to remove.
    std::erase_if(liveMonitors(), [this](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == this;
    });
    if (m_systemMonitor)
        BackgroundTouchMonitors::removeMonitor(std::exchange(m_systemMonitor, nullptr));
}

std::shared_ptr<TouchMonitorToken> VLAUAddBackgroundTouchMonitor(BackgroundTouchMonitors::Handler handler)
{
    auto monitor = std::make_shared<VLAUBackgroundTouchMonitor>(std::move(handler));
    monitor->install();
    // The table's hold is weak, so the caller's token keeps the monitor alive.
    liveMonitors().push_back(monitor);
    return monitor;
}

bool VLAUInstallBackgroundTouchHook()
{
    if (!BackgroundTouchMonitors::respondsToSelector(BackgroundTouchMonitors::kAddSelector)
        || !BackgroundTouchMonitors::respondsToSelector(BackgroundTouchMonitors::kAddExcludingSelector))
        return false;
    // The listener list does not drop duplicates, so registering once avoids repeated reinstalls
    // per change.
    static const bool listening = [] {
        VLAURemoteViewOnExcludedTouchContextsChange(reinstallAll);
        return true;
    }();
    (void)listening;
    auto& slot = BackgroundTouchMonitors::addHook();
    if (slot.isInstalled(kHookKey))
        return true;
    return slot.install(kHookKey, [](const auto&, BackgroundTouchMonitors::Handler handler) {
        return VLAUAddBackgroundTouchMonitor(std::move(handler));
    });
}
