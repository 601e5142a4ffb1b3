// HDXDispatch: the exception guard and the high-priority global queue.
#include "HDXDispatch.h"

#include <cmath>
#include <exception>
#include <string>

#include "ZLDebug.h"
#include "platform/Dispatch/Thread.h"

namespace {

platform::dispatch::Duration durationOf(double seconds, double unitsPerSecond, platform::dispatch::Duration unit)
{
    if (!(seconds > 0))  // Also NaN.
        return platform::dispatch::Duration::zero();
    double units = std::trunc(seconds * unitsPerSecond);
    // About 292 years of nanoseconds: beyond that, the far future will do.
    constexpr double kLimit = 9.2e18;
    double limit = kLimit / static_cast<double>(unit.count());
    return unit * static_cast<int64_t>(units > limit ? limit : units);
}

} // namespace

void HDXCallBlock(const std::function<void()>& block)
{
    if (!block)
        return;
    // Held for the call: the block may drop the last other reference to itself.
    std::function<void()> held = block;
    try {
        held();
    } catch (const std::exception& exception) {
        // Our exceptions carry no call stack, so the record is the first line only.
        ZLLogEntry* entry = ZLLogEntryCreate(ZLLogLevelError);
        ZLLogEntryf(entry, "Uncaught exception: %@\n", std::string(exception.what()));
        ZLLogEntryCommit(entry);
    } catch (...) {
        ZLLogEntry* entry = ZLLogEntryCreate(ZLLogLevelError);
        ZLLogEntryf(entry, "Uncaught exception: %@\n", std::string("(an object that is not an exception)"));
        ZLLogEntryCommit(entry);
    }
}

void HDXDispatchAfter(std::function<void()> block, double seconds)
{
    if (!block)
        return;
    HDXGlobalQueue()->after(durationOf(seconds, 1e9, std::chrono::nanoseconds(1)),
        [block = std::move(block)] { HDXCallBlock(block); });
}

void HDXDispatchAsync(std::function<void()> block)
{
    if (!block)
        return;
    HDXGlobalQueue()->async([block = std::move(block)] { HDXCallBlock(block); });
}

const std::shared_ptr<platform::dispatch::Queue>& HDXGlobalQueue()
{
    return platform::dispatch::Queue::highPriority();
}

void HDXSleep(double seconds)
{
    platform::dispatch::sleepFor(durationOf(seconds, 1e6, std::chrono::microseconds(1)));
}
