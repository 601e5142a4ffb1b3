// WindowWarpServer: the recorded warp calls, and the switch that makes them fail.
#include "WindowWarpServer.h"

#include <mutex>

namespace {

// The lock guards both the calls and the code, which the exported C functions and the tests'
// functions reach from any thread.
struct Record {
    std::mutex lock;
    std::vector<window_warp_server::Call> calls;
    int failureCode = 0;
};

Record& record()
{
    // A local static is built on first use, and the language makes that safe when several threads
    // arrive at once.
    static Record shared;
    return shared;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int SLSMainConnectionID()
{
    return window_warp_server::kConnectionID;
}

extern "C" __attribute__((visibility("default"))) int SLSSetWindowWarp(int connection, uint32_t window, int columns, int rows,
    const TNWarpServerPoint* mesh)
{
    // A refused call is recorded too, with its arguments but an empty mesh.
    window_warp_server::Call call{connection, window, columns, rows, {}};
    // A mesh must hold rows × columns vertices; anything else is refused, as the server would refuse it.
    const bool removal = columns == 0 && rows == 0 && mesh == nullptr;
    // The upper limits keep the copy below to at most 1024 × 1024 vertices.
    const bool valid = removal || (columns > 1 && rows > 1 && columns <= 1024 && rows <= 1024 && mesh != nullptr);
    if (valid && mesh != nullptr)
        call.mesh.assign(mesh, mesh + static_cast<size_t>(columns) * static_cast<size_t>(rows));
    Record& shared = record();
    std::lock_guard guard(shared.lock);
    shared.calls.push_back(std::move(call));
    // A malformed call gets its own code, whatever failure code a test has set.
    if (!valid)
        return 1001;
    return shared.failureCode;
}

namespace window_warp_server {

__attribute__((visibility("default"))) std::vector<Call> calls()
{
    Record& shared = record();
    std::lock_guard guard(shared.lock);
    return shared.calls;
}

__attribute__((visibility("default"))) void setFailureCode(int code)
{
    Record& shared = record();
    std::lock_guard guard(shared.lock);
    shared.failureCode = code;
}

__attribute__((visibility("default"))) void reset()
{
    Record& shared = record();
    std::lock_guard guard(shared.lock);
    // The failure code is cleared along with the calls, so a failure one test asked for doesn't
    // reach the next.
    shared.calls.clear();
    shared.failureCode = 0;
}

} // namespace window_warp_server
