// platform::quartz::SurfaceServer: a surface by context id, from the window server wherever it serves.
#include "platform/QuartzCore/SurfaceServer.h"

#include "platform/QuartzCore/WindowServer.h"

namespace platform::quartz {

Result<int> SurfaceServer::lookUp(uint32_t contextId)
{
    return WindowServer::lookUpSurface(contextId);
}

} // namespace platform::quartz
