// UncancellableCalls: the transport's hot system calls, made without glibc's cancellation-point bookkeeping.
#pragma once

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::mach::detail {

// A Mach call is no cancellation point, yet glibc's sendmsg, recvmsg, recvmmsg
// and epoll_wait are: in a threaded process each turns the thread's asynchronous
// cancellation on and off around the call, two atomic operations that a
// message round trip would pay six times a side. syscall() is no
// cancellation point. Same arguments, results and errno as the libc calls.

inline ssize_t uncancellableSendmsg(int socket, const msghdr* message, int flags)
{
    return ssize_t(syscall(SYS_sendmsg, socket, message, flags));
}

inline ssize_t uncancellableRecvmsg(int socket, msghdr* message, int flags)
{
    return ssize_t(syscall(SYS_recvmsg, socket, message, flags));
}

inline int uncancellableRecvmmsg(int socket, mmsghdr* messages, unsigned count, int flags)
{
    return int(syscall(SYS_recvmmsg, socket, messages, count, flags, nullptr));
}

inline int uncancellableEpollWait(int epoll, epoll_event* events, int capacity, int timeoutMilliseconds)
{
    return int(syscall(SYS_epoll_wait, epoll, events, capacity, timeoutMilliseconds));
}

} // namespace platform::mach::detail
