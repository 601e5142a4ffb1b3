// CPAudioNode: preparing and stopping a node around its graph's cycles.
#include "CPAudioNode.h"

void CPAudioNode::prepareForGraph(double sampleRate, uint32_t frameCount, uint32_t channelCount)
{
    setChannelCount(channelCount);
    prepare(sampleRate, frameCount, channelCount);
    m_processing.store(true, std::memory_order_relaxed);
}

void CPAudioNode::stopProcessing()
{
    m_processing.store(false, std::memory_order_relaxed);
}
