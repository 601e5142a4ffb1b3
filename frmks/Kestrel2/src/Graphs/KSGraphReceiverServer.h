// KSGraphReceiverServer: the server side of the graph receiver family (6000-6009), one-way messages.
#pragma once

#include "KSServedReply.h"

#include <span>

// Implemented by the graph receiver; called on its serving queue.
class KSGraphReceiverServing {
public:
    virtual ~KSGraphReceiverServing() = default;

    // 6000: a sender's state changed.
    virtual int32_t senderStateDidUpdate() = 0;
    // 6001: one buffer; `samples` holds exactly channels × frames interleaved floats
    // (checked before the call) and is valid only during it.
    virtual int32_t processSenderIOBuffer(
        const KSGraphReceiverBuffer6001& buffer, std::span<const float> samples)
        = 0;
};

using KSGraphReceiverRoutine
    = void (*)(std::span<const uint8_t> request, KSGraphReceiverServing& target, KSServedReply& reply);

KSGraphReceiverRoutine KSGraphReceiver_server_routine(int32_t id);

// As KSTap_server, for this family. Its messages are one-way, so only a request
// that nonetheless carries a reply right is answered.
bool KSGraphReceiver_server(
    std::span<const uint8_t> request, KSGraphReceiverServing& target, KSServedReply& reply);
