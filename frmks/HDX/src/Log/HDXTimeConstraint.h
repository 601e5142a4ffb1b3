// HDXTimeConstraint: real-time (deadline) scheduling for the calling thread.
#pragma once

#include <cstdint>

// Asks the kernel to run the calling thread with a runtime of `computation`
// nanoseconds in every `period`, finished within `constraint` of its start
// (SCHED_DEADLINE). Returns 0, or the errno the kernel refused with (EPERM
// without the privilege, EBUSY when admission control says no); the thread
// then keeps its normal policy. `preemptible` has no meaning here and is
// accepted for the callers' sake.
int HDXSetTimeConstraintPolicy(uint64_t period, uint64_t computation, uint64_t constraint, bool preemptible);
