// platform::quartz::WindowServer: the session's window server: context ids, the surface table, key focus, keyboard
// deferrals and the delivery of input to the process that owns its target.
#pragma once

// One process serves the window server for its bootstrap directory
// (serve()); others connect to it (connect()); a process that does neither
// keeps a window server of its own, so one process alone behaves as a
// session does. Whoever asks is known by its socket's peer credentials,
// never by what it says of itself.
//
// - Contexts: non-zero ids from one allocator, never reused; each records
//   its owner, the host process it is restricted to, its event mask and the
//   window its input reaches. A context goes with its owner's connection.
// - Surfaces: a context's surface file is handed only to a process of the
//   owner's user and, once the context is restricted, only to that process.
// - Key focus: keys go to the front process unless another took key focus
//   (stealKeyFocus) and has not given it back; a deferral assertion of the
//   focus owner sends them to a window of another process instead.
// - Input: an event for a context goes to its owner only when the context's
//   event mask has the event type's bit.
//
// Events travel as bytes that the window server never reads; the receiving
// process's handler runs on its main run loop. Any thread, except where said.

#include "platform/Foundation/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::quartz {

struct WindowServerContext {
    pid_t owner = 0;
    std::optional<pid_t> restrictedHost;
    uint64_t eventMask = 0;
    uint32_t windowNumber = 0;
};

// Where an event went: the receiving process (0: nowhere) and its window (0: its key window). An event
// meant for the asking process itself is not sent: the asker delivers it.
struct WindowServerDelivery {
    pid_t pid = 0;
    uint32_t windowNumber = 0;
};

// An event delivered to this process: for `windowNumber`, or 0 for the key window.
using WindowServerEventHandler = std::function<void(uint32_t windowNumber, std::vector<uint8_t> event)>;

class WindowServer {
public:
    // Serves the window server at the bootstrap directory; later calls for the same directory change nothing.
    [[nodiscard]] static Result<void> serve();
    // Joins the window server another process serves. A process that joined
    // keeps no window server of its own afterwards.
    [[nodiscard]] static Result<void> connect();
    // Whether this process talks to a window server of another process.
    static bool isConnected();
    static std::string socketPath();

    // Contexts (ids are 0 when the window server cannot be reached).
    static uint32_t allocateContextId();
    static void removeContext(uint32_t contextId);
    static void setContextRestriction(uint32_t contextId, std::optional<pid_t> host);
    static void setContextEventMask(uint32_t contextId, uint64_t mask);
    static void setContextWindow(uint32_t contextId, uint32_t windowNumber);
    // What the window server knows of a context of this user; nothing for another user's or an unknown one.
    static std::optional<WindowServerContext> context(uint32_t contextId);

    // Surfaces: `fd` is kept as a duplicate; a lookup gives a new descriptor, which the caller closes.
    static void publishSurface(uint32_t contextId, int fd);
    static void withdrawSurface(uint32_t contextId);
    [[nodiscard]] static Result<int> lookUpSurface(uint32_t contextId);
    // The answer this process's table gives a peer (see SurfaceDirectory).
    [[nodiscard]] static Result<int> lookUpSurfaceAs(uint32_t contextId, pid_t requesterPid, uid_t requesterUid);

    // Key focus. The front process is the serving one until a process asks to be front.
    static void makeFrontProcess();
    // 0 on success.
    static int stealKeyFocus(uint32_t options);
    // 0 when this process had key focus and gave it back.
    static int releaseKeyFocus();
    static pid_t keyFocusOwner();
    // Keys meant for this process go to `windowNumber` of `targetPid` (of the same
    // user) while the assertion lasts; 0 when refused.
    static uint64_t deferKeys(pid_t targetPid, uint32_t windowNumber);
    static void invalidateDeferral(uint64_t assertion);

    // Input. The handler receives what is delivered to this process.
    static void setEventHandler(WindowServerEventHandler handler);
    // Delivers to the window of `contextId` when its event mask has the bit of `type`.
    static WindowServerDelivery routeContextEvent(uint32_t contextId, uint32_t type, std::span<const uint8_t> event);
    // Delivers a key event where keys go now.
    static WindowServerDelivery routeKeyEvent(std::span<const uint8_t> event);

    // Back to a window server of this process's own, for tests (a served one stays served).
    static void resetForTesting();

    // The bound of one event's bytes.
    static constexpr size_t kMaxEventSize = 4096;
};

// The fixed part of every message to and from the window server (outside
// input to both sides: every field is checked where it is used).
struct WindowServerMessage {
    uint32_t op = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
    uint64_t d = 0;
};
static_assert(sizeof(WindowServerMessage) == 24);

// Splits a datagram into its fixed part and the event bytes after it; nothing
// for one shorter than the fixed part or longer than the bound.
std::optional<std::pair<WindowServerMessage, std::vector<uint8_t>>> decodeWindowServerMessage(
    std::span<const uint8_t> bytes);

} // namespace platform::quartz
