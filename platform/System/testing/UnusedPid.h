// unusedPid: process identifiers no process on the machine can have, for tests that make up applications.
#pragma once

#include <sys/types.h>

namespace platform::system::testing {

// The kernel hands out pids below pid_max, which is at most 2^22. A made-up application under a real pid can
// meet a live process there, which the running applications (read from /proc) then list under its own name
// in place of the one the test gave; ids past that bound never meet one.
constexpr pid_t unusedPid(int which)
{
    return pid_t((1 << 22) + which);
}

} // namespace platform::system::testing
