// Mach: the process's port space: rights, port sets, messages and notifications.
#include "platform/Mach/Mach.h"

#include "platform/Mach/detail/PortSpace.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform::mach {

using detail::PortSpace;

KernReturn allocate(Right right, PortName* name)
{
    return PortSpace::shared().allocate(right, name);
}

KernReturn insertRight(PortName name, PortName right, Disposition disposition)
{
    return PortSpace::shared().insertRight(name, right, disposition);
}

KernReturn deallocate(PortName name)
{
    return PortSpace::shared().deallocate(name);
}

KernReturn modRefs(PortName name, Right right, int32_t delta)
{
    return PortSpace::shared().modRefs(name, right, delta);
}

KernReturn getRefs(PortName name, Right right, uint32_t* refs)
{
    return PortSpace::shared().getRefs(name, right, refs);
}

KernReturn typeOf(PortName name, uint32_t* type)
{
    return PortSpace::shared().typeOf(name, type);
}

KernReturn moveMember(PortName member, PortName set)
{
    return PortSpace::shared().moveMember(member, set);
}

KernReturn setContext(PortName name, uint64_t context)
{
    return PortSpace::shared().setContext(name, context);
}

KernReturn getContext(PortName name, uint64_t* context)
{
    return PortSpace::shared().getContext(name, context);
}

KernReturn setQueueLimit(PortName name, uint32_t limit)
{
    return PortSpace::shared().setQueueLimit(name, limit);
}

KernReturn getStatus(PortName name, PortStatus* status)
{
    return PortSpace::shared().getStatus(name, status);
}

KernReturn requestNotification(
    PortName name, MessageId variant, uint32_t sync, PortName notify, Disposition disposition, PortName* previous)
{
    return PortSpace::shared().requestNotification(name, variant, sync, notify, disposition, previous);
}

KernReturn send(const MessageHeader* message, Timeout timeout)
{
    return PortSpace::shared().send(message, timeout);
}

KernReturn receive(MessageHeader* buffer, uint32_t capacity, PortName name, Timeout timeout, ReceiveLarge large)
{
    return PortSpace::shared().receive(buffer, capacity, name, timeout, large);
}

namespace {

struct ThreadReplyPort {
    PortName name = MACH_PORT_NULL;
    ~ThreadReplyPort()
    {
        if (name != MACH_PORT_NULL)
            (void)modRefs(name, Right::Receive, -1);
    }
};

thread_local ThreadReplyPort t_replyPort;

} // namespace

PortName threadReplyPort()
{
    if (t_replyPort.name == MACH_PORT_NULL)
        (void)allocate(Right::Receive, &t_replyPort.name);
    return t_replyPort.name;
}

KernReturn vmAllocate(void** address, size_t size)
{
    if (!address || size == 0)
        return KERN_INVALID_ARGUMENT;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return KERN_NO_SPACE;
    *address = mapped;
    return KERN_SUCCESS;
}

KernReturn vmDeallocate(void* address, size_t size)
{
    if (size == 0)
        return KERN_SUCCESS;
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto start = reinterpret_cast<uintptr_t>(address);
    if (start % page != 0)
        return KERN_INVALID_ADDRESS;
    size_t length = (size + page - 1) / page * page;
    return munmap(address, length) == 0 ? KERN_SUCCESS : KERN_INVALID_ADDRESS;
}

} // namespace platform::mach
