// QueueLocalKey: a typed key for values stored on queues and read along the current queue chain.
#pragma once

#include <memory>

#include "platform/Dispatch/Queue.h"

namespace platform::dispatch {

// A typed key for values local to a queue; its identity is its address.
template<typename T>
class QueueLocalKey {
public:
    void set(Queue& queue, T value) const { queue.setSpecific(this, std::make_shared<T>(std::move(value))); }
    void clear(Queue& queue) const { queue.setSpecific(this, nullptr); }
    // The value seen from the calling thread's current queue chain, or null. It is shared, not
    // borrowed: another thread may set the key anew while the caller still reads the old value.
    std::shared_ptr<const T> current() const { return std::static_pointer_cast<const T>(Queue::currentSpecific(this)); }
    std::shared_ptr<const T> on(const Queue& queue) const { return std::static_pointer_cast<const T>(queue.specific(this)); }
};

} // namespace platform::dispatch
