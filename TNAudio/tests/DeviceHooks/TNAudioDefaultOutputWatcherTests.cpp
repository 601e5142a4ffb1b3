// TNAudioDefaultOutputWatcherTests: the default output's changes reach the watcher until its cancellable is cancelled.
#include "TNAudioDefaultOutputWatcher.h"

#include <gtest/gtest.h>

#include "HDXPropertyAddress.h"
#include "frmks/HDX/tests/Processes/ProcessTestWorld.h"
#include "platform/Dispatch/Queue.h"

// Changes the simulated default output and counts the calls that arrive on the main queue. One
// test wraps a started listener in a cancellable and shows that cancelling stops it; the other
// installs the watcher twice and shows that the first closure stays in charge.
TEST(DefaultOutputWatcher, CancellingItsCancellableStopsTheListener)
{
    ProcessTestWorld world;
    AudioObjectID other = world.addOutputDevice("Other");
    int changes = 0;
    auto target = std::make_shared<int>(0);
    AudioObjectPropertyAddress address = HDXPropertyAddress::hardwareDefaultOutputDevice().address();
    // Reports come through the main queue, so the count means something only after the world has
    // run until idle.
    auto listener = HDXPropertyListener::create(kAudioObjectSystemObject, &address, platform::dispatch::Queue::main(), target,
        [&changes](const std::shared_ptr<void>&, const AudioObjectPropertyAddress*) { ++changes; });
    auto cancellable = TNAudioDefaultOutputWatcher::holding(listener->start());
    world.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, other);
    world.world.runUntilIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(listener->isStarted());
    cancellable.cancel();
    EXPECT_FALSE(listener->isStarted());
    // A real change, from "Other" back to the speakers; setting the same default again would prove
    // nothing about the stopped listener.
    world.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, world.speakersID);
    world.world.runUntilIdle();
    EXPECT_EQ(changes, 1) << "nothing is reported through a stopped listener";
}

TEST(DefaultOutputWatcher, IsInstalledOnceAndFollowsTheDefaultOutput)
{
    ProcessTestWorld world;
    AudioObjectID other = world.addOutputDevice("Other");
    // Shared, not the test's own: the watcher outlives the test.
    auto first = std::make_shared<int>(0), second = std::make_shared<int>(0);
    TNAudioDefaultOutputWatcher::install([first] { ++*first; });
    TNAudioDefaultOutputWatcher::install([second] { ++*second; });
    // One change tells the outcomes apart: 1 and 0 if the first install stays, 0 and 1 if the
    // second replaced it, 1 and 1 if both were kept.
    world.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, other);
    world.world.runUntilIdle();
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 0) << "a later install does nothing";
}
