// HDXTimeBase: host time through the platform clock, and signpost intervals.
#include "HDXTimeBase.h"

#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/Dispatch/Clock.h"

namespace {

// Scales the magnitude by `multiply` / `divide` and puts the sign back last, so rounding goes
// toward zero on both sides: with 125 and 3, 24 gives 1000 and -24 gives -1000; with 1 and 2, -7
// gives -3. `divide` must not be zero.
int64_t convertInterval(int64_t interval, uint32_t multiply, uint32_t divide)
{
    bool negative = interval < 0;
    // The magnitude as unsigned, so the most negative interval converts too;
    // the product is formed in 128 bits and saturates instead of wrapping.
    uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(interval) : static_cast<uint64_t>(interval);
    unsigned __int128 converted = static_cast<unsigned __int128>(magnitude) * multiply / divide;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Compared in 128 bits, before narrowing could drop high bits. The cap also keeps the negation
    // below from overflowing: the lowest result is -kMax, one above the type's minimum.
    int64_t result = static_cast<int64_t>(converted > kMax ? kMax : static_cast<uint64_t>(converted));
    return negative ? -result : result;
}

std::mutex s_sinkMutex;
std::shared_ptr<const HDXTimeBase::SignpostSink> s_sink;  // Guarded by s_sinkMutex.
// Starts at 1 because isValidSignpost() rejects 0.
std::atomic<uint64_t> s_nextSignpost{1};

// Returns a share of the sink, so the caller can invoke it without holding the mutex and it
// outlives a replacement made meanwhile.
std::shared_ptr<const HDXTimeBase::SignpostSink> currentSink()
{
    std::lock_guard lock(s_sinkMutex);
    return s_sink;
}

// Neither the null identifier nor the invalid one.
bool isValidSignpost(uint64_t identifier)
{
    return identifier != 0 && identifier != ~uint64_t(0);
}

} // namespace

double HDXTimeBase::absoluteFrequency() noexcept
{
    platform::dispatch::Timebase base = platform::dispatch::timebase();
    // The timebase is nanoseconds per tick, so its inverse is used: 125/3 gives 3 / 125 × 1e9 =
    // 24,000,000 ticks per second.
    return static_cast<double>(base.denominator) / static_cast<double>(base.numerator) * 1e9;
}

uint64_t HDXTimeBase::absoluteTime() noexcept
{
    return platform::dispatch::hostTime();
}

uint64_t HDXTimeBase::nanoseconds() noexcept
{
    return absoluteToNanoseconds(absoluteTime());
}

uint64_t HDXTimeBase::absoluteToNanoseconds(uint64_t absolute) noexcept
{
    return platform::dispatch::hostTimeToNanoseconds(absolute);
}

uint64_t HDXTimeBase::nanosecondsToAbsolute(uint64_t nanoseconds) noexcept
{
    return platform::dispatch::nanosecondsToHostTime(nanoseconds);
}

int64_t HDXTimeBase::absoluteToNanosecondInterval(int64_t interval) noexcept
{
    platform::dispatch::Timebase base = platform::dispatch::timebase();
    return convertInterval(interval, base.numerator, base.denominator);
}

int64_t HDXTimeBase::nanosecondToAbsoluteInterval(int64_t interval) noexcept
{
    platform::dispatch::Timebase base = platform::dispatch::timebase();
    // The ratio is swapped for this direction: at 125/3, 1000 ns gives 1000 × 3 / 125 = 24 ticks.
    return convertInterval(interval, base.denominator, base.numerator);
}

void HDXTimeBase::execute(const std::function<void()>& block, const std::function<void(double)>& after)
{
    uint64_t start = absoluteTime();
    if (block)
        block();
    uint64_t end = absoluteTime();
    // The difference is converted, not each end, so rounding happens once. `after` runs outside
    // the measured span, and a null block is still reported.
    double seconds = static_cast<double>(absoluteToNanoseconds(end - start)) / 1e9;
    if (after)
        after(seconds);
}

const HDXTimeBase::SignpostLog* HDXTimeBase::performanceLog()
{
    static const SignpostLog log{program_invocation_short_name ? program_invocation_short_name : "", "performance"};
    return &log;
}

void HDXTimeBase::setSignpostSink(SignpostSink sink)
{
    std::lock_guard lock(s_sinkMutex);
    // An empty function must become a null pointer: wrapped, it would look installed and throw
    // when called.
    s_sink = sink ? std::make_shared<const SignpostSink>(std::move(sink)) : nullptr;
}

void HDXTimeBase::withSignpost(const std::string& name, const std::function<void()>& block,
    const std::function<void(double)>& after)
{
    const SignpostLog* log = performanceLog();
    if (!log) {
        execute(block, after);
        return;
    }
    uint64_t identifier = s_nextSignpost.fetch_add(1);
    auto sink = currentSink();
    // Decided once, before the block: both marks go to the same sink even if it is replaced
    // meanwhile, and one installed during the block sees neither.
    bool marked = isValidSignpost(identifier) && sink;
    if (marked)
        (*sink)(SignpostMark::Begin, identifier, "Execution", name);
    execute(block, after);
    if (marked)
        (*sink)(SignpostMark::End, identifier, "Execution", "");
}

void HDXTimeBase::withSignpost(const std::string& name, const std::function<void()>& block)
{
    withSignpost(name, block, [](double) {});
}
