// platform::system::readFileContents: one read of a file from start to end.
#include "platform/System/FileContents.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::system {

// Plain reads: a /proc file of a process that ends while it is read fails
// with ESRCH, which a stream would turn into an exception.
std::optional<std::string> readFileContents(const std::string& path)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    while (true) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count > 0) {
            content.append(buffer, static_cast<size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(descriptor);
            return std::nullopt;
        }
    }
    ::close(descriptor);
    return content;
}

} // namespace platform::system
