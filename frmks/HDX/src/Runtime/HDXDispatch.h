// HDXDispatch: the library's calls around the high-priority global queue, and the exception guard.
#pragma once

#include <functional>

#include "platform/Dispatch/Queue.h"

// Any thread. Runs `block` (null does nothing); an exception escaping it is
// logged at ERROR as "Uncaught exception: …" and swallowed.
void HDXCallBlock(const std::function<void()>& block);
// Any thread. Runs `block` through HDXCallBlock on the high-priority global
// queue `seconds` from now; nothing for a null block. Blocks sent this way run
// concurrently, in no guaranteed order.
void HDXDispatchAfter(std::function<void()> block, double seconds);
void HDXDispatchAsync(std::function<void()> block);
const std::shared_ptr<platform::dispatch::Queue>& HDXGlobalQueue();
// Blocks the calling thread for `seconds` (truncated to microseconds).
void HDXSleep(double seconds);
