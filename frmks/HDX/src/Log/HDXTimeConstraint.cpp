// HDXTimeConstraint: real-time scheduling for the calling thread, and the way back to normal.
#include "HDXTimeConstraint.h"

#include <cerrno>
#include <sched.h>

int HDXSetTimeConstraintPolicy(uint64_t, uint64_t, uint64_t, bool)
{
    // A deadline server would cap the thread at its computation per period,
    // so a heavy cycle would be stretched across many periods; a fixed
    // priority never holds audio work back.
    sched_param parameters {};
    parameters.sched_priority = kHDXRealTimePriority;
    // On Linux 0 names the calling thread. Children it forks start with the normal policy.
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &parameters) == 0)
        return 0;
    return errno;
}

void HDXResetThreadPolicy()
{
    sched_param parameters {};
    parameters.sched_priority = 0;
    (void)sched_setscheduler(0, SCHED_OTHER, &parameters);
}
