// FreshProcessManager: the shared process manager made afresh for the world of one test, and forgotten when it goes.
#pragma once

// The shared process manager listens to the HAL that was current when it was
// first asked for; a test whose own world's processes must reach it declares
// one of these after its world, so a manager an earlier test of the same
// program made is not the one it waits on.

#include "HDXProcessManager.h"

struct FreshProcessManager {
    FreshProcessManager() { HDXProcessManager::resetSharedProcessManager(); }
    ~FreshProcessManager() { HDXProcessManager::resetSharedProcessManager(); }
    FreshProcessManager(const FreshProcessManager&) = delete;
    FreshProcessManager& operator=(const FreshProcessManager&) = delete;
};
