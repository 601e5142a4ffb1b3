// ComponentRegistrar: ending the stand-in registrar drops the registry of this process.
#include "platform/AudioToolbox/ComponentRegistrar.h"

#include "platform/AudioToolbox/ComponentRegistry.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace platform::audiotoolbox {

namespace {
// Counts endings in this process, drops the current registry and, if asked through the
// environment, logs the event. Logging is best effort: a failure is ignored.
std::atomic<int> s_terminations {0};
}

void ComponentRegistrar::terminate()
{
    ++s_terminations;
    ComponentRegistry::setCurrent(nullptr);
    const char* log = std::getenv("TONARA_AU_REGISTRAR_LOG");
    if (!log || !*log)
        return;
    // O_APPEND puts each write at the file's current end, so several processes can share one log
    // without overwriting lines.
    int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[64];
    int length = std::snprintf(line, sizeof line, "terminated by %d\n", int(::getpid()));
    if (length > 0)
        (void)!::write(fd, line, size_t(length));
    ::close(fd);
}

int ComponentRegistrar::terminations()
{
    return s_terminations;
}

} // namespace platform::audiotoolbox
