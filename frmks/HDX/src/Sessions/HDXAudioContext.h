// HDXAudioContext: what every IO context shares: the session's members as they were, and bringing them into and out of IO.
#pragma once

#include "HDXChannelGraph.h"
#include "HDXDeviceNode.h"
#include "HDXSynchronization.h"

#include "platform/System/WorkGroup.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXCaptureIO;
class HDXDispatchQueue;
class HDXSessionRunnerLink;

// An IO context drives every device node and capture of one session runner
// from one clock (a device, a private aggregate, a timer). Its members are
// fixed when it is made: later changes of the runner's members make a new
// context. Every kind brings them into IO in one order (captures before
// nodes, input nodes before output nodes) and rebuilds every node's routing
// when mappings change. Each cycle runs: captures prepare; input nodes
// prepare, perform and complete; captures complete; the runner's per-cycle
// work; output nodes prepare, perform and complete.
//
// Everything runs on the runner's queue, the cycles included, so routing
// changes never overlap a cycle.
class HDXAudioContext : public std::enable_shared_from_this<HDXAudioContext> {
public:
    using Captures = std::vector<std::shared_ptr<HDXCaptureIO>>;
    // Index 0 the input nodes, index 1 the output nodes.
    using Nodes = std::array<std::vector<HDXDeviceNodePtr>, 2>;

    HDXAudioContext(std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures, Nodes nodes,
        std::vector<HDXDeviceNodePtr> viableNodes);
    virtual ~HDXAudioContext();

    // The kind of context that drives these members (HDXAudioContextChoice.cpp),
    // not yet initialised. Asks for the capture and microphone access the
    // members need; while a prompt is open the answer is a timer context, and
    // the user's answer restarts the runner.
    static std::shared_ptr<HDXAudioContext> audioContextWithSessionRunner(const std::shared_ptr<HDXSessionRunnerLink>& sessionRunner,
        const Captures& captures, const Nodes& nodes);
    HDXAudioContext(const HDXAudioContext&) = delete;
    HDXAudioContext& operator=(const HDXAudioContext&) = delete;

    // A kind that must build something before it can start answers false when it could not.
    virtual bool initialize() { return true; }
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The routing between this context's channels and a node's channels.
    virtual HDXChannelGraphPtr contextChannelGraph(HDXDeviceNode& node) = 0;
    // 0: no limit.
    virtual uint32_t maximumFrameCount() const { return 0; }
    virtual std::shared_ptr<platform::system::WorkGroup> osWorkGroup() const { return nullptr; }
    virtual std::string description() const;

    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_queue; }
    const std::shared_ptr<HDXSessionRunnerLink>& sessionRunner() const { return m_sessionRunner; }
    // Input nodes first, each list in order.
    const std::vector<HDXDeviceNodePtr>& viableNodes() const { return m_viableNodes; }
    const std::vector<HDXDeviceNodePtr>& nodesWithScope(bool input) const { return m_nodes[input ? 0 : 1]; }
    std::vector<HDXDeviceNodePtr> viableNodesWithScope(bool input) const;
    const Captures& captures() const { return m_captures; }
    // The session format while IO runs; 0 otherwise.
    uint32_t frameCount() const { return m_frameCount; }
    double sampleRate() const { return m_sampleRate; }

    bool isConverterAllowed() const { return m_isConverterAllowed; }
    void setConverterAllowed(bool allowed) { m_isConverterAllowed = allowed; }
    bool tapAutoStart() const { return m_tapAutoStart; }
    void setTapAutoStart(bool autoStart) { m_tapAutoStart = autoStart; }
    const std::optional<std::string>& mainDeviceUID() const { return m_mainDeviceUID; }
    void setMainDeviceUID(std::optional<std::string> uid) { m_mainDeviceUID = std::move(uid); }

    // For kinds, once the session format is known: tells the runner, then
    // preflights and starts captures, then nodes (input list first). Every
    // node starts, viable or not; a kind routes nothing to a node it does not serve.
    void startIOWithFrameCount(uint32_t frameCount, double sampleRate);
    // For kinds, when IO has ended: stops nodes, then captures.
    void stopIO();
    // While IO runs: stops, preflights and starts every node again with fresh
    // context channel graphs. Captures are not touched. Nothing without IO.
    virtual void updateChannelMap();

protected:
    // The aggregate kind, for the choice (HDXAudioAggregateContext.cpp).
    static std::shared_ptr<HDXAudioContext> makeAggregateContext(const std::shared_ptr<HDXSessionRunnerLink>& sessionRunner,
        const Captures& captures, const Nodes& nodes, std::vector<HDXDeviceNodePtr> viableNodes, std::vector<std::string> deviceUIDs,
        std::vector<std::string> tapUIDs);

    template<typename Each>
    void forEachNode(Each&& each) const
    {
        for (const auto& list : m_nodes)
            for (const auto& node : list)
                each(*node);
    }

    HDXLock m_lock;

private:
    const Captures m_captures;
    const Nodes m_nodes;
    const std::shared_ptr<HDXDispatchQueue> m_queue;
    const std::shared_ptr<HDXSessionRunnerLink> m_sessionRunner;
    const std::vector<HDXDeviceNodePtr> m_viableNodes;
    uint32_t m_frameCount = 0;
    double m_sampleRate = 0;
    bool m_isConverterAllowed = false;
    bool m_tapAutoStart = false;
    std::optional<std::string> m_mainDeviceUID;
};
