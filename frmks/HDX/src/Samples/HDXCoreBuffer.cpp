// HDXCoreBuffer: description and hash.
#include "HDXCoreBuffer.h"

#include "platform/Foundation/Format.h"

#include <cstdint>

std::optional<HDXCoreBuffer> HDXCoreBuffer::withBuffer(const AudioBuffer* buffer) noexcept
{
    if (!buffer)
        return std::nullopt;
    return HDXCoreBuffer(*buffer);
}

std::string HDXCoreBuffer::description() const
{
    // The address printed is this object's own, not mData, so equal buffers can print differently.
    return platform::foundation::format("<%@: %p, %uch>", "HDXCoreBuffer", static_cast<const void*>(this), m_buffer.mNumberChannels);
}

// Combines the three fields operator== compares, so equal records hash alike; mData counts by
// address, not content. 4096 bytes, 2 channels and null mData give 4098.
size_t HDXCoreBuffer::hash() const noexcept
{
    return size_t(m_buffer.mDataByteSize) ^ size_t(m_buffer.mNumberChannels) ^ reinterpret_cast<uintptr_t>(m_buffer.mData);
}
