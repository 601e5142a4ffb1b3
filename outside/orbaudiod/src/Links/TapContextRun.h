// TapContextRun: the daemon's half of one IO context of a tap's process: its rights, the shared area it made, its cycles.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/MachTypes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orbaudiod {

// A context is asked for with 5000 (the context configuration), answered by
// 5100, started with 5200 (an area of the daemon's own making: a 128-byte
// header, then the input and the output block, each of channels × frames
// interleaved floats) and stopped with 5201. Each cycle writes the input
// block and its sample time, signals the context with a sequence number and
// waits for the output block to carry the same sample time. Whoever holds
// the run gives the context's rights up when it lets go, which invalidates
// the context. One thread at a time; cycle() allocates nothing.
class TapContextRun {
public:
    static constexpr uint32_t kLastSequence = 2147483646;
    static constexpr uint32_t kMaximumChannels = 1024;
    static constexpr uint32_t kMaximumFrames = 16384;

    // What asking for a context came to: a started run, the client's own
    // error as it sent it, or the daemon's failure text.
    struct Opened {
        std::unique_ptr<TapContextRun> run;
        std::optional<platform::foundation::Value> clientError;
        std::string failure;
    };
    // Blocks the caller for the exchanges (each with a time-out of its own).
    static Opened open(platform::mach::PortName tapPort, const platform::foundation::Value& context, uint32_t channels,
        uint32_t frames, double rate);
    ~TapContextRun();
    TapContextRun(const TapContextRun&) = delete;
    TapContextRun& operator=(const TapContextRun&) = delete;

    uint32_t channels() const { return m_channels; }
    uint32_t frames() const { return m_frames; }
    // The blocks of the next cycle: write the input, read the output once cycle() answered true.
    float* input();
    const float* output() const;
    // Publishes the input's sample time, signals `sequenceNumber` and waits
    // up to `patience` for the context's output; false when it did not come.
    bool cycle(uint32_t sequenceNumber, int64_t sampleTime, std::chrono::nanoseconds patience);
    // 5201; whether the context answered it.
    bool stop();

    // The sequence number after `sequenceNumber`: 1 follows kLastSequence.
    static uint32_t following(uint32_t sequenceNumber) { return sequenceNumber >= kLastSequence ? 1 : sequenceNumber + 1; }

    struct Ports;
    TapContextRun(std::unique_ptr<Ports> ports, uint32_t channels, uint32_t frames);

private:
    std::optional<std::string> start(double rate);

    std::unique_ptr<Ports> m_ports;
    uint32_t m_channels;
    uint32_t m_frames;
    uint8_t* m_area = nullptr;
    uint64_t m_size = 0;
};

} // namespace orbaudiod
