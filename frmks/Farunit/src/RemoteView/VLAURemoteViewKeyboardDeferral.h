// VLAURemoteViewKeyboardDeferral: an assertion that has the window server deliver keyboard events straight to a window
// of another process.
#pragma once

#include "platform/Foundation/Value.h"

#include <cstdint>
#include <memory>

namespace platform::runtime {
class RuntimeObject;
}

// Main thread. Needs the platform's five deferral classes, looked up by name;
// without them it never activates (and says so once per attempt).
class VLAURemoteViewKeyboardDeferral {
public:
    VLAURemoteViewKeyboardDeferral(uint32_t serviceWindowID, int32_t serviceProcessIdentifier)
        : m_serviceWindowID(serviceWindowID), m_serviceProcessIdentifier(serviceProcessIdentifier)
    {
    }
    ~VLAURemoteViewKeyboardDeferral() { invalidate(); }
    VLAURemoteViewKeyboardDeferral(const VLAURemoteViewKeyboardDeferral&) = delete;
    VLAURemoteViewKeyboardDeferral& operator=(const VLAURemoteViewKeyboardDeferral&) = delete;

    uint32_t serviceWindowID() const { return m_serviceWindowID; }
    int32_t serviceProcessIdentifier() const { return m_serviceProcessIdentifier; }

    // True when active afterwards. A window of 0 or a process of 0 or below never activates.
    bool activate();
    void invalidate();
    bool isActive() const { return !m_assertion.isNull(); }

private:
    const uint32_t m_serviceWindowID;
    const int32_t m_serviceProcessIdentifier;
    std::shared_ptr<platform::runtime::RuntimeObject> m_manager;
    platform::foundation::Value m_assertion; // The deferral's token while active.
};

// The names of the classes the deferral needs, in the order they are looked up.
inline constexpr const char* VLAURemoteViewDeferralClassNames[] = {"BKSHIDEventDeliveryManager",
    "BKSHIDEventDeferringToken", "BKSHIDEventDeferringEnvironment", "BKSMutableHIDEventDeferringPredicate",
    "BKSMutableHIDEventDeferringTarget"};
