// platform::appkit::BackgroundTouchMonitors: the monitors, offered or missing, and the touches handed to them.
#include "platform/AppKit/BackgroundTouchMonitor.h"

#include "platform/AppKit/MainThreadChecker.h"

#include <algorithm>

namespace platform::appkit {

namespace {

// Keeps a list of weak references to touch monitors and hands each delivered touch to those whose
// exclusions let it through. The token returned by an add holds the monitor, so dropping it ends
// the monitor, and the expired entry is swept out when the list is next gathered. An offered flag
// and the hook slot's missing state change together, and adding gives null while the flag is off.
class PlatformTouchMonitor final : public TouchMonitorToken, public std::enable_shared_from_this<PlatformTouchMonitor> {
public:
    PlatformTouchMonitor(BackgroundTouchMonitors::Handler handler, std::optional<std::set<uint32_t>> excluded)
        : m_handler(std::move(handler)), m_excluded(std::move(excluded))
    {
    }
    void removeMonitor() override;
    // With {7} excluded, a touch on context 7 is refused and one on 8 is heard; no set, or an
    // empty one, refuses nothing.
    bool hears(const BackgroundTouch& touch) const { return !m_excluded || !m_excluded->contains(touch.contextId); }
    void take(const BackgroundTouch& touch) const
    {
        if (m_handler)
            m_handler(touch);
    }
    const std::optional<std::set<uint32_t>>& excluded() const { return m_excluded; }

private:
    const BackgroundTouchMonitors::Handler m_handler;
    const std::optional<std::set<uint32_t>> m_excluded;
};

// Main thread only; never destroyed.
struct Monitors {
    bool offered = false;
    std::vector<std::weak_ptr<PlatformTouchMonitor>> live;
};

Monitors& monitors()
{
    static auto* shared = new Monitors;
    return *shared;
}

void PlatformTouchMonitor::removeMonitor()
{
    // Expired entries go in the same pass. Removing a monitor twice is harmless, since the second
    // pass finds no match.
    std::erase_if(monitors().live, [this](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == this;
    });
}

std::vector<std::shared_ptr<PlatformTouchMonitor>> liveMonitors()
{
    auto& live = monitors().live;
    std::erase_if(live, [](const auto& weak) { return weak.expired(); });
    // Strong references keep every monitor, and the handler inside it, alive while the caller
    // walks the result, even if a handler drops its own token.
    std::vector<std::shared_ptr<PlatformTouchMonitor>> held;
    for (const auto& weak : live)
        if (auto monitor = weak.lock())
            held.push_back(std::move(monitor));
    return held;
}

} // namespace

runtime::HookSlot<std::shared_ptr<TouchMonitorToken>(BackgroundTouchMonitors::Handler)>& BackgroundTouchMonitors::addHook()
{
    static auto* slot = [] {
        auto* made = new runtime::HookSlot<std::shared_ptr<TouchMonitorToken>(Handler)>(std::string(kAddSelector),
            [](Handler handler) { return addBackgroundTouchMonitorWithHandler(std::move(handler), std::nullopt); });
        made->setMissing(true);
        return made;
    }();
    return *slot;
}

void BackgroundTouchMonitors::offer()
{
    requireMainThread("BackgroundTouchMonitors::offer");
    monitors().offered = true;
    addHook().setMissing(false);
}

void BackgroundTouchMonitors::withdraw()
{
    requireMainThread("BackgroundTouchMonitors::withdraw");
    monitors().offered = false;
    // Tokens still held by callers stay valid objects but are no longer listed, so they hear
    // nothing, even after a later offer().
    monitors().live.clear();
    addHook().setMissing(true);
}

bool BackgroundTouchMonitors::respondsToSelector(std::string_view selector)
{
    return monitors().offered && (selector == kAddSelector || selector == kAddExcludingSelector);
}

std::shared_ptr<TouchMonitorToken> BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler(Handler handler,
    const std::optional<std::set<uint32_t>>& excludedContexts)
{
    requireMainThread("BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler");
    if (!monitors().offered)
        return nullptr;
    auto monitor = std::make_shared<PlatformTouchMonitor>(std::move(handler), excludedContexts);
    monitors().live.push_back(monitor);
    return monitor;
}

void BackgroundTouchMonitors::removeMonitor(const std::shared_ptr<TouchMonitorToken>& token)
{
    requireMainThread("BackgroundTouchMonitors::removeMonitor");
    if (token)
        token->removeMonitor();
}

void BackgroundTouchMonitors::deliverTouch(const BackgroundTouch& touch)
{
    requireMainThread("BackgroundTouchMonitors::deliverTouch");
    // A handler may add or remove monitors: those live when the touch came hear it, unless removed before their turn.
    for (const auto& monitor : liveMonitors()) {
        const auto& live = monitors().live;
        // The loop walks a snapshot, so the list is searched again before each turn: if A's
        // handler removes B, B is skipped, and a monitor that A adds waits for the next touch.
        const bool stillLive = std::any_of(live.begin(), live.end(),
            [&](const auto& weak) { return weak.lock() == monitor; });
        if (stillLive && monitor->hears(touch))
            monitor->take(touch);
    }
}

std::vector<std::optional<std::set<uint32_t>>> BackgroundTouchMonitors::liveMonitorExclusions()
{
    std::vector<std::optional<std::set<uint32_t>>> exclusions;
    for (const auto& monitor : liveMonitors())
        exclusions.push_back(monitor->excluded());
    return exclusions;
}

} // namespace platform::appkit
