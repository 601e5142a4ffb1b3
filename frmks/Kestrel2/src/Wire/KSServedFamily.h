// KSServedFamily: the steps every served family shares: reply header, bad identifiers, handler results.
#pragma once

#include "KSServedReply.h"

#include <cstring>
#include <span>

namespace KSServedFamily {

// Copies the request's header; false when fewer than 24 bytes arrived.
bool readHeader(std::span<const uint8_t> request, KSMessageHeader& header);

// A 36-byte status reply with `code` (nothing when the request has no reply
// right); the request is destroyed unless the code is 0.
void answer(const KSMessageHeader& request, int32_t code, KSServedReply& reply);

// The outcome of a routine's handler: -305 sends and destroys nothing, any other
// non-zero code is answered with it and destroys the request, 0 is answered with 0.
void finish(const KSMessageHeader& request, int32_t handlerResult, KSServedReply& reply);

// Copies a fixed-size request whose shape is checked by the caller; false when
// the bytes are not exactly the record's size.
template<typename Record> bool readExact(std::span<const uint8_t> request, Record& record)
{
    if (request.size() != sizeof(Record))
        return false;
    std::memcpy(&record, request.data(), sizeof(Record));
    return true;
}

// The common shape test: complex bit, total size and descriptor count.
bool hasShape(std::span<const uint8_t> request, bool complex, uint32_t size, uint32_t descriptorCount);

bool isReceivedSendRight(const KSPortDescriptor& descriptor);

// Serves one received request (its bytes without the trailer) with the routine
// `routineFor` gives for its identifier. False when the bytes hold no header
// (nothing is sent and the request is destroyed) or the identifier has no
// routine (the reply carries -303).
template<typename Target, typename Routine>
bool serve(
    std::span<const uint8_t> request, Target& target, KSServedReply& reply, Routine (*routineFor)(int32_t))
{
    reply = {};
    KSMessageHeader header;
    if (!readHeader(request, header)) {
        reply.returnCode = kKSBadRoutine;
        reply.destroyRequest = true;
        return false;
    }
    Routine routine = routineFor(header.id);
    if (!routine) {
        answer(header, kKSBadRoutine, reply);
        return false;
    }
    routine(request, target, reply);
    return true;
}

// A routine whose request is the bare header: anything else is answered with
// -304, otherwise `handler()`'s result is finished.
template<typename Handler>
void serveHeaderOnly(std::span<const uint8_t> request, KSServedReply& reply, Handler handler)
{
    KSMessageHeader header;
    (void)readHeader(request, header);
    if (!hasShape(request, false, sizeof(KSMessageHeader), 0))
        return answer(header, kKSBadArguments, reply);
    finish(header, handler(), reply);
}

} // namespace KSServedFamily
