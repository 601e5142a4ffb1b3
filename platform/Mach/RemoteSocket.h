// RemoteSocket: one packet and the descriptors it passes, over a socket of the cross-process transport.
#pragma once

#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/RemoteWire.h"

#include <sys/types.h>

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace platform::mach {

// The most descriptors one packet passes: a right and a control block for
// each item and for the reply.
inline constexpr size_t kRemoteMaximumPassed = 2 * (kRemoteMaximumItems + 1);

// Sends `bytes` as one packet with `fds` (at most kRemoteMaximumPassed) passed
// along, once, without waiting and without SIGPIPE. Returns what sendmsg
// returns, with errno set on -1; the caller keeps its descriptors. Any thread.
ssize_t sendRemotePacket(int socket, std::span<const std::byte> bytes, std::span<const int> fds);
// The same for a packet of `head` followed by `tail` (at most
// kRemoteMaximumItems parts), so that bytes kept elsewhere need no copy into it first.
ssize_t sendRemotePacket(int socket, std::span<const std::byte> head,
    std::span<const std::span<const std::byte>> tail, std::span<const int> fds);

// Receives one waiting packet into `buffer`, without waiting (EINTR is
// retried), and the descriptors it passed into `fds` (cleared first; at most
// `maximumFds`, close-on-exec, closed with `fds`). Returns what recvmsg
// returns, with errno set on -1. `truncated` says that the packet or its
// descriptors did not fit: what arrived is then not what was sent. Any thread.
ssize_t receiveRemotePacket(
    int socket, std::span<std::byte> buffer, size_t maximumFds, std::vector<RemoteFd>& fds, bool& truncated);

// The packets waiting on one socket, received several to a system call, so
// that a reader learns that nothing more waits without asking again. The
// buffers are kept from one call to the next. One thread at a time.
class RemotePacketBatch {
public:
    static constexpr size_t kPackets = 2;

    RemotePacketBatch();
    RemotePacketBatch(const RemotePacketBatch&) = delete;
    RemotePacketBatch& operator=(const RemotePacketBatch&) = delete;

    // Receives up to kPackets waiting packets without waiting (EINTR is
    // retried). Returns how many, or -1 with errno set. A packet of no bytes
    // says that the far end is gone. Fewer than kPackets: none was left.
    int receive(int socket);
    // Receives one waiting packet, as the first, the same way. A reader
    // answered one packet at a time (a round trip) pays, in a batch, for a
    // second look that finds nothing; this one says nothing about what is left.
    int receiveOne(int socket);

    std::span<const std::byte> packet(size_t index) const;
    // The descriptors the packet passed (close-on-exec), for the caller to take.
    std::vector<RemoteFd>& fds(size_t index) { return m_fds[index]; }
    // The packet or its descriptors did not fit: what arrived is not what was sent.
    bool truncated(size_t index) const;
    // The process that sent the packet, on a socket that passes credentials
    // (SO_PASSCRED); 0 on one that does not.
    int32_t sender(size_t index) const { return m_senders[index]; }

private:
    struct alignas(cmsghdr) Control {
        char bytes[CMSG_SPACE(sizeof(int) * kRemoteMaximumPassed) + CMSG_SPACE(sizeof(ucred))];
    };
    std::array<int32_t, kPackets> m_senders {};
    // Each packet's buffer starts half a page into a page of its own. The
    // kernel copies a packet out of a buffer that starts on a page, and a
    // copy whose destination sits a few bytes past its source's offset within
    // a page makes every load wait on a store it only seems to depend on: a
    // page of memory in a packet then took eight times as long to receive as
    // the same bytes on a plain socket.
    static constexpr size_t kBufferOffset = 2048;
    static constexpr size_t kBufferStride = (kRemoteMaximumPacket + kBufferOffset + 4095) / 4096 * 4096;
    std::unique_ptr<std::byte[]> m_block;
    std::byte* m_buffers = nullptr; // kPackets of kRemoteMaximumPacket, kBufferStride apart, never cleared
    std::byte* buffer(size_t index) const { return m_buffers + index * kBufferStride; }
    std::array<Control, kPackets> m_control;
    std::array<iovec, kPackets> m_vectors {};
    std::array<mmsghdr, kPackets> m_headers {};
    std::array<std::vector<RemoteFd>, kPackets> m_fds;
};

} // namespace platform::mach
