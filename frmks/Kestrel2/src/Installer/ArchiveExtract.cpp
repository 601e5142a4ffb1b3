// ArchiveExtract: the destination's directories, then the records, each written through directory descriptors.
#include "KSPayloadArchive.h"

#include "KSPayloadRecordStream.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr mode_t kAppliedModeBits = 06777;

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) { }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The destination's components, or nothing (ENOENT) for a relative path or
// one with a "." or ".." component; empty components are skipped.
bool splitDestination(std::string_view destination, std::vector<std::string>& components)
{
    if (destination.empty() || destination.front() != '/')
        return false;
    while (!destination.empty()) {
        size_t slash = destination.find('/');
        std::string_view component = destination.substr(0, slash);
        if (component == "." || component == "..")
            return false;
        if (!component.empty())
            components.emplace_back(component);
        if (slash == std::string_view::npos)
            break;
        destination.remove_prefix(slash + 1);
    }
    return true;
}

// Access and modification time both, to the microsecond.
int setTimes(int fd, uint32_t seconds, uint32_t nanoseconds)
{
    const timespec time {time_t(seconds), long(nanoseconds / 1000 * 1000)};
    const timespec times[2] {time, time};
    return futimens(fd, times) == 0 ? 0 : errno;
}

// Owner first: on Linux a change of owner clears the set-id bits, so the mode
// is applied after it.
int setOwnerAndMode(int fd, const struct stat& reference, mode_t mode)
{
    if (fchown(fd, reference.st_uid, reference.st_gid) != 0)
        return errno;
    return fchmod(fd, mode & kAppliedModeBits) == 0 ? 0 : errno;
}

// Writes one checked record stream below the destination. The current
// directory is always an open descriptor, and every entry is created or
// opened relative to it without following links, so nothing planted in the
// tree (or left there by an earlier install) can redirect a write outside it.
class Extraction {
public:
    Extraction(bool keepDirectories) : m_keepDirectories(keepDirectories) { }

    // Walks the destination from "/", creating what is missing with the
    // owner, group and mode of the directory above it.
    int openDestination(const std::vector<std::string>& components)
    {
        Descriptor current(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!current.valid() || fstat(current.get(), &m_reference) != 0)
            return errno;
        for (const std::string& component : components) {
            bool created = false;
            if (mkdirat(current.get(), component.c_str(), 0700) == 0)
                created = true;
            else if (errno != EEXIST)
                return errno;
            // The destination is the caller's own path: links in it are followed.
            Descriptor next(openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!next.valid())
                return errno;
            if (created) {
                if (int error = setOwnerAndMode(next.get(), m_reference, m_reference.st_mode))
                    return error;
            }
            if (fstat(next.get(), &m_reference) != 0)
                return errno;
            current = std::move(next);
        }
        m_directories.push_back(std::move(current));
        return 0;
    }

    int write(const KSPayloadRecord& record)
    {
        switch (static_cast<KSPayloadRecordType>(record.type)) {
        case KSPayloadRecordType::EnterDirectory:
            return enterDirectory(record);
        case KSPayloadRecordType::LeaveDirectory:
            return leaveDirectory();
        case KSPayloadRecordType::File:
            return writeFile(record);
        case KSPayloadRecordType::SymbolicLink:
            return writeLink(record);
        }
        return ENOSYS;
    }

private:
    int current() const { return m_directories.back().get(); }

    int enterDirectory(const KSPayloadRecord& record)
    {
        const std::string name(record.name);
        if (!m_keepDirectories) {
            if (int error = ArchiveDeleteAt(current(), name.c_str()))
                return error;
        }
        struct stat existing;
        bool exists = fstatat(current(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT)
            return errno;
        // A link where a directory belongs is replaced, never entered.
        if (exists && S_ISLNK(existing.st_mode)) {
            if (unlinkat(current(), name.c_str(), 0) != 0)
                return errno;
            exists = false;
        }
        if (!exists && mkdirat(current(), name.c_str(), 0700) != 0)
            return errno;
        Descriptor directory(openat(current(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!directory.valid())
            return errno;
        if (!exists) {
            if (int error = setOwnerAndMode(directory.get(), m_reference, record.mode))
                return error;
            if (int error = setTimes(directory.get(), record.seconds, record.nanoseconds))
                return error;
        } else if ((record.mode & kAppliedModeBits) != 0) {
            if (fchmod(directory.get(), (existing.st_mode | record.mode) & kAppliedModeBits) != 0)
                return errno;
            const bool older = existing.st_mtim.tv_sec < time_t(record.seconds)
                || (existing.st_mtim.tv_sec == time_t(record.seconds) && existing.st_mtim.tv_nsec < long(record.nanoseconds));
            if (older) {
                if (int error = setTimes(directory.get(), record.seconds, record.nanoseconds))
                    return error;
            }
        }
        if (fstat(directory.get(), &m_reference) != 0)
            return errno;
        m_directories.push_back(std::move(directory));
        return 0;
    }

    // The entries that follow keep the owner and group of the directory
    // entered last: the reference status does not change here.
    int leaveDirectory()
    {
        m_directories.pop_back();
        struct stat status;
        return fstat(current(), &status) == 0 ? 0 : errno;
    }

    int writeFile(const KSPayloadRecord& record)
    {
        const std::string name(record.name);
        if (int error = ArchiveDeleteAt(current(), name.c_str()))
            return error;
        // O_EXCL with O_NOFOLLOW: the name was just cleared, so anything found
        // there now was put there meanwhile and is not written through.
        Descriptor file(openat(current(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid())
            return errno;
        int error = writeContents(file.get(), record);
        if (error)
            unlinkat(current(), name.c_str(), 0);
        return error;
    }

    int writeContents(int fd, const KSPayloadRecord& record)
    {
        size_t written = 0;
        while (written < record.contents.size()) {
            ssize_t count = ::write(fd, record.contents.data() + written, record.contents.size() - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return EIO;
            written += size_t(count);
        }
        if (int error = setOwnerAndMode(fd, m_reference, record.mode))
            return error;
        return setTimes(fd, record.seconds, record.nanoseconds);
    }

    // A link's own mode means nothing on Linux, and it keeps the creator's owner.
    int writeLink(const KSPayloadRecord& record)
    {
        const std::string name(record.name);
        if (int error = ArchiveDeleteAt(current(), name.c_str()))
            return error;
        const std::string target(record.target);
        return symlinkat(target.c_str(), current(), name.c_str()) == 0 ? 0 : errno;
    }

    const bool m_keepDirectories;
    struct stat m_reference {};
    std::vector<Descriptor> m_directories;   // The destination first, the current directory last.
};

} // namespace

int ArchiveExtract(std::span<const uint8_t> archive, const char* destination, int keepDirectories)
{
    std::vector<std::string> components;
    if (!destination || !splitDestination(destination, components))
        return ENOENT;
    size_t destinationLength = 1;
    if (!components.empty()) {
        destinationLength = 0;
        for (const std::string& component : components)
            destinationLength += 1 + component.size();
    }
    if (destinationLength >= kPayloadPathLimit)
        return ENAMETOOLONG;

    KSPayloadRecordStream stream;
    if (int error = stream.read(archive, destinationLength))
        return error;

    Extraction extraction(keepDirectories != 0);
    if (int error = extraction.openDestination(components))
        return error;
    for (const KSPayloadRecord& record : stream.records()) {
        if (int error = extraction.write(record))
            return error;
    }
    return stream.unknownTypeFollows() ? ENOSYS : 0;
}
