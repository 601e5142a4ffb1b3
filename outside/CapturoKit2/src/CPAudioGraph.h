// CPAudioGraph: a set of nodes wired output to input, prepared for one format and run one cycle at a time by its runner.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "CPAudioBuffer.h"
#include "CPAudioGraphRunner.h"
#include "CPAudioNode.h"

class HDXDispatchQueue;

// A cycle starts at every end of the wiring (a member that takes input and
// feeds no further member) and pulls through the links upstream: each node
// works in place on one cycle buffer, a node with nothing upstream starts
// from silence, a bypassed node passes it on. Everything but render() runs
// on the runner's queue; render() is real-time safe and runs there too, or
// on the runner's session thread. start() makes the cycle buffer and
// prepares every member (it allocates); the format changes take effect at
// the next start().
class CPAudioGraph : public std::enable_shared_from_this<CPAudioGraph> {
public:
    static std::shared_ptr<CPAudioGraph> create(std::shared_ptr<CPAudioGraphRunner> runner);
    explicit CPAudioGraph(std::shared_ptr<CPAudioGraphRunner> runner);
    ~CPAudioGraph();
    CPAudioGraph(const CPAudioGraph&) = delete;
    CPAudioGraph& operator=(const CPAudioGraph&) = delete;

    const std::shared_ptr<CPAudioGraphRunner>& runner() const { return m_runner; }
    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_runner->queue(); }

    void start();
    void stop();
    bool isStarted() const noexcept { return m_started.load(std::memory_order_acquire); }

    // A node belongs to one graph at a time: remove it from its graph first.
    void addNode(const std::shared_ptr<CPAudioNode>& node);
    // Also cuts the node's links; a node of another graph is left alone.
    void removeNode(const std::shared_ptr<CPAudioNode>& node);
    const std::vector<std::shared_ptr<CPAudioNode>>& nodes() const { return m_nodes; }
    bool containsNode(const CPAudioNode& node) const noexcept RT_SAFE;

    bool usesFixedFrameCount() const { return m_fixedFrameCount; }
    void setUsesFixedFrameCount(bool fixed) { m_fixedFrameCount = fixed; }
    uint32_t frameCount() const noexcept { return m_frameCount; }
    void setFrameCount(uint32_t frameCount) { m_frameCount = frameCount; }
    bool usesFixedSampleRate() const { return m_fixedSampleRate; }
    void setUsesFixedSampleRate(bool fixed) { m_fixedSampleRate = fixed; }
    double sampleRate() const noexcept { return m_sampleRate; }
    void setSampleRate(double sampleRate) { m_sampleRate = sampleRate; }
    uint32_t channelCount() const noexcept { return m_channelCount; }
    void setChannelCount(uint32_t channelCount) { m_channelCount = channelCount; }

    // Real-time: one cycle; nothing while stopped.
    void render(uint64_t sampleTime) noexcept RT_SAFE;

private:
    void pull(CPAudioNode& node, size_t depth) noexcept RT_SAFE;
    bool isEnd(CPAudioNode& node) const noexcept RT_SAFE;

    const std::shared_ptr<CPAudioGraphRunner> m_runner;
    std::vector<std::shared_ptr<CPAudioNode>> m_nodes;
    std::shared_ptr<CPAudioBuffer> m_cycle;
    std::atomic<bool> m_started{false};
    bool m_fixedFrameCount = false;
    bool m_fixedSampleRate = false;
    uint32_t m_frameCount = 512;
    double m_sampleRate = 48000;
    uint32_t m_channelCount = 2;
};
