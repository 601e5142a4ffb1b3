// MonitorRecorder: what a node of the test bed's graph carries, recorded by a client of the test's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::coreaudio::testing {

// One capture stream on a thread loop of its own, linked to `target`: a
// sink's monitor (`monitorOfSink`) or a source. It keeps every frame it
// hears, interleaved floats of `channels` at `rate`, until it goes; or, told
// `keptFrames`, at least the last that many, for a run that lasts minutes.
class MonitorRecorder {
public:
    static std::unique_ptr<MonitorRecorder> start(
        const std::string& target, bool monitorOfSink, uint32_t channels, uint32_t rate, uint64_t keptFrames = 0);
    // The same, linked to nothing: a node named `name` whose input ports
    // (`input_FL`, ...) take the channels of `positions` ("FL", "FR", "RL",
    // "RR"), for the test to link to what it wants heard in one cycle.
    static std::unique_ptr<MonitorRecorder> startUnlinked(const std::string& name, const std::vector<std::string>& positions, uint32_t rate);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Frames heard so far.
    uint64_t frames() const;
    // Everything heard so far, from its first frame (of those kept).
    std::vector<float> samples() const;
    // The last `count` frames heard, or as many as were kept.
    std::vector<float> lastFrames(uint64_t count) const;

    struct State;

private:
    explicit MonitorRecorder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace platform::coreaudio::testing
