// MonitorRecorder: what a node of the test bed's graph carries, recorded by a client of the test's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::coreaudio::testing {

// One capture stream on a thread loop of its own, linked to `target`: a
// sink's monitor (`monitorOfSink`) or a source. It keeps every frame it
// hears, interleaved floats of `channels` at `rate`, until it goes.
class MonitorRecorder {
public:
    static std::unique_ptr<MonitorRecorder> start(const std::string& target, bool monitorOfSink, uint32_t channels, uint32_t rate);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Frames heard so far.
    uint64_t frames() const;
    // Everything heard so far, from its first frame.
    std::vector<float> samples() const;

    struct State;

private:
    explicit MonitorRecorder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace platform::coreaudio::testing
