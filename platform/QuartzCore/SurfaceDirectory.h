// platform::quartz::SurfaceDirectory: the window server's table of surfaces by context id, handed only to the hosts
// a context admits.
#pragma once

// A lookup names the peer that asks: it gets a descriptor of the surface
// file only when it runs as the surface owner's user and, once the context
// is restricted to one host process, only when it is that process. An id of
// 0, an unknown id or a refused lookup gives nothing. Any thread.

#include "platform/Foundation/Result.h"

#include <cstdint>
#include <sys/types.h>

namespace platform::quartz {

class SurfaceDirectory {
public:
    // Names `fd` (kept: the directory holds its own duplicate) under `contextId`, for the calling process's user.
    static void publish(uint32_t contextId, int fd);
    static void withdraw(uint32_t contextId);
    // A new descriptor of the surface file, which the caller closes.
    [[nodiscard]] static Result<int> lookUp(uint32_t contextId, pid_t requesterPid, uid_t requesterUid);
};

} // namespace platform::quartz
