// Mach: the process's port space: rights, port sets, messages and notifications.
#include "platform/Mach/Mach.h"
#include "platform/Mach/AuditTrailer.h"

#include "platform/Mach/detail/PortSpace.h"
#include "platform/Mach/detail/VirtualMemory.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include <sanitizer/asan_interface.h>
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
    return PortSpace::shared().receive(buffer, capacity, name, timeout, large, ReceiveTrailer::Minimal);
}

KernReturn receive(
    MessageHeader* buffer, uint32_t capacity, PortName name, Timeout timeout, ReceiveLarge large, ReceiveTrailer trailer)
{
    return PortSpace::shared().receive(buffer, capacity, name, timeout, large, trailer);
}

int32_t senderProcessOf(const MessageHeader* received)
{
    const auto* after = reinterpret_cast<const std::byte*>(received) + received->size;
    MessageTrailer minimal;
    std::memcpy(&minimal, after, sizeof(minimal));
    if (minimal.size < sizeof(MessageAuditTrailer))
        return 0;
    MessageAuditTrailer trailer;
    std::memcpy(&trailer, after, sizeof(trailer));
    return trailer.senderProcess;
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

namespace {

// Addresses [start, end).
struct Range {
    uintptr_t start = 0;
    uintptr_t end = 0;
};

size_t pageSize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Pages for out-of-line memory, single or in short runs, reused instead of
// mapped and unmapped for every message: a fresh page faults on first touch,
// and unmapping one in a threaded process interrupts every processor the
// process runs on. A page given back stays mapped; sanitizer builds poison it
// until it is handed out again. Pages of a run go back one by one, whichever
// part of the run their holder lets go of.
class PagePool {
public:
    static PagePool& shared()
    {
        // Never destroyed: threads may still give pages back at exit.
        static PagePool* pool = new PagePool;
        return *pool;
    }

    enum class Fill { Zeroes, Unset };
    // The longest run handed out: what a packet carries of out-of-line memory.
    static constexpr size_t kLongestRun = 16;

    // `pages` adjacent pages, zeroed unless their taker fills them, or null
    // when the pool has no such run free.
    void* take(Fill fill = Fill::Zeroes, size_t pages = 1)
    {
        if (pages == 0 || pages > kLongestRun)
            return nullptr;
        const uint64_t run = (uint64_t(1) << pages) - 1;
        uint64_t free = m_free.load(std::memory_order_relaxed);
        for (;;) {
            // The pages at which a whole run of free pages starts.
            uint64_t starts = free;
            for (size_t offset = 1; offset < pages && starts != 0; ++offset)
                starts &= free >> offset;
            if (starts == 0)
                return nullptr;
            const int first = std::countr_zero(starts);
            if (m_free.compare_exchange_weak(free, free & ~(run << first), std::memory_order_acquire)) {
                std::byte* start = pageAt(first);
                ASAN_UNPOISON_MEMORY_REGION(start, pages * pageSize());
                if (fill == Fill::Zeroes)
                    std::memset(start, 0, pages * pageSize());
                return start;
            }
        }
    }

    // Gives back the pool's pages within [start, end), a whole number of
    // pages; returns the part before and after the pool's range, which is not its own.
    std::pair<Range, Range> giveBack(Range range)
    {
        if (!m_base)
            return {range, {}};
        const auto base = reinterpret_cast<uintptr_t>(m_base);
        const uintptr_t limit = base + kPages * pageSize();
        const uintptr_t from = std::max(range.start, base);
        const uintptr_t to = std::min(range.end, limit);
        if (from >= to)
            return {range, {}};
        for (uintptr_t page = from; page < to; page += pageSize()) {
            ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(page), pageSize());
            // Giving a page back twice frees it once.
            m_free.fetch_or(uint64_t(1) << ((page - base) / pageSize()), std::memory_order_release);
        }
        return {Range{range.start, std::max(range.start, from)}, Range{std::min(range.end, to), range.end}};
    }

private:
    static constexpr int kPages = 64;

    PagePool()
    {
        void* mapped = mmap(nullptr, kPages * pageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        m_base = static_cast<std::byte*>(mapped);
        ASAN_POISON_MEMORY_REGION(m_base, kPages * pageSize());
        m_free.store(~uint64_t(0), std::memory_order_release);
    }
    std::byte* pageAt(int index) const { return m_base + size_t(index) * pageSize(); }

    std::byte* m_base = nullptr;
    std::atomic<uint64_t> m_free{0}; // One bit a page, set while the page is in the pool.
};

bool unmap(Range range)
{
    return range.end <= range.start || munmap(reinterpret_cast<void*>(range.start), range.end - range.start) == 0;
}

} // namespace

KernReturn vmAllocate(void** address, size_t size)
{
    if (!address || size == 0)
        return KERN_INVALID_ARGUMENT;
    if (size <= PagePool::kLongestRun * pageSize()) {
        if (void* page = PagePool::shared().take(PagePool::Fill::Zeroes, (size + pageSize() - 1) / pageSize())) {
            *address = page;
            return KERN_SUCCESS;
        }
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return KERN_NO_SPACE;
    *address = mapped;
    return KERN_SUCCESS;
}

namespace detail {

void* pooledPageCopy(std::span<const std::byte> bytes)
{
    if (bytes.empty() || bytes.size() > PagePool::kLongestRun * pageSize())
        return nullptr;
    const size_t pages = (bytes.size() + pageSize() - 1) / pageSize();
    // Only what the bytes leave of the last page needs zeroing.
    auto* start = static_cast<std::byte*>(PagePool::shared().take(PagePool::Fill::Unset, pages));
    if (start) {
        std::memcpy(start, bytes.data(), bytes.size());
        std::memset(start + bytes.size(), 0, pages * pageSize() - bytes.size());
    }
    return start;
}

KernReturn vmAllocateCopy(void** address, std::span<const std::byte> bytes)
{
    if (!address || bytes.empty())
        return KERN_INVALID_ARGUMENT;
    if (void* page = pooledPageCopy(bytes)) {
        *address = page;
        return KERN_SUCCESS;
    }
    if (KernReturn status = vmAllocate(address, bytes.size()); status != KERN_SUCCESS)
        return status;
    std::memcpy(*address, bytes.data(), bytes.size());
    return KERN_SUCCESS;
}

} // namespace detail

KernReturn vmDeallocate(void* address, size_t size)
{
    if (size == 0)
        return KERN_SUCCESS;
    const size_t page = pageSize();
    const auto start = reinterpret_cast<uintptr_t>(address);
    if (start % page != 0)
        return KERN_INVALID_ADDRESS;
    const size_t length = (size + page - 1) / page * page;
    auto [before, after] = PagePool::shared().giveBack(Range{start, start + length});
    return unmap(before) && unmap(after) ? KERN_SUCCESS : KERN_INVALID_ADDRESS;
}

} // namespace platform::mach
