// RLYDriftCorrection: smoothing the buffered time and stepping the converter's ratio towards its target.
#include "RLYDriftCorrection.h"

#include <algorithm>
#include <cmath>

#include "HDXTimeBase.h"
#include "RLYValueText.h"

namespace {

// Host ticks from `from` to the later `to`, in seconds.
double secondsBetween(uint64_t from, uint64_t to)
{
    // The subtraction is unsigned, so an earlier `to` would wrap to a huge span; step() compares
    // the two times before each call.
    return double(HDXTimeBase::absoluteToNanoseconds(to - from)) / 1e9;
}

} // namespace

std::optional<RLYDriftCorrection::Correction> RLYDriftCorrection::step(uint64_t now, double latency, double target)
{
    if (now == 0)
        return std::nullopt;
    if (!m_firstMeasurementAbsoluteTime) {
        m_firstMeasurementAbsoluteTime = now;
        return std::nullopt;
    }
    // The settling time counts from the first measurement, and what arrives during it is dropped
    // without touching the filter.
    if (now <= *m_firstMeasurementAbsoluteTime || secondsBetween(*m_firstMeasurementAbsoluteTime, now) < driftSettleTime)
        return std::nullopt;

    double filtered = latency;
    if (m_lastMeasurementAbsoluteTime && m_filteredLatency && *m_lastMeasurementAbsoluteTime < now) {
        // The weight of a new measurement grows with the time since the last: 1.5 s gives 0.1, and
        // a gap of 15 s or more takes the new value whole.
        const double alpha = std::clamp(secondsBetween(*m_lastMeasurementAbsoluteTime, now) / driftLatencyFilterTimeConstant,
            0.0, 1.0);
        filtered = *m_filteredLatency + (latency - *m_filteredLatency) * alpha;
    }
    m_lastMeasurementAbsoluteTime = now;
    m_filteredLatency = filtered;

    // The first settled measurement merely opens a window, so the earliest correction comes 25 s
    // after the first measurement: 10 s of settling and 15 s of window.
    if (!m_referenceAbsoluteTime || !m_referenceLatency || now <= *m_referenceAbsoluteTime) {
        m_referenceAbsoluteTime = now;
        m_referenceLatency = filtered;
        return std::nullopt;
    }
    const double window = secondsBetween(*m_referenceAbsoluteTime, now);
    if (window < driftMeasurementWindow)
        return std::nullopt;

    const double error = filtered - target;
    const double rawSlope = (filtered - *m_referenceLatency) / window;
    double desired = 1;
    // Taking the deadband off the error keeps the request from jumping at its edge. An error of
    // 0.008 s leaves 0.006, and 1 - 0.006 / 30 = 0.9998: too much buffered, so fewer frames out.
    if (std::fabs(error) > driftLatencyDeadband)
        desired = 1 - (error - std::copysign(driftLatencyDeadband, error)) / driftCorrectionTimeConstant;
    desired = std::clamp(desired, 1 - driftMaximumRatioDeviation, 1 + driftMaximumRatioDeviation);
    const double slope = std::clamp(rawSlope, -driftMaximumSlope, driftMaximumSlope);

    std::optional<Correction> correction;
    // A buffer that is already growing lowers the ratio further: a desired 1 with a slope of
    // 0.0002 gives about 0.9998.
    const double ratioTarget = desired / (1 + slope);
    if (std::isfinite(ratioTarget)) {
        const double clamped = std::clamp(ratioTarget, 1 - driftMaximumRatioDeviation, 1 + driftMaximumRatioDeviation);
        // Each correction moves the ratio by at most 0.0001, so going from 1 to 0.9998 takes two
        // windows.
        m_driftRatio += std::clamp(clamped - m_driftRatio, -driftMaximumRatioStep, driftMaximumRatioStep);
        correction = Correction {rawSlope, slope, desired, m_driftRatio, latency, filtered, target, window};
    }
    // The next window starts here even when no finite ratio came out.
    m_referenceAbsoluteTime = now;
    m_referenceLatency = filtered;
    return correction;
}

void RLYDriftCorrection::reset()
{
    m_driftRatio = 1.0;
    m_referenceAbsoluteTime.reset();
    m_referenceLatency.reset();
    m_lastMeasurementAbsoluteTime.reset();
    m_filteredLatency.reset();
    m_firstMeasurementAbsoluteTime.reset();
}

std::string RLYDriftCorrection::describe(const Correction& c)
{
    return "rawSlope=" + RLYValueText(c.rawSlope) + " latencySlope=" + RLYValueText(c.latencySlope)
        + " desiredRatio=" + RLYValueText(c.desiredRatio) + " ratio=" + RLYValueText(c.ratio)
        + " latency=" + RLYValueText(c.latency) + "s filteredLatency=" + RLYValueText(c.filteredLatency)
        + "s target=" + RLYValueText(c.target) + "s window=" + RLYValueText(c.window) + "s";
}
