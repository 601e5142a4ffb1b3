// HDXProcessManagerNotifier: one registration for the process manager's added, terminated and updated processes.
#pragma once

#include <functional>
#include <memory>
#include <set>

class HDXProcess;

namespace platform::dispatch {
class Queue;
}

using HDXProcessSet = std::set<std::shared_ptr<HDXProcess>>;

// A value the manager keeps in its ordered list; registrations are told
// apart by the identity of their block.
class HDXProcessManagerNotifier {
public:
    using Block = std::function<void(const HDXProcessSet& added, const HDXProcessSet& terminated, const HDXProcessSet& updated)>;

    HDXProcessManagerNotifier(std::shared_ptr<platform::dispatch::Queue> queue, std::shared_ptr<const Block> block)
        : m_queue(std::move(queue)), m_block(std::move(block))
    {
    }

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return m_queue; }
    const std::shared_ptr<const Block>& block() const { return m_block; }

    // With a queue, the block runs asynchronously on it; without one, at
    // once on the calling thread. Either way an exception escaping the block
    // is logged and swallowed. The sets are the block's to keep.
    void notify(const HDXProcessSet& added, const HDXProcessSet& terminated, const HDXProcessSet& updated) const;

private:
    std::shared_ptr<platform::dispatch::Queue> m_queue;
    std::shared_ptr<const Block> m_block;
};
