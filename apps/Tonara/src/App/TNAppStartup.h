// TNAppStartup: the application controller's start and end: the models list first, then graph control, then the main popover.
#pragma once

// The engine's settings decide what the models and graphs are made for, so the
// engine starts first. The application sources join the list as their processes
// appear, so the list comes before they are followed; the taps go on once the
// sources are there; graph control follows the models list from its first commit, so the list
// must exist when graph control starts; the popover shows the sources' rows and
// their meters, which graph control feeds, so it comes last. Main thread.
//
//     TNAppStartup startup;                       // the application's own steps
//     startup.applicationDidFinishLaunching();
//     ...
//     (void)startup.applicationWillTerminate();      // the arrangement written now

#include <functional>

#include "platform/Foundation/Result.h"

class TNAppStartup {
public:
    // What a launch does, step by step; tests put their own in place.
    struct Steps {
        // The daemon allowed, and the engine: its settings read, the process list started with them.
        std::function<void()> startEngine;
        std::function<void()> makeModelsList;
        // The application sources follow the audio system's processes from here on.
        std::function<void()> followProcesses;
        // The engine's switches on: several channels, taps, meters, direct fan-out to output groups.
        std::function<void()> switchOnEngine;
        std::function<void()> startGraphControl;
        // Nothing in a run without a screen.
        std::function<void()> makeMainPopover;
        std::function<platform::Result<void>()> storeModels;
        // The engine, the models list (loaded from the models file), the processes followed for the life of the process,
        // the engine's switches, graph control, no popover, the models file written.
        static Steps application();
    };

    explicit TNAppStartup(Steps steps = Steps::application());

    // The steps in order; a second call does nothing.
    void applicationDidFinishLaunching();
    bool didFinishLaunching() const { return m_launched; }
    // Writes the arrangement and waits for the files; what failed, if anything. Nothing before a launch.
    platform::Result<void> applicationWillTerminate();

private:
    Steps m_steps;
    bool m_launched = false;
};
