// TNAudioTapGraph: a node loader whose graph is driven by hand, one interleaved buffer at a time.
#pragma once

#include <memory>

#include "CPAudioBuffer.h"
#include "TNAudioNodeLoader.h"

class HDXBuffer;
class HDXDispatchQueue;

// The graph runs between a dummy source and a dummy sink, at a fixed frame
// count, and only when process() drives it. A background tap graph (the one
// a dummy runner keeps going) never shares a node with the model's own
// chain: it borrows nodes from each effect's supply, leaves out effects that
// run only elsewhere or cannot take its channel count, and returns what it
// borrowed when its chain is replaced or torn down.
//
// Format changes stop a started graph around the change and remake the
// buffer handed through it; they are not for the audio thread. process()
// is real-time safe. Queue: the one given at creation.
class TNAudioTapGraph : public TNAudioNodeLoader {
public:
    static std::shared_ptr<TNAudioTapGraph> create(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frames, bool background)
    {
        return std::make_shared<TNAudioTapGraph>(std::move(queue), frames, background);
    }
    TNAudioTapGraph(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frames, bool background);

    bool isBackgroundProcessor() const { return m_isBackgroundProcessor; }
    // The buffer handed through the graph; empty until the graph is started
    // by its processor or restarted by a format change.
    const std::shared_ptr<CPAudioBuffer>& mixBuffer() const { return m_mixBuffer; }
    void setMixBuffer(std::shared_ptr<CPAudioBuffer> buffer) { m_mixBuffer = std::move(buffer); }
    // A buffer of the graph's channels, frames and rate.
    std::shared_ptr<CPAudioBuffer> makeMixBuffer() const;
    // Whether the last processed output was silent.
    bool outputSilence() const noexcept { return m_outputSilence; }

    void setRate(double rate);
    void setFrames(uint32_t frames);
    void setChannels(uint32_t channels);

    // Real-time: one cycle over `buffer`, in place. The buffer passes
    // unchanged while the graph is stopped, when it does not fit the buffer
    // handed through the graph, and when silence follows silent output and
    // the model does not keep the tap alive (that costs nothing).
    void process(HDXBuffer& buffer) noexcept RT_SAFE;

protected:
    EffectNodes makeEffectNodes(const std::vector<TNAudioTapEffect>& effects) override;

private:
    template<typename Change>
    void changeFormat(Change&& change);

    const bool m_isBackgroundProcessor;
    std::shared_ptr<CPAudioBuffer> m_mixBuffer = CPAudioBuffer::create();
    bool m_outputSilence = false;
};
