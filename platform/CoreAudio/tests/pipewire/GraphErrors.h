// GraphErrors: the graph's own count of cycles that went wrong, node by node, as `pw-top` shows it in its ERR column.
//
// A client of the test's own on a thread loop of its own binds the server's
// profiler, which reports every cycle of every driver: the driver's count of
// xruns, and for the driver and each node it drove whether the node finished
// its part of the cycle. A node's errors are its driver's xruns since the
// driver started plus the cycles it did not finish while this watched, as
// `pw-top` counts them; the graph's PipeWire has no batch mode of `pw-top` to
// read them from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct spa_pod;

namespace platform::coreaudio::testing {

class GraphErrors {
public:
    struct Node {
        std::string name;
        uint32_t driver = 0;      // The node that drove its last cycle seen.
        uint64_t unfinished = 0;  // Cycles it did not finish, seen while watching.
        uint32_t xruns = 0;       // For a driver: its xruns since it started.
    };
    using Nodes = std::map<uint32_t, Node>;

    // Watching the graph of $PIPEWIRE_RUNTIME_DIR; null when it has no profiler or cannot be reached.
    static std::unique_ptr<GraphErrors> start();
    ~GraphErrors();
    GraphErrors(const GraphErrors&) = delete;
    GraphErrors& operator=(const GraphErrors&) = delete;

    // Every node seen so far, with its counts.
    Nodes nodes() const;
    // Cycles the profiler reported.
    uint64_t cycles() const;
    // A node's errors as pw-top shows them: its driver's xruns and its own unfinished cycles.
    static uint64_t errorsOf(const Nodes& nodes, const Node& node);

    // One report of the profiler (a struct of profiler objects, `size` bytes
    // of it): its cycles added to `nodes`; answers how many it held. A pod
    // cut short or of another shape adds nothing; an object or block of
    // another shape within it is passed over.
    static uint64_t take(const spa_pod* pod, size_t size, Nodes& nodes);

    struct State;

private:
    explicit GraphErrors(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace platform::coreaudio::testing
