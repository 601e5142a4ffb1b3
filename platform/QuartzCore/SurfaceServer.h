// platform::quartz::SurfaceServer: this process's surfaces handed to hosts in other processes, over a socket of the
// user's bootstrap directory, as the window server hands them out.
#pragma once

// A host asks the owner process by its pid for the surface of a context id;
// the owner answers with a descriptor of the sealed surface file only when
// SurfaceDirectory admits the asking process (its user, and the context's
// restriction), judged by the socket's peer credentials, never by what the
// asker says of itself. The serving thread hands each question to the main
// thread, where the contexts live. Any thread.

#include "platform/Foundation/Result.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform::quartz {

class SurfaceServer {
public:
    // Starts serving; later calls change nothing. Needs a running main run loop to answer.
    [[nodiscard]] static Result<void> start();
    // A descriptor of the surface of `contextId` in process `ownerPid`, which the caller closes.
    [[nodiscard]] static Result<int> lookUp(pid_t ownerPid, uint32_t contextId);
    static std::string socketPath(pid_t ownerPid);
};

} // namespace platform::quartz
