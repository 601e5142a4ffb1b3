// TNAudioTapProcessorPool: up to two spare tap processors per setup, built and loaded ahead of need.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "TNAudioTapProcessor.h"

// Building a processor's chain is slow, so the tap manager fills the pool
// before it needs one and takes from it when a context comes. The table is
// replaced whole on every change, and the replaced table goes to the main
// queue: a processor whose last reference goes with it is destroyed there,
// never under the lock or on an audio queue. Building and preparing happen
// outside the lock. Any thread.
class TNAudioTapProcessorPool {
public:
    using Processors = std::vector<std::shared_ptr<TNAudioTapProcessor>>;
    using Table = std::unordered_map<TNAudioTapProcessor::Setup, Processors>;

    static constexpr size_t kSize = 2;

    // Fills the setup's list up to kSize processors loaded with `model`.
    void prepare(const TNAudioTapProcessor::Setup& setup, const TNAudioTapModel& model);
    // The oldest pooled processor of the setup, unchanged; else a new one
    // prepared with `model`, which does not enter the pool. Never null.
    std::shared_ptr<TNAudioTapProcessor> dequeue(const TNAudioTapProcessor::Setup& setup, const TNAudioTapModel& model);
    // Takes back a processor its user has stopped; one that would overfill
    // the list is invalidated on the main queue.
    void recycle(std::shared_ptr<TNAudioTapProcessor> processor, const TNAudioTapProcessor::Setup& setup);
    // Every pooled processor, table order then list order.
    Processors allProcessors() const;
    // The processors pooled for the setup, oldest first.
    Processors processors(const TNAudioTapProcessor::Setup& setup) const;

private:
    static std::shared_ptr<TNAudioTapProcessor> makePrepared(const TNAudioTapProcessor::Setup& setup,
        const TNAudioTapModel& model);
    static void invalidateOnMainQueue(std::shared_ptr<TNAudioTapProcessor> processor);
    // Under the lock: a changed copy of the table replaces it.
    template<typename Change>
    void change(Change&& change);

    mutable std::recursive_mutex m_lock;
    std::shared_ptr<const Table> m_processorPool = std::make_shared<const Table>();
};
