#include "platform/System/SessionGroup.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace platform::system {

void lowerSessionGroupToNiceValue()
{
    if (getsid(0) != getpid())
        return;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (nice <= 0 || errno != 0)
        return;
    const int group = open("/proc/self/autogroup", O_WRONLY | O_CLOEXEC);
    if (group < 0)
        return;
    char text[8];
    const auto written = std::to_chars(text, text + sizeof text, nice);
    // A kernel that refuses leaves the group as it was: the process still runs.
    [[maybe_unused]] const ssize_t ignored = write(group, text, size_t(written.ptr - text));
    close(group);
}

} // namespace platform::system
