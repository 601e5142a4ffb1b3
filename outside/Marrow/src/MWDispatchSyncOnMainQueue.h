// MWDispatchSyncOnMainQueue: runs a block on the main queue and returns after it ran.
#pragma once

// On the main thread the block runs at once, inside the call (a sync onto the
// queue one runs on would never return); from any other thread it runs on the
// main thread, after the blocks queued before it, while the caller waits.
//
//     MWDispatchSyncOnMainQueue([&] { presets = group->presets(); });

#include <functional>

void MWDispatchSyncOnMainQueue(const std::function<void()>& block);
