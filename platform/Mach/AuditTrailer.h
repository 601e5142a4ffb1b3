// platform::mach audit trailers: which process sent a received message.
#pragma once

#include "platform/Mach/Mach.h"

namespace platform::mach {

// What follows a received message: the minimal trailer, or the audit trailer
// (MessageAuditTrailer), whose room the buffer must have too.
enum class ReceiveTrailer { Minimal, Audit };

// Appended in place of the minimal trailer when a receive asks for it: the
// process that sent the message, so that a receiver can tell the senders of
// other processes apart by what every message carries. The kernel says it for
// each packet (SO_PASSCRED), since a socket may be held by another process than
// the one that made it (a lent socket is made by the process it reaches); a
// ring's messages come from the process that connected its socket. 0 for this
// process's own messages and the kernel's notices.
struct MessageAuditTrailer {
    uint32_t type = 0;
    uint32_t size = 16;
    int32_t senderProcess = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(MessageAuditTrailer) == 16);

// As receive() above, the message followed by the trailer asked for.
[[nodiscard]] KernReturn receive(
    MessageHeader* buffer, uint32_t capacity, PortName name, Timeout timeout, ReceiveLarge large, ReceiveTrailer trailer);

// The process a message received with ReceiveTrailer::Audit names; 0 for one
// of this process, and when its trailer is the minimal one.
int32_t senderProcessOf(const MessageHeader* received);

} // namespace platform::mach
