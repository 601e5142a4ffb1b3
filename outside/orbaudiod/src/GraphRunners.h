// GraphRunners: the state channel of registered graphs: runner ports (4890) whose clients read levels, node errors and
// latencies back (5900) and are told when there is something new.
#pragma once

#include "Graphs.h"
#include "ServedPorts.h"
#include "Wire.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/MachTypes.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace orbaudiod {

// A client connects to a graph the daemon holds and names a notifier port; it
// gets a runner port of its own. On it, 5900 (header only) answers the
// graph's state: {"started", "nodes": node uid → {"peakLevels", "rmsLevels",
// "clipLevels", "latency", "error"}, each as far as the node has it}, or
// "graph not found" once the graph is gone. A header-only message goes to
// the notifier, without waiting, every tenth of a second while the graph runs
// (levels move) and at once when a node's error or latency is set; a notifier
// that queues one message sees them collapse into one. A runner port that
// loses its last sender (the client disconnected or ended) is dropped, and
// every runner goes when the daemon restarts or stops, which the clients see
// as their runner ports dying. Served on a thread of its own; connect(),
// notify() and dropAll() from the daemon's.
class GraphRunners {
public:
    explicit GraphRunners(const Graphs& graphs);
    ~GraphRunners();

    // 4890: {"uid"} and the notifier's send right in `request.port`. A graph
    // the daemon does not hold, or a connect refused by the test control,
    // fails (the reply layout has no room for an error text).
    Answer connect(Request& request);
    // The next connect fails, as from a daemon in trouble.
    void failNextConnect() { m_failNext = true; }
    // Tells the runners of graph `uid` that there is new state.
    void notify(const std::string& uid);
    void dropAll();
    size_t runnerCount() const;

    GraphRunners(const GraphRunners&) = delete;
    GraphRunners& operator=(const GraphRunners&) = delete;

private:
    struct Runner {
        std::string graph;
        platform::mach::PortName notifier = platform::mach::MACH_PORT_NULL;
    };

    void handle(std::span<uint8_t> message);
    void levelsMoved();
    platform::foundation::Dictionary stateOf(const std::string& graph) const;
    void notifyLocked(const Runner& runner);

    const Graphs& m_graphs;
    std::atomic<bool> m_failNext {false};
    mutable std::mutex m_lock;
    std::map<platform::mach::PortName, Runner> m_runners; // Guarded by m_lock.
    ServedPorts m_ports;
};

} // namespace orbaudiod
