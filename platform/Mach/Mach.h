// Mach: the process's port space: rights, port sets, messages and notifications.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <cstddef>
#include <cstdint>

// One port space per process. Names denote rights: a receive right and the
// send rights of the same port share one name, send rights coalesce into one
// name with a user-reference count, every send-once right has a name of its
// own, and when a port dies the names of its send and send-once rights turn
// into dead names. Every function may be called from any thread; they return
// the status codes of MachTypes.h and on failure leave the space unchanged.
//
// The port space is in-process. A right may stand for a port whose receive
// right lives in another process; such ports plug in underneath (see
// detail/PortObject.h) and every function here keeps working for them.
namespace platform::mach {

// Makes a new receive right, port set or dead name and returns its name.
[[nodiscard]] KernReturn allocate(Right right, PortName* name);

// Adds a right under `name`: MAKE_SEND on the receive right's own name adds a
// send right (or one more user reference), MAKE_SEND_ONCE is refused (send-once
// rights get names of their own), COPY_SEND adds a user reference.
[[nodiscard]] KernReturn insertRight(PortName name, PortName right, Disposition disposition);

// Drops one user reference of a send, send-once or dead-name right.
[[nodiscard]] KernReturn deallocate(PortName name);

// Changes the user references of one right of `name`; a receive or port-set
// right has one, and -1 destroys it (the port dies, its messages are destroyed).
[[nodiscard]] KernReturn modRefs(PortName name, Right right, int32_t delta);

// The user references of one right of `name` (0 when the name lacks it).
[[nodiscard]] KernReturn getRefs(PortName name, Right right, uint32_t* refs);

// The MACH_PORT_TYPE_* bits of the rights `name` denotes.
[[nodiscard]] KernReturn typeOf(PortName name, uint32_t* type);

// Moves the receive right `member` into the port set `set` (out of any other
// set); MACH_PORT_NULL as the set takes it out of its set.
[[nodiscard]] KernReturn moveMember(PortName member, PortName set);

// A context value stored with a receive right; a receive through a port set
// names the member, whose context the receiver reads back.
[[nodiscard]] KernReturn setContext(PortName name, uint64_t context);
[[nodiscard]] KernReturn getContext(PortName name, uint64_t* context);

// The number of messages the port queues before senders wait (1 to 1024).
// Notifications and messages sent to send-once rights never wait.
[[nodiscard]] KernReturn setQueueLimit(PortName name, uint32_t limit);

struct PortStatus {
    uint32_t messageCount = 0;
    uint32_t queueLimit = 0;
    uint32_t makeSendCount = 0;
    uint32_t sendRights = 0; // Send rights in existence, in names and in messages.
    bool inSet = false;
    bool noSendersRequested = false;

    bool operator==(const PortStatus&) const = default;
};
[[nodiscard]] KernReturn getStatus(PortName name, PortStatus* status);

// Requests a notification to `notify` (a receive right given with
// MAKE_SEND_ONCE, or a send-once right given with MOVE_SEND_ONCE):
// - MACH_NOTIFY_NO_SENDERS on a receive right: sent when no send right is
//   left; with `sync` > 0 and no send rights now, sent at once when the
//   make-send count has reached `sync`;
// - MACH_NOTIFY_DEAD_NAME on a send or send-once right: sent when the port
//   dies; the notification carries the dead name with one extra reference.
//   Requested on a name that is dead already, it is sent at once.
// A previous request's notify right is returned in `previous` (as a send-once
// name) or MACH_PORT_NULL; `notify` MACH_PORT_NULL cancels the request.
[[nodiscard]] KernReturn requestNotification(
    PortName name, MessageId variant, uint32_t sync, PortName notify, Disposition disposition, PortName* previous);

// Sends the message at `message` (header.size bytes). The header's remote
// port and its disposition name the destination; the local port and its
// disposition the reply right carried along. A complex message's port and
// out-of-line descriptors move or copy their rights and memory. A full queue
// waits up to `timeout` and then fails with MACH_SEND_TIMED_OUT; the rights
// the message would have moved stay with the sender.
[[nodiscard]] KernReturn send(const MessageHeader* message, Timeout timeout = kWaitForever);

enum class ReceiveLarge { No, Yes };

// Receives the next message of the receive right or port set `name` into
// `buffer` (capacity bytes; the message and an 8-byte trailer must fit).
// Waits up to `timeout` (MACH_RCV_TIMED_OUT). A message that does not fit
// fails with MACH_RCV_TOO_LARGE: with ReceiveLarge::Yes it stays queued and
// the header's size (and, through a set, localPort) says what it needs;
// otherwise it is destroyed. A port that dies while waited on gives
// MACH_RCV_PORT_DIED.
[[nodiscard]] KernReturn receive(
    MessageHeader* buffer, uint32_t capacity, PortName name, Timeout timeout, ReceiveLarge large = ReceiveLarge::No);

// The calling thread's reusable reply port: a receive right made on first use
// and destroyed when the thread ends. Callers send with it as the local port
// and MAKE_SEND_ONCE, then receive the reply on it.
PortName threadReplyPort();

// Page-granular anonymous memory, the form out-of-line memory arrives in.
[[nodiscard]] KernReturn vmAllocate(void** address, size_t size);
[[nodiscard]] KernReturn vmDeallocate(void* address, size_t size);

} // namespace platform::mach
