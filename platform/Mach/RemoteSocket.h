// RemoteSocket: one packet and the descriptors it passes, over a socket of the cross-process transport.
#pragma once

#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/RemoteWire.h"

#include <sys/types.h>

#include <cstddef>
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

// Receives one waiting packet into `buffer`, without waiting (EINTR is
// retried), and the descriptors it passed into `fds` (cleared first; at most
// `maximumFds`, close-on-exec, closed with `fds`). Returns what recvmsg
// returns, with errno set on -1. `truncated` says that the packet or its
// descriptors did not fit: what arrived is then not what was sent. Any thread.
ssize_t receiveRemotePacket(
    int socket, std::span<std::byte> buffer, size_t maximumFds, std::vector<RemoteFd>& fds, bool& truncated);

} // namespace platform::mach
