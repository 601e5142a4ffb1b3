// VLAURemoteViewSwitches: the process-wide switches for event tracing and the keyboard routing mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Tracing is on when "RV_EVENT_TRACE" is set to anything, or when the file
// "/tmp/RemoteView-trace" exists as a regular file of this process's user
// (never a link). In the file's case the standard error is appended to
// "/tmp/RemoteView-trace-<pid>.log", made private to the user (0600) and
// never through a link or into a file another user owns; when that cannot
// be had, tracing stays on the standard error. Decided once per process;
// any thread.
bool VLAURemoteViewTraceEnabled();

// 1 "defer": the window server delivers keys to the guest window while the
// remote view is first responder in the key window. 0 "focus": the guest
// process takes key focus for its own window. "RV_KEYBOARD_MODE" equal to
// "defer" or "focus" decides; else 1 from major version 27 of the system.
// Decided once per process; any thread.
enum class VLAURemoteViewKeyboardMode : int64_t { Focus = 0, Defer = 1 };
VLAURemoteViewKeyboardMode VLAURemoteViewCurrentKeyboardMode();

// The rules themselves, for tests and for the decisions above.
bool VLAURemoteViewTraceSwitch(const std::optional<std::string>& environment, const std::string& triggerPath);
VLAURemoteViewKeyboardMode VLAURemoteViewKeyboardModeFor(const std::optional<std::string>& environment,
    int systemMajorVersion);
// Opens `path` for appending as the user's private log; -1 when it is a
// link, another user's file, or readable by others.
int VLAURemoteViewOpenPrivateLog(const std::string& path);
