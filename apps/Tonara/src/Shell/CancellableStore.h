// CancellableStore: whether an observation bridge's subscriber has cancelled.
#pragma once

// Set once, by the publisher's cancel handler (any thread), and read by the
// bridge's re-arming on the main thread.

#include <atomic>

class CancellableStore {
public:
    std::atomic<bool> cancelled{false};
};
