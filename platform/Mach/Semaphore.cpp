// Semaphore: a count in a shared page, waited on with a futex, reached through a memory entry right.
#include "platform/Mach/Semaphore.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Mach/RemoteMemoryEntry.h"
#include "platform/Mach/RemoteMemoryEntryPort.h"
#include "platform/Mach/detail/PortSpace.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::mach {

namespace {

// The one size a semaphore's memory entry may have: semaphoreCreate makes entries of this size,
// and Mappings::find refuses any other before it maps them.
constexpr uint64_t kPageSize = 4096;
constexpr uint32_t kMagic = 0x6d73656d; // "mesm"
// Under a virtual clock a timed wait looks at the clock this often.
constexpr auto kVirtualSlice = std::chrono::milliseconds(1);

// Layout of the shared page. Each process that holds the right maps the same bytes, so the order
// and size of these fields are a contract between processes.
struct SharedCount {
    std::atomic<uint32_t> magic;
    std::atomic<uint32_t> count;     // Signals not yet taken; the futex word.
    // Nothing here clears it once it is set, so a destroyed semaphore stays destroyed for all
    // holders.
    std::atomic<uint32_t> destroyed;
    // Threads of any process in or around the futex call; while it is 0, signal() skips the system
    // call.
    std::atomic<uint32_t> waiters;
};
// A locking fallback would keep its lock in one process's own memory and so could not guard a page
// shared with another.
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// The operations are passed without FUTEX_PRIVATE_FLAG, because waiter and waker may be in
// different processes. A timeout given to FUTEX_WAIT is relative.
long futex(std::atomic<uint32_t>* word, int operation, uint32_t value, const timespec* timeout)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), operation, value, timeout, nullptr, 0);
}

// The mappings of the semaphores this process has used, by port, each kept
// while its port lives (the page outlives the right, so waiters in other
// processes still see a destroy).
class Mappings {
public:
    static Mappings& shared()
    {
        // Never deleted, so no destructor runs at process exit while other threads may still use
        // the mappings.
        static auto& mappings = *new Mappings;
        return mappings;
    }

    // Turns a name into the mapped count, mapping the page on first use. On failure it returns
    // null with the reason in `status`. A caller that passes `keep` holds the port alive, which
    // stops sweepLocked from unmapping the page under it.
    SharedCount* find(PortName name, KernReturn* status, std::shared_ptr<void>* keep = nullptr)
    {
        detail::CarriedRight right;
        *status = detail::PortSpace::shared().copyIn(name, MACH_MSG_TYPE_COPY_SEND, &right);
        if (*status != KERN_SUCCESS)
            return nullptr;
        auto* send = std::get_if<detail::SendRight>(&right);
        auto port = send ? detail::portAs<RemoteMemoryEntryPort>(send->port()) : nullptr;
        if (!port || port->size() != kPageSize) {
            *status = KERN_INVALID_ARGUMENT;
            return nullptr;
        }
        if (keep)
            *keep = port;
        std::lock_guard lock(m_mutex);
        // An entry whose port has expired counts as missing, even under the same id.
        auto found = m_entries.find(port->id());
        if (found != m_entries.end() && !found->second.port.expired())
            return found->second.count;
        // Must come before the insertion below: overwriting a stale entry with this id would lose
        // the address of its mapping, which could then never be unmapped.
        sweepLocked();
        void* mapped = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, port->fd(), 0);
        if (mapped == MAP_FAILED) {
            *status = KERN_RESOURCE_SHORTAGE;
            return nullptr;
        }
        // A forked child does not inherit this mapping.
        madvise(mapped, kPageSize, MADV_DONTFORK);
        auto* count = static_cast<SharedCount*>(mapped);
        // Tells a semaphore from any other one-page memory entry. The acquire pairs with the
        // release store in semaphoreCreate, so whoever sees the magic also sees the initial count.
        if (count->magic.load(std::memory_order_acquire) != kMagic) {
            munmap(mapped, kPageSize);
            *status = KERN_INVALID_ARGUMENT;
            return nullptr;
        }
        m_entries[port->id()] = Entry {port, count};
        return count;
    }

private:
    struct Entry {
        // Weak, so that the map itself does not keep a port alive; its expiry is what marks the
        // mapping for sweeping.
        std::weak_ptr<RemoteMemoryEntryPort> port;
        SharedCount* count = nullptr;
    };

    void sweepLocked()
    {
        for (auto entry = m_entries.begin(); entry != m_entries.end();) {
            if (entry->second.port.expired()) {
                munmap(entry->second.count, kPageSize);
                entry = m_entries.erase(entry);
            } else {
                ++entry;
            }
        }
    }

    std::mutex m_mutex;
    std::unordered_map<uint64_t, Entry> m_entries; // Guarded by m_mutex.
};

void signal(SharedCount& shared) noexcept
{
    shared.count.fetch_add(1, std::memory_order_release);
    // Read after the count has gone up. Read earlier, it could miss a waiter that registers and
    // sleeps in between, leaving it asleep with a signal pending.
    if (shared.waiters.load(std::memory_order_seq_cst) != 0)
        futex(&shared.count, FUTEX_WAKE, 1, nullptr);
}

// Takes one signal or sleeps until there may be one, rechecking everything after each wake. The
// count is tested before the deadline, so a zero timeout still succeeds when the count is 1 and
// times out only when it is 0.
KernReturn wait(SharedCount& shared, Timeout timeout) noexcept
{
    using dispatch::MonotonicClock;
    const bool timed = timeout.has_value();
    const auto deadline = timed ? MonotonicClock::now() + *timeout : dispatch::kDistantFuture;
    for (;;) {
        if (shared.destroyed.load(std::memory_order_acquire))
            return KERN_TERMINATED;
        uint32_t count = shared.count.load(std::memory_order_acquire);
        if (count > 0) {
            // Fails when another thread changed the count first, or spuriously; the loop then
            // starts over with fresh values.
            if (shared.count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
                return KERN_SUCCESS;
            continue;
        }
        timespec slice {};
        const timespec* limit = nullptr;
        if (timed) {
            const auto now = MonotonicClock::now();
            if (now >= deadline)
                return KERN_OPERATION_TIMED_OUT;
            auto left = std::chrono::nanoseconds(deadline - now);
            // The kernel sleeps in real time, which says nothing about a virtual clock, so the
            // wait is cut into short slices and the deadline is checked again after each.
            if (dispatch::clock_control::isVirtual())
                left = kVirtualSlice;
            // For example, 2,500,000,000 ns left becomes 2 s and 500,000,000 ns.
            slice.tv_sec = time_t(left.count() / 1'000'000'000);
            slice.tv_nsec = long(left.count() % 1'000'000'000);
            limit = &slice;
        }
        shared.waiters.fetch_add(1, std::memory_order_seq_cst);
        // The kernel sleeps only if the count is still 0, so a signal that arrives after the load
        // above makes this return at once.
        long result = futex(&shared.count, FUTEX_WAIT, 0, limit);
        // Saved before anything else can change errno. Only EINTR ends the wait here; a timeout or
        // a changed count goes round the loop, where the checks at the top decide.
        int error = result == 0 ? 0 : errno;
        shared.waiters.fetch_sub(1, std::memory_order_seq_cst);
        if (error == EINTR)
            return shared.destroyed.load(std::memory_order_acquire) ? KERN_TERMINATED : KERN_ABORTED;
    }
}

} // namespace

KernReturn semaphoreCreate(PortName* semaphore, int policy, int value)
{
    if (!semaphore || policy != SYNC_POLICY_FIFO || value < 0)
        return KERN_INVALID_ARGUMENT;
    PortName entry = MACH_PORT_NULL;
    if (KernReturn status = makeMemoryEntry(kPageSize, &entry); status != KERN_SUCCESS)
        return status;
    void* address = nullptr;
    uint64_t size = 0;
    // Mapped directly, since Mappings::find refuses a page that has no magic yet.
    if (KernReturn status = mapMemoryEntry(entry, &address, &size); status != KERN_SUCCESS) {
        (void)deallocate(entry);
        return status;
    }
    auto* shared = static_cast<SharedCount*>(address);
    shared->count.store(uint32_t(value), std::memory_order_relaxed);
    // Stored last, to publish the count written before it. An initial value of 2 lets two waits
    // through before a third blocks.
    shared->magic.store(kMagic, std::memory_order_release);
    (void)unmapMemoryEntry(address, size);
    *semaphore = entry;
    return KERN_SUCCESS;
}

KernReturn semaphoreDestroy(PortName semaphore)
{
    KernReturn status = KERN_SUCCESS;
    SharedCount* shared = Mappings::shared().find(semaphore, &status);
    if (!shared)
        return status;
    // Set before the count moves. The other way round, a woken waiter could see the raised count
    // without the flag and take it for a signal.
    shared->destroyed.store(1, std::memory_order_release);
    // Moves the futex word, so that a waiter about to sleep on it does not.
    shared->count.fetch_add(1, std::memory_order_release);
    futex(&shared->count, FUTEX_WAKE, INT_MAX, nullptr);
    (void)deallocate(semaphore);
    return KERN_SUCCESS;
}

KernReturn semaphoreSignal(PortName semaphore)
{
    KernReturn status = KERN_SUCCESS;
    SharedCount* shared = Mappings::shared().find(semaphore, &status);
    if (!shared)
        return status;
    if (shared->destroyed.load(std::memory_order_acquire))
        return KERN_TERMINATED;
    signal(*shared);
    return KERN_SUCCESS;
}

KernReturn semaphoreWait(PortName semaphore, Timeout timeout)
{
    KernReturn status = KERN_SUCCESS;
    SharedCount* shared = Mappings::shared().find(semaphore, &status);
    return shared ? wait(*shared, timeout) : status;
}

// Both names are resolved before anything is signalled, so a bad name leaves both counts
// untouched. The signal and the wait are separate steps: a wait that times out does not take the
// signal back.
KernReturn semaphoreWaitSignal(PortName waitSemaphore, PortName signalSemaphore, Timeout timeout)
{
    KernReturn status = KERN_SUCCESS;
    SharedCount* waited = Mappings::shared().find(waitSemaphore, &status);
    if (!waited)
        return status;
    SharedCount* signalled = Mappings::shared().find(signalSemaphore, &status);
    if (!signalled)
        return status;
    if (signalled->destroyed.load(std::memory_order_acquire))
        return KERN_TERMINATED;
    signal(*signalled);
    return wait(*waited, timeout);
}

KernReturn SemaphoreHandle::find(PortName semaphore, SemaphoreHandle* handle)
{
    if (!handle)
        return KERN_INVALID_ARGUMENT;
    KernReturn status = KERN_SUCCESS;
    std::shared_ptr<void> entry;
    SharedCount* count = Mappings::shared().find(semaphore, &status, &entry);
    if (!count)
        return status;
    // Assigned only after the lookup succeeded, so a failed call leaves an earlier handle usable.
    handle->m_entry = std::move(entry);
    handle->m_count = count;
    return KERN_SUCCESS;
}

KernReturn SemaphoreHandle::signal() const noexcept
{
    if (!m_count)
        return KERN_INVALID_ARGUMENT;
    auto& shared = *static_cast<SharedCount*>(m_count);
    if (shared.destroyed.load(std::memory_order_acquire))
        return KERN_TERMINATED;
    // Qualified because the member function of the same name hides the free one.
    platform::mach::signal(shared);
    return KERN_SUCCESS;
}

KernReturn SemaphoreHandle::wait(Timeout timeout) const noexcept
{
    if (!m_count)
        return KERN_INVALID_ARGUMENT;
    return platform::mach::wait(*static_cast<SharedCount*>(m_count), timeout);
}

KernReturn SemaphoreHandle::waitSignal(const SemaphoreHandle& signal, Timeout timeout) const noexcept
{
    if (!m_count || !signal.m_count)
        return KERN_INVALID_ARGUMENT;
    // A failed signal, such as one to a destroyed semaphore, returns here without waiting.
    if (KernReturn status = signal.signal(); status != KERN_SUCCESS)
        return status;
    return wait(timeout);
}

} // namespace platform::mach
