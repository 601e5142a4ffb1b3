// MenuTestWorld: the virtual clock and main loop, with the menus' process-wide state fresh at the start and dropped at the end.
#pragma once

#include "MenuDelayedPerform.h"
#include "MenuRebuildLog.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "TNMenuDelegate.h"
#include "platform/Dispatch/testing/World.h"

class MenuTestWorld {
public:
    MenuTestWorld() { reset(); }
    ~MenuTestWorld()
    {
        world.runUntilIdle();
        reset();
    }

    platform::testing::World world;

private:
    static void reset()
    {
        cancelAllPerformRequests();
        MenuStorage::values().clear();
        MenuStorage::registry().clear();
        MenuViewEnvironment::current() = MenuViewEnvironment();
        TNMenuDelegate::resetClassState();
        MenuRebuildLog::shared() = MenuRebuildLog {};
    }
};
