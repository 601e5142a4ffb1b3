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

} // namespace KSServedFamily
