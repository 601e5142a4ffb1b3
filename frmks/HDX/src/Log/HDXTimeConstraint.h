// HDXTimeConstraint: real-time scheduling for the calling thread, and the way back to normal.
#pragma once

#include <cstdint>

// The fixed real-time priority of audio threads: above every normal thread,
// well below the kernel's own real-time threads.
inline constexpr int kHDXRealTimePriority = 40;

// Moves the calling thread to round-robin real-time scheduling at
// kHDXRealTimePriority. The period, computation and constraint describe the
// work (nanoseconds) but grant no budget: a thread that needs more than its
// computation keeps running, it is never throttled to it. Returns 0, or the
// errno the kernel refused with (EPERM without the privilege or the rtprio
// limit); the thread then keeps its normal policy. `preemptible` is accepted
// for the callers' sake; a round-robin thread is always preemptible by
// higher priorities.
int HDXSetTimeConstraintPolicy(uint64_t period, uint64_t computation, uint64_t constraint, bool preemptible);

// Puts the calling thread back on the normal time-sharing policy.
void HDXResetThreadPolicy();
