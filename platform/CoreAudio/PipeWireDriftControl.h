// PipeWireDriftControl: the resampling ratio that keeps a ring between two of the graph's drivers at its mark.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::coreaudio {

// A sub-device of an aggregate whose node another driver runs fills a ring on
// that driver's cycles, which the aggregate's cycle, on its main device's
// driver, empties. The two clocks drift apart by some parts per million, and
// their cycles fall at unrelated moments: the ring's raw count jumps by a whole
// cycle as the writer's cycle lands before or after the reader's. So the fill
// it steers by is the ring's count plus what the writer has heard since its
// last cycle (its frames and the time since, which the caller gives), and the
// ratio moves by a proportional and an integral part of how far that stands
// from the mark, bounded by `maxCorrection`, well inside what a resampler can
// take.
//
// update() runs on the reader's data thread (no lock, no allocation); ratio()
// and correction() may be read from any thread, for the aggregate's properties.
class PipeWireDriftControl {
public:
    // `target`: the frames the ring should hold after a read; `rate` the nominal one both run at.
    PipeWireDriftControl(double target, double rate, double maxCorrection = kMaxCorrection);

    // The largest correction by default: a thousand times a good crystal's drift.
    static constexpr double kMaxCorrection = 0.005;

    // The data thread, once per read of `frames`: the ring's fill as above;
    // answers the ratio (output frames per input frame) for the next read.
    double update(double fill, uint32_t frames) noexcept;
    // Output frames per input frame, as last answered; 1 before the first update.
    double ratio() const noexcept { return m_ratio.load(std::memory_order_relaxed); }
    // Input frames per output frame less one: positive when the sub-device runs fast.
    double correction() const noexcept { return m_correction.load(std::memory_order_relaxed); }
    double target() const noexcept { return m_target; }

private:
    const double m_target;
    const double m_rate;
    const double m_maxCorrection;
    // The reader's data thread only.
    bool m_started = false;
    double m_filtered = 0;
    double m_integral = 0;
    std::atomic<double> m_ratio {1.0};
    std::atomic<double> m_correction {0.0};
};

} // namespace platform::coreaudio
