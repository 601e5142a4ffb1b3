// tracebuffer: the lock-free ring of text records in POSIX shared memory that every logging process shares.
#include "tracebuffer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Dispatch/Thread.h"

#include "HDXLogTimestamp.h"

struct tracebuffer_s {
    char name[32] = {};
    size_t length = 0;
    void* address = nullptr;
    bool locked = false;
    bool owner = false;
    bool mapped = false; // False for a region handed in by tracebuffer_open_region.
    uint32_t blockCount = 0;
    TraceBufferHeader* header = nullptr;
    uint64_t* bitmap = nullptr;
    uint8_t* blocks = nullptr;
    uint32_t blockSize = kTraceBufferBlockSize;
    uint32_t maxRecord = kTraceBufferMaxRecord;
    tracebuffer_formatter_t formatter;
};

namespace {

constexpr uint32_t kBlocksPerWord = 32;

static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);

uint32_t wordCount(uint32_t blockCount)
{
    return (blockCount + kBlocksPerWord - 1) / kBlocksPerWord;
}

uint32_t bitmapSizeFor(uint32_t blockCount)
{
    uint32_t bytes = wordCount(blockCount) * 8;
    return (bytes + 63) / 64 * 64;
}

uint32_t shiftOf(uint32_t block)
{
    return 62 - 2 * (block % kBlocksPerWord);
}

uint32_t stateIn(uint64_t word, uint32_t block)
{
    return static_cast<uint32_t>((word >> shiftOf(block)) & 3);
}

std::atomic_ref<uint64_t> wordOf(tracebuffer_t buffer, uint32_t block)
{
    return std::atomic_ref<uint64_t>(buffer->bitmap[block / kBlocksPerWord]);
}

std::atomic_ref<uint32_t> flagsOf(tracebuffer_t buffer)
{
    return std::atomic_ref<uint32_t>(buffer->header->flags);
}

uint8_t* blockAt(tracebuffer_t buffer, uint32_t block)
{
    return buffer->blocks + size_t(block) * kTraceBufferBlockSize;
}

uint16_t loadU16(const uint8_t* at)
{
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void storeU16(uint8_t* at, uint16_t value)
{
    std::memcpy(at, &value, sizeof value);
}

// The first block's time stamp, read while another process may write it.
uint64_t stampOf(tracebuffer_t buffer, uint32_t block)
{
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(blockAt(buffer, block)))
        .load(std::memory_order_acquire);
}

// The first blocks of records among one bitmap word's blocks, as the high bit
// of each such block's pair (lowest block leftmost); pairs of blocks past the
// ring's end are left out. Every read and every write into a full ring looks
// for the oldest record, so this takes a word at a time, not a block.
uint64_t firstBlocksOf(tracebuffer_t buffer, uint32_t word, uint64_t bits)
{
    constexpr uint64_t kHighBits = 0xAAAAAAAAAAAAAAAAull;
    static_assert(kTraceBlockFirst == 2, "the first-block state is the pair 10");
    uint64_t firsts = bits & ~(bits << 1) & kHighBits;
    uint32_t inRing = std::min(buffer->blockCount - word * kBlocksPerWord, kBlocksPerWord);
    if (inRing < kBlocksPerWord)
        firsts &= ~(~uint64_t(0) >> (2 * inRing));
    return firsts;
}

// Moves one block from `from` to `to`; false when it was not in `from`.
bool changeState(tracebuffer_t buffer, uint32_t block, uint32_t from, uint32_t to)
{
    auto word = wordOf(buffer, block);
    uint64_t old = word.load(std::memory_order_acquire);
    uint32_t shift = shiftOf(block);
    for (;;) {
        if (((old >> shift) & 3) != from)
            return false;
        uint64_t updated = (old & ~(uint64_t(3) << shift)) | (uint64_t(to) << shift);
        if (word.compare_exchange_weak(old, updated, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
}

void freeBlock(tracebuffer_t buffer, uint32_t block)
{
    std::memset(blockAt(buffer, block), 0, kTraceBufferBlockSize);
    changeState(buffer, block, kTraceBlockClaimed, kTraceBlockFree);
}

// The object's name, or false when "IOAudio-vl-<name>" does not fit 31 bytes.
bool objectName(const char* name, char (&out)[32])
{
    if (!name)
        return false;
    int written = std::snprintf(out, sizeof out, "IOAudio-vl-%s", name);
    return written > 0 && written < int(sizeof out) && !std::strchr(name, '/');
}

std::string shmPath(const char* objectName)
{
    return std::string("/") + objectName;
}

uint64_t microsecondsSince1970()
{
    // The real wall clock, not the test clock: stamps order the records of
    // every process on the machine, and only the real clock is shared.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

void defaultFormatter(tracebuffer_t, std::string_view format,
    std::span<const platform::foundation::FormatArgument> arguments, const tracebuffer_writer_t& writer)
{
    std::string process = program_invocation_short_name ? program_invocation_short_name : "";
    std::string prefix = platform::foundation::format("%s %s[%u:%llu] %s", HDXLogTimestamp(), process,
        unsigned(getpid()), static_cast<unsigned long long>(platform::dispatch::currentThreadID()), "");
    std::string text = prefix + platform::foundation::formatArguments(format, arguments);
    writer(text.c_str());
}

// Checks a header against the bytes that really back it. Everything later
// trusts only what this accepted.
bool geometryIsSound(const TraceBufferHeader& header, size_t available)
{
    if (available < sizeof(TraceBufferHeader) || header.length < sizeof(TraceBufferHeader) || header.length > available)
        return false;
    if (header.blockSize != kTraceBufferBlockSize || header.maxRecord != kTraceBufferMaxRecord)
        return false;
    if (header.blockCount == 0 || header.blockCount > 0xFFFF + 1u) // Next indices are 16-bit.
        return false;
    if (header.bitmapOffset != sizeof(TraceBufferHeader))
        return false;
    uint64_t bitmapSize = bitmapSizeFor(header.blockCount);
    if (header.blocksOffset != uint64_t(header.bitmapOffset) + bitmapSize)
        return false;
    return uint64_t(header.blocksOffset) + uint64_t(header.blockCount) * kTraceBufferBlockSize <= header.length;
}

void bindGeometry(tracebuffer_t buffer)
{
    auto* base = static_cast<uint8_t*>(buffer->address);
    buffer->header = reinterpret_cast<TraceBufferHeader*>(base);
    buffer->blockCount = buffer->header->blockCount;
    buffer->bitmap = reinterpret_cast<uint64_t*>(base + buffer->header->bitmapOffset);
    buffer->blocks = base + buffer->header->blocksOffset;
    buffer->blockSize = buffer->header->blockSize;
    buffer->maxRecord = buffer->header->maxRecord;
    buffer->formatter = defaultFormatter;
}

// Follows a record's chain from its claimed first block, claiming each
// further block. Refuses (and leaves claimed what it claimed, in `chain`) a
// chain that leaves the ring, repeats a block, meets a block in another
// state, or does not match the length.
bool claimChain(tracebuffer_t buffer, uint32_t first, std::vector<uint32_t>& chain, uint16_t* lengthOut)
{
    chain.clear();
    chain.push_back(first);
    const uint8_t* head = blockAt(buffer, first);
    uint16_t length = loadU16(head + 8);
    uint16_t next = loadU16(head + 10);
    *lengthOut = length;
    if (length > kTraceBufferMaxRecord)
        return false;
    size_t remaining = length > kTraceBufferFirstPayload ? length - kTraceBufferFirstPayload : 0;
    if (remaining == 0)
        return next == 0;
    while (remaining > 0) {
        if (next == 0 || next >= buffer->blockCount
            || std::find(chain.begin(), chain.end(), uint32_t(next)) != chain.end())
            return false;
        if (!changeState(buffer, next, kTraceBlockFurther, kTraceBlockClaimed))
            return false;
        chain.push_back(next);
        size_t take = std::min<size_t>(remaining, kTraceBufferFurtherPayload);
        remaining -= take;
        uint16_t following = loadU16(blockAt(buffer, next));
        next = following;
    }
    return next == 0;
}

// Takes the oldest complete record: to `reader`, or, with no reader, drops
// it to make room (flagging the loss). False when no record is there.
bool takeOldest(tracebuffer_t buffer, const tracebuffer_reader_t* reader)
{
    std::vector<uint32_t> chain;
    // Each pass either takes a record, drops a torn one, or finds that
    // another party moved first; a bounded number of retries keeps a hostile
    // writer from pinning us here.
    for (int attempt = 0; attempt < 64; ++attempt) {
        bool found = false;
        uint32_t best = 0;
        uint64_t bestStamp = 0;
        for (uint32_t word = 0; word < wordCount(buffer->blockCount); ++word) {
            uint64_t bits = std::atomic_ref<uint64_t>(buffer->bitmap[word]).load(std::memory_order_acquire);
            for (uint64_t firsts = firstBlocksOf(buffer, word, bits); firsts != 0;) {
                int leading = std::countl_zero(firsts);
                firsts &= ~(uint64_t(1) << (63 - leading));
                uint32_t block = word * kBlocksPerWord + uint32_t(leading) / 2;
                uint64_t stamp = stampOf(buffer, block);
                if (!found || stamp < bestStamp) {
                    found = true;
                    best = block;
                    bestStamp = stamp;
                }
            }
        }
        if (!found)
            return false;
        if (!changeState(buffer, best, kTraceBlockFirst, kTraceBlockClaimed))
            continue;
        if (stampOf(buffer, best) != bestStamp) {
            changeState(buffer, best, kTraceBlockClaimed, kTraceBlockFirst);
            continue;
        }
        uint16_t length = 0;
        bool sound = claimChain(buffer, best, chain, &length);
        if (!reader || !sound) {
            flagsOf(buffer).fetch_or(kTraceBufferFlagDataLost, std::memory_order_acq_rel);
            for (uint32_t block : chain)
                freeBlock(buffer, block);
            if (!reader)
                return true;
            continue;
        }
        char payload[kTraceBufferMaxRecord];
        size_t copied = 0;
        for (size_t index = 0; index < chain.size(); ++index) {
            const uint8_t* block = blockAt(buffer, chain[index]);
            size_t room = index == 0 ? kTraceBufferFirstPayload : kTraceBufferFurtherPayload;
            size_t take = std::min(room, size_t(length) - copied);
            std::memcpy(payload + copied, block + (index == 0 ? 12 : 2), take);
            copied += take;
        }
        bool lost = flagsOf(buffer).fetch_and(~kTraceBufferFlagDataLost, std::memory_order_acq_rel)
            & kTraceBufferFlagDataLost;
        for (uint32_t block : chain)
            freeBlock(buffer, block);
        (*reader)(payload, length, lost);
        return true;
    }
    return false;
}

// Claims up to `wanted` free blocks, lowest first, one word at a time.
void claimFree(tracebuffer_t buffer, uint32_t wanted, std::vector<uint32_t>& claimed)
{
    for (uint32_t word = 0; word < wordCount(buffer->blockCount) && claimed.size() < wanted; ++word) {
        std::atomic_ref<uint64_t> bits(buffer->bitmap[word]);
        uint64_t old = bits.load(std::memory_order_acquire);
        for (;;) {
            uint64_t updated = old;
            uint32_t picks[kBlocksPerWord];
            uint32_t picked = 0;
            for (uint32_t slot = 0; slot < kBlocksPerWord && claimed.size() + picked < wanted; ++slot) {
                uint32_t block = word * kBlocksPerWord + slot;
                if (block >= buffer->blockCount)
                    break;
                if (stateIn(updated, block) != kTraceBlockFree)
                    continue;
                updated |= uint64_t(kTraceBlockClaimed) << shiftOf(block);
                picks[picked++] = block;
            }
            if (picked == 0)
                break;
            if (bits.compare_exchange_weak(old, updated, std::memory_order_acq_rel, std::memory_order_acquire)) {
                claimed.insert(claimed.end(), picks, picks + picked);
                break;
            }
        }
    }
}

tracebuffer_t mapObject(int fd, const char* objectNameText, size_t size, bool lock)
{
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
        return nullptr;
    auto* buffer = new tracebuffer_s();
    std::snprintf(buffer->name, sizeof buffer->name, "%s", objectNameText);
    buffer->address = address;
    buffer->length = size;
    buffer->mapped = true;
    if (lock)
        buffer->locked = mlock(address, size) == 0;
    return buffer;
}

} // namespace

TraceBufferGeometry tracebuffer_geometry(size_t requestedSize)
{
    TraceBufferGeometry geometry;
    geometry.blockCount = requestedSize > 131072 ? uint32_t((requestedSize + 63) / 64) : kTraceBufferMinimumBlocks;
    geometry.bitmapSize = bitmapSizeFor(geometry.blockCount);
    uint64_t length = 64 + uint64_t(geometry.bitmapSize) + uint64_t(geometry.blockCount) * 64;
    uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    geometry.length = uint32_t((length + page - 1) / page * page);
    return geometry;
}

uint32_t tracebuffer_blocks_for_length(size_t length)
{
    if (length <= kTraceBufferFirstPayload)
        return 1;
    return uint32_t((length + 9) / 62 + 1);
}

tracebuffer_t tracebuffer_connect(const char* name, bool lock)
{
    char object[32];
    if (!objectName(name, object))
        return nullptr;
    int fd = shm_open(shmPath(object).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    // Another user's object could be forged to read or corrupt our logs.
    if (fstat(fd, &status) != 0 || status.st_uid != geteuid() || !S_ISREG(status.st_mode)
        || size_t(status.st_size) < sizeof(TraceBufferHeader)) {
        close(fd);
        return nullptr;
    }
    TraceBufferHeader header{};
    if (pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header) || !geometryIsSound(header, size_t(status.st_size))) {
        close(fd);
        return nullptr;
    }
    tracebuffer_t buffer = mapObject(fd, object, header.length, lock);
    close(fd);
    if (!buffer)
        return nullptr;
    // The header may have changed between the read and the mapping.
    if (!geometryIsSound(*static_cast<TraceBufferHeader*>(buffer->address), buffer->length)) {
        tracebuffer_destroy(buffer);
        return nullptr;
    }
    bindGeometry(buffer);
    return buffer;
}

tracebuffer_t tracebuffer_create(const char* name, size_t size, bool lock, bool recreate)
{
    char object[32];
    if (!objectName(name, object))
        return nullptr;
    std::string path = shmPath(object);
    int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        if (!recreate)
            return tracebuffer_connect(name, lock);
        // Only our own object may be replaced.
        int existing = shm_open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
        if (existing >= 0) {
            struct stat status {};
            bool ours = fstat(existing, &status) == 0 && status.st_uid == geteuid();
            close(existing);
            if (!ours)
                return nullptr;
        }
        shm_unlink(path.c_str());
        fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return nullptr;
    TraceBufferGeometry geometry = tracebuffer_geometry(size);
    // Next indices are 16-bit, so no ring has more blocks than they can name.
    if (geometry.blockCount > 0x10000u || ftruncate(fd, geometry.length) != 0) {
        close(fd);
        shm_unlink(path.c_str());
        return nullptr;
    }
    tracebuffer_t buffer = mapObject(fd, object, geometry.length, lock);
    close(fd);
    if (!buffer) {
        shm_unlink(path.c_str());
        return nullptr;
    }
    auto* header = static_cast<TraceBufferHeader*>(buffer->address);
    header->length = geometry.length;
    header->blockCount = geometry.blockCount;
    header->bitmapOffset = 64;
    header->blocksOffset = 64 + geometry.bitmapSize;
    header->blockSize = kTraceBufferBlockSize;
    header->maxRecord = kTraceBufferMaxRecord;
    bindGeometry(buffer);
    buffer->owner = true;
    return buffer;
}

std::string tracebuffer_refusal(const char* name)
{
    char object[32];
    if (!objectName(name, object))
        return "\"" + std::string(name ? name : "") + "\" makes no object name (at most 20 bytes, no \"/\")";
    const std::string where = "/dev/shm/" + std::string(object);
    // The owner shows even where the object is closed to this user.
    struct stat status {};
    if (lstat(where.c_str(), &status) == 0 && status.st_uid != geteuid())
        return where + " belongs to user " + std::to_string(status.st_uid) + ", not to user " + std::to_string(geteuid());
    int fd = shm_open(shmPath(object).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == EACCES)
            return where + " is another user's and closed to this one";
        if (errno != ENOENT)
            return where + " cannot be opened: " + std::strerror(errno);
        int made = shm_open(shmPath(object).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made < 0)
            return where + " cannot be made: " + std::strerror(errno);
        close(made);
        shm_unlink(shmPath(object).c_str());
        return where + " could not be made ready";
    }
    std::string why;
    if (fstat(fd, &status) != 0)
        why = where + " cannot be examined: " + std::strerror(errno);
    else if (status.st_uid != geteuid())
        why = where + " belongs to user " + std::to_string(status.st_uid) + ", not to user " + std::to_string(geteuid());
    else
        why = where + " holds no ring (its header does not match its size)";
    close(fd);
    return why;
}

tracebuffer_t tracebuffer_open_region(void* address, size_t size)
{
    if (!address || size < sizeof(TraceBufferHeader))
        return nullptr;
    if (!geometryIsSound(*static_cast<TraceBufferHeader*>(address), size))
        return nullptr;
    auto* buffer = new tracebuffer_s();
    buffer->address = address;
    buffer->length = size;
    bindGeometry(buffer);
    return buffer;
}

void tracebuffer_destroy(tracebuffer_t buffer)
{
    if (!buffer)
        return;
    if (buffer->mapped) {
        if (buffer->locked)
            munlock(buffer->address, buffer->length);
        munmap(buffer->address, buffer->length);
        if (buffer->owner)
            shm_unlink(shmPath(buffer->name).c_str());
    }
    delete buffer;
}

const char* tracebuffer_shm_name(tracebuffer_t buffer)
{
    return buffer ? buffer->name : "";
}

void tracebuffer_set_formatter(tracebuffer_t buffer, tracebuffer_formatter_t formatter)
{
    if (buffer)
        buffer->formatter = formatter ? std::move(formatter) : tracebuffer_formatter_t(defaultFormatter);
}

void tracebuffer_vprintf(
    tracebuffer_t buffer, std::string_view format, std::span<const platform::foundation::FormatArgument> arguments)
{
    if (!buffer)
        return;
    buffer->formatter(buffer, format, arguments,
        [buffer](const char* text) { (void)tracebuffer_write(buffer, text, std::strlen(text)); });
}

void __tracebuffer_vlogf(tracebuffer_t buffer, const char* file, unsigned line, std::string_view format,
    std::span<const platform::foundation::FormatArgument> arguments)
{
    if (!buffer)
        return;
    if (!file) {
        tracebuffer_vprintf(buffer, format, arguments);
        return;
    }
    const char* base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    // The file and line are spliced in as text, so a '%' in the file's name
    // cannot act as a conversion.
    std::string escaped;
    for (const char* at = base; *at; ++at) {
        escaped += *at;
        if (*at == '%')
            escaped += '%';
    }
    std::string combined = "[" + escaped + ":" + std::to_string(line) + "] " + std::string(format);
    tracebuffer_vprintf(buffer, combined, arguments);
}

ssize_t tracebuffer_write(tracebuffer_t buffer, const void* bytes, size_t length)
{
    if (!buffer || (!bytes && length))
        return -1;
    length = std::min<size_t>(length, kTraceBufferMaxRecord);
    uint32_t needed = tracebuffer_blocks_for_length(length);
    if (needed > buffer->blockCount)
        return -1;
    std::vector<uint32_t> claimed;
    claimed.reserve(needed);
    for (;;) {
        claimed.clear();
        claimFree(buffer, needed, claimed);
        if (claimed.size() == needed)
            break;
        for (uint32_t block : claimed)
            changeState(buffer, block, kTraceBlockClaimed, kTraceBlockFree);
        if (!takeOldest(buffer, nullptr)) {
            // Nothing could be discarded (every block in flight, or the race
            // for the oldest record lost too often): this record is dropped,
            // and the next reader hears of it like of any other drop.
            flagsOf(buffer).fetch_or(kTraceBufferFlagDataLost, std::memory_order_acq_rel);
            return -1;
        }
    }
    const auto* source = static_cast<const uint8_t*>(bytes);
    uint8_t* first = blockAt(buffer, claimed[0]);
    uint64_t stamp = microsecondsSince1970();
    std::memcpy(first, &stamp, sizeof stamp);
    storeU16(first + 8, uint16_t(length));
    storeU16(first + 10, needed > 1 ? uint16_t(claimed[1]) : 0);
    size_t take = std::min<size_t>(length, kTraceBufferFirstPayload);
    std::memcpy(first + 12, source, take);
    size_t offset = take;
    for (uint32_t index = 1; index < needed; ++index) {
        uint8_t* block = blockAt(buffer, claimed[index]);
        storeU16(block, index + 1 < needed ? uint16_t(claimed[index + 1]) : 0);
        take = std::min<size_t>(length - offset, kTraceBufferFurtherPayload);
        std::memcpy(block + 2, source + offset, take);
        offset += take;
    }
    // Publish from the last block to the first, so that a reader that sees the
    // first block's state finds the whole record behind it.
    for (uint32_t index = needed; index-- > 1;)
        changeState(buffer, claimed[index], kTraceBlockClaimed, kTraceBlockFurther);
    changeState(buffer, claimed[0], kTraceBlockClaimed, kTraceBlockFirst);
    return ssize_t(length);
}

bool tracebuffer_read(tracebuffer_t buffer, const tracebuffer_reader_t& reader)
{
    if (!buffer)
        return false;
    return takeOldest(buffer, &reader);
}
