// The tap queue pool: real-time serial queues of the device library, reused once handed back; and main-queue delivery.
#pragma once

// A queue handed back joins the end of the pool five seconds later, once the
// blocks queued on it before then have run (and only once, however often it
// is handed back); takeTapQueue() takes the queue at the front, or makes a
// new one named "TapQueue:" and a new UUID, on a real-time thread. A pooled
// queue keeps its thread. Any thread.
//
//     auto queue = takeTapQueue();
//     ... the tap's audio work on it ...
//     HDXDispatchQueuePush(queue);

#include <memory>

#include "HDXDispatchQueue.h"
#include "platform/Combine/Publisher.h"
#include "platform/Dispatch/Queue.h"

std::shared_ptr<HDXDispatchQueue> takeTapQueue();
void HDXDispatchQueuePush(std::shared_ptr<HDXDispatchQueue> queue);

// Every value and the completion of `publisher`, on the main queue, in order.
template<typename T>
platform::combine::Publisher<T> dispatchToMain(const platform::combine::Publisher<T>& publisher)
{
    return publisher.receiveOn(platform::dispatch::Queue::main());
}
