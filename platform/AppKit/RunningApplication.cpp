// platform::appkit::RunningApplication: one running application as the workspace shows it: who it is, whether it is
// active or hidden, and the requests to activate and unhide it.
#include "platform/AppKit/RunningApplication.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Foundation/Bundle.h"

#include <mutex>
#include <set>
#include <unistd.h>

namespace platform::appkit {

namespace {

// Guards the two containers below and is not recursive, so no function here may call another that
// locks it while holding it.
std::mutex s_mutex;
std::vector<RunningApplication::Request> s_requests;   // Guarded by s_mutex.
std::set<pid_t> s_hidden;                               // Other applications hidden; guarded by s_mutex.

// Takes the lock itself, which is why activate() and unhide() call it before they lock s_mutex.
void record(RunningApplication::Request request)
{
    std::lock_guard lock(s_mutex);
    s_requests.push_back(request);
}

} // namespace

RunningApplication RunningApplication::current()
{
    system::RunningApplication info;
    info.pid = ::getpid();
    auto bundle = foundation::Bundle::mainBundle();
    info.bundleIdentifier = bundle->bundleIdentifier().value_or("");
    info.bundleURL = bundle->bundleURL();
    // A missing localized name falls back to the process name, while a missing bundle identifier
    // stays an empty string.
    info.localizedName = Application::shared().localizedName().value_or(Application::processName());
    return RunningApplication(std::move(info));
}

bool RunningApplication::isCurrent() const
{
    return m_info.pid == ::getpid();
}

bool RunningApplication::isActive() const
{
    if (isCurrent())
        return Application::shared().isActive();
    // With nothing frontmost the answer is false; otherwise the comparison is by pid alone, so
    // differing names or bundle URLs do not matter.
    auto frontmost = Workspace::shared().frontmostApplication();
    return frontmost && *frontmost == *this;
}

bool RunningApplication::isHidden() const
{
    if (isCurrent())
        return Application::shared().isHidden();
    std::lock_guard lock(s_mutex);
    return s_hidden.contains(m_info.pid);
}

bool RunningApplication::activate(ApplicationActivationOptions options) const
{
    if (m_info.pid <= 0)
        return false;
    // Recorded before the branch, so requests for this process are logged as well; a pid of zero
    // or below has already returned and leaves no entry.
    record({Request::Kind::Activate, m_info.pid, options});
    if (isCurrent())
        Application::shared().activateIgnoringOtherApps(options & kApplicationActivateIgnoringOtherApps);
    else {
        // The lock ends with this block, before the workspace is told: code run by that call may
        // use isHidden() or requests(), which lock s_mutex again. Activating another application
        // also takes it out of the hidden set.
        std::lock_guard lock(s_mutex);
        s_hidden.erase(m_info.pid);
    }
    Workspace::shared().postFrontmostApplication(m_info);
    return true;
}

bool RunningApplication::unhide() const
{
    if (m_info.pid <= 0)
        return false;
    record({Request::Kind::Unhide, m_info.pid, 0});
    if (isCurrent()) {
        Application::shared().unhideWithoutActivation();
        return true;
    }
    // Erasing a pid that is not in the set does nothing, so unhiding a visible application also
    // answers true.
    std::lock_guard lock(s_mutex);
    s_hidden.erase(m_info.pid);
    return true;
}

// Affects what isHidden() says of other applications only; for this process that method asks
// Application and never looks in the set.
void RunningApplication::setHiddenByWindowServer(bool hidden) const
{
    std::lock_guard lock(s_mutex);
    if (hidden)
        s_hidden.insert(m_info.pid);
    else
        s_hidden.erase(m_info.pid);
}

std::vector<RunningApplication::Request> RunningApplication::requests()
{
    // The copy is made while the lock is held, so the caller's list does not change with later
    // requests.
    std::lock_guard lock(s_mutex);
    return s_requests;
}

void RunningApplication::reset()
{
    std::lock_guard lock(s_mutex);
    s_requests.clear();
    s_hidden.clear();
}

} // namespace platform::appkit
