// LinkedMessages: the counters a linked clock shares with its processes, when there is one.
#include "platform/Dispatch/LinkedMessages.h"

namespace platform::dispatch::linked_messages {

namespace {

std::atomic<std::atomic<int64_t>*> s_inFlight {nullptr};
std::atomic<std::atomic<uint64_t>*> s_arrivals {nullptr};
std::atomic<std::atomic<uint64_t>*> s_sent {nullptr};

} // namespace

bool active() noexcept
{
    return s_inFlight.load(std::memory_order_acquire) != nullptr;
}

void leaving() noexcept
{
    if (auto* inFlight = s_inFlight.load(std::memory_order_acquire)) {
        inFlight->fetch_add(1, std::memory_order_seq_cst);
        if (auto* sent = s_sent.load(std::memory_order_acquire))
            sent->fetch_add(1, std::memory_order_relaxed);
    }
}

void notSent() noexcept
{
    if (auto* inFlight = s_inFlight.load(std::memory_order_acquire)) {
        inFlight->fetch_sub(1, std::memory_order_seq_cst);
        if (auto* sent = s_sent.load(std::memory_order_acquire))
            sent->fetch_sub(1, std::memory_order_relaxed);
    }
}

void queued() noexcept
{
    auto* inFlight = s_inFlight.load(std::memory_order_acquire);
    auto* arrivals = s_arrivals.load(std::memory_order_acquire);
    if (!inFlight || !arrivals)
        return;
    // Arrivals first: whoever sees the message no longer in flight also sees
    // that this process has had news since it last said it rests.
    arrivals->fetch_add(1, std::memory_order_seq_cst);
    inFlight->fetch_sub(1, std::memory_order_seq_cst);
}

void link(Counters counters)
{
    s_arrivals.store(counters.arrivals, std::memory_order_release);
    s_sent.store(counters.sent, std::memory_order_release);
    s_inFlight.store(counters.inFlight, std::memory_order_release);
}

void unlink()
{
    s_inFlight.store(nullptr, std::memory_order_release);
    s_arrivals.store(nullptr, std::memory_order_release);
    s_sent.store(nullptr, std::memory_order_release);
}

} // namespace platform::dispatch::linked_messages
