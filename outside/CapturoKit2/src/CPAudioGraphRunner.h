// CPAudioGraphRunner: what drives a graph's cycles and counts their sample time, by hand or from a device session.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Foundation/Check.h"

class CPAudioGraph;
class HDXDispatchQueue;
class HDXSessionRunner;

// A runner with a session renders its graph on every cycle of that session
// (until the per-cycle block is replaced); one without is driven by hand
// with processSampleTime(). The graph attaches itself when it is made.
// Queue: the graph's; processSampleTime() is real-time safe.
class CPAudioGraphRunner {
public:
    static std::shared_ptr<CPAudioGraphRunner> create(std::shared_ptr<HDXDispatchQueue> queue);
    static std::shared_ptr<CPAudioGraphRunner> createWithSession(std::shared_ptr<HDXSessionRunner> session);
    CPAudioGraphRunner(std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<HDXSessionRunner> session);
    ~CPAudioGraphRunner();
    CPAudioGraphRunner(const CPAudioGraphRunner&) = delete;
    CPAudioGraphRunner& operator=(const CPAudioGraphRunner&) = delete;

    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_queue; }
    // Null for a runner driven by hand.
    const std::shared_ptr<HDXSessionRunner>& session() const { return m_session; }

    // The sample time of the next cycle.
    uint64_t sampleTime() const noexcept { return m_sampleTime.load(std::memory_order_relaxed); }
    // Real-time: renders the graph's cycle at `sampleTime`, then moves the
    // sample time on by the graph's frame count.
    void processSampleTime(uint64_t sampleTime) noexcept RT_SAFE;

private:
    friend class CPAudioGraph;
    void attach(CPAudioGraph* graph) { m_graph.store(graph, std::memory_order_release); }

    const std::shared_ptr<HDXDispatchQueue> m_queue;
    const std::shared_ptr<HDXSessionRunner> m_session;
    std::atomic<CPAudioGraph*> m_graph{nullptr};
    std::atomic<uint64_t> m_sampleTime{0};
};
