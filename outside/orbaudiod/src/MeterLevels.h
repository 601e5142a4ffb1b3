// MeterLevels: a meter's channel levels measured from what the simulated audio system's processes play.
#pragma once

#include "platform/Foundation/Dictionary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orbaudiod {

// One channel's record in a meter's shared state.
struct ChannelLevel {
    float clip = 0;       // 1 when the peak reached full scale.
    float peak = 0;       // dB relative to full scale.
    float rms = 0;        // dB relative to full scale.
};

// The levels of a meter configuration's channels over one measuring window:
// for each of its sources, what the processes it selects play on its device,
// through its channel mappings (device channel to meter channel, with their
// coefficients) at its volume. Every process plays its one signal on every
// channel of its devices, so a device channel carries the sum of them.
// Silence reads as kSilenceDecibels. Reads the current simulated audio
// system; any thread.
class MeterLevels {
public:
    static constexpr float kSilenceDecibels = -120.0f;
    static constexpr uint32_t kWindowFrames = 4800;   // 100 ms at 48 kHz.

    static std::vector<ChannelLevel> measure(const platform::foundation::Dictionary& config, uint32_t channelCount);
};

// Calls `changed` on the simulated system's notification queue whenever a
// process starts, stops, starts or stops playing or plays on other output
// devices, so meters and feeds follow them, and when the audio service
// restarts: the next service may list the processes as the last one did,
// which changes no list.
// Listens from creation to destruction; the callable must stay safe to call
// until then.
class PlayingProcessesWatch {
public:
    explicit PlayingProcessesWatch(std::function<void()> changed);
    ~PlayingProcessesWatch();
    PlayingProcessesWatch(const PlayingProcessesWatch&) = delete;
    PlayingProcessesWatch& operator=(const PlayingProcessesWatch&) = delete;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace orbaudiod
