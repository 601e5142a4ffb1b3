// platform::quartz::SurfaceServer: the surface of a context of any process, asked of the window server.
#pragma once

// The window server answers by the asker's peer credentials (SurfaceDirectory
// holds the rule); the descriptor travels by SCM_RIGHTS when it serves in
// another process. Any thread.

#include "platform/Foundation/Result.h"

#include <cstdint>

namespace platform::quartz {

class SurfaceServer {
public:
    // A descriptor of the surface of `contextId`, which the caller closes.
    [[nodiscard]] static Result<int> lookUp(uint32_t contextId);
};

} // namespace platform::quartz
