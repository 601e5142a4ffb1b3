// KSTapServer: the server side of the tap family (5000-5009), served on a tap's port.
#pragma once

#include "KSServedReply.h"

#include <span>

// What the daemon's 5000 creates: the IO context's server and signal ports (send
// rights the reply moves to the daemon) and the reply archive, whose memory
// leaves this process with the reply.
struct KSTapIOContextPorts {
    uint32_t serverPort = 0;
    uint32_t signalPort = 0;
    uint64_t dataAddress = 0;
    uint32_t dataSize = 0;
};

// Implemented by the tap that owns the port; called on the tap's serving queue.
class KSTapServing {
public:
    virtual ~KSTapServing() = default;

    // 5000. `config` is the request's archived dictionary (read only during the call).
    // Returns 0 with `ports` filled, -305 to answer later, or a code to answer with.
    virtual int32_t createIOContext(std::span<const uint8_t> config, KSTapIOContextPorts& ports) = 0;
};

using KSTapRoutine = void (*)(std::span<const uint8_t> request, KSTapServing& target, KSServedReply& reply);

// The routine for `id`, or nullptr when the family has none.
KSTapRoutine KSTap_server_routine(int32_t id);

// Serves one received request (its bytes without the trailer). False when the
// identifier has no routine; the reply then carries -303.
bool KSTap_server(std::span<const uint8_t> request, KSTapServing& target, KSServedReply& reply);
