// TNAudioTapProcessor: one tap graph for a fixed queue and format, the model it should run, and whether it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "TNAudioTapGraph.h"
#include "TNAudioTapModel.h"

class HDXDispatchQueue;

// Made (slowly: the graph builds its chain) ahead of need and kept in a
// TNAudioTapProcessorPool; whoever takes one applies the current model and
// format and starts it. Its own state is used on its setup's queue only and
// takes no lock; `started` is atomic so that other threads may look.
// Destroying a processor invalidates it.
class TNAudioTapProcessor {
public:
    // The pool's key: equal when the queues are the same object and the rest is equal.
    struct Setup {
        std::shared_ptr<HDXDispatchQueue> queue;
        uint32_t frames = 512;
        double rate = 48000;
        uint32_t channels = 2;
        // A background tap graph: nodes of its own.
        bool background = false;
        // It serves a dummy tap runner.
        bool isDummy = false;

        friend bool operator==(const Setup&, const Setup&) = default;
    };

    static std::shared_ptr<TNAudioTapProcessor> create(const Setup& setup)
    {
        return std::make_shared<TNAudioTapProcessor>(setup);
    }
    explicit TNAudioTapProcessor(const Setup& setup);
    ~TNAudioTapProcessor();
    TNAudioTapProcessor(const TNAudioTapProcessor&) = delete;
    TNAudioTapProcessor& operator=(const TNAudioTapProcessor&) = delete;

    bool background() const { return m_background; }
    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_queue; }
    bool isDummyContext() const { return m_isDummyContext; }
    const std::shared_ptr<TNAudioTapGraph>& processor() const { return m_processor; }
    bool started() const noexcept { return m_started.load(std::memory_order_relaxed); }
    const TNAudioTapModel& model() const { return m_model; }

    // Loads the model into the graph, makes the buffer handed through it and starts it.
    void start();
    // Not started any more; the graph stops.
    void stop();
    // Stops, then tears the graph down once; afterwards the graph takes no models.
    void invalidate();
    // Nothing when the format is the graph's already; otherwise the graph is
    // stopped, changed, and started again when it was.
    void configure(uint32_t frames, uint32_t channels, double rate);
    void apply(const TNAudioTapModel& model, uint32_t frames, uint32_t channels, double rate);

private:
    const bool m_background;
    const std::shared_ptr<HDXDispatchQueue> m_queue;
    const bool m_isDummyContext;
    const std::shared_ptr<TNAudioTapGraph> m_processor;
    std::atomic<bool> m_started{false};
    TNAudioTapModel m_model = TNAudioTapModel::defaultModel();
};

template<>
struct std::hash<TNAudioTapProcessor::Setup> {
    size_t operator()(const TNAudioTapProcessor::Setup& setup) const noexcept;
};
