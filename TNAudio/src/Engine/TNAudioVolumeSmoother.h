// TNAudioVolumeSmoother: a volume applied to successive buffers through a gliding gain, without clicks.
#pragma once

#include "platform/Foundation/Check.h"

#include <optional>

class HDXBuffer;
struct prm_smoother;

// Keeps one gain smoother of the effects library and, buffer by buffer,
// multiplies the samples by a gain that glides from where it got to towards
// the requested volume. A change of the buffers' rate or of the requested
// speed rebuilds the smoother from the gain already reached, so nothing
// jumps. With `logarithmic` the volume is squared first, and a square at or
// below 0.001 is silence. Runs on the audio thread: apply() allocates only
// when it rebuilds. One thread at a time.
class TNAudioVolumeSmoother {
public:
    TNAudioVolumeSmoother(float sampleRate, float startValue, float speed, bool logarithmic);
    ~TNAudioVolumeSmoother();
    TNAudioVolumeSmoother(const TNAudioVolumeSmoother&) = delete;
    TNAudioVolumeSmoother& operator=(const TNAudioVolumeSmoother&) = delete;

    // Without a speed the smoother keeps its own.
    void apply(HDXBuffer& buffer, float volume, std::optional<float> speed = std::nullopt) noexcept;

    // The gain towards which `volume` glides.
    float targetFor(float volume) const noexcept;
    bool logarithmic() const noexcept { return m_logarithmic; }
    // The smoother's own values, for the owner's diagnostics.
    float speed() const noexcept;
    float sampleRate() const noexcept;
    float smoothedValue() const noexcept;

private:
    prm_smoother* m_smoother = nullptr;
    const bool m_logarithmic;
};
