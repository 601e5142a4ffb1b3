// HDXCoreBuffer: a comparable, hashable value around one AudioBuffer record.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// A device lists its stream configuration as one of these per buffer. It holds
// the record by value and never owns the bytes mData points to.
class HDXCoreBuffer {
public:
    explicit HDXCoreBuffer(const AudioBuffer& buffer) noexcept : m_buffer(buffer) { }
    // Nothing without a record.
    static std::optional<HDXCoreBuffer> withBuffer(const AudioBuffer* buffer) noexcept;

    const AudioBuffer* buffer() const noexcept { return &m_buffer; }
    void* bytes() const noexcept { return m_buffer.mData; }
    uint32_t channelCount() const noexcept { return m_buffer.mNumberChannels; }
    uint32_t length() const noexcept { return m_buffer.mDataByteSize; }

    // "<HDXCoreBuffer: 0x…, 2ch>"
    std::string description() const;
    size_t hash() const noexcept;

    friend bool operator==(const HDXCoreBuffer& a, const HDXCoreBuffer& b) noexcept
    {
        return a.m_buffer.mNumberChannels == b.m_buffer.mNumberChannels && a.m_buffer.mDataByteSize == b.m_buffer.mDataByteSize
            && a.m_buffer.mData == b.m_buffer.mData;
    }

private:
    AudioBuffer m_buffer;
};

template<>
struct std::hash<HDXCoreBuffer> {
    size_t operator()(const HDXCoreBuffer& buffer) const noexcept { return buffer.hash(); }
};
