// KSAudiodCall: one request and its reply, as every client stub of the daemon protocol makes them.
#pragma once

#include "KSAudiodWire.h"

#include "platform/Mach/MachTypes.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

struct KSAudiodCallOptions {
    platform::mach::Timeout sendTimeout = platform::mach::kWaitForever;
    platform::mach::Timeout receiveTimeout = platform::mach::kWaitForever;
    // A reply port of the call's own, destroyed afterwards, so that a reply
    // arriving after a time-out can never be taken for the next call's.
    bool ownReplyPort = false;

    // What calls without options of their own use on this thread: waiting
    // for ever, unless a KSAudiodReplyDeadline is in force.
    static KSAudiodCallOptions current();
};

// While one exists, the calling thread's calls that take the current options
// wait at most `timeout` for their reply, on a reply port of their own; so a
// peer that never answers fails the call with MACH_RCV_TIMED_OUT instead of
// holding the caller for ever. Nests; one thread.
class KSAudiodReplyDeadline {
public:
    explicit KSAudiodReplyDeadline(std::chrono::nanoseconds timeout);
    ~KSAudiodReplyDeadline();
    KSAudiodReplyDeadline(const KSAudiodReplyDeadline&) = delete;
    KSAudiodReplyDeadline& operator=(const KSAudiodReplyDeadline&) = delete;

private:
    platform::mach::Timeout m_previous;
};

// Sends `request` (its header.size bytes; bits, destination and identifier
// set by the caller) with a make-send-once reply right of a reply port kept
// for the calling thread's calls (or, for a call with a receive time-out or
// `ownReplyPort`, of its own), waits for the reply and checks it against
// `layout`. Returns 0 with `values` filled, or the send, receive or reply
// check's code. A reply that delivered nothing is destroyed. Any thread; blocks.
[[nodiscard]] int32_t KSAudiodCall(KSMessageHeader& request, KSReplyLayout layout, KSReplyValues& values,
    const KSAudiodCallOptions& options = KSAudiodCallOptions::current());

// Releases what a received message carries: its reply right, its port rights and its memory.
void KSAudiodDestroyReceived(std::span<const uint8_t> message);

// Copies out-of-line reply data into a buffer of the caller's and releases the mapping.
std::vector<uint8_t> KSAudiodTakeReplyData(void* address, uint32_t size);
