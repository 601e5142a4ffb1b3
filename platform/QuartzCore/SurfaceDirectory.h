// platform::quartz::SurfaceDirectory: the surfaces of this process's contexts as the window server names them, and
// the window server's check of who may have one.
#pragma once

// A context's owner publishes its surface file to the WindowServer; a host
// asks it for the surface by context id (SurfaceServer). The check admits a
// peer only when it runs as the surface owner's user and, once the context
// is restricted to one host process, only when it is that process. An id of
// 0, an unknown id or a refused lookup gives nothing. Any thread.

#include "platform/Foundation/Result.h"

#include <cstdint>
#include <sys/types.h>

namespace platform::quartz {

class SurfaceDirectory {
public:
    // Names `fd` (kept: the window server holds its own duplicate) under `contextId`, a context of this process.
    static void publish(uint32_t contextId, int fd);
    static void withdraw(uint32_t contextId);
    // The window server's answer to a peer that asks, where the window server
    // lives in this process (served here, or this process's own): a new
    // descriptor of the surface file, which the caller closes.
    [[nodiscard]] static Result<int> lookUp(uint32_t contextId, pid_t requesterPid, uid_t requesterUid);
};

} // namespace platform::quartz
