/*
 * Finds the process behind a send right by looking up the port it leads to. A port that is no
 * RemotePort belongs to this process; for a remote one the kernel is asked through its socket.
 */
#include "platform/XPC/XPCPeerCredentials.h"

#include "platform/Mach/RemotePort.h"
#include "platform/Mach/detail/PortSpace.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform::xpc {

std::optional<PeerCredentials> peerCredentials(mach::PortName sendRight)
{
    // The copy disposition leaves the caller's own send right in place.
    mach::detail::CarriedRight right;
    if (mach::detail::PortSpace::shared().copyIn(sendRight, mach::MACH_MSG_TYPE_COPY_SEND, &right)
        != mach::KERN_SUCCESS)
        return std::nullopt;
    auto* send = std::get_if<mach::detail::SendRight>(&right);
    if (!send || !send->port() || send->port()->isDead())
        return std::nullopt;
    const auto* remote = mach::detail::portAs<mach::RemotePort>(*send->port());
    if (!remote)
        return PeerCredentials {int32_t(getpid()), uint32_t(geteuid())};
    ucred peer {};
    socklen_t length = sizeof peer;
    if (remote->fd() < 0 || getsockopt(remote->fd(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return std::nullopt;
    return PeerCredentials {int32_t(peer.pid), uint32_t(peer.uid)};
}

} // namespace platform::xpc
