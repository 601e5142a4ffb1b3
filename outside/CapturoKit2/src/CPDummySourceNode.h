// CPDummySourceNode: a chain's source fed by hand, one buffer per cycle.
#pragma once

#include "CPAudioBuffer.h"
#include "CPSourceAudioNode.h"

// The audio written before a cycle is what the cycle starts from; cycles with
// nothing new written repeat the last audio. The buffer is made when the
// graph starts; before that a write is dropped. Graph's queue; the write and
// the cycle are real-time safe.
class CPDummySourceNode : public CPSourceAudioNode {
public:
    static std::shared_ptr<CPDummySourceNode> create() { return std::make_shared<CPDummySourceNode>(); }

    // False when the graph has not started or `buffer` does not fit its format.
    bool writeAudioToBuffer(const CPAudioBuffer& buffer) noexcept RT_SAFE;

protected:
    void prepare(double sampleRate, uint32_t frameCount, uint32_t channelCount) override;
    void renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept RT_SAFE override;

private:
    std::shared_ptr<CPAudioBuffer> m_buffer;
};
