// KSAudiodBootstrap: the client side of the daemon's bootstrap request (4600).
#pragma once

#include <cstdint>

// Sends 4600 to the daemon's bootstrap service port with `bytes` (the client's
// bundle identifier with its NUL) and waits up to `timeoutMilliseconds` for
// sending and again for the answer. Returns 0 with a send right to this
// client's server port in `serverPort` (the caller's to release), or the code
// of the failure (MACH_RCV_TIMED_OUT when the daemon does not answer).
[[nodiscard]] int32_t KSAudiodBootstrapConnect(uint32_t bootstrapPort, uint32_t timeoutMilliseconds,
    const uint8_t* bytes, uint32_t byteCount, uint32_t* serverPort);
