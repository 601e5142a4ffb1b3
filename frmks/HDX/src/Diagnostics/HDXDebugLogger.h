// HDXDebugLogger: the "ORB" debugger of the framework's debug centre, which prints the trace ring to standard error.
#pragma once

#include "platform/Foundation/Format.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

class MWDebugger;

// The application makes one debugger per process with alloc() and hands it
// to the debug centre; when the user activates "ORB", a thread writes the
// whole trace ring to standard error and then keeps tailing it until the
// process ends. All state is process-wide; everything here is any thread.
class HDXDebugLogger {
public:
    // The debugger object (an HDXDebugger, registered as a subclass of the
    // framework's "MWDebugger"), or null when the framework's debugger class
    // is not present in the process. A second call yields another object of
    // the same class; all of them share the one tail.
    static std::shared_ptr<MWDebugger> alloc();

    // "ORB".
    static std::string debuggerName();

    // Once per process: installs the standard-error writer and enables the
    // tail. Later calls, from any debugger object, change nothing.
    static void activateInstance(const MWDebugger& instance);

    // Enabling (after activation) starts the tail thread once and returns
    // when it has written the history; disabling has no effect.
    static void setEnabled(bool enabled);

    // Writes the formatted text to standard error once activated, every
    // "@[HDR]" replaced by "<local time>.<ms> HDXDebugLogger[<pid>]: ";
    // before activation it writes nothing.
    static void _vlogf(std::string_view format, std::span<const platform::foundation::FormatArgument> arguments);
    template<typename... Args>
    static void _logf(std::string_view format, const Args&... arguments)
    {
        const platform::foundation::FormatArgument converted[] = {
            platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
        _vlogf(format, std::span<const platform::foundation::FormatArgument>(converted, sizeof...(Args)));
    }
};
