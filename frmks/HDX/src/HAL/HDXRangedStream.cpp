// HDXRangedStream: rates, containment, readable form and identity of a ranged format.
#include "HDXRangedStream.h"

#include "platform/Foundation/Format.h"

#include <cstring>

using platform::foundation::format;

HDXRangedStream HDXRangedStream::virtualChannelCount(UInt32 channelCount, double sampleRate)
{
    AudioStreamRangedDescription desc;
    desc.mFormat = HDXBasicStream::virtualFormat(channelCount, sampleRate);
    desc.mSampleRateRange = {sampleRate, sampleRate};
    return HDXRangedStream(desc);
}

std::optional<HDXRangedStream> HDXRangedStream::withDesc(const AudioStreamRangedDescription* desc)
{
    if (!desc)
        return std::nullopt;
    return HDXRangedStream(*desc);
}

std::optional<HDXRangedStream> HDXRangedStream::withArchive(std::span<const uint8_t> archive)
{
    if (archive.size() != sizeof(AudioStreamRangedDescription))
        return std::nullopt;
    AudioStreamRangedDescription desc;
    std::memcpy(&desc, archive.data(), sizeof desc);
    return HDXRangedStream(desc);
}

std::vector<uint8_t> HDXRangedStream::archive() const
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&m_desc);
    return std::vector<uint8_t>(bytes, bytes + sizeof m_desc);
}

double HDXRangedStream::sampleRate() const
{
    if (!isRange())
        return m_desc.mFormat.mSampleRate;
    for (double rate : kStandardSampleRates) {
        if (rateRange().containsValue(rate))
            return rate;
    }
    return m_desc.mSampleRateRange.mMinimum;
}

bool HDXRangedStream::containsSampleRate(double rate) const
{
    if (isRange())
        return rateRange().containsValue(rate);
    return rate == m_desc.mFormat.mSampleRate;
}

bool HDXRangedStream::containsBasicStream(const HDXBasicStream* stream) const
{
    if (!stream)
        return false;
    const AudioStreamBasicDescription& other = stream->desc();
    const AudioStreamBasicDescription& mine = m_desc.mFormat;
    return other.mFormatID == mine.mFormatID && other.mFormatFlags == mine.mFormatFlags && other.mBytesPerPacket == mine.mBytesPerPacket
        && other.mFramesPerPacket == mine.mFramesPerPacket && other.mBytesPerFrame == mine.mBytesPerFrame
        && other.mChannelsPerFrame == mine.mChannelsPerFrame && other.mBitsPerChannel == mine.mBitsPerChannel
        && containsSampleRate(other.mSampleRate);
}

std::vector<double> HDXRangedStream::containedSampleRates(std::span<const double> rates) const
{
    if (isRange())
        return rateRange().containedValues(rates);
    std::vector<double> contained;
    for (double rate : rates) {
        if (rate == m_desc.mSampleRateRange.mMinimum)
            contained.push_back(rate);
    }
    return contained;
}

HDXBasicStream HDXRangedStream::basicStream() const
{
    AudioStreamBasicDescription desc = m_desc.mFormat;
    desc.mSampleRate = sampleRate();
    return HDXBasicStream(desc);
}

bool HDXRangedStream::isMixable() const
{
    return m_desc.mFormat.mFormatID == kAudioFormatLinearPCM && !(m_desc.mFormat.mFormatFlags & kAudioFormatFlagIsNonMixable);
}

std::string HDXRangedStream::descriptionWithoutChannelCount(UInt32 channelCount) const
{
    std::vector<std::string> parts {isRange() ? rateRange().descriptionForSampleRate() : format("%gkHz", m_desc.mFormat.mSampleRate / 1000)};
    HDXBasicStream::appendFormatParts(m_desc.mFormat, channelCount, parts);
    if (parts.size() == 1)
        return parts.front();
    return HDXBasicStream::joinParts(parts);
}

bool HDXRangedStream::operator==(const HDXRangedStream& other) const
{
    return std::memcmp(&m_desc, &other.m_desc, sizeof m_desc) == 0;
}

size_t HDXRangedStream::hash() const
{
    const AudioStreamBasicDescription& f = m_desc.mFormat;
    return size_t(hdx_uint64FromDouble(m_desc.mSampleRateRange.mMinimum) ^ hdx_uint64FromDouble(m_desc.mSampleRateRange.mMaximum)
        ^ hdx_uint64FromDouble(f.mSampleRate) ^ f.mFormatID ^ f.mFormatFlags ^ f.mBytesPerPacket ^ f.mFramesPerPacket ^ f.mBytesPerFrame
        ^ f.mChannelsPerFrame ^ f.mBitsPerChannel);
}
