// KSAudiodCall: one request and its reply, as every client stub of the daemon protocol makes them.
#pragma once

#include "KSAudiodWire.h"

#include "platform/Mach/MachTypes.h"

#include <cstdint>
#include <span>
#include <vector>

struct KSAudiodCallOptions {
    platform::mach::Timeout sendTimeout = platform::mach::kWaitForever;
    platform::mach::Timeout receiveTimeout = platform::mach::kWaitForever;
    // A reply port of the call's own, destroyed afterwards, so that a reply
    // arriving after a time-out can never be taken for the next call's.
    bool ownReplyPort = false;
};

// Sends `request` (its header.size bytes; bits, destination and identifier
// set by the caller) with a make-send-once reply right of the calling thread's
// reply port (or of its own), waits for the reply and checks it against
// `layout`. Returns 0 with `values` filled, or the send, receive or reply
// check's code. A reply that delivered nothing is destroyed. Any thread; blocks.
[[nodiscard]] int32_t KSAudiodCall(KSMessageHeader& request, KSReplyLayout layout, KSReplyValues& values,
    const KSAudiodCallOptions& options = {});

// Releases what a received message carries: its reply right, its port rights and its memory.
void KSAudiodDestroyReceived(std::span<const uint8_t> message);

// Copies out-of-line reply data into a buffer of the caller's and releases the mapping.
std::vector<uint8_t> KSAudiodTakeReplyData(void* address, uint32_t size);
