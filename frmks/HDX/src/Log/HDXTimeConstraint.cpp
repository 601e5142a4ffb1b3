// HDXTimeConstraint: real-time (deadline) scheduling for the calling thread.
#include "HDXTimeConstraint.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's sched_attr; glibc 2.36 has no wrapper for sched_setattr.
struct SchedulingAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};
static_assert(sizeof(SchedulingAttributes) == 48);

constexpr uint32_t kSchedDeadline = 6;
// Children of a real-time thread start with the normal policy.
constexpr uint64_t kResetOnFork = 1;

} // namespace

int HDXSetTimeConstraintPolicy(uint64_t period, uint64_t computation, uint64_t constraint, bool)
{
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = kSchedDeadline;
    attributes.flags = kResetOnFork;
    attributes.runtime = computation;
    attributes.deadline = constraint;
    attributes.period = period;
    if (syscall(SYS_sched_setattr, 0, &attributes, 0) == 0)
        return 0;
    return errno;
}
