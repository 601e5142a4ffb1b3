// HDXDebugger: the debugger object that HDXDebugLogger hands to the framework's debug centre.
#include "HDXDebugger.h"

#include "HDXDebugLogger.h"

std::string HDXDebugger::debuggerName() const
{
    return HDXDebugLogger::debuggerName();
}

uint32_t HDXDebugger::debuggerOptions() const
{
    return MWDebugger::debuggerOptions() | 1;
}

void HDXDebugger::activate()
{
    HDXDebugLogger::activateInstance(*this);
}

platform::foundation::Value HDXDebugger::valueForKey(std::string_view key) const
{
    if (key == "debuggerName")
        return platform::foundation::Value(HDXDebugLogger::debuggerName());
    return {};
}
