// WLGraph: nodes and links that carry audio, made from a configuration or node by node, updated in place, started and stopped.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HDXCapture.h"
#include "WLGraphConfig.h"
#include "WLIONodes.h"
#include "platform/Foundation/Result.h"

class HDXDispatchQueue;
class HDXGraphRegistry;
class HDXSessionRunner;

// Runs started graphs on one session of the audio system, whose IO runs from
// `queue`. Graphs on one runner share its session.
class WLHDXGraphRunner {
public:
    static std::shared_ptr<WLHDXGraphRunner> initWithQueue(std::shared_ptr<HDXDispatchQueue> queue);
    ~WLHDXGraphRunner();

    const std::shared_ptr<HDXSessionRunner>& sessionRunner() const { return m_session; }
    std::shared_ptr<HDXDispatchQueue> queue() const;

    struct PassKey { };
    WLHDXGraphRunner(PassKey, std::shared_ptr<HDXDispatchQueue> queue);

private:
    friend class WLGraph;
    void attach(const std::shared_ptr<HDXCapture>& capture);
    void detach(const std::shared_ptr<HDXCapture>& capture);

    std::shared_ptr<HDXSessionRunner> m_session;
    size_t m_attached = 0;
};

// A graph's audio enters at its source and receiver nodes, passes its nodes
// in link order and leaves at its player and sender nodes. In this process a
// running graph is one capture of the audio system: the capture gathers the
// sources' audio, the graph's nodes process it at the end of each cycle, and
// the capture plays what reaches the first player node to every player.
//
// Threads: everything but the cycle on one controlling thread. The cycle runs
// on the runner's queue and takes no lock, allocates nothing and logs
// nothing: node fields reach it through atomics, and a changed layout is
// swapped in between cycles, on that queue, or while the capture is stopped.
class WLGraph : public std::enable_shared_from_this<WLGraph> {
public:
    using Value = platform::foundation::Value;

    static std::shared_ptr<WLGraph> create();
    // A description as WLGraphConfig reads it, or a configuration.
    [[nodiscard]] static platform::Result<std::shared_ptr<WLGraph>> createFromConfig(const Value& description);
    static std::shared_ptr<WLGraph> createFromConfig(const WLGraphConfig& config);
    ~WLGraph();

    const std::string& uid() const { return m_uid; }
    void setUID(const std::string& uid) { m_uid = uid; }
    uint32_t frameCount() const { return m_frameCount; }
    void setFrameCount(uint32_t frames) { m_frameCount = frames; }
    double sampleRate() const { return m_sampleRate; }
    void setSampleRate(double rate) { m_sampleRate = rate; }
    uint32_t channelCount() const { return m_channelCount; }
    void setChannelCount(uint32_t channels) { m_channelCount = channels; }
    bool isOnDemand() const { return m_onDemand; }
    void setOnDemand(bool onDemand) { m_onDemand = onDemand; }
    // Level meter nodes measure only while metering is enabled (off by
    // default); a running graph follows at its next cycle, and meters that
    // stop measuring read silence.
    bool isMeteringEnabled() const { return m_meteringEnabled.load(std::memory_order_relaxed); }
    void setMeteringEnabled(bool enabled);

    // Refused (false) for a node without uid or with one the graph holds.
    bool addNode(const std::shared_ptr<WLNode>& node);
    // Both nodes must be the graph's.
    bool addLinkFromOutput(const std::shared_ptr<WLNode>& output, const std::shared_ptr<WLNode>& input,
        std::optional<std::vector<HDXChannelMappingPtr>> mappings = std::nullopt);
    void setRunner(std::shared_ptr<WLHDXGraphRunner> runner);
    // Where receiver nodes are published and sender nodes look their
    // receivers up; the process's registry unless set.
    void setGraphRegistry(std::shared_ptr<HDXGraphRegistry> registry) { m_registry = std::move(registry); }

    const std::vector<std::shared_ptr<WLNode>>& nodes() const { return m_nodes; }
    std::shared_ptr<WLNode> nodeForUID(const std::string& uid) const;
    // The description of the graph as it is now.
    platform::foundation::Dictionary config() const;
    // The same nodes and links: each node takes its new values in place, while
    // the graph runs on without a gap. Otherwise the layout is replaced, and a
    // running graph restarts with it; so it is too when a node cannot take a
    // new value while it runs (the unit an Audio Unit node names: see
    // WLNode::canUpdateInPlaceTo). A running graph whose new layout has the
    // same sources, players (by uid) and channels keeps its capture instead,
    // and so its place in the session and its taps: the layout is swapped in
    // between two of its cycles, on the session's queue, and the capture takes
    // what changed of its sources and players as in an update in place. A
    // sender given another address sends there every frame its port has not
    // handed on, and none to the old one. A description that does not read
    // changes nothing.
    [[nodiscard]] platform::Result<void> updateFromConfig(const Value& description);

    [[nodiscard]] platform::Result<void> start();
    void stop();
    bool isRunning() const { return m_capture != nullptr || m_startedInDaemon; }

    // A graph whose remote graph is linked to the daemon's copy runs there,
    // not here: while it is held, start() and stop() only record whether it
    // is meant to run, and nothing of it runs in this process (no capture, no
    // ports, no cycle), so its sources are captured once and its audio is
    // carried once. The daemon runs what it holds by its own rules: from its
    // creation, or, on demand, while its sources play or its receivers are
    // fed. Set by the remote graph as it connects and disconnects; a graph
    // running here when it becomes held stops here and counts as started.
    void setHeldByDaemon(bool held);
    bool isHeldByDaemon() const { return m_heldByDaemon; }
    // Cycles processed since the graph started.
    uint64_t cycleCount() const { return m_cycles.load(std::memory_order_relaxed); }

    // Where the state of a graph another process runs comes from: a call that
    // answers {"nodes": node uid → its state}, as the daemon keeps it. Set by
    // the remote graph while it is connected; nothing clears.
    using StateSource = std::function<platform::Result<platform::foundation::Dictionary>()>;
    void setStateSource(StateSource source) { m_stateSource = std::move(source); }
    // Every node, or only those given, then carries what the process running
    // the graph reports of it (levels, errors, latencies; see
    // WLNode::applyReportedState). A graph without a source has nothing to
    // fetch and changes nothing; a failed fetch changes nothing either.
    [[nodiscard]] platform::Result<void> updateState();
    [[nodiscard]] platform::Result<void> updateStateForNodes(const std::vector<std::shared_ptr<WLNode>>& nodes);

    // The address of a receiver node of this graph.
    std::string addressOfReceiver(const std::string& nodeUID) const { return "graph://" + m_uid + "/" + nodeUID; }

    // One cycle of the nodes over deinterleaved channels, as the capture's cycle runs it (for measurements).
    void processCycle(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept;
    // Prepares the nodes, opens the receivers' and senders' ports and lays
    // out the cycle, without a capture: for a graph whose cycle its owner
    // drives. stop() closes the ports again.
    [[nodiscard]] platform::Result<void> prepareForProcessing();

    struct PassKey { };
    explicit WLGraph(PassKey) { }

private:
    struct Link {
        std::shared_ptr<WLNode> from;
        std::shared_ptr<WLNode> to;
        std::optional<std::vector<HDXChannelMappingPtr>> mappings;
    };
    struct Plan;

    platform::Result<std::shared_ptr<Plan>> makePlan() const;
    void runCycle(HDXBuffer& buffer) noexcept;
    bool sameLayout(const WLGraphConfig& config) const;
    // A running graph's capture serves another layout of the same sources, players (by uid) and channels.
    bool keepsCaptureOf(const WLGraphConfig& config) const;
    [[nodiscard]] platform::Result<void> swapLayout(const WLGraphConfig& config);
    void adopt(const WLGraphConfig& config);
    std::vector<HDXSource> captureSources() const;
    std::vector<HDXPlayer> capturePlayers() const;
    void openPorts();
    void closePorts();

    std::string m_uid;
    uint32_t m_frameCount = 512;
    double m_sampleRate = 48000;
    uint32_t m_channelCount = 2;
    bool m_onDemand = false;
    bool m_heldByDaemon = false;
    bool m_startedInDaemon = false;
    // Read by the cycle.
    std::atomic<bool> m_meteringEnabled{false};
    std::vector<std::shared_ptr<WLNode>> m_nodes;
    std::vector<Link> m_links;
    std::shared_ptr<WLHDXGraphRunner> m_runner;
    std::shared_ptr<HDXCapture> m_capture;
    std::shared_ptr<HDXGraphRegistry> m_registry;
    std::vector<std::shared_ptr<WLAudioPort>> m_ports;
    // Read by the registry's queue for the senders' state.
    std::shared_ptr<std::atomic<bool>> m_sending = std::make_shared<std::atomic<bool>>(false);
    // Read by the cycle; replaced only while no cycle runs.
    std::shared_ptr<Plan> m_plan;
    std::atomic<Plan*> m_livePlan{nullptr};
    std::atomic<uint64_t> m_cycles{0};
    StateSource m_stateSource;
};
