// KSTapIOContextServer: the server side of the tap IO context family (5200-5209), on the context's server
// port.
#pragma once

#include "KSServedReply.h"

#include <span>

// Implemented by the tap IO context; called on its serving queue.
class KSTapIOContextServing {
public:
    virtual ~KSTapIOContextServing() = default;

    // 5200: `memoryEntry` is a send right to the shared IO buffer's memory entry,
    // now the context's; `size` its length in bytes as the daemon states it.
    virtual int32_t start(uint32_t memoryEntry, uint64_t size) = 0;
    // 5201.
    virtual int32_t stop() = 0;
};

using KSTapIOContextRoutine
    = void (*)(std::span<const uint8_t> request, KSTapIOContextServing& target, KSServedReply& reply);

KSTapIOContextRoutine KSTapIOContext_server_routine(int32_t id);

// As KSTap_server, for this family.
bool KSTapIOContext_server(
    std::span<const uint8_t> request, KSTapIOContextServing& target, KSServedReply& reply);
