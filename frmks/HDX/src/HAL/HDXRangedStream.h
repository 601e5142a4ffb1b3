// HDXRangedStream: an immutable AudioStreamRangedDescription, a format with a range of sample rates.
#pragma once

#include "HDXBasicStream.h"
#include "HDXValueRange.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// A value; copies are cheap and may cross threads.
class HDXRangedStream {
public:
    // The virtual format with 2 channels at 48000 Hz and a one-point rate range.
    HDXRangedStream() : HDXRangedStream(virtualChannelCount(2, 48000)) { }
    explicit HDXRangedStream(const AudioStreamRangedDescription& desc) : m_desc(desc) { }

    static HDXRangedStream virtualChannelCount(UInt32 channelCount, double sampleRate);
    static std::optional<HDXRangedStream> withDesc(const AudioStreamRangedDescription* desc);
    // Exactly the 56 bytes of the record, else nothing.
    static std::optional<HDXRangedStream> withArchive(std::span<const uint8_t> archive);
    std::vector<uint8_t> archive() const;

    // The standard rates, in the order a range is searched.
    static constexpr double kStandardSampleRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

    const AudioStreamRangedDescription& desc() const { return m_desc; }
    UInt32 channelCount() const { return m_desc.mFormat.mChannelsPerFrame; }
    UInt32 bitsPerChannel() const { return m_desc.mFormat.mBitsPerChannel; }
    // The format's rate; for a range, the first standard rate within it, else its minimum.
    double sampleRate() const;

    // The format's rate is 0: any rate within the range.
    bool isRange() const { return m_desc.mFormat.mSampleRate == 0; }
    bool containsSampleRate(double rate) const;
    bool containsBasicStream(const HDXBasicStream* stream) const;
    std::vector<double> containedSampleRates(std::span<const double> rates) const;
    HDXBasicStream basicStream() const;
    bool isMixable() const;

    std::string description() const { return descriptionWithoutChannelCount(0); }
    std::string descriptionWithoutChannelCount(UInt32 channelCount) const;

    bool operator==(const HDXRangedStream& other) const;
    size_t hash() const;

private:
    HDXValueRange rateRange() const { return HDXValueRange(m_desc.mSampleRateRange.mMinimum, m_desc.mSampleRateRange.mMaximum); }

    AudioStreamRangedDescription m_desc;
};
