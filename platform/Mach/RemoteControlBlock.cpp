// RemoteControlBlock: sealed shared pages, compare-and-swap counting and futex waits.
#include "platform/Mach/RemoteControlBlock.h"

#include "platform/Mach/ProcessorHint.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace platform::mach {

struct RemoteControlBlock::Shared {
    std::atomic<uint32_t> queued;
    std::atomic<uint32_t> limit;
    // Senders that may be asleep: the receiver calls the kernel to wake them
    // only when there are any (a port of limit 1 is full after every message),
    // and takes them all with the call, so that one sleep costs one call.
    std::atomic<uint32_t> sleepers;
    // What senders sleep on: moved on by every call that wakes them, so that
    // a sender that looked before a wake-up never sleeps through it.
    std::atomic<uint32_t> wakes;
    // Where the two sides last ran (a processor's number plus one; 0 before the first message): a side that
    // finds the other on a processor of its own looks again briefly rather than sleeping at once.
    std::atomic<uint32_t> senderProcessor;
    std::atomic<uint32_t> receiverProcessor;
    // Moved on by a sender once a counted message's packet has left: a sender counts in before it writes, so
    // a receiver that saw only the count would read too soon.
    std::atomic<uint32_t> written;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futexes wait on the atomic's own word");

namespace {

constexpr size_t kPageSize = 4096;
constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

void wakeSleepers(RemoteControlBlock::Shared& shared)
{
    shared.wakes.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&shared.wakes), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

RemoteControlBlock::Shared* mapShared(int fd)
{
    void* address = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return address == MAP_FAILED ? nullptr : static_cast<RemoteControlBlock::Shared*>(address);
}

} // namespace

std::shared_ptr<RemoteControlBlock> RemoteControlBlock::create(uint32_t limit)
{
    RemoteFd fd(memfd_create("mach-port", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd || ftruncate(fd.get(), kPageSize) != 0 || fcntl(fd.get(), F_ADD_SEALS, kRequiredSeals) != 0)
        return nullptr;
    Shared* shared = mapShared(fd.get());
    if (!shared)
        return nullptr;
    shared->limit.store(limit, std::memory_order_release);
    return std::make_shared<RemoteControlBlock>(std::move(fd), shared);
}

bool RemoteControlBlock::isAcceptable(int fd)
{
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != off_t(kPageSize))
        return false;
    int seals = fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & kRequiredSeals) == kRequiredSeals;
}

std::shared_ptr<RemoteControlBlock> RemoteControlBlock::adopt(int fd)
{
    if (!isAcceptable(fd))
        return nullptr;
    return adoptAccepted(RemoteFd(fcntl(fd, F_DUPFD_CLOEXEC, 0)));
}

std::shared_ptr<RemoteControlBlock> RemoteControlBlock::adoptAccepted(RemoteFd own)
{
    if (!own)
        return nullptr;
    Shared* shared = mapShared(own.get());
    if (!shared)
        return nullptr;
    return std::make_shared<RemoteControlBlock>(std::move(own), shared);
}

RemoteControlBlock::RemoteControlBlock(RemoteFd fd, Shared* shared)
    : m_fd(std::move(fd))
    , m_shared(shared)
{
}

RemoteControlBlock::~RemoteControlBlock()
{
    munmap(m_shared, kPageSize);
}

bool RemoteControlBlock::tryCountIn()
{
    uint32_t queued = m_shared->queued.load(std::memory_order_acquire);
    for (;;) {
        if (queued >= m_shared->limit.load(std::memory_order_acquire))
            return false;
        if (m_shared->queued.compare_exchange_weak(queued, queued + 1, std::memory_order_acq_rel)) {
            noteProcessor(m_shared->senderProcessor);
            return true;
        }
    }
}

bool RemoteControlBlock::waitForRoom(detail::Deadline deadline)
{
    uint32_t seen = m_shared->queued.load(std::memory_order_acquire);
    if (seen < m_shared->limit.load(std::memory_order_acquire))
        return true;
    if (detail::hasPassed(deadline))
        return false;
    auto hasRoom = [&] {
        return m_shared->queued.load(std::memory_order_acquire) < m_shared->limit.load(std::memory_order_relaxed);
    };
    if (runsElsewhere(m_shared->receiverProcessor) && lookBriefly(hasRoom))
        return true;
    // The wake-ups so far, then counted asleep, then the last look (all
    // sequentially consistent): a receiver that makes room after that look
    // sees the count and moves `wakes` on, before or during our sleep.
    const uint32_t woken = m_shared->wakes.load();
    m_shared->sleepers.fetch_add(1);
    seen = m_shared->queued.load();
    if (seen < m_shared->limit.load()) {
        // Not asleep after all; a receiver may have taken the count already.
        uint32_t sleepers = m_shared->sleepers.load();
        while (sleepers > 0 && !m_shared->sleepers.compare_exchange_weak(sleepers, sleepers - 1)) { }
        return true;
    }
    // Short slices: the deadline may run on a clock the kernel does not know.
    // A slice that ends unwoken leaves the count behind, for one call later
    // that wakes nobody.
    timespec slice {0, 10'000'000};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_shared->wakes), FUTEX_WAIT, woken, &slice, nullptr, 0);
    return !detail::hasPassed(deadline)
        || m_shared->queued.load(std::memory_order_acquire) < m_shared->limit.load();
}

bool RemoteControlBlock::senderRunsElsewhere() const
{
    return runsElsewhere(m_shared->senderProcessor);
}

void RemoteControlBlock::packetWritten()
{
    m_shared->written.fetch_add(1, std::memory_order_release);
}

bool RemoteControlBlock::awaitMessage() const
{
    // A message counted in before the look may still be on its way; one counted in later is seen written.
    const uint32_t before = m_shared->written.load(std::memory_order_acquire);
    if (m_shared->queued.load(std::memory_order_acquire) > 0)
        return true;
    return lookBriefly([&] { return m_shared->written.load(std::memory_order_acquire) != before; });
}

void RemoteControlBlock::countOut(CountedBy by)
{
    if (by == CountedBy::Receiver)
        noteProcessor(m_shared->receiverProcessor);
    uint32_t queued = m_shared->queued.load(std::memory_order_acquire);
    while (queued > 0 && !m_shared->queued.compare_exchange_weak(queued, queued - 1)) { }
    if (queued == 0)
        return;
    // Senders sleep only on a full queue, and are woken once it has room for
    // a batch rather than at its first free place: a sender streaming into a
    // queue its receiver drains then sends several messages a wake-up instead
    // of one. A sender on another processor is woken once half of the queue is
    // free, so that it fills the queue while the receiver drains the rest; one
    // on ours could not run before we sleep anyway, and is woken at empty, so
    // that it sends a whole queue a turn (woken at half it preempts us, sends
    // a few, and sleeps again). The limit holds as before; a sender asleep
    // looks again after each slice of its wait at the latest, so a receiver
    // that stops short still lets it on. Nobody is called when nobody sleeps.
    const uint32_t left = queued - 1;
    // A sleeper woken at half and not yet running is not woken again at empty.
    const bool wakesNow = left == 0
        || (left == m_shared->limit.load(std::memory_order_acquire) / 2 && runsElsewhere(m_shared->senderProcessor));
    if (wakesNow && m_shared->sleepers.load() > 0
        && m_shared->sleepers.exchange(0) > 0)
        wakeSleepers(*m_shared);
}

void RemoteControlBlock::setLimit(uint32_t limit)
{
    if (m_shared->limit.exchange(limit) < limit)
        wakeSleepers(*m_shared);
}

uint32_t RemoteControlBlock::queued() const
{
    return m_shared->queued.load(std::memory_order_acquire);
}

} // namespace platform::mach
