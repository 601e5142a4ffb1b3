// MWDebugger: the base class of the debuggers that the framework's debug centre lists and activates.
#pragma once

#include "platform/Foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

// A debugger is a named switch the user turns on from the debug centre; the
// centre reads its name and options and calls activate() once the user picks
// it. Subclasses override all four. Any thread.
class MWDebugger {
public:
    virtual ~MWDebugger() = default;

    // The name the debug centre lists; the base has none.
    virtual std::string debuggerName() const;
    // Option bits, the centre's own business; subclasses add theirs to the base's.
    virtual uint32_t debuggerOptions() const;
    // Starts the debugger; the base does nothing.
    virtual void activate();
    // Key-value access to the debugger's properties; the base knows no key and yields null.
    virtual platform::foundation::Value valueForKey(std::string_view key) const;
};
