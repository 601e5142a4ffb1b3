// platform::appkit::RunningApplication: one running application as the workspace shows it: who it is, whether it is
// active or hidden, and the requests to activate and unhide it.
#pragma once

// Two objects are the same application when they name the same process. The
// current application is this process (its pid, the main bundle's identifier
// and the application's name); its activation is the application's own. Any
// other application is active while the workspace has it frontmost;
// activating it makes it frontmost (the window server's answer here), and
// each request is recorded for tests. Main thread, except the readers.
//
//     auto other = RunningApplication(info);
//     other.activate(kApplicationActivateAllWindows);   // now the frontmost application
//     RunningApplication::current().isActive();          // false

#include "platform/System/RunningApplications.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::appkit {

using ApplicationActivationOptions = uint64_t;
inline constexpr ApplicationActivationOptions kApplicationActivateAllWindows = 1 << 0;
inline constexpr ApplicationActivationOptions kApplicationActivateIgnoringOtherApps = 1 << 1;

class RunningApplication {
public:
    explicit RunningApplication(system::RunningApplication info) : m_info(std::move(info)) { }
    static RunningApplication current();

    pid_t processIdentifier() const { return m_info.pid; }
    const std::string& bundleIdentifier() const { return m_info.bundleIdentifier; }
    const std::string& localizedName() const { return m_info.localizedName; }
    const system::RunningApplication& info() const { return m_info; }
    bool isCurrent() const;

    bool isActive() const;
    bool isHidden() const;
    // Answers whether the request was made (false for no process).
    bool activate(ApplicationActivationOptions options = 0) const;
    bool unhide() const;
    // The window server hides another application (a test stands for it).
    void setHiddenByWindowServer(bool hidden) const;

    bool operator==(const RunningApplication& other) const { return m_info.pid == other.m_info.pid; }

    struct Request {
        enum class Kind { Activate, Unhide };
        Kind kind;
        pid_t pid;
        ApplicationActivationOptions options;   // Of an activation.
        bool operator==(const Request&) const = default;
    };
    // Every request made of any application, in order; reset() forgets them.
    static std::vector<Request> requests();
    static void reset();

private:
    system::RunningApplication m_info;
};

} // namespace platform::appkit
