// RemoteSocket: sendmsg and recvmsg with descriptors passed as rights.
#include "platform/Mach/RemoteSocket.h"

#include "platform/Dispatch/LinkedMessages.h"
#include "platform/Foundation/Check.h"
#include "platform/Mach/detail/UncancellableCalls.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace platform::mach {

namespace {

// Room for the largest set of passed descriptors and the sender's
// credentials, on the stack: the link's thread receives without allocating
// for the control data.
struct ControlBuffer {
    // Two separate CMSG_SPACE terms, because each control record has its own header and padding;
    // one term for the summed payloads would come out too small.
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(int) * kRemoteMaximumPassed) + CMSG_SPACE(sizeof(ucred))];
};

} // namespace

ssize_t sendRemotePacket(int socket, std::span<const std::byte> bytes, std::span<const int> fds)
{
    return sendRemotePacket(socket, bytes, {}, fds);
}

ssize_t sendRemotePacket(int socket, std::span<const std::byte> head,
    std::span<const std::span<const std::byte>> tail, std::span<const int> fds)
{
    platform::check(fds.size() <= kRemoteMaximumPassed, "more descriptors than one packet passes");
    platform::check(tail.size() <= kRemoteMaximumItems, "more parts than one packet gathers");
    // Left uninitialised: msg_iovlen below covers just the head and the parts of the tail that are
    // filled in.
    std::array<iovec, 1 + kRemoteMaximumItems> vectors;
    // iovec has no const form; sendmsg only reads through the pointer, so the cast changes nothing
    // in the caller's bytes.
    vectors[0] = iovec {const_cast<std::byte*>(head.data()), head.size()};
    for (size_t index = 0; index < tail.size(); ++index)
        vectors[1 + index] = iovec {const_cast<std::byte*>(tail[index].data()), tail[index].size()};
    msghdr header {};
    header.msg_iov = vectors.data();
    header.msg_iovlen = 1 + tail.size();
    ControlBuffer control;
    // Without descriptors the control fields keep the null and zero of `header {}`, and the packet
    // carries no rights record.
    if (!fds.empty()) {
        header.msg_control = control.bytes;
        header.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(rights), fds.data(), sizeof(int) * fds.size());
    }
    // Called before the system call, since the far end may have the packet before sendmsg returns
    // here; a failed send is reported by notSent() afterwards.
    platform::dispatch::linked_messages::leaving();
    const ssize_t sent = detail::uncancellableSendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0)
        platform::dispatch::linked_messages::notSent();
    return sent;
}

namespace {

// Takes the descriptors of every SCM_RIGHTS record of `header` into `fds`,
// and the sending process of its SCM_CREDENTIALS record (0 without one).
int32_t takePassed(msghdr& header, std::vector<RemoteFd>& fds)
{
    int32_t sender = 0;
    // One packet can bring both a credentials record and a rights record, so the walk goes on to
    // the end whichever comes first.
    for (cmsghdr* message = CMSG_FIRSTHDR(&header); message; message = CMSG_NXTHDR(&header, message)) {
        if (message->cmsg_level == SOL_SOCKET && message->cmsg_type == SCM_CREDENTIALS
            && message->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(message), sizeof(credentials));
            sender = credentials.pid;
            continue;
        }
        if (message->cmsg_level != SOL_SOCKET || message->cmsg_type != SCM_RIGHTS)
            continue;
        // cmsg_len counts the record's header as well as its data. With a 16-byte header, three
        // descriptors give 28, and (28 - 16) / 4 is 3 again.
        size_t count = (message->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t index = 0; index < count; ++index) {
            int passed;
            std::memcpy(&passed, CMSG_DATA(message) + index * sizeof(int), sizeof(int));
            fds.emplace_back(passed);
        }
    }
    return sender;
}

} // namespace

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
    header.msg_controllen = CMSG_SPACE(sizeof(int) * maximumFds) + CMSG_SPACE(sizeof(ucred));
    ssize_t got;
    do {
        // Close-on-exec is set by the kernel as it installs the descriptors, so no other thread
        // can fork and exec between their arrival and a later fcntl.
        got = detail::uncancellableRecvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    fds.clear();
    truncated = false;
    if (got <= 0)
        return got;
    takePassed(header, fds);
    truncated = header.msg_flags & (MSG_TRUNC | MSG_CTRUNC);
    // Its reader handles it before it waits again.
    platform::dispatch::linked_messages::queued();
    return got;
}

RemotePacketBatch::RemotePacketBatch()
    : m_block(new std::byte[kPackets * kBufferStride + 4096])
{
    const auto block = reinterpret_cast<uintptr_t>(m_block.get());
    // Rounds up to a page, then steps half a page in. A block at 5000 gives (5000 + 4095) / 4096 =
    // 2, so page 8192 and first buffer 10240.
    m_buffers = reinterpret_cast<std::byte*>((block + 4095) / 4096 * 4096 + kBufferOffset);
}

int RemotePacketBatch::receiveOne(int socket)
{
    // Slot 0 alone is renewed; slot 1 still shows whatever an earlier receive() left there and
    // must not be read after this call.
    m_fds[0].clear();
    m_vectors[0] = {buffer(0), kRemoteMaximumPacket};
    msghdr& header = m_headers[0].msg_hdr;
    header = {};
    header.msg_iov = &m_vectors[0];
    header.msg_iovlen = 1;
    header.msg_control = m_control[0].bytes;
    header.msg_controllen = sizeof(m_control[0].bytes);
    m_headers[0].msg_len = 0;
    ssize_t got;
    do {
        got = detail::uncancellableRecvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    // A result of 0 is not a failure: it is returned as one packet of length 0, the sign that the
    // far end is gone.
    if (got < 0)
        return -1;
    m_headers[0].msg_len = unsigned(got);
    m_senders[0] = takePassed(header, m_fds[0]);
    return 1;
}

int RemotePacketBatch::receive(int socket)
{
    for (size_t index = 0; index < kPackets; ++index) {
        // Closes the descriptors that the caller did not take from the previous batch.
        m_fds[index].clear();
        m_vectors[index] = {buffer(index), kRemoteMaximumPacket};
        msghdr& header = m_headers[index].msg_hdr;
        // Built anew for each call, because the kernel writes the received control length and
        // flags back into the header.
        header = {};
        header.msg_iov = &m_vectors[index];
        header.msg_iovlen = 1;
        header.msg_control = m_control[index].bytes;
        header.msg_controllen = sizeof(m_control[index].bytes);
        m_headers[index].msg_len = 0;
    }
    int got;
    do {
        got = detail::uncancellableRecvmmsg(
            socket, m_headers.data(), kPackets, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    // Does nothing when got is -1. Slots from got onwards have length 0 and no descriptors, but
    // their m_senders entry is still that of an earlier packet.
    for (int index = 0; index < got; ++index)
        m_senders[size_t(index)] = takePassed(m_headers[size_t(index)].msg_hdr, m_fds[size_t(index)]);
    return got;
}

std::span<const std::byte> RemotePacketBatch::packet(size_t index) const
{
    // A view into the batch's own buffer, which the next receive overwrites. msg_len is the number
    // of bytes copied, so it stays within the buffer even for a truncated packet.
    return {buffer(index), m_headers[index].msg_len};
}

bool RemotePacketBatch::truncated(size_t index) const
{
    return m_headers[index].msg_hdr.msg_flags & (MSG_TRUNC | MSG_CTRUNC);
}

} // namespace platform::mach
