// ProcessSignal: what a simulated application plays, generated sample by sample from the virtual sample time.
#pragma once

#include "platform/Foundation/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::coreaudio {

// One channel of sound that a process plays on every output channel of its
// devices while it runs output, or one such channel for each output channel. Each sample is a function of its frame number
// alone, so a device and every tap that hear the process at the same sample
// time hear the same samples, and a run repeats exactly. A value.
class ProcessSignal {
public:
    enum class Kind { Silence, Tone, Noise, Recording, Channels };

    static ProcessSignal silence() { return {}; }
    // A sine of `frequency` Hz whose peak is `levelDecibels` relative to full scale.
    static ProcessSignal tone(double frequency, double levelDecibels);
    // Uniform white noise from `seed` whose peak is `levelDecibels`.
    static ProcessSignal noise(double levelDecibels, uint32_t seed = 1);
    // A recorded mono file of 32-bit little-endian float samples, looped, at
    // `levelDecibels` of gain. Fails on an unreadable, empty or misaligned file.
    [[nodiscard]] static Result<ProcessSignal> recording(const std::string& path, double levelDecibels = 0);
    // The same, from samples already in memory.
    static ProcessSignal recording(std::vector<float> samples, double levelDecibels = 0);
    // What a multichannel application plays: `perChannel`'s first signal on
    // the first output channel, its second on the second, and so on; channels
    // past the list are silent and a one-channel render hears the first.
    static ProcessSignal channels(std::vector<ProcessSignal> perChannel);

    static constexpr size_t kMaxRecordingBytes = 64 << 20;
    static constexpr size_t kMaxChannels = 64;

    Kind kind() const { return m_kind; }
    double frequency() const { return m_frequency; }
    double levelDecibels() const { return m_levelDecibels; }
    bool isSilent() const { return m_kind == Kind::Silence; }

    float sampleAt(uint64_t frame, double sampleRate) const;
    // Adds `frames` samples from `firstFrame` to every one of `channels`
    // interleaved channels of `destination`.
    void addTo(float* destination, uint32_t channels, uint32_t frames, uint64_t firstFrame, double sampleRate) const;

private:
    Kind m_kind = Kind::Silence;
    double m_frequency = 0;
    double m_levelDecibels = 0;
    double m_amplitude = 0;
    uint32_t m_seed = 0;
    std::shared_ptr<const std::vector<float>> m_samples;
    std::shared_ptr<const std::vector<ProcessSignal>> m_channels;
};

} // namespace platform::coreaudio
