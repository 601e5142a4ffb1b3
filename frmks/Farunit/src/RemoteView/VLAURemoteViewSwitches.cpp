// VLAURemoteViewSwitches: the trace switch with its private log, and the keyboard mode.
#include "VLAURemoteViewSwitches.h"

#include "platform/System/OperatingSystemVersion.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kTriggerPath = "/tmp/RemoteView-trace";

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace

int VLAURemoteViewOpenPrivateLog(const std::string& path)
{
    // A shared folder's predictable name: never follow a link planted there,
    // and never append to a file someone else made or can read.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool VLAURemoteViewTraceSwitch(const std::optional<std::string>& environment, const std::string& triggerPath)
{
    if (environment)
        return true;
    struct stat status {};
    // Only a file of our own user counts: another user cannot switch our tracing on.
    return ::lstat(triggerPath.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

bool VLAURemoteViewTraceEnabled()
{
    static const bool enabled = [] {
        auto variable = environment("RV_EVENT_TRACE");
        if (!VLAURemoteViewTraceSwitch(variable, kTriggerPath))
            return false;
        if (!variable) {
            int fd = VLAURemoteViewOpenPrivateLog(std::string(kTriggerPath) + "-" + std::to_string(::getpid()) + ".log");
            if (fd >= 0) {
                ::dup2(fd, STDERR_FILENO);
                ::close(fd);
            }
        }
        return true;
    }();
    return enabled;
}

VLAURemoteViewKeyboardMode VLAURemoteViewKeyboardModeFor(const std::optional<std::string>& environment,
    int systemMajorVersion)
{
    if (environment == "defer")
        return VLAURemoteViewKeyboardMode::Defer;
    if (environment == "focus")
        return VLAURemoteViewKeyboardMode::Focus;
    return systemMajorVersion >= 27 ? VLAURemoteViewKeyboardMode::Defer : VLAURemoteViewKeyboardMode::Focus;
}

VLAURemoteViewKeyboardMode VLAURemoteViewCurrentKeyboardMode()
{
    static const VLAURemoteViewKeyboardMode mode = VLAURemoteViewKeyboardModeFor(environment("RV_KEYBOARD_MODE"),
        platform::system::OperatingSystemVersion::current().major);
    return mode;
}
