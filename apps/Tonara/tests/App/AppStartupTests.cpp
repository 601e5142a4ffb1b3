// The application's start and end: the order of the launch's steps, once, and what the end writes.
#include "TNAppStartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the real start-up work by noting the name of each step as it is called. The steps
// keep a pointer to this object, so it must outlive the TNAppStartup that holds them; both tests
// declare it first.
struct Recorded {
    std::vector<std::string> calls;
    platform::Result<void> storeAnswer = platform::Result<void>();

    TNAppStartup::Steps steps()
    {
        TNAppStartup::Steps made;
        made.startEngine = [this] { calls.push_back("engine"); };
        made.makeModelsList = [this] { calls.push_back("models list"); };
        made.followProcesses = [this] { calls.push_back("processes"); };
        made.switchOnEngine = [this] { calls.push_back("engine switches"); };
        made.startGraphControl = [this] { calls.push_back("graph control"); };
        made.makeMainPopover = [this] { calls.push_back("popover"); };
        // The answer is read when the step runs, not when it is made, so a test may change
        // storeAnswer after handing the steps over.
        made.storeModels = [this] {
            calls.push_back("store");
            return storeAnswer;
        };
        return made;
    }
};

TEST(AppStartup, TheEngineAndTheModelsListComeBeforeGraphControlAndThePopoverLastOnce)
{
    Recorded recorded;
    TNAppStartup startup(recorded.steps());
    EXPECT_FALSE(startup.didFinishLaunching());
    startup.applicationDidFinishLaunching();
    EXPECT_TRUE(startup.didFinishLaunching());
    const std::vector<std::string> order {"engine", "models list", "processes", "engine switches", "graph control", "popover"};
    EXPECT_EQ(recorded.calls, order);
    // The list is compared whole again: had a step been repeated, it would hold more than the six
    // entries.
    startup.applicationDidFinishLaunching();
    EXPECT_EQ(recorded.calls, order) << "a second launch does nothing";
}

TEST(AppStartup, TheEndWritesTheArrangementOnlyAfterALaunchAndSaysWhatFailed)
{
    Recorded recorded;
    {
        // Ended without ever being launched: the end must succeed and must not call the store
        // step, which could otherwise write an empty arrangement over the saved one.
        TNAppStartup startup(recorded.steps());
        EXPECT_TRUE(startup.applicationWillTerminate().ok());
        EXPECT_TRUE(recorded.calls.empty()) << "nothing was loaded, so nothing is written";
    }
    recorded.storeAnswer = platform::Error {"ModelsList", 28, "No space left on device"};
    TNAppStartup startup(recorded.steps());
    startup.applicationDidFinishLaunching();
    // Drops the six launch entries, so the last check sees just what the end does: one store, not
    // tried again after its failure.
    recorded.calls.clear();
    platform::Result<void> ended = startup.applicationWillTerminate();
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().message, "No space left on device");
    EXPECT_EQ(recorded.calls, std::vector<std::string> {"store"});
}

} // namespace
