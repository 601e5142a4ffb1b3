// autimebase: the C timebase record and its 128-bit conversions.
#include "autimebase.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/Dispatch/Clock.h"

namespace {

uint64_t scale(uint64_t value, uint32_t multiply, uint32_t divide)
{
    if (multiply == divide)
        return value;
    // The product may exceed 64 bits even when the quotient does not.
    unsigned __int128 product = static_cast<unsigned __int128>(value) * multiply;
    return static_cast<uint64_t>(product / divide);
}

void fill(autimebase& record)
{
    platform::dispatch::Timebase base = platform::dispatch::timebase();
    record.numerator = base.numerator;
    record.denominator = base.denominator;
    record.frequency = static_cast<double>(base.denominator) / static_cast<double>(base.numerator) * 1e9;
}

// In a process the timebase never changes, so this is one record made once.
// Test worlds switch the timebase between tests of one process; each ratio
// then gets a record of its own, so a record handed out is never rewritten
// under a reader.
constexpr size_t kSharedRecords = 16;
std::array<autimebase, kSharedRecords> s_records{};
std::atomic<size_t> s_recordCount{0};
std::atomic<const autimebase*> s_current{nullptr};
std::mutex s_recordsMutex;

} // namespace

extern "C" {

const autimebase* autimebase_get_shared(void)
{
    platform::dispatch::Timebase base = platform::dispatch::timebase();
    const autimebase* current = s_current.load(std::memory_order_acquire);
    if (current && current->numerator == base.numerator && current->denominator == base.denominator)
        return current;
    std::lock_guard lock(s_recordsMutex);
    size_t count = s_recordCount.load(std::memory_order_relaxed);
    for (size_t i = 0; i < count; ++i) {
        if (s_records[i].numerator == base.numerator && s_records[i].denominator == base.denominator) {
            s_current.store(&s_records[i], std::memory_order_release);
            return &s_records[i];
        }
    }
    if (count == kSharedRecords)
        std::abort();  // More timebases than any process or test suite uses.
    fill(s_records[count]);
    s_recordCount.store(count + 1, std::memory_order_release);
    s_current.store(&s_records[count], std::memory_order_release);
    return &s_records[count];
}

autimebase* autimebase_create(void)
{
    auto* record = static_cast<autimebase*>(std::calloc(1, sizeof(autimebase)));
    if (record)
        fill(*record);
    return record;
}

void autimebase_destroy(autimebase* timebase)
{
    std::free(timebase);
}

double autimebase_frequency(const autimebase* timebase)
{
    return timebase->frequency;
}

uint64_t autimebase_abstime(const autimebase*)
{
    return platform::dispatch::hostTime();
}

uint64_t autimebase_nanoseconds(const autimebase* timebase)
{
    return autimebase_abstime_to_nanoseconds(timebase, platform::dispatch::hostTime());
}

uint64_t autimebase_abstime_to_nanoseconds(const autimebase* timebase, uint64_t abstime)
{
    return scale(abstime, timebase->numerator, timebase->denominator);
}

uint64_t autimebase_nanoseconds_to_abstime(const autimebase* timebase, uint64_t nanoseconds)
{
    return scale(nanoseconds, timebase->denominator, timebase->numerator);
}

}
