// RLYDriftCorrection: the ratio steering that holds the render timeline's buffered time at its target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The graph's clock and the renderer's drift apart; the elastic converter's
// ratio (output frames per input frame) makes up for it. Each measurement is
// how far the timeline runs ahead of the renderer's time base, against its
// target. After a settling time the measurements are smoothed, and at most
// once a measurement window the ratio takes one small step towards what
// brings the buffered time back to its target over the correction time
// constant, allowing for the slope the window showed. Small errors inside
// the deadband ask for nothing; the ratio stays within a narrow band.
//
// The mirror device's graph queue only.
//
//     RLYDriftCorrection drift;
//     if (auto step = drift.step(HDXTimeBase::absoluteTime(), buffered, target))
//         converter->setDriftRatio(step->ratio);
class RLYDriftCorrection {
public:
    static constexpr double driftMeasurementWindow = 15;           // Seconds.
    static constexpr double driftLatencyFilterTimeConstant = 15;   // Seconds.
    static constexpr double driftCorrectionTimeConstant = 30;      // Seconds.
    static constexpr double driftMaximumSlope = 0.0005;            // Seconds of latency a second.
    static constexpr double driftSettleTime = 10;                  // Seconds.
    static constexpr double driftMaximumRatioStep = 0.0001;
    static constexpr double driftMaximumRatioDeviation = 0.0005;
    static constexpr double driftLatencyDeadband = 0.002;          // Seconds.

    // What a correction computed; the ratio is the new one.
    struct Correction {
        double rawSlope = 0;
        double latencySlope = 0;
        double desiredRatio = 1;
        double ratio = 1;
        double latency = 0;
        double filteredLatency = 0;
        double target = 0;
        double window = 0;
    };

    // One measurement at host time `now` of the buffered time `latency`
    // against `target`, both in seconds. A correction when the ratio was
    // stepped, else none (settling, a window still short, a target beyond
    // the numbers). Measurements whose time does not move forward change
    // nothing.
    std::optional<Correction> step(uint64_t now, double latency, double target);
    // Ratio 1 and every measurement forgotten.
    void reset();

    double driftRatio() const { return m_driftRatio; }
    const std::optional<uint64_t>& driftFirstMeasurementAbsoluteTime() const { return m_firstMeasurementAbsoluteTime; }
    const std::optional<uint64_t>& driftReferenceAbsoluteTime() const { return m_referenceAbsoluteTime; }
    const std::optional<double>& driftReferenceLatency() const { return m_referenceLatency; }
    const std::optional<uint64_t>& driftLastMeasurementAbsoluteTime() const { return m_lastMeasurementAbsoluteTime; }
    const std::optional<double>& driftFilteredLatency() const { return m_filteredLatency; }

    // "rawSlope=… latencySlope=… desiredRatio=… ratio=… latency=…s filteredLatency=…s target=…s window=…s"
    static std::string describe(const Correction& correction);

private:
    double m_driftRatio = 1.0;
    std::optional<uint64_t> m_referenceAbsoluteTime;
    std::optional<double> m_referenceLatency;
    std::optional<uint64_t> m_lastMeasurementAbsoluteTime;
    std::optional<double> m_filteredLatency;
    std::optional<uint64_t> m_firstMeasurementAbsoluteTime;
};
