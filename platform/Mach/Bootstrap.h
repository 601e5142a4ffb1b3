// Bootstrap: the per-user name service that hands out send rights to ports served by other processes.
#pragma once

#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"
#include "platform/Mach/RemoteFd.h"

#include <string>
#include <string_view>

// A name is a socket file in the user's bootstrap directory: $TONARA_BOOTSTRAP_DIR
// when set (tests give each run its own; set but empty, or relative, is
// refused), else $XDG_RUNTIME_DIR/tonara-bootstrap (an absolute one), else
// /run/user/<uid>/tonara-bootstrap when that runtime directory is this user's
// and closed to others, else, for root, <system root>/var/run/tonara-bootstrap
// (root's alone; never a folder under /tmp, which any user could make first),
// and for any other user /tmp/tonara-bootstrap-<uid>. A refused fallback says
// who made it and how to clear it. The directory is made 0700 and must belong to
// this user with no access for others; the server of a name accepts connections
// only from processes of its own user (SO_PEERCRED), and a client talks only to
// a server of its own user. Every folder above the directory must be root's
// or this user's, and none writable by others unless sticky (as /tmp is);
// root makes a missing var or var/run below its system root 0755. The
// directory is opened once, never through a link, and judged by its
// descriptor; each name in it is then bound, linked, connected to and
// removed through that descriptor, never by the directory's path again.
// Any thread.
//
// A process that cannot use its directory says why on standard error, once
// for each reason, at its first look-up, withdrawal or bootstrapDirectory()
// ("<program>: <reason>"). A check-in says nothing: its caller gets
// BOOTSTRAP_NOT_PRIVILEGED and says checkedBootstrapDirectory()'s reason.
namespace platform::mach {

inline constexpr KernReturn BOOTSTRAP_SUCCESS = 0;
inline constexpr KernReturn BOOTSTRAP_NOT_PRIVILEGED = 1100;
inline constexpr KernReturn BOOTSTRAP_NAME_IN_USE = 1101;
inline constexpr KernReturn BOOTSTRAP_UNKNOWN_SERVICE = 1102;
inline constexpr KernReturn BOOTSTRAP_SERVICE_ACTIVE = 1103;

// Makes a receive right and serves it under `name`; the name is released when
// the receive right is destroyed or the process ends. BOOTSTRAP_NAME_IN_USE when
// a live process serves the name; a name left behind by a process that ended is
// taken over. KERN_INVALID_ARGUMENT for a name that is empty, contains "/", is
// "." or "..", or does not fit a socket path.
[[nodiscard]] KernReturn bootstrapCheckIn(std::string_view name, PortName* receiveRight);

// A send right to the port served under `name`, or BOOTSTRAP_UNKNOWN_SERVICE
// (nobody serves it, or its server belongs to another user). Waits at most a
// few seconds for the server's answer.
[[nodiscard]] KernReturn bootstrapLookUp(std::string_view name, PortName* sendRight);

// Stops serving `name` from this process; BOOTSTRAP_UNKNOWN_SERVICE when it does not.
[[nodiscard]] KernReturn bootstrapUnregister(std::string_view name);

// The directory the names live in; empty when it cannot be made safe.
std::string bootstrapDirectory();

// The bootstrap directory held open: `path` is what it was found by (for
// messages and for the environment of the programs a process starts); `fd`
// is the directory that was checked, and nothing when it was not there.
struct BootstrapFolder {
    std::string path;
    RemoteFd fd;

    // `entry` of the directory reached through `fd` ("/proc/self/fd/<fd>/<entry>"),
    // for a socket address, which has no form relative to a descriptor.
    std::string entryPath(std::string_view entry) const;
};

// The bootstrap directory, made when missing, opened and checked; what it
// opens, its files are read and written through (the job table). The
// reason, said once as bootstrapDirectory() says it, when it is refused.
[[nodiscard]] Result<BootstrapFolder> openBootstrapDirectory();

// `leaf`, a folder of the bootstrap directory made 0700 when missing, reached
// through the checked directory's descriptor and held open for the rest of the
// process: "/proc/self/fd/<fd>", which names it however its path is changed
// after, so what is bound, connected or removed in it never lands in a folder
// swapped in by name. Empty when it is not a directory of this user's that
// nobody else may enter.
std::string bootstrapSubfolder(std::string_view leaf);

// What names the system root (platform::system::SystemRoot, a layer above
// this one, sets it); without it a root process with no runtime directory has
// no bootstrap directory.
void setBootstrapSystemRoot(std::string (*systemRoot)());

// The directory the names live in, made when missing, or why it is refused:
// the path and the check it failed (its owner, its mode, what it is).
[[nodiscard]] Result<std::string> checkedBootstrapDirectory();

// Why bootstrapCheckIn() refuses `name`, with the names it takes; empty when it takes it.
std::string bootstrapNameProblem(std::string_view name);

// The socket file that serves `name`; empty for a name it refuses.
std::string bootstrapSocketPath(std::string_view name);

} // namespace platform::mach
