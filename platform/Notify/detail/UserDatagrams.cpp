// UserDatagrams: the per-user folder, posting to every socket in it, and one process's socket with its reader.
#include "platform/Notify/detail/UserDatagrams.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"
#include "platform/Mach/Bootstrap.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

namespace platform::notify::detail {

namespace {

constexpr std::string_view kSuffix = ".sock";

bool addressOf(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel's word on who sent the datagram; nothing the sender wrote counts.
std::optional<Sender> senderOf(msghdr& message)
{
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level != SOL_SOCKET || entry->cmsg_type != SCM_CREDENTIALS
            || entry->cmsg_len != CMSG_LEN(sizeof(ucred)))
            continue;
        ucred credentials;
        std::memcpy(&credentials, CMSG_DATA(entry), sizeof(credentials));
        return Sender{credentials.uid, credentials.pid};
    }
    return std::nullopt;
}

void drain(int fd, size_t maximumLength, const Inbox::Receiver& receive)
{
    // One byte more than the largest datagram, so a longer one shows as truncated.
    std::vector<uint8_t> buffer(maximumLength + 1);
    for (;;) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec vector {buffer.data(), buffer.size()};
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
        if (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC) || size_t(length) > maximumLength)
            continue;
        std::optional<Sender> sender = senderOf(message);
        if (!sender || sender->uid != geteuid())
            continue;
        receive(std::span<const uint8_t>(buffer.data(), size_t(length)), *sender);
    }
}

// The socket files this process bound, with the process that bound each, so that a forked child's exit leaves
// its parent's alone. Never destroyed: the exit handler reads it after static destructors may have run.
struct BoundFiles {
    std::mutex mutex;
    std::vector<std::pair<pid_t, std::string>> paths;
};

BoundFiles& boundFiles()
{
    static BoundFiles* files = [] {
        auto* made = new BoundFiles;
        std::atexit(removeSocketFiles);
        return made;
    }();
    return *files;
}

void remember(const std::string& path)
{
    BoundFiles& files = boundFiles();
    std::lock_guard lock(files.mutex);
    files.paths.emplace_back(getpid(), path);
}

void forget(const std::string& path)
{
    BoundFiles& files = boundFiles();
    std::lock_guard lock(files.mutex);
    std::erase_if(files.paths, [&](const auto& entry) { return entry.second == path; });
}

} // namespace

void removeSocketFiles()
{
    BoundFiles& files = boundFiles();
    std::lock_guard lock(files.mutex);
    const pid_t self = getpid();
    for (const auto& [owner, path] : files.paths) {
        if (owner == self)
            (void)unlink(path.c_str());
    }
    std::erase_if(files.paths, [self](const auto& entry) { return entry.first == self; });
}

std::string userDirectory(std::string_view leaf)
{
    return platform::mach::bootstrapSubfolder(leaf);
}

bool sendToEvery(const std::string& directory, std::span<const uint8_t> bytes)
{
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
            sent = sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        } while (sent < 0 && errno == EINTR);
        // Nobody reads a socket whose process ended: its file is left over.
        if (sent < 0 && errno == ECONNREFUSED)
            (void)unlink(path.c_str());
    }
    close(fd);
    closedir(listing);
    return true;
}

Inbox::Inbox(std::string queueName, size_t maximumLength, Receiver receive)
    : m_queueName(std::move(queueName))
    , m_maximumLength(maximumLength)
    , m_receive(std::make_shared<Receiver>(std::move(receive)))
{
}

Inbox::~Inbox()
{
    leave();
}

bool Inbox::join(const std::string& directory)
{
    if (m_fd >= 0 && directory == m_directory)
        return true;
    leave();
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
    // bind() leaves the socket as the umask has it; the folder keeps others
    // out already, and the socket itself says so too, whatever the umask.
    if (chmod(path.c_str(), 0600) != 0) {
        (void)unlink(path.c_str());
        close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_directory = directory;
    remember(path);
    m_source = dispatch::Source::createRead(fd, dispatch::Queue::createSerial(m_queueName),
        [fd, maximumLength = m_maximumLength, receive = m_receive] { drain(fd, maximumLength, *receive); });
    return true;
}

void Inbox::leave()
{
    if (!m_source)
        return;
    // The socket closes once a drain already queued is done with it.
    int previous = m_fd;
    m_source->setCancelHandler([previous] { close(previous); });
    m_source->cancel();
    m_source.reset();
    (void)unlink(m_path.c_str());
    forget(m_path);
    m_fd = -1;
}

} // namespace platform::notify::detail
