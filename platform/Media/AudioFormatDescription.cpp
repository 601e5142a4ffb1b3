// AudioFormatDescription: checks a linear-PCM stream description before it describes buffers.
#include "platform/Media/AudioFormatDescription.h"

#include "platform/Media/MediaErrors.h"

#include <cmath>

namespace platform::media {

// Checks a stream description field by field and wraps it in a shared, constant object only if
// every check passes; the first failure decides the error. interleavedFloat fills in a plain
// description without checking it, so it still has to go through create, which refuses zero
// channels, for example.
Result<std::shared_ptr<const AudioFormatDescription>> AudioFormatDescription::create(
    const AudioStreamBasicDescription& description)
{
    const auto& d = description;
    // The isfinite test also catches NaN, which would slip past a `<= 0` comparison alone.
    if (!std::isfinite(d.mSampleRate) || d.mSampleRate <= 0)
        return mediaError(kMediaErrorInvalidParameter, "the sample rate must be a positive number");
    if (d.mFormatID != kAudioFormatLinearPCM)
        return mediaError(kMediaErrorUnsupportedFormat, "only linear PCM is described");
    if (d.mChannelsPerFrame == 0 || d.mBitsPerChannel == 0 || d.mBitsPerChannel % 8 != 0)
        return mediaError(kMediaErrorInvalidParameter, "channels and whole bytes per channel are needed");
    if (d.mFramesPerPacket != 1 || d.mBytesPerPacket != d.mBytesPerFrame)
        return mediaError(kMediaErrorUnsupportedFormat, "linear PCM has one frame a packet");
    // Without interleaving, a frame's byte count covers one channel only: 32-bit stereo has 8
    // bytes a frame interleaved and 4 otherwise.
    uint32_t channelsInFrame = (d.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ? 1 : d.mChannelsPerFrame;
    // Multiplied in 64 bits, so a huge channel count cannot wrap round to a matching size.
    if (uint64_t(d.mBytesPerFrame) != uint64_t(channelsInFrame) * (d.mBitsPerChannel / 8))
        return mediaError(kMediaErrorInvalidParameter, "the bytes per frame do not match the channels and bits");
    return std::shared_ptr<const AudioFormatDescription>(std::make_shared<const AudioFormatDescription>(description));
}

AudioStreamBasicDescription AudioFormatDescription::interleavedFloat(double sampleRate, uint32_t channels)
{
    AudioStreamBasicDescription description;
    description.mSampleRate = sampleRate;
    description.mFormatID = kAudioFormatLinearPCM;
    description.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    // With one frame a packet, both byte counts must be equal: 8 for two channels.
    description.mBytesPerPacket = 4 * channels;
    description.mFramesPerPacket = 1;
    description.mBytesPerFrame = 4 * channels;
    description.mChannelsPerFrame = channels;
    description.mBitsPerChannel = 32;
    return description;
}

// Looks at the float flag, the interleaving flag and the sample size; channel count and rate do
// not matter.
bool AudioFormatDescription::isInterleavedFloat32() const
{
    return (m_description.mFormatFlags & kAudioFormatFlagIsFloat)
        && !(m_description.mFormatFlags & kAudioFormatFlagIsNonInterleaved) && m_description.mBitsPerChannel == 32;
}

} // namespace platform::media
