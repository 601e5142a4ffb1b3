// KSRootOwnedCopy: the copy loop and the ownership on the open descriptor.
#include "KSRootOwnedCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kRoot = 0;
constexpr gid_t kWheel = 0;

int copyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        ssize_t count = read(from, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        for (ssize_t done = 0; done < count;) {
            ssize_t written = write(to, buffer + done, size_t(count - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written < 0 ? errno : EIO;
            done += written;
        }
    }
}

} // namespace

int KSCopyFileAsRoot(const std::string& source, const std::string& target, mode_t mode)
{
    // The source itself, never what a link at its name points to.
    int from = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0)
        return errno;
    struct stat status;
    const int unusable = fstat(from, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EINVAL;
    if (unusable) {
        close(from);
        return unusable;
    }
    int to = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (to < 0) {
        int error = errno;
        close(from);
        return error;
    }
    int error = copyBytes(from, to);
    close(from);
    if (!error && (fchown(to, kRoot, kWheel) != 0 || fchmod(to, mode) != 0))
        error = errno;
    if (close(to) != 0 && !error)
        error = errno;
    if (error)
        unlink(target.c_str());
    return error;
}
