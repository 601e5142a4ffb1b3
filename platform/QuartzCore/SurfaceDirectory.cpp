// platform::quartz::SurfaceDirectory: surfaces by context id, with the owner's user and the context's restriction.
#include "platform/QuartzCore/SurfaceDirectory.h"

#include "platform/QuartzCore/Context.h"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace platform::quartz {

namespace {

struct Entry {
    int fd;
    uid_t owner;
};

struct Table {
    std::mutex lock;
    std::map<uint32_t, Entry> entries; // Guarded by lock.
};

Table& table()
{
    static auto* shared = new Table;
    return *shared;
}

Error refused(const std::string& why)
{
    return Error{"platform.quartz.SurfaceDirectory", 1, "No surface: " + why + "."};
}

} // namespace

void SurfaceDirectory::publish(uint32_t contextId, int fd)
{
    if (contextId == 0)
        return;
    int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return;
    std::lock_guard guard(table().lock);
    auto [found, added] = table().entries.try_emplace(contextId, Entry{own, ::geteuid()});
    if (!added) {
        ::close(found->second.fd);
        found->second = Entry{own, ::geteuid()};
    }
}

void SurfaceDirectory::withdraw(uint32_t contextId)
{
    std::lock_guard guard(table().lock);
    auto found = table().entries.find(contextId);
    if (found == table().entries.end())
        return;
    ::close(found->second.fd);
    table().entries.erase(found);
}

Result<int> SurfaceDirectory::lookUp(uint32_t contextId, pid_t requesterPid, uid_t requesterUid)
{
    if (contextId == 0)
        return refused("context 0");
    auto context = Context::withId(contextId);
    if (!context)
        return refused("unknown context");
    if (!context->admitsHost(requesterPid))
        return refused("the context is restricted to another host");
    std::lock_guard guard(table().lock);
    auto found = table().entries.find(contextId);
    if (found == table().entries.end())
        return refused("nothing drawn for the context");
    if (found->second.owner != requesterUid)
        return refused("another user's surface");
    int fd = ::fcntl(found->second.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return refused("the surface file cannot be shared");
    return fd;
}

} // namespace platform::quartz
