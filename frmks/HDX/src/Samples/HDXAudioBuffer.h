// HDXAudioBuffer: float audio with time stamps and attributes, sharing its storage copy-on-write.
#pragma once

#include "HDXAudioStorage.h"
#include "HDXChannelMapping.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The library's unit of audio between capture, taps, players and the route
// service. A shallow copy shares the storage; while it is shared, or while it
// is the process's shared silence, the buffer is not writable, and a writer
// asks writableBuffer() for a private copy first. Writing through a buffer
// that is not writable is a caller's error; into the shared silence it is
// refused (logged), since that memory is read-only.
//
// One thread at a time per buffer; buffers are handed between threads, and a
// shared storage is only read. The sample operations, silence tests and
// zeroing are real-time safe. Creation, copies, the layout and silence
// setters, deinterleavedSamples() and the attributes allocate. Failed checks
// are logged at ERROR and change nothing.
class HDXAudioBuffer : public std::enable_shared_from_this<HDXAudioBuffer> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static inline constexpr std::string_view kAbsoluteTimeKey = "absoluteTime";
    static inline constexpr std::string_view kSampleTimeKey = "sampleTime";

    // Holds the storage and counts itself as one of its users.
    static std::shared_ptr<HDXAudioBuffer> create(std::shared_ptr<HDXAudioStorage> storage);
    // A new storage with these options (HDXAudioStorageInterleaved and its neighbours).
    static std::shared_ptr<HDXAudioBuffer> create(uint32_t channelCount, uint32_t frameCount, double sampleRate, uint32_t options);
    static std::shared_ptr<HDXAudioBuffer> create(uint32_t channelCount, uint32_t frameCount, double sampleRate, bool interleaved, bool zero);

    HDXAudioBuffer(PassKey, std::shared_ptr<HDXAudioStorage> storage);
    ~HDXAudioBuffer();
    HDXAudioBuffer(const HDXAudioBuffer&) = delete;
    HDXAudioBuffer& operator=(const HDXAudioBuffer&) = delete;

    // The same storage, a copy of the attributes and the same filler flag.
    std::shared_ptr<HDXAudioBuffer> shallowCopy() const;
    // A private storage of the same shape and layout holding these samples
    // (zeros, not shared silence, when this is silence), with the owner bits
    // and a copy of the attributes; not a filler.
    std::shared_ptr<HDXAudioBuffer> deepCopy() const;
    // Not shared silence, and the storage's only user.
    bool isWritable() const noexcept;
    // This buffer when writable, otherwise a deep copy.
    std::shared_ptr<HDXAudioBuffer> writableBuffer();

    uint32_t channelCount() const noexcept { return m_channelCount; }
    uint32_t frameCount() const noexcept { return m_frameCount; }
    double sampleRate() const noexcept { return m_sampleRate; }
    const std::shared_ptr<HDXAudioStorage>& storage() const noexcept { return m_storage; }

    // "<HDXAudioBuffer: 0x…, 2ch, 512@48kHz>"
    std::string description() const;
    // Channel count, frame count and sample rate all equal.
    bool isEqualCFS(const HDXAudioBuffer& buffer) const noexcept;

    // Changing the layout moves the samples into a new storage of the other
    // layout (silence stays silence); pointers taken before are then stale.
    bool isInterleaved() const noexcept { return m_storage->isInterleaved(); }
    void setInterleaved(bool interleaved);
    // The block, switching to interleaved first when needed.
    float* interleavedSamples();
    // One pointer per channel, switching to deinterleaved first when needed;
    // valid until the storage next changes.
    float* const* deinterleavedSamples();
    HDXIOVec* iovecs() const noexcept { return m_storage->iovecs(); }

    // On: the storage becomes the shared silence (the samples are dropped).
    // Off: a zero-filled private storage.
    bool isOptimizedSilence() const noexcept { return m_storage->isOptimizedSilence(); }
    void setOptimizedSilence(bool optimizedSilence);
    // The buffer stands in for missing audio. True also switches on silence;
    // false only clears the flag. Leaving silence clears it too.
    bool isFiller() const noexcept { return m_isFiller; }
    void setFiller(bool filler);

    // Sample operations. Scalars are volume scalars (HDXConvertScalarToGain).
    // "To" forms write into the other buffer, "from" forms into this one.
    void copyToIOVecs(HDXIOVec* iovecs) const noexcept RT_SAFE;
    HDXAudioBuffer& copyFromIOVecs(const HDXIOVec* iovecs) noexcept RT_SAFE;
    // Shapes must agree by isEqualCFS.
    void copyToBuffer(HDXAudioBuffer& buffer) const noexcept RT_SAFE;
    HDXAudioBuffer& copyFromBuffer(const HDXAudioBuffer& buffer) noexcept RT_SAFE;
    void copyToInterleavedFloats(float* floats) const noexcept RT_SAFE;
    void copyToDeinterleavedFloats(float* const* channels) const noexcept RT_SAFE;
    HDXAudioBuffer& copyFromInterleavedFloats(const float* floats) noexcept RT_SAFE;
    HDXAudioBuffer& copyFromDeinterleavedFloats(const float* const* channels) noexcept RT_SAFE;
    // Shapes must agree by isEqualCFS.
    void mixToBuffer(HDXAudioBuffer& buffer, float gain) const noexcept RT_SAFE;
    HDXAudioBuffer& mixFromBuffer(const HDXAudioBuffer& buffer, float gain) noexcept RT_SAFE;
    // Frame counts and rates must agree. Each mapping of 1-based channel numbers
    // in range on both sides mixes one channel at its coefficient; the others
    // (named channels included) are skipped.
    void mixToBuffer(HDXAudioBuffer& buffer, std::span<const HDXChannelMappingPtr> channelMappings) const noexcept RT_SAFE;
    HDXAudioBuffer& mixFromBuffer(const HDXAudioBuffer& buffer, std::span<const HDXChannelMappingPtr> channelMappings) noexcept RT_SAFE;

    // Zeroing and gain do nothing on silence. Channels are 0-based here.
    void zero() noexcept RT_SAFE;
    void zeroChannel(uint32_t channel) noexcept RT_SAFE;
    // Frames 0 to min(frameCount, frameCount()) - 1.
    void zeroToFrame(uint32_t frameCount) noexcept RT_SAFE;
    // Frames from `frame` to the end.
    void zeroFromFrame(uint32_t frame) noexcept RT_SAFE;
    // Nothing for a scalar above 0.999.
    void applyGain(float scalar) noexcept RT_SAFE;
    void applyGain(float scalar, uint32_t channel) noexcept RT_SAFE;

    // Strict asks for exact zeros; otherwise magnitudes up to 1e-6 count as silence.
    bool isSilent() const noexcept RT_SAFE { return isSilentStrict(true); }
    bool isSilentStrict(bool strict) const noexcept RT_SAFE;
    // A channel out of range is logged and answers true.
    bool isChannelSilent(uint32_t channel) const noexcept RT_SAFE { return isChannelSilent(channel, true); }
    bool isChannelSilent(uint32_t channel, bool strict) const noexcept RT_SAFE;

    // Attributes: null when absent; setting null removes the key.
    platform::foundation::Value attributeForKey(std::string_view key) const;
    void setAttribute(platform::foundation::Value value, std::string_view key);
    void removeObjectForKey(std::string_view key);
    // Host time of the first frame, from "absoluteTime"; 0 when absent.
    uint64_t absoluteTime() const;
    void setAbsoluteTime(uint64_t absoluteTime);
    // Sample time of the first frame, from "sampleTime"; 0 when absent.
    int64_t sampleTime() const;
    void setSampleTime(int64_t sampleTime);

private:
    void replaceStorage(uint32_t options);
    static void mixMapped(const HDXAudioBuffer& from, HDXAudioBuffer& to, std::span<const HDXChannelMappingPtr> channelMappings) noexcept;
    uint32_t layoutOptions() const noexcept;

    std::shared_ptr<HDXAudioStorage> m_storage; // counted as one of its users
    std::vector<float*> m_deinterleavedSamples;
    std::unique_ptr<platform::foundation::Dictionary> m_attrs;
    bool m_isFiller = false;
    uint32_t m_channelCount;
    uint32_t m_frameCount;
    double m_sampleRate;
};
