// platform::mach guard-exception behaviour: the task's record, process-wide.
#include "platform/Mach/GuardBehavior.h"

#include <mutex>

namespace platform::mach {

namespace {

std::mutex s_lock;
uint32_t s_behavior = kTaskExcGuardBehaviorInitial;   // Guarded by s_lock.
// While this holds a status, reads return it and leave the caller's value unwritten; writes still
// succeed.
std::optional<KernReturn> s_readFailure;              // Guarded by s_lock.

} // namespace

KernReturn taskGetExcGuardBehavior(uint32_t* behavior)
{
    if (!behavior)
        return KERN_INVALID_ARGUMENT;
    std::lock_guard lock(s_lock);
    if (s_readFailure)
        return *s_readFailure;
    *behavior = s_behavior;
    return KERN_SUCCESS;
}

KernReturn taskSetExcGuardBehavior(uint32_t behavior)
{
    // One bit outside the mask refuses the whole value and keeps the old record: 0x253 fails on
    // 0x200, while 0x53 passes.
    if (behavior & ~kTaskExcGuardBehaviorAll)
        return KERN_INVALID_ARGUMENT;
    std::lock_guard lock(s_lock);
    s_behavior = behavior;
    return KERN_SUCCESS;
}

void resetTaskExcGuardBehaviorForTesting(std::optional<KernReturn> failure)
{
    // Both fields change under one lock, so no reader pairs the restored behaviour with the
    // previous failure.
    std::lock_guard lock(s_lock);
    s_behavior = kTaskExcGuardBehaviorInitial;
    s_readFailure = failure;
}

} // namespace platform::mach
