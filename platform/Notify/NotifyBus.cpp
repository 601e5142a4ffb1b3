// NotifyBus: the process's socket on the bus, its observers, and posting to every socket of the directory.
#include "NotifyBus.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"
#include "platform/Mach/Bootstrap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace platform::notify {

namespace {

constexpr std::string_view kSuffix = ".sock";

bool validName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaximumNameLength;
}

// The bus directory, made on first use; empty when it is not this user's alone.
std::string busDirectory()
{
    std::string bootstrap = platform::mach::bootstrapDirectory();
    if (bootstrap.empty())
        return {};
    std::string directory = bootstrap + "/.notify";
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat status;
    if (lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid()
        || (status.st_mode & 077) != 0)
        return {};
    return directory;
}

bool addressOf(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

struct Observer {
    std::string name;
    std::shared_ptr<dispatch::Queue> queue;
    std::function<void()> handler;
    std::atomic<bool> active {true};
};

// The process's end of the bus: one socket, read on a queue of its own.
class Bus {
public:
    static Bus& shared()
    {
        static Bus* bus = new Bus(); // never destroyed: sources may still read at exit
        return *bus;
    }

    std::shared_ptr<void> observe(std::string name, std::shared_ptr<dispatch::Queue> queue, std::function<void()> handler)
    {
        if (!validName(name) || !queue || !handler)
            return nullptr;
        std::lock_guard lock(m_lock);
        // A process that moves to another bootstrap directory (tests do) observes there from now on.
        std::string directory = busDirectory();
        if (directory.empty())
            return nullptr;
        if ((m_fd < 0 || directory != m_directory) && !join(directory))
            return nullptr;
        auto observer = std::make_shared<Observer>();
        observer->name = std::move(name);
        observer->queue = std::move(queue);
        observer->handler = std::move(handler);
        m_observers.emplace(observer->name, observer);
        // The token ends the observation; the observer itself may still sit in a queued delivery.
        return std::shared_ptr<void>(observer.get(), [this, observer](void*) {
            observer->active.store(false);
            std::lock_guard lock(m_lock);
            auto [first, last] = m_observers.equal_range(observer->name);
            for (auto entry = first; entry != last; ++entry) {
                if (entry->second == observer) {
                    m_observers.erase(entry);
                    break;
                }
            }
        });
    }

private:
    // Binds the process's socket in `directory`, leaving the one before; under m_lock.
    bool join(const std::string& directory)
    {
        if (m_source) {
            // The socket closes once a drain already queued is done with it.
            int previous = m_fd;
            m_source->setCancelHandler([previous] { close(previous); });
            m_source->cancel();
            m_source.reset();
            (void)unlink(m_path.c_str());
            m_fd = -1;
        }
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        int on = 1;
        (void)setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
        std::random_device random;
        std::string path = directory + "/" + std::to_string(getpid()) + "-" + std::to_string(random()) + std::string(kSuffix);
        sockaddr_un address;
        if (!addressOf(path, address) || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            close(fd);
            return false;
        }
        m_fd = fd;
        m_path = path;
        m_directory = directory;
        m_source = dispatch::Source::createRead(
            fd, dispatch::Queue::createSerial("platform.notify"), [this, fd] { drain(fd); });
        return true;
    }

    void drain(int fd)
    {
        for (;;) {
            char name[kMaximumNameLength + 1];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
            iovec vector {name, sizeof(name)};
            msghdr message {};
            message.msg_iov = &vector;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            ssize_t length = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (length < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC) || !fromThisUser(message))
                continue;
            deliver(std::string(name, size_t(length)));
        }
    }

    // The kernel's word on who sent the datagram; nothing the sender wrote counts.
    static bool fromThisUser(msghdr& message)
    {
        for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
            if (entry->cmsg_level != SOL_SOCKET || entry->cmsg_type != SCM_CREDENTIALS
                || entry->cmsg_len != CMSG_LEN(sizeof(ucred)))
                continue;
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(entry), sizeof(credentials));
            return credentials.uid == geteuid();
        }
        return false;
    }

    void deliver(const std::string& name)
    {
        if (!validName(name))
            return;
        std::vector<std::shared_ptr<Observer>> observers;
        {
            std::lock_guard lock(m_lock);
            auto [first, last] = m_observers.equal_range(name);
            for (auto entry = first; entry != last; ++entry)
                observers.push_back(entry->second);
        }
        for (const auto& observer : observers) {
            observer->queue->async([observer] {
                if (observer->active.load())
                    observer->handler();
            });
        }
    }

    std::mutex m_lock;
    int m_fd = -1; // Guarded by m_lock.
    std::string m_path;      // Guarded by m_lock.
    std::string m_directory; // Guarded by m_lock.
    std::shared_ptr<dispatch::Source> m_source; // Guarded by m_lock.
    std::multimap<std::string, std::shared_ptr<Observer>> m_observers; // Guarded by m_lock.
};

} // namespace

bool post(std::string_view name)
{
    if (!validName(name))
        return false;
    std::string directory = busDirectory();
    if (directory.empty())
        return false;
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        closedir(listing);
        return false;
    }
    while (dirent* entry = readdir(listing)) {
        std::string_view file = entry->d_name;
        if (file.size() <= kSuffix.size() || file.substr(file.size() - kSuffix.size()) != kSuffix)
            continue;
        std::string path = directory + "/" + std::string(file);
        sockaddr_un address;
        if (!addressOf(path, address))
            continue;
        ssize_t sent;
        do {
            sent = sendto(fd, name.data(), name.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        } while (sent < 0 && errno == EINTR);
        // Nobody reads a socket whose process ended: its file is left over.
        if (sent < 0 && errno == ECONNREFUSED)
            (void)unlink(path.c_str());
        // A receiver whose queue is full misses this one; the poster never waits for it.
    }
    close(fd);
    closedir(listing);
    return true;
}

std::shared_ptr<void> observe(std::string name, std::shared_ptr<dispatch::Queue> queue, std::function<void()> handler)
{
    return Bus::shared().observe(std::move(name), std::move(queue), std::move(handler));
}

} // namespace platform::notify
