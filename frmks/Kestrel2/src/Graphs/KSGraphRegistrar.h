// KSGraphRegistrar: the client stubs of the daemon's graph registrar (5800-5803).
#pragma once

#include <cstdint>

// As the stubs of KSAudiodServer.h: no time-outs, out-values only on 0.

// 5800: registers `receiverPort` (made from the caller's receive right) under the
// address in `address` (UTF-8 with its NUL).
[[nodiscard]] int32_t KSGraphRegistrarCheckIn(
    uint32_t registrar, const void* address, uint32_t addressCount, uint32_t receiverPort);

// 5801: a send right to the server port registered under the address.
[[nodiscard]] int32_t KSGraphRegistrarLookUp(
    uint32_t registrar, const void* address, uint32_t addressCount, uint32_t* receiverPort);

// 5802: the archive of an empty dictionary → "states" or "error".
[[nodiscard]] int32_t KSGraphRegistrarGetStates(
    uint32_t registrar, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);

// 5803: {"state"} → "error" or empty.
[[nodiscard]] int32_t KSGraphRegistrarSetState(
    uint32_t registrar, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
