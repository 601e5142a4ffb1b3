// HDXProcessManager+TNAudioTests: main-queue process notifiers registered with a block and removed by their token.
#include "HDXProcessManager+TNAudio.h"

#include <gtest/gtest.h>

#include "HDXProcessSource.h"
#include "frmks/HDX/tests/Processes/ProcessTestWorld.h"

using namespace std::chrono_literals;

namespace {

// Records what a process notifier hears, so the test can tell when a block runs and with which
// sets. Two recorders are registered on one manager, and the token returned for one removes it
// while the other goes on hearing. Calls arrive through the main queue, so they show up once the
// world has been advanced or run until idle. The block captures the recorder's address, so a
// recorder must stay in place while it is registered.
struct Heard {
    std::vector<std::pair<size_t, size_t>> calls;   // (started, updated) counts of each call.
    HDXProcessManager::NotifierBlock block()
    {
        return [this](const HDXProcessSet& started, const HDXProcessSet&, const HDXProcessSet& updated) {
            EXPECT_TRUE(platform::dispatch::Queue::main()->isCurrent());
            calls.emplace_back(started.size(), updated.size());
        };
    }
};

} // namespace

TEST(HDXProcessManagerNotifierToken, HearsTheCurrentProcessesFirstAndItsTokenRemovesOnlyItself)
{
    ProcessTestWorld world;
    auto processes = HDXProcessManager::create(nullptr);
    world.addAudioProcess(300, "player", "com.example.player", {}, {"Speakers"}, false, true);
    world.world.advance(1s);
    Heard kept, removed;
    auto keptToken = addProcessNotifier(*processes, kept.block());
    auto removedToken = addProcessNotifier(*processes, removed.block());
    EXPECT_TRUE(kept.calls.empty()) << "delivered on the main queue, not inside the call";
    world.world.runUntilIdle();
    ASSERT_EQ(kept.calls.size(), 1u);
    EXPECT_EQ(kept.calls[0], std::make_pair(size_t(1), size_t(1))) << "every current process, as started and as updated";
    ASSERT_EQ(removed.calls.size(), 1u);

    removeProcessNotifierObject(*processes, removedToken);
    removeProcessNotifierObject(*processes, removedToken);   // Not registered any more: nothing happens.
    world.addAudioProcess(301, "recorder", "com.example.recorder", {"Microphone"}, {}, true, false);
    world.world.advance(1s);
    // The first delivery plus at least one for the recorder process; how many calls that change
    // takes is left open.
    EXPECT_GE(kept.calls.size(), 2u);
    EXPECT_EQ(removed.calls.size(), 1u);

    // Registering the same token again adds nothing.
    processes->addProcessNotifier(platform::dispatch::Queue::main(), keptToken);
    // Counted before the queue runs, so a repeated first delivery for the token would show as one
    // call more.
    size_t before = kept.calls.size();
    world.world.runUntilIdle();
    EXPECT_EQ(kept.calls.size(), before);
    removeProcessNotifierObject(*processes, keptToken);
    world.world.runUntilIdle();
    processes->source()->queue()->dispatchSync([] { });
}
