// TNAudioVolumeSmoother: a volume applied to successive buffers through a gliding gain, without clicks.
#include "TNAudioVolumeSmoother.h"

#include "HDXBuffer.h"
#include "prm_smoother.h"

namespace {

// Squares at or below this are inaudible: the glide goes all the way to silence.
constexpr float kSilentSquare = 0.001f;

} // namespace

TNAudioVolumeSmoother::TNAudioVolumeSmoother(float sampleRate, float startValue, float speed, bool logarithmic)
    : m_smoother(prm_smoother_create(sampleRate, startValue, speed))
    , m_logarithmic(logarithmic)
{
}

TNAudioVolumeSmoother::~TNAudioVolumeSmoother()
{
    prm_smoother_destroy(m_smoother);
}

float TNAudioVolumeSmoother::targetFor(float volume) const noexcept
{
    if (!m_logarithmic)
        return volume;
    const float square = volume * volume;
    return square > kSilentSquare ? square : 0.0f;
}

void TNAudioVolumeSmoother::apply(HDXBuffer& buffer, float volume, std::optional<float> speed) noexcept
{
    const float rate = float(buffer.sampleRate());
    const float current = m_smoother ? prm_smoother_get_speed(m_smoother) : speed.value_or(0.0f);
    const float wanted = speed.value_or(current);
    if (!m_smoother || prm_smoother_get_sr(m_smoother) != rate || current != wanted) {
        // Carry the gain reached over, so the new smoother continues the glide.
        const float reached = m_smoother ? prm_smoother_get_smoothed_value(m_smoother) : targetFor(volume);
        prm_smoother_destroy(m_smoother);
        m_smoother = prm_smoother_create(rate, reached, wanted);
        if (!m_smoother)
            return;
    }
    prm_smoother_apply_volume_interleaved(m_smoother, buffer.samples(), buffer.channelCount(), buffer.frameCount(), targetFor(volume));
}

float TNAudioVolumeSmoother::speed() const noexcept
{
    return m_smoother ? prm_smoother_get_speed(m_smoother) : 0.0f;
}

float TNAudioVolumeSmoother::sampleRate() const noexcept
{
    return m_smoother ? prm_smoother_get_sr(m_smoother) : 0.0f;
}

float TNAudioVolumeSmoother::smoothedValue() const noexcept
{
    return m_smoother ? prm_smoother_get_smoothed_value(m_smoother) : 0.0f;
}
