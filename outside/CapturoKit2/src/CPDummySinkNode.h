// CPDummySinkNode: a chain's sink read by hand after each cycle.
#pragma once

#include "CPAudioBuffer.h"
#include "CPSourceAudioNode.h"

// Keeps the audio of the last cycle that reached it until it is read. The
// buffer is made when the graph starts. Graph's queue; real-time safe.
class CPDummySinkNode : public CPSinkAudioNode {
public:
    static std::shared_ptr<CPDummySinkNode> create() { return std::make_shared<CPDummySinkNode>(); }

    // Copies the unread cycle into `into` and returns true; false (nothing
    // copied) when no cycle reached the sink since the last read, or it does not fit.
    bool readBufferNonblocking(CPAudioBuffer& into) noexcept RT_SAFE;

protected:
    void prepare(double sampleRate, uint32_t frameCount, uint32_t channelCount) override;
    void renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept RT_SAFE override;

private:
    std::shared_ptr<CPAudioBuffer> m_buffer;
    bool m_unread = false;
};
