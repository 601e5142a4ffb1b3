// RemoteRing: a sealed memfd mapped with its entries twice in a row, positions on cache lines of their own.
#include "platform/Mach/RemoteRing.h"

#include "platform/Foundation/Check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <type_traits>

namespace platform::mach {

// The first page of the memory file. Each word is written by one side only
// (tail by the writer; head by the reader; sleeping by the reader, and cleared
// by a writer that wakes it), so each has a cache line of its own: the two
// sides never write to the same line when neither sleeps.
struct RemoteRing::Header {
    // Bytes of entries ever written; the next entry starts at tail modulo kCapacity.
    alignas(64) std::atomic<uint64_t> tail;
    // Bytes of entries ever taken.
    alignas(64) std::atomic<uint64_t> head;
    // 1 while the reader has stopped looking and waits for a wake packet.
    alignas(64) std::atomic<uint32_t> sleeping;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
    "the other process sees the words themselves, never a lock");
static_assert(
    sizeof(std::atomic<uint64_t>) == sizeof(uint64_t) && sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
static_assert(std::is_standard_layout_v<RemoteRing::Header>);
static_assert(offsetof(RemoteRing::Header, tail) == 0 && offsetof(RemoteRing::Header, head) == 64
        && offsetof(RemoteRing::Header, sleeping) == 128,
    "both processes agree on where the words lie");

namespace {

// Written before each frame; the frame follows, padded to 16 bytes.
struct EntryHeader {
    uint32_t size;
    uint32_t reserved;
    uint64_t sequence;
};
static_assert(sizeof(EntryHeader) == 16);

// Set in the writer's position by a reader that closed the ring; positions never come near it.
constexpr uint64_t kClosed = uint64_t(1) << 63;

constexpr size_t kHeaderSize = 4096;
constexpr size_t kFileSize = kHeaderSize + RemoteRing::kCapacity;
// The entries are mapped a second time right after the first, so that an
// entry running past the end continues at the start without either side
// splitting it: the reservation covers the header and both copies.
constexpr size_t kReservedSize = kHeaderSize + 2 * RemoteRing::kCapacity;
constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
static_assert(sizeof(RemoteRing::Header) <= kHeaderSize);
static_assert(RemoteRing::kCapacity % kHeaderSize == 0, "the second copy starts on a page");
static_assert(RemoteRing::kMaximumEntry + sizeof(EntryHeader) <= RemoteRing::kCapacity);

constexpr uint64_t entrySize(size_t frameSize)
{
    return sizeof(EntryHeader) + ((frameSize + 15) & ~size_t(15));
}

bool pagesFit()
{
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 && kHeaderSize % size_t(page) == 0;
}

bool isAcceptable(int fd)
{
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != off_t(kFileSize))
        return false;
    const int seals = fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & kRequiredSeals) == kRequiredSeals;
}

// The header and entries, then the entries again; null when any step fails.
void* mapRing(int fd)
{
    void* reserved
        = mmap(nullptr, kReservedSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<std::byte*>(reserved);
    const bool mapped = mmap(base, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == base
        && mmap(base + kFileSize, RemoteRing::kCapacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd,
               off_t(kHeaderSize))
            == base + kFileSize;
    if (!mapped) {
        munmap(reserved, kReservedSize);
        return nullptr;
    }
    return reserved;
}

} // namespace

std::unique_ptr<RemoteRing> RemoteRing::create()
{
    if (!pagesFit())
        return nullptr;
    RemoteFd fd(memfd_create("mach-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd || ftruncate(fd.get(), off_t(kFileSize)) != 0
        || fcntl(fd.get(), F_ADD_SEALS, kRequiredSeals) != 0)
        return nullptr;
    void* mapping = mapRing(fd.get());
    if (!mapping)
        return nullptr;
    return std::unique_ptr<RemoteRing>(new RemoteRing(std::move(fd), mapping));
}

std::unique_ptr<RemoteRing> RemoteRing::adopt(RemoteFd fd)
{
    // Sealed, the file can never become shorter than our mapping, so touching
    // it never faults; a peer that also sealed it against writing is refused
    // by the writable mapping.
    if (!pagesFit() || !isAcceptable(fd.get()))
        return nullptr;
    void* mapping = mapRing(fd.get());
    if (!mapping)
        return nullptr;
    // The mapping is all a reader needs: a process reading many connections keeps no descriptor for each ring.
    return std::unique_ptr<RemoteRing>(new RemoteRing(RemoteFd {}, mapping));
}

RemoteRing::RemoteRing(RemoteFd fd, void* mapping)
    : m_fd(std::move(fd))
    , m_mapping(mapping)
    , m_header(static_cast<Header*>(mapping))
    , m_entries(static_cast<std::byte*>(mapping) + kHeaderSize)
{
    // Both sides start where the ring stands: a new one is all zeros, and a
    // reader that adopts a ring already written to takes what waits. The
    // positions are checked against each other at every use, like any others.
    m_tail = m_header->tail.load(std::memory_order_acquire);
    m_head = m_header->head.load(std::memory_order_acquire);
}

RemoteRing::~RemoteRing()
{
    munmap(m_mapping, kReservedSize);
}

int RemoteRing::fd() const
{
    return m_fd.get();
}

RemoteRing::Written RemoteRing::write(
    uint64_t sequence, std::span<const std::byte> head, std::span<const std::span<const std::byte>> tail)
{
    if (m_broken)
        return Written::NoRoom;
    // Summed part by part against the bound, so that the sum cannot wrap.
    size_t frameSize = head.size();
    if (frameSize > kMaximumEntry)
        return Written::NoRoom;
    for (std::span<const std::byte> part : tail) {
        if (part.size() > kMaximumEntry - frameSize)
            return Written::NoRoom;
        frameSize += part.size();
    }
    // Our own position is the one we keep, never the word in the ring, which
    // the reader's process could overwrite.
    const uint64_t taken = m_header->head.load(std::memory_order_acquire);
    if (taken > m_tail || m_tail - taken > kCapacity) {
        m_broken = true;
        return Written::NoRoom;
    }
    const uint64_t size = entrySize(frameSize);
    if (kCapacity - (m_tail - taken) < size)
        return Written::NoRoom;

    std::byte* entry = m_entries + m_tail % kCapacity;
    const EntryHeader header {uint32_t(frameSize), 0, sequence};
    std::memcpy(entry, &header, sizeof header);
    std::byte* frame = entry + sizeof header;
    if (!head.empty())
        std::memcpy(frame, head.data(), head.size());
    frame += head.size();
    for (std::span<const std::byte> part : tail) {
        if (!part.empty())
            std::memcpy(frame, part.data(), part.size());
        frame += part.size();
    }
    const uint64_t before = m_tail;
    m_tail += size;

    // A reader that is not sleeping misses no entry: it looks at tail before
    // it sleeps. A wake is never lost either. The writer stores tail and then
    // loads sleeping; the reader stores sleeping and then loads tail
    // (sleepUnlessWaiting); all four are sequentially consistent, so they
    // fall in one order. If our load finds no 1, it comes before the reader's
    // store of 1 in that order (a value earlier in the word's history, even
    // one awake() stored relaxed, reads before a later store), so our store
    // of tail came before the reader's load of it, which then sees the entry
    // and keeps the reader awake. Otherwise we see the 1 and wake it, unless
    // the reader cleared the word first (awake()): the exchange makes one
    // sleep cost at most one wake packet.
    // The position moves only from where we left it: a reader that closed the
    // ring (or one that wrote the word) has it refuse the entry, whose bytes
    // beyond the position nobody reads.
    uint64_t published = before;
    if (!m_header->tail.compare_exchange_strong(published, m_tail, std::memory_order_seq_cst)) {
        m_broken = true;
        return Written::NoRoom;
    }
    if (m_header->sleeping.load(std::memory_order_seq_cst) != 0
        && m_header->sleeping.exchange(0, std::memory_order_seq_cst) == 1)
        return Written::WrittenWakeReader;
    return Written::Written;
}

std::optional<uint64_t> RemoteRing::next()
{
    if (m_broken)
        return std::nullopt;
    // The word is read once: what is checked is what is used.
    const uint64_t written = m_closedAt ? *m_closedAt : m_header->tail.load(std::memory_order_acquire);
    if (written == m_head)
        return std::nullopt;
    if (written < m_head || written - m_head > kCapacity) {
        m_broken = true;
        return std::nullopt;
    }
    // The entry's header is copied out before it is looked at, and take()
    // uses the copy: the writer may change the bytes in the ring meanwhile.
    EntryHeader header;
    if (written - m_head < sizeof header) {
        m_broken = true;
        return std::nullopt;
    }
    std::memcpy(&header, m_entries + m_head % kCapacity, sizeof header);
    if (header.size > kMaximumEntry || entrySize(header.size) > written - m_head) {
        m_broken = true;
        return std::nullopt;
    }
    m_nextSize = header.size;
    return header.sequence;
}

size_t RemoteRing::take(std::span<std::byte> into)
{
    platform::check(!m_broken && m_nextSize && into.size() >= *m_nextSize,
        "RemoteRing::take without an entry from next(), or into too little room");
    const size_t size = *m_nextSize;
    if (size > 0)
        std::memcpy(into.data(), m_entries + m_head % kCapacity + sizeof(EntryHeader), size);
    consume();
    return size;
}

size_t RemoteRing::discardWaiting()
{
    size_t discarded = 0;
    while (next()) {
        consume();
        ++discarded;
    }
    return discarded;
}

size_t RemoteRing::close()
{
    if (m_broken || m_closedAt)
        return 0;
    // One step that reads the last position and stops the writer: an entry
    // written before it is discarded here, and none can be written after.
    m_closedAt = m_header->tail.fetch_or(kClosed, std::memory_order_seq_cst);
    return discardWaiting();
}

void RemoteRing::consume()
{
    m_head += entrySize(*m_nextSize);
    m_nextSize.reset();
    // Release: the writer may reuse the bytes once it sees the position, so
    // our copy of them must come first.
    m_header->head.store(m_head, std::memory_order_release);
}

bool RemoteRing::sleepUnlessWaiting()
{
    if (m_broken)
        return true;
    // The other half of write()'s argument: store, then load, both
    // sequentially consistent.
    m_header->sleeping.store(1, std::memory_order_seq_cst);
    const uint64_t written = m_header->tail.load(std::memory_order_seq_cst);
    if (written == m_head)
        return true;
    m_header->sleeping.store(0, std::memory_order_relaxed);
    // Positions that make no sense leave nothing to read: saying an entry
    // waits would send the caller to next() and back here for ever.
    if (written < m_head || written - m_head > kCapacity) {
        m_broken = true;
        return true;
    }
    return false;
}

void RemoteRing::awake()
{
    // Relaxed: it only spares writers a wake packet. The reader looks at the
    // ring before it sleeps again, and that sleep is the one writers must see.
    m_header->sleeping.store(0, std::memory_order_relaxed);
}

} // namespace platform::mach
