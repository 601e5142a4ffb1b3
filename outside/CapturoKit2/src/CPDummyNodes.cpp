// CPDummySourceNode and CPDummySinkNode: the hand-fed ends of a graph driven one buffer at a time.
#include "CPDummySinkNode.h"
#include "CPDummySourceNode.h"

#include <algorithm>
#include <cstring>

void CPDummySourceNode::prepare(double sampleRate, uint32_t frameCount, uint32_t channelCount)
{
    m_buffer = CPAudioBuffer::create(channelCount, frameCount, float(sampleRate));
}

bool CPDummySourceNode::writeAudioToBuffer(const CPAudioBuffer& buffer) noexcept
{
    // Before the first prepare() there is no buffer, so the write reports false.
    return m_buffer && m_buffer->copyFrom(buffer);
}

void CPDummySourceNode::renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    // Returning early leaves the cycle buffer as the graph handed it over.
    if (!m_buffer || m_buffer->channels() == 0)
        return;
    const uint32_t count = std::min(frames, m_buffer->frames());
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        // A mono buffer is copied to every channel of the cycle. Otherwise channels pair up by
        // index and surplus ones are left untouched: stereo audio in a four-channel cycle fills
        // channels 0 and 1 only.
        if (m_buffer->channels() != 1 && channel >= m_buffer->channels())
            continue;
        const float* from = m_buffer->deinterleavedFrames()[m_buffer->channels() == 1 ? 0 : channel];
        std::memcpy(channels[channel], from, sizeof(float) * count);
    }
}

void CPDummySinkNode::prepare(double sampleRate, uint32_t frameCount, uint32_t channelCount)
{
    m_buffer = CPAudioBuffer::create(channelCount, frameCount, float(sampleRate));
    // The new buffer holds no rendered cycle yet, so audio left from an earlier start can't be
    // read as new.
    m_unread = false;
}

void CPDummySinkNode::renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    if (!m_buffer || !m_buffer->convertToChannels(std::min(channelCount, m_buffer->channelCapacity())))
        return;
    // The smaller of the two lengths, so the copy stays within both buffers.
    const uint32_t count = std::min(frames, m_buffer->frames());
    for (uint32_t channel = 0; channel < m_buffer->channels(); ++channel)
        std::memcpy(m_buffer->deinterleavedFrames()[channel], channels[channel], sizeof(float) * count);
    m_unread = true;
}

bool CPDummySinkNode::readBufferNonblocking(CPAudioBuffer& into) noexcept
{
    if (!m_buffer || !m_unread || !into.copyFrom(*m_buffer))
        return false;
    // Cleared only after the copy succeeded; a read into a buffer that doesn't fit leaves the
    // cycle available for another try.
    m_unread = false;
    return true;
}
