// platform::quartz::Surface: the sealed surface file, the writer's seqlock and the reader's bounded copy.
#include "platform/QuartzCore/Surface.h"

#include "platform/Foundation/FoundationErrors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::quartz {

namespace {

// Shares frames between processes through a sealed memory file: a control page followed by several
// pixel buffers. The writer draws into a buffer that is neither in front nor marked by the reader,
// then switches the front inside a short span in which the sequence number is odd. The reader
// checks the page, copies the front buffer and keeps the copy only if the sequence stayed the same
// and even throughout. After this many failed attempts it falls back to its last good frame, so it
// does not wait for the writer.
constexpr int kReadAttempts = 4;

Error surfaceError(const std::string& what)
{
    return Error{foundation::kCocoaErrorDomain, foundation::kCoderReadCorruptError, "Bad surface: " + what + "."};
}

// Rows are packed at 4 bytes a pixel. The cast comes first so that the whole product is computed
// in size_t; 100 by 50 pixels take 20000 bytes.
size_t bufferBytes(uint32_t width, uint32_t height)
{
    return size_t(width) * 4 * height;
}

} // namespace

Result<SurfaceFrontBuffer> checkSurfacePage(std::span<const uint8_t> bytes, size_t fileSize)
{
    if (bytes.size() < sizeof(SurfaceControlPage) || fileSize < kSurfaceControlPageSize)
        return surfaceError("short control page");
    // The checks run on a local copy, because the other process can change the mapped page between
    // a check and a later use.
    SurfaceControlPage page;
    std::memcpy(static_cast<void*>(&page), bytes.data(), sizeof page);
    if (page.magic != kSurfaceMagic || page.version != kSurfaceVersion)
        return surfaceError("magic or version");
    const uint32_t front = page.front.load(std::memory_order_relaxed);
    // Tested before the range check, so a surface that has not published yet gets its own message.
    if (front == kSurfaceNoBuffer)
        return surfaceError("no frame yet");
    if (front >= kSurfaceBufferCount)
        return surfaceError("front buffer " + std::to_string(front));
    const SurfaceBufferRecord& record = page.buffers[front];
    if (record.width == 0 || record.height == 0 || record.width > kSurfaceMaxSide || record.height > kSurfaceMaxSide)
        return surfaceError("frame size");
    // A row must hold all its pixels, and a multiple of 4 keeps each row starting on a whole
    // pixel.
    if (record.stride < record.width * 4 || record.stride % 4 != 0)
        return surfaceError("stride");
    if (record.offset < kSurfaceControlPageSize || record.offset > fileSize)
        return surfaceError("buffer offset");
    // Both factors are bounded above, so the product cannot overflow.
    const uint64_t span = uint64_t(record.stride) * (record.height - 1) + uint64_t(record.width) * 4;
    // For width 10, height 3 and stride 48 the pixels end 48 * 2 + 40 = 136 bytes after the
    // offset, as the last row needs no padding. The offset check above keeps this subtraction from
    // wrapping.
    if (span > fileSize - record.offset)
        return surfaceError("buffer past the end of the file");
    return SurfaceFrontBuffer{front, record};
}

SurfaceWriter::SurfaceWriter(int fd, uint8_t* map, size_t size, uint32_t width, uint32_t height, uint64_t generation)
    : m_fd(fd), m_map(map), m_size(size), m_width(width), m_height(height), m_generation(generation)
{
}

// The size given here is the largest that publish() will accept, since the sealed file cannot grow
// later.
Result<std::unique_ptr<SurfaceWriter>> SurfaceWriter::create(uint32_t contextId, uint32_t width, uint32_t height,
    uint64_t generation)
{
    if (width == 0 || height == 0 || width > kSurfaceMaxSide || height > kSurfaceMaxSide)
        return surfaceError("requested size");
    const size_t size = kSurfaceControlPageSize + kSurfaceBufferCount * bufferBytes(width, height);
    int fd = ::memfd_create("surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return Error{"NSPOSIXErrorDomain", errno, "memfd_create failed"};
    // The size is set before the seals fix it. SurfaceReader::open() insists on the shrink seal,
    // and the last seal stops the set from being changed. Writing stays possible, as no write seal
    // is added.
    if (::ftruncate(fd, off_t(size)) != 0
        || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        // Saved first, because close() may overwrite errno.
        int error = errno;
        ::close(fd);
        return Error{"NSPOSIXErrorDomain", error, "the surface file cannot be sized and sealed"};
    }
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        int error = errno;
        ::close(fd);
        return Error{"NSPOSIXErrorDomain", error, "the surface file cannot be mapped"};
    }
    // From here the writer owns the descriptor and the mapping, and its destructor releases both.
    auto writer = std::unique_ptr<SurfaceWriter>(
        new SurfaceWriter(fd, static_cast<uint8_t*>(map), size, width, height, generation));
    SurfaceControlPage& page = writer->page();
    page.magic = kSurfaceMagic;
    page.version = kSurfaceVersion;
    page.contextId = contextId;
    page.ownerPid = ::getpid();
    page.generation = generation;
    page.front.store(kSurfaceNoBuffer, std::memory_order_relaxed);
    page.readerMarked.store(kSurfaceNoBuffer, std::memory_order_relaxed);
    // Each buffer has room for the largest frame, so its offset never changes, whatever size is
    // published. At 100 by 50 pixels the third buffer starts 40000 bytes after the control page.
    for (size_t i = 0; i < kSurfaceBufferCount; ++i) {
        page.buffers[i] = SurfaceBufferRecord {};
        page.buffers[i].offset = kSurfaceControlPageSize + i * bufferBytes(width, height);
    }
    page.sequence.store(0, std::memory_order_release);
    return writer;
}

SurfaceWriter::~SurfaceWriter()
{
    ::munmap(m_map, m_size);
    ::close(m_fd);
}

// Returns false, with nothing drawn, for an empty frame or one larger than the size given to
// create(). A smaller frame is packed at its own width, so draw must use the stride it is passed.
bool SurfaceWriter::publish(uint32_t width, uint32_t height, uint32_t scale, uint32_t fenceSatisfied,
    const std::function<void(uint8_t* rows, uint32_t stride)>& draw)
{
    if (width == 0 || height == 0 || width > m_width || height > m_height)
        return false;
    SurfaceControlPage& control = page();
    const uint32_t front = control.front.load(std::memory_order_relaxed);
    const uint32_t marked = control.readerMarked.load(std::memory_order_acquire);
    uint32_t target = 0;
    // At most two buffers are excluded, so the search ends at index 2 or lower. With front 0 and
    // buffer 1 marked it picks 2.
    while (target == front || target == marked)
        ++target;
    SurfaceBufferRecord& record = control.buffers[target];
    const uint32_t stride = width * 4;
    // Drawn while the sequence is still even, so readers can go on copying the old front however
    // long this takes.
    draw(m_map + record.offset, stride);

    control.sequence.fetch_add(1, std::memory_order_acq_rel);   // odd: changing
    record.width = width;
    record.height = height;
    record.stride = stride;
    record.scale = scale;
    // Lets a reader recognise a frame it already holds.
    record.frameSequence = m_nextFrame++;
    record.fenceSatisfied = fenceSatisfied;
    record.damageX = record.damageY = 0;
    record.damageWidth = width;
    record.damageHeight = height;
    // The pixels and the record are written before this. A reader that loads the following even
    // sequence with acquire order therefore sees both complete.
    control.front.store(target, std::memory_order_release);
    control.sequence.fetch_add(1, std::memory_order_release);   // even: settled
    return true;
}

// Takes over the descriptor in every case: closed here on failure, by the reader's destructor on
// success. The caller must not close it afterwards.
Result<std::unique_ptr<SurfaceReader>> SurfaceReader::open(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size < off_t(kSurfaceControlPageSize)) {
        ::close(fd);
        return surfaceError("file too small");
    }
    // A file that can still shrink could be cut under the copy.
    int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK)) {
        ::close(fd);
        return surfaceError("file not sealed");
    }
    const size_t size = size_t(status.st_size);
    // Mapped writable because readFrame() stores its mark in the control page.
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return surfaceError("file cannot be mapped");
    }
    return std::unique_ptr<SurfaceReader>(new SurfaceReader(fd, static_cast<uint8_t*>(map), size));
}

SurfaceReader::~SurfaceReader()
{
    ::munmap(m_map, m_size);
    ::close(m_fd);
}

// Returns a pointer into m_lastGood, which a later call may overwrite; null only if no frame was
// ever read. m_refused counts failed attempts, so one call can add several.
const SurfaceFrame* SurfaceReader::readFrame()
{
    auto& control = *reinterpret_cast<SurfaceControlPage*>(m_map);
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const uint64_t before = control.sequence.load(std::memory_order_acquire);
        if (before % 2 != 0) {
            // The writer is in the middle of a change, or another process left the page so.
            ++m_refused;
            continue;
        }
        auto front = checkSurfacePage(std::span(m_map, kSurfaceControlPageSize), m_size);
        // A page that fails the check ends the attempts at once; only a changing sequence is tried
        // again.
        if (!front) {
            ++m_refused;
            break;
        }
        // The frame is already held, so no pixels are copied. The second load confirms that the
        // record was not changing while it was read.
        if (m_lastGood && front->record.frameSequence == m_lastGood->frameSequence
            && control.sequence.load(std::memory_order_acquire) == before)
            return &*m_lastGood;
        // Asks the writer to pass over this buffer when it next picks a target.
        control.readerMarked.store(front->index, std::memory_order_release);
        SurfaceFrame frame;
        frame.width = front->record.width;
        frame.height = front->record.height;
        frame.scale = front->record.scale;
        frame.frameSequence = front->record.frameSequence;
        frame.fenceSatisfied = front->record.fenceSatisfied;
        frame.pixels.resize(size_t(frame.width) * frame.height);
        for (uint32_t row = 0; row < frame.height; ++row)
            std::memcpy(&frame.pixels[size_t(row) * frame.width],
                m_map + front->record.offset + size_t(row) * front->record.stride, size_t(frame.width) * 4);
        // The copy's reads may not sink below the second reading of the sequence.
#if !defined(__SANITIZE_THREAD__)
        std::atomic_thread_fence(std::memory_order_acquire);
#endif
        // A buffer is drawn into again only after the front has moved away from it, which changes
        // the sequence. An equal value therefore means that the copied pixels belong to one frame.
        const bool settled = control.sequence.load(std::memory_order_relaxed) == before;
        // Cleared whether or not the copy succeeded, or the writer would keep avoiding this
        // buffer.
        control.readerMarked.store(kSurfaceNoBuffer, std::memory_order_release);
        if (settled) {
            m_lastGood = std::move(frame);
            return &*m_lastGood;
        }
        ++m_refused;
    }
    return m_lastGood ? &*m_lastGood : nullptr;
}

} // namespace platform::quartz
