// What sources read of the application around them: the modifier keys.
#pragma once

#include <cstdint>

#include "platform/Combine/Published.h"

// The current modifier flags, published. Main thread.
class ModifierFlagMonitor {
public:
    static constexpr uint64_t kOptionKeyMask = uint64_t(1) << 19;
    static ModifierFlagMonitor& shared()
    {
        static ModifierFlagMonitor monitor;
        return monitor;
    }
    platform::combine::Published<uint64_t> flags{0};
    bool optionKeyDown() const { return (flags.get() & kOptionKeyMask) != 0; }
};
