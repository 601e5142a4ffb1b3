// BlockBuffer: segments of shared memory blocks, written and read across segment edges.
#include "platform/Media/BlockBuffer.h"

#include "platform/Media/MediaErrors.h"
#include "platform/Media/testing/BufferFaults.h"

#include <algorithm>
#include <cstring>

namespace platform::media {

namespace {

// Keeps media data as an ordered list of segments, each a window into a memory block that several
// buffers may share. Reads, writes and appends walk that list with a running position and work on
// the part of each segment that overlaps the wanted range. m_length must stay the sum of the
// segment lengths, since the range checks rely on it. The steps that build or change a buffer ask
// for an injected failure before doing anything else, so such a failure changes nothing.
bool injected(testing::BufferStep step) { return testing::takeBufferFault(step); }

Error injectedError() { return mediaError(kMediaErrorInvalidParameter, "failure injected"); }

} // namespace

Result<std::shared_ptr<BlockBuffer>> BlockBuffer::createEmpty()
{
    if (injected(testing::BufferStep::CreateEmpty))
        return injectedError();
    return std::make_shared<BlockBuffer>();
}

Result<std::shared_ptr<BlockBuffer>> BlockBuffer::createWithMemoryBlock(size_t length)
{
    if (injected(testing::BufferStep::CreateWithMemoryBlock))
        return injectedError();
    if (length == 0)
        return mediaError(kMediaErrorInvalidParameter, "a memory block needs a length");
    auto buffer = std::make_shared<BlockBuffer>();
    buffer->m_segments.push_back({std::make_shared<std::vector<std::byte>>(length), 0, length});
    buffer->m_length = length;
    return buffer;
}

Result<void> BlockBuffer::replaceDataBytes(std::span<const std::byte> bytes, size_t offset)
{
    if (injected(testing::BufferStep::ReplaceDataBytes))
        return injectedError();
    // The offset is checked first so that the subtraction cannot go below zero; adding offset and
    // size instead could overflow.
    if (offset > m_length || bytes.size() > m_length - offset)
        return mediaError(kMediaErrorOutOfRange, "the bytes to replace lie outside the buffer's data");
    size_t position = 0;   // of the segment's start in the data
    for (auto& segment : m_segments) {
        size_t end = position + segment.length;
        // Ranges are half-open, so a segment that only touches the range is skipped. With segments
        // of 4 and 6 bytes, 5 bytes written at offset 2 put 2 at the end of the first and 3 at the
        // start of the second.
        if (end > offset && position < offset + bytes.size()) {
            size_t from = std::max(offset, position);
            size_t to = std::min(offset + bytes.size(), end);
            // This writes into the shared block, so every buffer that refers to these bytes sees
            // the change.
            std::memcpy(segment.memory->data() + segment.offset + (from - position), bytes.data() + (from - offset),
                to - from);
        }
        position = end;
    }
    return {};
}

// Copies the target's windows, not its bytes, and refers straight to the memory blocks. Bytes
// replaced later in the target show up here, but segments appended to it later do not.
Result<void> BlockBuffer::appendBufferReference(const std::shared_ptr<BlockBuffer>& target, size_t offset, size_t length)
{
    if (injected(testing::BufferStep::AppendBufferReference))
        return injectedError();
    if (!target)
        return mediaError(kMediaErrorInvalidParameter, "no buffer to refer to");
    if (target.get() == this)
        return mediaError(kMediaErrorInvalidParameter, "a buffer cannot refer to itself");
    if (offset > target->m_length)
        return mediaError(kMediaErrorOutOfRange, "the offset lies outside the referred buffer");
    if (length == 0)
        length = target->m_length - offset;
    // The length is still 0 here if the offset is at the very end of the target, so an empty
    // remainder is refused.
    if (length == 0 || length > target->m_length - offset)
        return mediaError(kMediaErrorOutOfRange, "the range lies outside the referred buffer");
    std::vector<Segment> added;
    size_t position = 0;
    for (const auto& segment : target->m_segments) {
        size_t end = position + segment.length;
        if (end > offset && position < offset + length) {
            size_t from = std::max(offset, position);
            size_t to = std::min(offset + length, end);
            // The new window is relative to the block, not to the target's data: for a segment at
            // block offset 10 that starts at position 4, a range from 6 begins at block offset 12.
            added.push_back({segment.memory, segment.offset + (from - position), to - from});
        }
        position = end;
    }
    m_segments.insert(m_segments.end(), added.begin(), added.end());
    // The added windows cover exactly `length` bytes, because the range was checked against the
    // target's data.
    m_length += length;
    return {};
}

bool BlockBuffer::copyDataBytes(size_t offset, std::span<std::byte> destination) const
{
    // An empty destination is accepted, even at the very end of the data.
    if (offset > m_length || destination.size() > m_length - offset)
        return false;
    size_t position = 0;
    for (const auto& segment : m_segments) {
        size_t end = position + segment.length;
        if (end > offset && position < offset + destination.size()) {
            size_t from = std::max(offset, position);
            size_t to = std::min(offset + destination.size(), end);
            std::memcpy(destination.data() + (from - offset), segment.memory->data() + segment.offset + (from - position),
                to - from);
        }
        position = end;
    }
    return true;
}

} // namespace platform::media
