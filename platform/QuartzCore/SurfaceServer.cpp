// platform::quartz::SurfaceServer: the serving thread, its questions answered on the main thread, and the asking side.
#include "platform/QuartzCore/SurfaceServer.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/QuartzCore/SurfaceDirectory.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform::quartz {

namespace {

constexpr int kAnswerTimeoutMs = 2000;

Error serverError(const std::string& what)
{
    return Error{"platform.quartz.SurfaceServer", 1, "No surface: " + what + "."};
}

bool fillAddress(sockaddr_un& address, const std::string& path)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// One question: a context id in, a status byte and perhaps a descriptor out.
void answer(int connection)
{
    pollfd waiting {connection, POLLIN, 0};
    uint32_t contextId = 0;
    if (::poll(&waiting, 1, kAnswerTimeoutMs) != 1 || ::recv(connection, &contextId, sizeof contextId, 0) != 4)
        return;
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return;
    auto found = std::make_shared<std::optional<int>>();
    auto done = std::make_shared<dispatch::Semaphore>(0);
    dispatch::RunLoop::main().perform([=] {
        auto fd = SurfaceDirectory::lookUp(contextId, peer.pid, peer.uid);
        if (fd)
            *found = *fd;
        done->signal();
    });
    if (!done->wait(std::chrono::milliseconds(kAnswerTimeoutMs)))
        return;
    char status = found->has_value() ? 1 : 0;
    iovec part {&status, 1};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (*found) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &**found, sizeof(int));
    }
    (void)::sendmsg(connection, &message, MSG_NOSIGNAL);
    if (*found)
        ::close(**found);
}

} // namespace

std::string SurfaceServer::socketPath(pid_t ownerPid)
{
    std::string directory = mach::bootstrapDirectory();
    if (directory.empty())
        return {};
    return directory + "/surfaces-" + std::to_string(ownerPid);
}

Result<void> SurfaceServer::start()
{
    static std::mutex lock;
    static bool started = false;
    std::lock_guard guard(lock);
    if (started)
        return {};
    sockaddr_un address;
    const std::string path = socketPath(::getpid());
    if (!fillAddress(address, path))
        return serverError("no bootstrap directory");
    int listening = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listening < 0)
        return serverError("no socket");
    ::unlink(path.c_str());
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listening, 16) != 0) {
        ::close(listening);
        return serverError("cannot listen at " + path);
    }
    ::chmod(path.c_str(), 0600);
    // Serves for the life of the process, as the window server does.
    std::thread([listening] {
        for (;;) {
            int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            answer(connection);
            ::close(connection);
        }
    }).detach();
    started = true;
    return {};
}

Result<int> SurfaceServer::lookUp(pid_t ownerPid, uint32_t contextId)
{
    sockaddr_un address;
    if (contextId == 0 || !fillAddress(address, socketPath(ownerPid)))
        return serverError("no such context");
    int connection = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return serverError("no socket");
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::send(connection, &contextId, sizeof contextId, MSG_NOSIGNAL) != 4) {
        ::close(connection);
        return serverError("the owner does not answer");
    }
    pollfd waiting {connection, POLLIN, 0};
    char status = 0;
    iovec part {&status, 1};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = ::poll(&waiting, 1, 2 * kAnswerTimeoutMs) == 1 ? ::recvmsg(connection, &message, MSG_CMSG_CLOEXEC) : -1;
    ::close(connection);
    int fd = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); received == 1 && header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS
            && header->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
    }
    if (received != 1 || status != 1 || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        return serverError("refused");
    }
    return fd;
}

} // namespace platform::quartz
