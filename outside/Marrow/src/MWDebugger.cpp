// MWDebugger: the base class of the debuggers that the framework's debug centre lists and activates.
#include "MWDebugger.h"

std::string MWDebugger::debuggerName() const
{
    return {};
}

uint32_t MWDebugger::debuggerOptions() const
{
    return 0;
}

void MWDebugger::activate() { }

platform::foundation::Value MWDebugger::valueForKey(std::string_view) const
{
    return {};
}
