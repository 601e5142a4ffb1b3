// RemoteSocket: sendmsg and recvmsg with descriptors passed as rights.
#include "platform/Mach/RemoteSocket.h"

#include "platform/Foundation/Check.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace platform::mach {

namespace {

// Room for the largest set of passed descriptors, on the stack: the link's
// thread receives without allocating for the control data.
struct ControlBuffer {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(int) * kRemoteMaximumPassed)];
};

} // namespace

ssize_t sendRemotePacket(int socket, std::span<const std::byte> bytes, std::span<const int> fds)
{
    platform::check(fds.size() <= kRemoteMaximumPassed, "more descriptors than one packet passes");
    iovec vector {const_cast<std::byte*>(bytes.data()), bytes.size()};
    msghdr header {};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    ControlBuffer control;
    if (!fds.empty()) {
        header.msg_control = control.bytes;
        header.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(rights), fds.data(), sizeof(int) * fds.size());
    }
    return sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
}

ssize_t receiveRemotePacket(
    int socket, std::span<std::byte> buffer, size_t maximumFds, std::vector<RemoteFd>& fds, bool& truncated)
{
    platform::check(maximumFds <= kRemoteMaximumPassed, "more descriptors than one packet passes");
    ControlBuffer control;
    iovec vector {buffer.data(), buffer.size()};
    msghdr header {};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    header.msg_control = control.bytes;
    header.msg_controllen = CMSG_SPACE(sizeof(int) * maximumFds);
    ssize_t got;
    do {
        got = recvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    fds.clear();
    truncated = false;
    if (got <= 0)
        return got;
    for (cmsghdr* message = CMSG_FIRSTHDR(&header); message; message = CMSG_NXTHDR(&header, message)) {
        if (message->cmsg_level != SOL_SOCKET || message->cmsg_type != SCM_RIGHTS)
            continue;
        size_t count = (message->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t index = 0; index < count; ++index) {
            int passed;
            std::memcpy(&passed, CMSG_DATA(message) + index * sizeof(int), sizeof(int));
            fds.emplace_back(passed);
        }
    }
    truncated = header.msg_flags & (MSG_TRUNC | MSG_CTRUNC);
    return got;
}

} // namespace platform::mach
