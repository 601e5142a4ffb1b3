// CPAudioNode: a node of the effects library's processing graphs: its switch, identity, format and the graph it belongs to.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Check.h"

class CPAudioGraph;

// Shared by the effect chain that owns it and the graphs that run it;
// compared by identity (the address of the object). `bypassed` may be read
// on an audio thread while another thread sets it. A node belongs to one
// graph at a time; membership, format and preparation are changed on that
// graph's queue, render() runs on its audio thread. A plain node has no ports
// and renders nothing: subclasses that process audio conform to CPAudioInput
// and CPAudioOutput (CPAudioPorts.h).
class CPAudioNode : public std::enable_shared_from_this<CPAudioNode> {
public:
    static std::shared_ptr<CPAudioNode> create() { return std::make_shared<CPAudioNode>(); }
    CPAudioNode() = default;
    virtual ~CPAudioNode() = default;
    CPAudioNode(const CPAudioNode&) = delete;
    CPAudioNode& operator=(const CPAudioNode&) = delete;

    bool bypassed() const noexcept { return m_bypassed.load(std::memory_order_relaxed); }
    void setBypassed(bool bypassed) noexcept { m_bypassed.store(bypassed, std::memory_order_relaxed); }

    // Whether the node failed (an instance that could not be opened); a
    // failed node keeps the switch it had.
    virtual bool hasError() const { return false; }
    // The widest graph the node can run in, for node classes that have a limit.
    virtual std::optional<uint32_t> declaredMaxChannels() const { return std::nullopt; }

    // Prepared by a started graph and not yet stopped.
    bool isProcessing() const noexcept { return m_processing.load(std::memory_order_relaxed); }
    uint32_t channelCount() const noexcept { return m_channelCount.load(std::memory_order_relaxed); }
    void setChannelCount(uint32_t channelCount) noexcept { m_channelCount.store(channelCount, std::memory_order_relaxed); }

    // The graph that holds the node, or null.
    std::shared_ptr<CPAudioGraph> graph() const { return m_graph.lock(); }

    // Called by the graph on its queue (not on the audio thread): before the
    // first cycle of a start, and after the last one of a stop. prepare() may allocate.
    void prepareForGraph(double sampleRate, uint32_t frameCount, uint32_t channelCount);
    void stopProcessing();
    // Real-time: the node's work on the graph's cycle buffer, in place; the
    // graph calls it only while the node is processing and not bypassed.
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept RT_SAFE
    {
        renderFrames(channels, channelCount, frames);
    }

protected:
    virtual void prepare(double sampleRate, uint32_t frameCount, uint32_t channelCount)
    {
        (void)sampleRate, (void)frameCount, (void)channelCount;
    }
    virtual void renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept RT_SAFE
    {
        (void)channels, (void)channelCount, (void)frames;
    }

private:
    friend class CPAudioGraph;

    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> m_bypassed{false};
    std::atomic<bool> m_processing{false};
    std::atomic<uint32_t> m_channelCount{2};
    // The graph's queue only.
    std::weak_ptr<CPAudioGraph> m_graph;
};
