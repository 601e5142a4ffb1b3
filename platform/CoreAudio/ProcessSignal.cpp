// ProcessSignal: tones, noise and looped recordings, computed from the frame number.
#include "platform/CoreAudio/ProcessSignal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

namespace platform::coreaudio {

namespace {

// Builds a description of a sound once, then computes any sample of it on demand. The factories
// fill in a kind and the fields which that kind reads; sampleAt turns a frame number into one
// value, and addTo loops over sampleAt to mix a block into an interleaved buffer. No playback
// position is stored, so blocks can be rendered in any order or more than once. Copies share
// sample and channel lists through pointers to const data.
double amplitudeOf(double levelDecibels)
{
    // Decibels of amplitude: 0 gives 1.0, -20 gives 0.1. Nothing is clamped, so a positive level
    // yields a gain above 1.
    return std::pow(10.0, levelDecibels / 20.0);
}

// A stateless mix of (seed, frame) into 32 well-spread bits (the finaliser of splitmix64).
uint32_t mix(uint32_t seed, uint64_t frame)
{
    // The seed is widened before the 1 is added, so the largest 32-bit seed does not wrap to 0 and
    // lose its offset.
    uint64_t z = frame + 0x9E3779B97F4A7C15ull * (uint64_t(seed) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

} // namespace

ProcessSignal ProcessSignal::tone(double frequency, double levelDecibels)
{
    ProcessSignal signal;
    signal.m_kind = Kind::Tone;
    signal.m_frequency = frequency;
    signal.m_levelDecibels = levelDecibels;
    signal.m_amplitude = amplitudeOf(levelDecibels);
    return signal;
}

ProcessSignal ProcessSignal::noise(double levelDecibels, uint32_t seed)
{
    ProcessSignal signal;
    signal.m_kind = Kind::Noise;
    signal.m_levelDecibels = levelDecibels;
    signal.m_amplitude = amplitudeOf(levelDecibels);
    signal.m_seed = seed;
    return signal;
}

ProcessSignal ProcessSignal::recording(std::vector<float> samples, double levelDecibels)
{
    // An empty list becomes silence, which keeps the modulo in sampleAt from dividing by zero.
    if (samples.empty())
        return silence();
    ProcessSignal signal;
    signal.m_kind = Kind::Recording;
    signal.m_levelDecibels = levelDecibels;
    signal.m_amplitude = amplitudeOf(levelDecibels);
    signal.m_samples = std::make_shared<const std::vector<float>>(std::move(samples));
    return signal;
}

ProcessSignal ProcessSignal::channels(std::vector<ProcessSignal> perChannel)
{
    // The cut comes before the silence test, so a list whose only audible signals lie past the
    // limit turns into silence.
    if (perChannel.size() > kMaxChannels)
        perChannel.resize(kMaxChannels);
    // This also holds for an empty list, so a signal of kind Channels has at least one entry and
    // front() in sampleAt is valid.
    if (std::all_of(perChannel.begin(), perChannel.end(), [](const ProcessSignal& each) { return each.isSilent(); }))
        return silence();
    ProcessSignal signal;
    signal.m_kind = Kind::Channels;
    signal.m_channels = std::make_shared<const std::vector<ProcessSignal>>(std::move(perChannel));
    return signal;
}

Result<ProcessSignal> ProcessSignal::recording(const std::string& path, double levelDecibels)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return Error {"ProcessSignal", 1, "cannot open \"" + path + "\""};
    const std::streamoff size = file.tellg();
    // tellg reports -1 on failure, so this catches that as well as an empty file, and the casts to
    // size_t below see only positive values.
    if (size <= 0)
        return Error {"ProcessSignal", 1, "\"" + path + "\" holds no samples"};
    if (size_t(size) > kMaxRecordingBytes)
        return Error {"ProcessSignal", 1, "\"" + path + "\" is larger than " + std::to_string(kMaxRecordingBytes) + " bytes"};
    if (size % sizeof(float) != 0)
        return Error {"ProcessSignal", 1, "\"" + path + "\" is not a whole number of 32-bit float samples"};
    std::vector<float> samples(size_t(size) / sizeof(float));
    // Opening at the end gave the size; reading has to start from the beginning again.
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(samples.data()), size))
        return Error {"ProcessSignal", 1, "cannot read \"" + path + "\""};
    // The file is little-endian, so the bytes are swapped before the finite check, which would
    // otherwise judge scrambled values.
    if constexpr (std::endian::native == std::endian::big) {
        for (float& sample : samples)
            sample = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(sample)));
    }
    for (float& sample : samples) {
        if (!std::isfinite(sample))
            return Error {"ProcessSignal", 1, "\"" + path + "\" holds a sample that is not a finite number"};
    }
    return recording(std::move(samples), levelDecibels);
}

float ProcessSignal::sampleAt(uint64_t frame, double sampleRate) const
{
    switch (m_kind) {
    case Kind::Silence:
        return 0;
    case Kind::Tone: {
        // The cycle count's fraction alone keeps the phase exact far into the run.
        const double cycles = double(frame) * m_frequency / sampleRate;
        // At 1000 Hz and a rate of 48000, frame 60 is 1.25 cycles; the fraction 0.25 gives
        // sin(pi/2), the full amplitude.
        return float(m_amplitude * std::sin(2 * std::numbers::pi * (cycles - std::floor(cycles))));
    }
    case Kind::Noise:
        // Maps the 32 bits onto -1 up to just under 1: 0 gives -1 and 2147483648 gives 0.
        return float(m_amplitude * (double(mix(m_seed, frame)) / 2147483648.0 - 1.0));
    case Kind::Recording:
        // One stored sample is used per frame whatever the sample rate, with no resampling. With 4
        // samples, frame 10 reads index 2.
        return float(m_amplitude * (*m_samples)[frame % m_samples->size()]);
    case Kind::Channels:
        return m_channels->front().sampleAt(frame, sampleRate);
    }
    return 0;
}

void ProcessSignal::addTo(float* destination, uint32_t channels, uint32_t frames, uint64_t firstFrame, double sampleRate) const
{
    if (isSilent() || channels == 0)
        return;
    // A one-channel render skips this branch and reaches the loop below, where sampleAt picks the
    // first entry.
    if (m_kind == Kind::Channels && channels > 1) {
        for (uint32_t channel = 0; channel < channels && channel < m_channels->size(); ++channel) {
            const ProcessSignal& played = (*m_channels)[channel];
            if (played.isSilent())
                continue;
            for (uint32_t frame = 0; frame < frames; ++frame)
                destination[size_t(frame) * channels + channel] += played.sampleAt(firstFrame + frame, sampleRate);
        }
        return;
    }
    // Each sample is computed once per frame and added to all channels, so they stay identical.
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const float sample = sampleAt(firstFrame + frame, sampleRate);
        for (uint32_t channel = 0; channel < channels; ++channel)
            destination[size_t(frame) * channels + channel] += sample;
    }
}

} // namespace platform::coreaudio
