// HDXRemoteIOBuffer: the shared-memory area through which the audio daemon and a tap IO context exchange one IO cycle.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Mach/MachTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class HDXAudioBuffer;
class HDXBuffer;

// The area's layout is a contract with the daemon, which creates it: a
// 128-byte header, then the input block and the output block, each
// channelCount × frameCount interleaved floats padded to 128 bytes, the whole
// rounded up to whole pages. Readers take the blocks' places from the
// header's offsets. Each block has one writer and nothing is locked: the
// daemon writes the input block and signals, the context answers through the
// output block and its sample time. One thread per side.
class HDXRemoteIOBuffer {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    struct Header {
        uint32_t channelCount;
        uint32_t frameCount;
        double sampleRate; // 0 until the creator sets it
        uint32_t inputOffset;
        uint32_t outputOffset;
        int64_t inputSampleTime;
        int64_t outputSampleTime;
        uint8_t reserved[88];
    };

    static constexpr uint32_t kBlockAlignment = 128;

    // The bytes of one block and of the whole area for `pageSize`-byte pages.
    static uint64_t blockSize(uint32_t channelCount, uint32_t frameCount);
    static uint64_t regionSize(uint32_t channelCount, uint32_t frameCount, uint64_t pageSize);
    static uint64_t pageSize();

    // Creator side: a zeroed area in a memory entry of its own, header written
    // with rate 0. Null when the memory cannot be had.
    static std::shared_ptr<HDXRemoteIOBuffer> initWithChannelCount(uint32_t channelCount, uint32_t frameCount);
    // Mapping side: maps the entry shared and read-write and takes the format
    // from its header. Null when the mapping fails, or when a block would reach
    // past `size` or past what was mapped.
    static std::shared_ptr<HDXRemoteIOBuffer> initWithMemoryEntry(platform::mach::PortName entry, uint64_t size);

    HDXRemoteIOBuffer(PassKey, void* address, uint64_t size, platform::mach::PortName entry);
    // Unmaps the area and releases the creator's entry.
    ~HDXRemoteIOBuffer();
    HDXRemoteIOBuffer(const HDXRemoteIOBuffer&) = delete;
    HDXRemoteIOBuffer& operator=(const HDXRemoteIOBuffer&) = delete;

    uint32_t channelCount() const { return m_channelCount; }
    uint32_t frameCount() const { return m_frameCount; }
    double sampleRate() const { return m_sampleRate; }
    uint64_t size() const { return m_size; }
    const Header* header() const { return m_header; }

    // Creator side.
    void setSampleRate(double sampleRate);
    // A new send right to the area's memory entry (null for a mapped area); `size` gets its length.
    platform::mach::PortName makeMemoryEntry(uint64_t* size) const;

    // Reads the header's rate again: the daemon may set it after handing the area over.
    void resolveSampleRate();

    // Transfers of one block (kAudioObjectPropertyScopeInput or Output). The
    // buffer must have the area's channel and frame counts; anything else is a
    // programming fault. Writing publishes the sample time after the samples;
    // a null buffer writes silence.
    void readBuffer(HDXBuffer& buffer, int64_t* sampleTime, AudioObjectPropertyScope scope) const noexcept;
    void readAudioBuffer(HDXAudioBuffer& buffer, int64_t* sampleTime, AudioObjectPropertyScope scope) const noexcept;
    void writeBuffer(const HDXBuffer* buffer, int64_t sampleTime, AudioObjectPropertyScope scope) noexcept;
    void writeAudioBuffer(const HDXAudioBuffer* buffer, int64_t sampleTime, AudioObjectPropertyScope scope) noexcept;

private:
    float* block(AudioObjectPropertyScope scope) const noexcept;
    int64_t* sampleTimeField(AudioObjectPropertyScope scope) const noexcept;
    void checkShape(uint32_t channelCount, uint32_t frameCount) const noexcept;

    void* m_address;
    uint64_t m_size;
    platform::mach::PortName m_entry; // the creator's own right; null when mapped from another's
    Header* m_header;
    float* m_blocks[2] = {};
    uint32_t m_channelCount = 0;
    uint32_t m_frameCount = 0;
    double m_sampleRate = 0;
};
static_assert(sizeof(HDXRemoteIOBuffer::Header) == 128);
static_assert(offsetof(HDXRemoteIOBuffer::Header, inputSampleTime) == 24
    && offsetof(HDXRemoteIOBuffer::Header, outputSampleTime) == 32);
