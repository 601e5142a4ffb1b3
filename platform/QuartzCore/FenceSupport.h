// platform::quartz::FenceSupport: fences that tie the commits of two processes to one display update, as send rights.
#pragma once

// A fence is a port. Its maker holds the receive right and hands out a send
// right; a joiner's next commit reports on that port, so the maker knows the
// other side's frame has changed with its own. The maker keeps the fence for
// two display periods after its own commit (on the Dispatch clock), so that a
// joiner in another process, which hears of it only later, still finds it
// live; a joiner that comes later still finds a dead name and joins nothing.
// Every right goes through the port space, so a test can count that each is
// released exactly once. Present unless switched off, as the platform's
// private classes are; so is the private class of fence send rights, which
// code that hands fences to another process looks up by name: registered as
// the process starts, wherever this object is linked. Main thread.

#include "platform/Dispatch/Clock.h"
#include "platform/Mach/MachTypes.h"

#include <functional>

namespace platform::quartz {

class FenceSupport {
public:
    // Whether fences are offered on this system.
    static bool available();
    // Also registers or takes away the send rights' class.
    static void setAvailable(bool available);
    static constexpr const char* kSendRightClassName = "NSVB_ViewServiceXPCMachSendRight";

    // A fence of this process's next commit: the send right, which the
    // caller hands on and releases in `preCommit` (run before that commit).
    // MACH_PORT_NULL when fences are off or no port could be made.
    static mach::PortName synchronizeDrawingAcrossProcesses(std::function<void()> preCommit);
    // Joins a fence made elsewhere: this process's next commit reports on it.
    // Copies the right it is given; the caller still releases its own.
    static void synchronizeOverPort(mach::PortName sendRight);
    // A send right to the window manager's deferral port, which the caller
    // releases (a counted port: holding it defers nothing here).
    // MACH_PORT_NULL when fences are off.
    static mach::PortName copyDeferWindowManagerPort();
    // How many joins have reported since the process started.
    static uint64_t reportedJoins();
    // How long a maker keeps its fence after its commit: two display periods.
    static constexpr dispatch::Duration kKeptAfterCommit = std::chrono::nanoseconds(2'000'000'000 / 60);
};

} // namespace platform::quartz
