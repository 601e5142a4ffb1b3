// TNAudioTapProcessorPool: filling, taking from and giving back to the lists of spare processors.
#include "TNAudioTapProcessorPool.h"

#include "HDXDispatchQueue.h"
#include "TNAudioTap.h"
#include "platform/Dispatch/Queue.h"

// Keeps spare processors in a table keyed by setup, so that a caller can usually take a finished
// one instead of waiting for a build. prepare() fills a list, dequeue() takes from its front and
// recycle() appends to its end. Changes go through change(), which swaps in an edited copy of the
// table under the lock, while new processors are built outside it.
std::shared_ptr<TNAudioTapProcessor> TNAudioTapProcessorPool::makePrepared(const TNAudioTapProcessor::Setup& setup,
    const TNAudioTapModel& model)
{
    auto processor = TNAudioTapProcessor::create(setup);
    setup.queue->dispatchSyncImmed([&] { processor->apply(model, setup.frames, setup.channels, setup.rate); });
    return processor;
}

void TNAudioTapProcessorPool::invalidateOnMainQueue(std::shared_ptr<TNAudioTapProcessor> processor)
{
    // The closure owns a reference, so the processor lives at least until its invalidation has
    // run.
    platform::dispatch::Queue::main()->async([processor = std::move(processor)] { processor->invalidate(); });
}

template<typename Change>
void TNAudioTapProcessorPool::change(Change&& change)
{
    // The copy duplicates the lists of pointers and shares the processors themselves.
    auto next = std::make_shared<Table>(*m_processorPool);
    change(*next);
    TNAudioTap::releaseOnMainQueue(std::exchange(m_processorPool, std::move(next)));
}

void TNAudioTapProcessorPool::prepare(const TNAudioTapProcessor::Setup& setup, const TNAudioTapModel& model)
{
    // Each round adds at most one processor: an empty list takes two builds, and the third look
    // finds it full and returns.
    for (;;) {
        {
            std::lock_guard lock(m_lock);
            const auto found = m_processorPool->find(setup);
            if (found != m_processorPool->end() && found->second.size() >= kSize)
                return;
        }
        // Building is slow and waits for the setup's queue, so holding the lock here would block
        // the other callers.
        auto processor = makePrepared(setup, model);
        bool appended = false;
        {
            std::lock_guard lock(m_lock);
            change([&](Table& table) {
                auto& list = table[setup];
                // Checked again because another thread may have filled the list during the build;
                // the surplus processor is then discarded below.
                if (list.size() < kSize) {
                    list.push_back(processor);
                    appended = true;
                }
            });
        }
        if (!appended)
            invalidateOnMainQueue(std::move(processor));
    }
}

std::shared_ptr<TNAudioTapProcessor> TNAudioTapProcessorPool::dequeue(const TNAudioTapProcessor::Setup& setup,
    const TNAudioTapModel& model)
{
    std::shared_ptr<TNAudioTapProcessor> taken;
    {
        std::lock_guard lock(m_lock);
        change([&](Table& table) {
            // An unknown setup gains an empty list here, which the other methods treat like a
            // missing one.
            auto& list = table[setup];
            if (!list.empty()) {
                taken = list.front();
                list.erase(list.begin());
            }
        });
    }
    return taken ? taken : makePrepared(setup, model);
}

void TNAudioTapProcessorPool::recycle(std::shared_ptr<TNAudioTapProcessor> processor, const TNAudioTapProcessor::Setup& setup)
{
    // The size check and the append share one lock, so two threads giving back processors cannot
    // both take the last place.
    std::lock_guard lock(m_lock);
    const auto found = m_processorPool->find(setup);
    if (found != m_processorPool->end() && found->second.size() >= kSize) {
        invalidateOnMainQueue(std::move(processor));
        return;
    }
    change([&](Table& table) { table[setup].push_back(std::move(processor)); });
}

TNAudioTapProcessorPool::Processors TNAudioTapProcessorPool::allProcessors() const
{
    std::lock_guard lock(m_lock);
    // Copies of the pointers keep the processors alive for the caller even if they leave the pool
    // afterwards.
    Processors all;
    for (const auto& [setup, list] : *m_processorPool)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

TNAudioTapProcessorPool::Processors TNAudioTapProcessorPool::processors(const TNAudioTapProcessor::Setup& setup) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_processorPool->find(setup);
    return found == m_processorPool->end() ? Processors() : found->second;
}
