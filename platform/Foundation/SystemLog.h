// platform::foundation::systemLog: the platform's system-log call, one line per message on standard error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Writes "<process>[<pid>:<tid>] <message>" and a line feed to standard
// error in one write, so lines of several threads never interleave. Any
// thread.
void systemLog(std::string_view message);

// Tests read what was logged: while a capture is installed every message
// goes to it (on the logging thread) instead of standard error. Null removes it.
void setSystemLogCapture(std::function<void(const std::string& message)> capture);

} // namespace platform::foundation
