// platform::quartz::Surface: the shared-memory surface a layer context renders into for a host in another process: a
// control page and three pixel buffers under a seqlock, in one sealed memory file.
#pragma once

// The writer (the context's owner) draws into a buffer the reader has not
// marked and is not the front one, then publishes it: the page's sequence
// goes odd, the buffer's record and the front index are written, and the
// sequence goes even again with a release store. The reader copies the
// front buffer out between two equal even readings, and keeps its last good
// frame whenever a reading is torn, the page is malformed, or a record
// points outside the file. Everything on the page is another process's
// word: the reader bounds each size, stride and offset against the file's
// real size before it touches a pixel. A surface that outgrows its file is
// made anew, with the next generation. Writer: its owner's thread. Reader:
// any one thread.

#include "platform/Foundation/Result.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::quartz {

inline constexpr uint32_t kSurfaceMagic = 0x54534655; // "UFST"
inline constexpr uint32_t kSurfaceVersion = 1;
inline constexpr size_t kSurfaceBufferCount = 3;
inline constexpr size_t kSurfaceControlPageSize = 4096;
inline constexpr uint32_t kSurfaceMaxSide = 16384;
inline constexpr uint32_t kSurfaceNoBuffer = 0xFFFFFFFFu;

// One buffer's record on the control page.
struct SurfaceBufferRecord {
    uint64_t offset;         // from the start of the file
    uint32_t width;          // pixels
    uint32_t height;
    uint32_t stride;         // bytes per row, at least width * 4
    uint32_t scale;          // backing scale times 100
    uint64_t frameSequence;  // of the frame it holds
    uint32_t fenceSatisfied; // the fence the frame answered, 0 for none
    uint32_t damageX, damageY, damageWidth, damageHeight;
    uint32_t reserved;
};
static_assert(sizeof(SurfaceBufferRecord) == 56);

// The control page's head. Its words are written by the writer only, but
// `readerMarked`, which the reader sets to the buffer it copies.
struct SurfaceControlPage {
    uint32_t magic;
    uint32_t version;
    uint32_t contextId;
    int32_t ownerPid;
    uint64_t generation;
    std::atomic<uint64_t> sequence;      // odd while the writer changes the page
    std::atomic<uint32_t> front;         // the buffer of the latest frame, kSurfaceNoBuffer before the first
    std::atomic<uint32_t> readerMarked;  // the buffer the reader copies, kSurfaceNoBuffer when none
    SurfaceBufferRecord buffers[kSurfaceBufferCount];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(SurfaceControlPage) == 40 + 3 * 56);
static_assert(sizeof(SurfaceControlPage) <= kSurfaceControlPageSize);

// One frame as the reader copied it: top-left first, 0xAARRGGBB premultiplied words.
struct SurfaceFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t scale = 100;
    uint64_t frameSequence = 0;
    uint32_t fenceSatisfied = 0;
    std::vector<uint32_t> pixels;

    uint32_t pixel(uint32_t x, uint32_t y) const { return x < width && y < height ? pixels[size_t(y) * width + x] : 0; }
};

// Where the front buffer's pixels are, once a page snapshot passed every
// check against `fileSize`; an error that names what is wrong otherwise.
struct SurfaceFrontBuffer {
    uint32_t index;
    SurfaceBufferRecord record;
};
[[nodiscard]] Result<SurfaceFrontBuffer> checkSurfacePage(std::span<const uint8_t> page, size_t fileSize);

class SurfaceWriter {
public:
    // A file for frames up to `width` × `height` pixels; none when the size is out of bounds or no file can be made.
    [[nodiscard]] static Result<std::unique_ptr<SurfaceWriter>> create(uint32_t contextId, uint32_t width,
        uint32_t height, uint64_t generation = 1);
    ~SurfaceWriter();

    int fd() const { return m_fd; }
    uint64_t generation() const { return m_generation; }
    uint32_t capacityWidth() const { return m_width; }
    uint32_t capacityHeight() const { return m_height; }

    // Draws a frame of `width` × `height` (within the capacity) through
    // `draw`, which gets the buffer's rows (stride bytes apart), and
    // publishes it. False when the size does not fit: make a new writer.
    bool publish(uint32_t width, uint32_t height, uint32_t scale, uint32_t fenceSatisfied,
        const std::function<void(uint8_t* rows, uint32_t stride)>& draw);

private:
    SurfaceWriter(int fd, uint8_t* map, size_t size, uint32_t width, uint32_t height, uint64_t generation);
    SurfaceControlPage& page() { return *reinterpret_cast<SurfaceControlPage*>(m_map); }

    int m_fd;
    uint8_t* m_map;
    size_t m_size;
    uint32_t m_width;
    uint32_t m_height;
    uint64_t m_generation;
    uint64_t m_nextFrame = 1;
};

class SurfaceReader {
public:
    // Maps the file behind `fd` (which the reader takes over); an error when it is no surface file.
    [[nodiscard]] static Result<std::unique_ptr<SurfaceReader>> open(int fd);
    ~SurfaceReader();

    // The newest good frame: a new one when the writer published one that
    // passes every check, else the last good one (none before the first).
    const SurfaceFrame* readFrame();
    // How many readings were refused (torn or malformed).
    uint64_t refusedReadings() const { return m_refused; }

private:
    SurfaceReader(int fd, uint8_t* map, size_t size) : m_fd(fd), m_map(map), m_size(size) { }

    int m_fd;
    uint8_t* m_map;
    size_t m_size;
    std::optional<SurfaceFrame> m_lastGood;
    uint64_t m_refused = 0;
};

} // namespace platform::quartz
