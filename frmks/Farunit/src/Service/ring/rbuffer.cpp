/*
 * Passes bytes from one writing thread to one reading thread through a circular area. Writes move
 * write_offset, while reads and flushes move read_offset under a one-word lock; free_space is the
 * count both sides share, changed only after the bytes are copied and the offset is stored. A read
 * that finds the lock taken returns at once, whereas a flush sleeps and tries again. Creating,
 * resizing, rbuffer_flush_sync and destroying do not take the lock, so they need both sides at
 * rest.
 */
#include "rbuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace {

// Both sides change the count with full-barrier additions: the writer's bytes are in place before the reader
// can count them, and the reader has copied out before the writer can overwrite them.
std::atomic_ref<int32_t> freeSpace(rbuffer_t* buffer)
{
    return std::atomic_ref<int32_t>(buffer->free_space);
}

int32_t loadFreeSpace(rbuffer_t* buffer)
{
    return freeSpace(buffer).load(std::memory_order_seq_cst);
}

void addFreeSpace(rbuffer_t* buffer, int32_t delta)
{
    freeSpace(buffer).fetch_add(delta, std::memory_order_seq_cst);
}

// A single attempt that never waits, so the caller chooses between giving up and retrying.
bool tryLock(rbuffer_t* buffer)
{
    uint32_t expected = 0;
    return std::atomic_ref<uint32_t>(buffer->lock).compare_exchange_strong(expected, 1, std::memory_order_acquire,
        std::memory_order_relaxed);
}

void unlock(rbuffer_t* buffer)
{
    std::atomic_ref<uint32_t>(buffer->lock).store(0, std::memory_order_release);
}

void* allocateArea(int32_t size)
{
    // Refused here because the cast to size_t below would turn a negative size into a huge one.
    if (size < 0)
        return nullptr;
    long page = ::sysconf(_SC_PAGESIZE);
    void* area = nullptr;
    if (::posix_memalign(&area, page > 0 ? static_cast<size_t>(page) : 4096, static_cast<size_t>(size)) != 0)
        return nullptr;
    return area;
}

void releaseArea(rbuffer_t* buffer)
{
    if (!buffer->data)
        return;
    // A lock_status of -1 means the area was not locked, so there is nothing to undo.
    if (buffer->lockable && buffer->lock_status == 0)
        ::munlock(buffer->data, static_cast<size_t>(buffer->size));
    std::free(buffer->data);
    buffer->data = nullptr;
}

int32_t lockArea(rbuffer_t* buffer)
{
    buffer->lock_status = ::mlock(buffer->data, static_cast<size_t>(buffer->size)) == 0 ? 0 : -1;
    return buffer->lock_status;
}

// Drops the old area with its contents and starts empty. If the new area cannot be had, size and
// free_space stay 0, so later writes and reads move nothing. An unprepared area is neither zeroed
// nor locked; zeroing touches its pages here instead of at the first write.
int32_t resize(rbuffer_t* buffer, int32_t size, bool prepared)
{
    releaseArea(buffer);
    buffer->size = 0;
    buffer->free_space = 0;
    buffer->read_offset = 0;
    buffer->write_offset = 0;
    if (!prepared)
        buffer->lock_status = -1;
    if (size != 0) {
        void* area = allocateArea(size);
        if (!area)
            return -1;
        buffer->data = area;
        buffer->size = size;
        if (prepared) {
            std::memset(area, 0, static_cast<size_t>(size));
            if (buffer->lockable)
                lockArea(buffer);
        }
    }
    buffer->free_space = size;
    return 0;
}

} // namespace

extern "C" {

rbuffer_t* rbuffer_create(int32_t size, int32_t lockable)
{
    auto* buffer = static_cast<rbuffer_t*>(std::calloc(1, sizeof(rbuffer_t)));
    if (!buffer)
        return nullptr;
    buffer->lockable = lockable;
    // A ring without an area is valid: writes and reads return 0 until a size is set.
    if (size == 0)
        return buffer;
    void* area = allocateArea(size);
    if (!area) {
        std::free(buffer);
        return nullptr;
    }
    buffer->data = area;
    buffer->size = size;
    std::memset(area, 0, static_cast<size_t>(size));
    if (lockable)
        lockArea(buffer);
    buffer->free_space = size;
    return buffer;
}

void rbuffer_destroy(rbuffer_t* buffer)
{
    releaseArea(buffer);
    std::free(buffer);
}

int32_t rbuffer_set_size(rbuffer_t* buffer, int32_t size)
{
    return resize(buffer, size, true);
}

int32_t rbuffer_set_size_unprepared(rbuffer_t* buffer, int32_t size)
{
    return resize(buffer, size, false);
}

int32_t rbuffer_lock_in_memory(rbuffer_t* buffer)
{
    // Having nothing to lock counts as success.
    if (!buffer->data || !buffer->lockable)
        return 0;
    return lockArea(buffer);
}

int32_t rbuffer_write(rbuffer_t* buffer, const void* src, int32_t count)
{
    const int32_t size = buffer->size;
    if (size == 0 || !src)
        return 0;
    // Takes what fits and returns that count, so the caller must handle a short write. The free
    // space can only grow meanwhile, as this thread alone reduces it.
    int32_t len = std::min(count, loadFreeSpace(buffer));
    if (len <= 0)
        return 0;
    auto* data = static_cast<unsigned char*>(buffer->data);
    auto* from = static_cast<const unsigned char*>(src);
    int32_t written = 0;
    int32_t offset = buffer->write_offset;
    // Equality is included so that the offset goes back to 0 and never rests at size. With size 8,
    // offset 6 and 5 bytes, 2 go to the end, 3 to the start, and the new offset is 3.
    if (offset + len >= size) {
        const int32_t tail = size - offset;
        std::memcpy(data + offset, from, static_cast<size_t>(tail));
        written = tail;
        len -= tail;
        offset = 0;
    }
    std::memcpy(data + offset, from + written, static_cast<size_t>(len));
    written += len;
    buffer->write_offset = offset + len;
    addFreeSpace(buffer, -written);
    return written;
}

int32_t rbuffer_read(rbuffer_t* buffer, void* dst, int32_t count)
{
    const int32_t size = buffer->size;
    // A read that meets a flush returns 0, just as on an empty ring, so it never waits.
    if (size == 0 || !tryLock(buffer))
        return 0;
    int32_t len = std::min(size - loadFreeSpace(buffer), count);
    if (len <= 0) {
        unlock(buffer);
        return 0;
    }
    auto* data = static_cast<const unsigned char*>(buffer->data);
    auto* to = static_cast<unsigned char*>(dst);
    int32_t taken = 0;
    int32_t offset = buffer->read_offset;
    if (offset + len >= size) {
        const int32_t tail = size - offset;
        // A null destination discards the bytes: offset and count advance without a copy.
        if (to)
            std::memcpy(to, data + offset, static_cast<size_t>(tail));
        taken = tail;
        len -= tail;
        offset = 0;
    }
    if (to)
        std::memcpy(to + taken, data + offset, static_cast<size_t>(len));
    taken += len;
    buffer->read_offset = offset + len;
    addFreeSpace(buffer, taken);
    unlock(buffer);
    return taken;
}

void rbuffer_flush(rbuffer_t* buffer)
{
    while (!tryLock(buffer)) {
        struct timespec pause = {0, 20 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    // The writer may go on meanwhile, so its offset can be ahead of the count read here: the bytes dropped are
    // exactly those counted, stepped over from the read offset, never up to wherever the writer has got to.
    const int32_t used = buffer->size - loadFreeSpace(buffer);
    // Also keeps the remainder below from dividing by a size of 0. With size 8, read offset 6 and
    // 5 bytes used, the new offset is 3.
    if (used > 0) {
        buffer->read_offset = static_cast<int32_t>((static_cast<int64_t>(buffer->read_offset) + used) % buffer->size);
        addFreeSpace(buffer, used);
    }
    unlock(buffer);
}

void rbuffer_flush_w(rbuffer_t* buffer)
{
    rbuffer_flush(buffer);
}

// Resets both offsets as well as the count, so no write, read or flush may be running.
void rbuffer_flush_sync(rbuffer_t* buffer)
{
    buffer->read_offset = 0;
    buffer->write_offset = 0;
    freeSpace(buffer).store(buffer->size, std::memory_order_seq_cst);
}

// A momentary value: a write or read on the other thread can change it before the caller uses it.
int32_t rbuffer_used_space(rbuffer_t* buffer)
{
    return buffer->size - loadFreeSpace(buffer);
}

int32_t rbuffer_free_space(rbuffer_t* buffer)
{
    return loadFreeSpace(buffer);
}

int32_t rbuffer_size(rbuffer_t* buffer)
{
    return buffer->size;
}

} // extern "C"
