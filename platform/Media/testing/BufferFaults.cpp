// BufferFaults: a counter of failures to inject per building step.
#include "platform/Media/testing/BufferFaults.h"

#include <atomic>

namespace platform::media::testing {

namespace {

// Keeps one process-wide count per step, which arming overwrites and each taken fault lowers by
// one until it is zero.
constexpr int kSteps = 5;

std::atomic<int>* counters()
{
    static std::atomic<int> armed[kSteps] = {};
    return armed;
}

} // namespace

void failNextBufferStep(BufferStep step, int count) { counters()[int(step)].store(count, std::memory_order_relaxed); }

void clearBufferFaults()
{
    for (int i = 0; i < kSteps; ++i)
        counters()[i].store(0, std::memory_order_relaxed);
}

bool takeBufferFault(BufferStep step)
{
    auto& counter = counters()[int(step)];
    int left = counter.load(std::memory_order_relaxed);
    while (left > 0) {
        // A failed exchange reloads `left`, so two threads cannot take the same fault and the
        // count never drops below zero.
        if (counter.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

} // namespace platform::media::testing
