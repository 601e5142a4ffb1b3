// BlockBuffer: bytes of media data, in one memory block of its own or as references into other block buffers.
#pragma once

// A buffer is built in steps: made empty or with a memory block of a given
// length (zero-filled), its bytes replaced in place, or ranges of other
// buffers appended by reference (the memory is shared, not copied, and
// stays alive as long as any buffer refers to it). Reading copies a range out.
//
// Building is for one thread; once a buffer is handed on (in a sample buffer
// to a renderer), nobody changes it, and then any thread may read it.
// copyDataBytes allocates nothing and takes no lock.

#include "platform/Foundation/Result.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {

class BlockBuffer {
public:
    [[nodiscard]] static Result<std::shared_ptr<BlockBuffer>> createEmpty();
    // `length` zero bytes of a block of its own; a length of 0 is refused.
    [[nodiscard]] static Result<std::shared_ptr<BlockBuffer>> createWithMemoryBlock(size_t length);

    size_t dataLength() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }

    // Writes `bytes` at `offset`, which must lie wholly inside the data.
    [[nodiscard]] Result<void> replaceDataBytes(std::span<const std::byte> bytes, size_t offset);
    // Appends `length` bytes of `target` from `offset` (a length of 0: the
    // rest of it); the range must lie inside the target's data, and a buffer
    // cannot be appended to itself.
    [[nodiscard]] Result<void> appendBufferReference(const std::shared_ptr<BlockBuffer>& target, size_t offset,
        size_t length);
    // Copies bytes from `offset` into all of `destination`; refused, with
    // nothing written, unless the range lies inside the data. Real-time safe.
    [[nodiscard]] bool copyDataBytes(size_t offset, std::span<std::byte> destination) const;

    BlockBuffer() = default;

private:
    struct Segment {
        std::shared_ptr<std::vector<std::byte>> memory;
        size_t offset = 0;
        size_t length = 0;
    };

    std::vector<Segment> m_segments;
    size_t m_length = 0;
};

} // namespace platform::media
