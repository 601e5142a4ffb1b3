// PipeWireDriftControl: a proportional-integral steer of a ring's fill, on the reader's data thread.
#include "platform/CoreAudio/PipeWireDriftControl.h"

#include <algorithm>

namespace platform::coreaudio {

namespace {

// On the error in seconds: a critically damped loop of about half a radian
// a second, which learns a drift of a few parts per thousand in ten seconds or
// so and passes the cycles' scheduling jitter on as a few tens of parts per
// million at most; the fill is smoothed over a few reads against that jitter.
constexpr double kProportional = 0.5;   // per second
constexpr double kIntegral = 0.0625;    // per second squared
constexpr double kSmoothing = 0.25;

} // namespace

PipeWireDriftControl::PipeWireDriftControl(double target, double rate, double maxCorrection)
    : m_target(target)
    , m_rate(rate > 0 ? rate : 48000)
    , m_maxCorrection(std::max(maxCorrection, 0.0))
{
}

double PipeWireDriftControl::update(double fill, uint32_t frames) noexcept
{
    if (!m_started) {
        m_filtered = fill;
        m_started = true;
    } else {
        m_filtered += kSmoothing * (fill - m_filtered);
    }
    const double error = (m_filtered - m_target) / m_rate;
    m_integral = std::clamp(m_integral + kIntegral * error * double(frames) / m_rate, -m_maxCorrection, m_maxCorrection);
    const double correction = std::clamp(kProportional * error + m_integral, -m_maxCorrection, m_maxCorrection);
    const double ratio = 1.0 / (1.0 + correction);
    m_correction.store(correction, std::memory_order_relaxed);
    m_ratio.store(ratio, std::memory_order_relaxed);
    return ratio;
}

} // namespace platform::coreaudio
