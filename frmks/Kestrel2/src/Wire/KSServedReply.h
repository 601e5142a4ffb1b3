// KSServedReply: what serving one request of the tap, IO context or graph receiver family decided.
#pragma once

#include "KSAudiodWire.h"

#include <cstdint>
#include <span>

// Filled by a family's server for the serving queue, which then acts on it:
// sends `bytes` (when `size` is not 0) to the request's reply right, deallocates
// the request's out-of-line memory when `deallocateData`, and destroys the
// request's rights and memory when `destroyRequest`. A request without a reply
// right (one-way) never gets a reply.
struct KSServedReply {
    alignas(8) uint8_t bytes[sizeof(KSTapReply5100)] = {};
    uint32_t size = 0;
    int32_t returnCode = 0; // the routine's result, or the server's code for a bad request
    bool destroyRequest = false;
    bool deallocateData = false;
    uint64_t dataAddress = 0; // the request's out-of-line memory, when it has any
    uint32_t dataSize = 0;

    // A reply to a send-once right is sent without time-out; any other with a zero time-out.
    bool sendWithoutTimeout() const;

    // Does what the server decided for `request` (the received bytes it served):
    // releases the request's memory, sends the reply, and destroys the request
    // (all but a reply right the reply used). A complex reply that cannot be
    // delivered is destroyed. Returns the send's code, or 0 when nothing was sent.
    int32_t deliver(std::span<const uint8_t> request);
};
