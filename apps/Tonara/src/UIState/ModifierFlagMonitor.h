// ModifierFlagMonitor: the modifier keys held now, for views and commands that behave differently while one is down.
#pragma once

// One monitor for the process, made on first use. It follows this and other
// applications' modifier-change events and, while the left mouse button
// drags or any menu tracks, polls the session's keyboard every 0.1 s, since
// no modifier-change events reach it then. Readers mask what they compare:
// after an event the value holds the event's flags as they came (device bits
// included), after a poll only Shift, Control, Option and Command. Main thread.
//
//     auto token = ModifierFlagMonitor::shared().modifiersPressed.publisher().sink([](uint64_t flags) { ... });
//     bool slow = (ModifierFlagMonitor::shared().modifiersPressed.get() & 0x1E0000) == 0x20000;

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Combine/Published.h"
#include "platform/Concurrency/Task.h"

namespace platform::appkit {
class EventMonitor;
}

class ModifierFlagMonitor : public std::enable_shared_from_this<ModifierFlagMonitor> {
public:
    static constexpr uint64_t kShiftKeyMask = uint64_t(1) << 17;
    static constexpr uint64_t kControlKeyMask = uint64_t(1) << 18;
    static constexpr uint64_t kOptionKeyMask = uint64_t(1) << 19;
    static constexpr uint64_t kCommandKeyMask = uint64_t(1) << 20;
    static constexpr const char* kMenuDidBeginTrackingNotification = "NSMenuDidBeginTrackingNotification";
    static constexpr const char* kMenuDidEndTrackingNotification = "NSMenuDidEndTrackingNotification";

    // Lives for the whole process: its event monitors are never removed.
    static ModifierFlagMonitor& shared();
    // A monitor of its own with everything installed; releasing it cancels
    // its polling and its subscriptions.
    static std::shared_ptr<ModifierFlagMonitor> create();
    ~ModifierFlagMonitor();

    // Its publisher hears every assignment; an equal value is never assigned.
    platform::combine::Published<uint64_t> modifiersPressed{0};
    bool optionKeyDown() const { return (modifiersPressed.get() & kOptionKeyMask) != 0; }

    // Nothing while polling runs already.
    void startKeyPressPolling();
    void stopKeyPressPolling();
    bool isPolling() const { return m_keyPressPolling.has_value(); }

    struct PassKey { };
    explicit ModifierFlagMonitor(PassKey) { }

private:
    void install();
    void assignIfDifferent(uint64_t flags);
    void menuDidBeginTracking();
    void menuDidEndTracking();
    friend platform::concurrency::Async<void> pollModifierKeys(std::weak_ptr<ModifierFlagMonitor> weakMonitor);

    std::vector<std::shared_ptr<void>> m_cancellable;   // The two tracking subscriptions.
    std::vector<std::shared_ptr<platform::appkit::EventMonitor>> m_eventMonitors;
    std::optional<platform::concurrency::Task<void>> m_keyPressPolling;
    int m_trackingCount = 0;   // Menus tracking now, nested ones each counted.
};
