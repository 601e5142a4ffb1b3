// VLAUScratchBuffer: float audio for a fixed number of frames and channels.
#include "VLAUScratchBuffer.h"

#include <algorithm>

VLAUScratchBuffer::VLAUScratchBuffer(int64_t frames, int64_t channels, double rate, bool allocateChannelSamples)
    : m_allocateChannelSamples(allocateChannelSamples)
    , m_frames(std::max<int64_t>(frames, 0))
    , m_channels(std::max<int64_t>(channels, 0))
    , m_rate(rate)
    , m_interleaved(new float[size_t(m_frames * m_channels)])
    , m_channelPointers(new float*[size_t(m_channels)]())
{
    if (!allocateChannelSamples)
        return;
    for (int64_t c = 0; c < m_channels; ++c) {
        m_channelStorage.emplace_back(new float[size_t(m_frames)]);
        m_channelPointers[size_t(c)] = m_channelStorage.back().get();
    }
}
