// HDXDebugger: the debugger object that HDXDebugLogger hands to the framework's debug centre.
#pragma once

#include "MWDebugger.h"

class HDXDebugLogger;

// Made only by HDXDebugLogger::alloc(). Any thread.
class HDXDebugger : public MWDebugger {
public:
    // HDXDebugLogger::debuggerName(): "ORB".
    std::string debuggerName() const override;
    // The base's options with bit 0 set.
    uint32_t debuggerOptions() const override;
    // HDXDebugLogger::activateInstance() with this debugger.
    void activate() override;
    // "ORB" for "debuggerName"; null for every other key.
    platform::foundation::Value valueForKey(std::string_view key) const override;

private:
    friend class HDXDebugLogger;
    HDXDebugger() = default;
};
