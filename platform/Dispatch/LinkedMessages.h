// LinkedMessages: messages between processes counted for a linked virtual clock (testing/ClockLink.h).
#pragma once

// A linked clock moves only while no message is in flight between its
// processes, so a sender counts a packet out before it leaves and takes the
// count back when it never left; its receiver counts it in once it has handed
// it on (queued it on a port, which wakes or keeps busy whoever serves that
// port). Without a link each is one load. Any thread, real-time safe.

#include <atomic>
#include <cstdint>

namespace platform::dispatch::linked_messages {

// Whether a link counts: a socket closed with packets unread then counts them in as dropped.
bool active() noexcept;
void leaving() noexcept;
void notSent() noexcept;
void queued() noexcept;

// The link's counters, shared with the other processes: the messages in
// flight between all of them, and those this process has taken in. They must
// outlive every thread that may count.
struct Counters {
    std::atomic<int64_t>* inFlight = nullptr;
    std::atomic<uint64_t>* arrivals = nullptr;
    // What this process sent, for the link's account of itself.
    std::atomic<uint64_t>* sent = nullptr;
};
void link(Counters counters);
void unlink();

} // namespace platform::dispatch::linked_messages
