// platform::quartz::SurfaceDirectory: publishing to the window server, and its check for a peer.
#include "platform/QuartzCore/SurfaceDirectory.h"

#include "platform/QuartzCore/WindowServer.h"

namespace platform::quartz {

void SurfaceDirectory::publish(uint32_t contextId, int fd)
{
    WindowServer::publishSurface(contextId, fd);
}

void SurfaceDirectory::withdraw(uint32_t contextId)
{
    WindowServer::withdrawSurface(contextId);
}

Result<int> SurfaceDirectory::lookUp(uint32_t contextId, pid_t requesterPid, uid_t requesterUid)
{
    return WindowServer::lookUpSurfaceAs(contextId, requesterPid, requesterUid);
}

} // namespace platform::quartz
