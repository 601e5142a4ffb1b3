// KSAudiodRequest: the three request layouts the client stubs send, each made and called in one step.
#pragma once

#include "KSAudiodCall.h"

#include <cstdint>

// Each sends a request of its layout to `destination` through KSAudiodCall and
// returns what KSAudiodCall returns: 0 with `values` filled, or the failure's
// code. `data` is sent out of line, not deallocated; `port` is made into a
// right by `disposition`. Any thread; blocks as the options say.

// The header alone (24 bytes).
[[nodiscard]] int32_t KSAudiodRequestHeaderOnly(
    uint32_t destination, int32_t id, KSReplyLayout layout, KSReplyValues& values);

// The header and `data` (56 bytes).
[[nodiscard]] int32_t KSAudiodRequestData(uint32_t destination, int32_t id, const void* data,
    uint32_t dataCount, KSReplyLayout layout, KSReplyValues& values,
    const KSAudiodCallOptions& options = KSAudiodCallOptions::current());

// The header, `data` and a right to `port` (68 bytes).
[[nodiscard]] int32_t KSAudiodRequestDataAndPort(uint32_t destination, int32_t id, const void* data,
    uint32_t dataCount, uint32_t port, uint8_t disposition, KSReplyLayout layout, KSReplyValues& values);

// A data request whose reply is reply data alone, handed to `reply` and
// `replyCount` (the caller's mapping) on 0 and untouched otherwise.
[[nodiscard]] int32_t KSAudiodRequestDataForData(uint32_t destination, int32_t id, const void* data,
    uint32_t dataCount, void** reply, uint32_t* replyCount);

// Hands the reply data of `values` to a stub's out-parameters.
void KSAudiodDeliverData(const KSReplyValues& values, void** data, uint32_t* count);
