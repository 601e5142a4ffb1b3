// HDXAudioTimerContext: the IO context of a session without a usable device, cycling from a timer on its own audio clock.
#pragma once

#include "HDXAudioContext.h"

#include <cstdint>
#include <memory>

struct auclock;
class HDXDispatchTimer;
class HDXWorkInterval;

// Keeps the session's captures and the runner's per-cycle work going in real
// time when no device runs. No audio passes: every node gets a context
// channel graph without mappings, so input nodes hand silence to their IO
// blocks and the output of output nodes goes nowhere. The timer is one-shot
// and re-armed each cycle for the next boundary; a timer that fires late
// runs the cycle of the boundary at which it woke and does not catch up.
//
// The runner's queue only: start, stop and every cycle, which runs inside the
// work interval's cycle when joining one succeeded.
class HDXAudioTimerContext : public HDXAudioContext {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr uint32_t kDefaultFrameCount = 128;
    static constexpr double kDefaultSampleRate = 48000;

    static std::shared_ptr<HDXAudioTimerContext> initWithSessionRunner(std::shared_ptr<HDXSessionRunnerLink> sessionRunner,
        Captures captures, Nodes nodes, std::vector<HDXDeviceNodePtr> viableNodes);
    HDXAudioTimerContext(PassKey, std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures, Nodes nodes,
        std::vector<HDXDeviceNodePtr> viableNodes);
    ~HDXAudioTimerContext() override;

    // Starting twice, or off the runner's queue, is a programming fault. Answers true.
    bool start() override;
    // Nothing unless started.
    void stop() override;
    // No mappings; logs the node's mapping text ("1<0, 2<0") at INFO when it changed.
    HDXChannelGraphPtr contextChannelGraph(HDXDeviceNode& node) override;
    std::shared_ptr<platform::system::WorkGroup> osWorkGroup() const override;
    std::string description() const override;

    // One cycle at host time `hostTime` and clock sample time `sampleTime`.
    void _performIO(uint64_t hostTime, int64_t sampleTime) noexcept;

private:
    void timerFired();

    struct ClockDeleter {
        void operator()(auclock* clock) const;
    };

    uint32_t m_timerFrameCount = 0;
    double m_timerSampleRate = 0;
    std::unique_ptr<auclock, ClockDeleter> m_clock;
    std::shared_ptr<HDXDispatchTimer> m_timer;
    std::unique_ptr<HDXWorkInterval> m_interval;
    // The timer's counters: touched only on the queue.
    uint64_t m_samplesTimed = 0;
    uint64_t m_warmUpThreshold = 0;
    int64_t m_expectedCycleStart = 0;
    uint64_t m_deadline = 0;
};
