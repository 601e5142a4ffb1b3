// HDXBasicStream: an immutable AudioStreamBasicDescription, one stream format.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A value; copies are cheap and may cross threads.
class HDXBasicStream {
public:
    // The virtual format with 2 channels at 48000 Hz.
    HDXBasicStream() : HDXBasicStream(virtualFormat(2, 48000)) { }
    explicit HDXBasicStream(const AudioStreamBasicDescription& desc) : m_desc(desc) { }

    // The shared all-zero stream.
    static const HDXBasicStream& empty();
    static HDXBasicStream initEmpty() { return HDXBasicStream(AudioStreamBasicDescription {}); }
    // Native-endian interleaved packed 32-bit float ("lpcm", flags 9) at the given rate.
    static AudioStreamBasicDescription virtualFormat(UInt32 channelCount, double sampleRate);
    static HDXBasicStream withVirtualChannelCount(UInt32 channelCount, double sampleRate)
    {
        return HDXBasicStream(virtualFormat(channelCount, sampleRate));
    }
    static std::optional<HDXBasicStream> withDesc(const AudioStreamBasicDescription* desc);
    // Exactly the 40 bytes of the record, else nothing.
    static std::optional<HDXBasicStream> withArchive(std::span<const uint8_t> archive);
    std::vector<uint8_t> archive() const;

    const AudioStreamBasicDescription& desc() const { return m_desc; }
    double sampleRate() const { return m_desc.mSampleRate; }
    UInt32 channelCount() const { return m_desc.mChannelsPerFrame; }
    UInt32 bitsPerChannel() const { return m_desc.mBitsPerChannel; }

    bool isValid() const { return m_desc.mFormatID != 0; }
    // An empty stream counts as mixable; otherwise linear PCM without the non-mixable flag.
    bool isMixable() const;

    // "(48kHz, 2ch)", "(44.1kHz, 2ch, 16i/C)", "(none)" for an invalid stream.
    std::string description() const { return descriptionWithoutChannelCount(0); }
    // The channel part is left out when `channelCount` is not 0 and equals the stream's.
    std::string descriptionWithoutChannelCount(UInt32 channelCount) const;
    std::string descriptionWithoutSampleRateOrChannelCount(UInt32 channelCount) const;

    // All 40 bytes.
    bool operator==(const HDXBasicStream& other) const;
    size_t hash() const;

    // The channel and format parts of a readable form, shared with HDXRangedStream.
    static void appendFormatParts(const AudioStreamBasicDescription& desc, UInt32 channelCount, std::vector<std::string>& parts);
    static std::string joinParts(const std::vector<std::string>& parts);

private:
    AudioStreamBasicDescription m_desc;
};
