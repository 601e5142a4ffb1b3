// VLAUHelpersTests: buffer conversions, the tap name, the host test, the main-queue helpers and the launch identity.
#include "NSBundle+VLAU.h"
#include "VLAUHelpers.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Covers the small shared helpers: sample layout conversion, port naming, host detection,
// main-queue dispatch and the cached launch identity. The conversion rows run as a round trip,
// with the interleaved result of the first half being the input of the second. Several later tests
// change process-wide state, such as registered classes and the bundle lookup, and undo it before
// they end.
TEST(VLAUHelpers, InterleavingAndBack)
{
    struct Row {
        const char* name;
        std::vector<std::vector<float>> channels;
        std::vector<float> interleaved;
    };
    const Row rows[] = {
        {"two channels", {{1, 2, 3}, {4, 5, 6}}, {1, 4, 2, 5, 3, 6}},
        {"one channel", {{7, 8}}, {7, 8}},
        {"three channels, one frame", {{1}, {2}, {3}}, {1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A working copy, because the channels are wiped and refilled below while the row stays as
        // the expected result.
        auto channels = row.channels;
        std::vector<float*> pointers;
        for (auto& channel : channels)
            pointers.push_back(channel.data());
        int32_t frames = int32_t(channels[0].size());
        // No row contains -1, so a sample that the conversion skips shows up in the comparison.
        std::vector<float> interleaved(row.interleaved.size(), -1);
        VLAUInterleaveBuffer(pointers.data(), int32_t(pointers.size()), frames, interleaved.data());
        EXPECT_EQ(interleaved, row.interleaved);

        // Wiping the channels makes sure that the values compared at the end come from the
        // deinterleaving and are not left over from the setup.
        for (auto& channel : channels)
            std::fill(channel.begin(), channel.end(), -1.0f);
        VLAudioUnitLib::VLAUDeinterleaveBuffer(interleaved.data(), int32_t(pointers.size()), frames, pointers.data());
        EXPECT_EQ(channels, row.channels);
    }
}

TEST(VLAUHelpers, NoChannelsCopyNothing)
{
    std::vector<float> interleaved = {9, 9};
    // Two frames are asked for but no channels, so the null channel list must not be read and both
    // 9s must survive.
    VLAUInterleaveBuffer(nullptr, 0, 2, interleaved.data());
    VLAUDeinterleaveBuffer(interleaved.data(), 0, 2, nullptr);
    EXPECT_EQ(interleaved, (std::vector<float> {9, 9}));
}

TEST(VLAUHelpers, TapNameIsThePrefixAndTheUid)
{
    EXPECT_EQ(VLAUVisualizerTapPortName(""), "com.velmora.Farunit.audioUnitVisualizerTap.");
    EXPECT_EQ(VLAudioUnitLib::VLAUVisualizerTapPortName("aufx.appl.raac"),
        "com.velmora.Farunit.audioUnitVisualizerTap.aufx.appl.raac");
}

TEST(VLAUHelpers, RemoteHostIsTheProcessWithTheHostClass)
{
    using platform::runtime::ClassRegistry;
    EXPECT_FALSE(VLAUIsRemoteHost());
    ClassRegistry::registerClass(std::make_shared<platform::runtime::RuntimeClass>("FarunitHost"));
    EXPECT_TRUE(VLAUIsRemoteHost());
    // The answer follows the class registry at each call and is not remembered: it turns true on
    // registration and false again here.
    ClassRegistry::unregisterClass("FarunitHost");
    EXPECT_FALSE(VLAUIsRemoteHost());
}

TEST(VLAUHelpers, MainQueueHelpersRunAtOnceOnTheMainThreadAndQueueElsewhere)
{
    platform::testing::World world;
    std::vector<std::string> order;
    VLAUSyncOnMainQueue([&] { order.push_back("sync"); });
    VLAUAsyncOnMainQueue([&] { order.push_back("async"); });
    order.push_back("after");
    // On the main thread even the async helper runs its block before returning, which is why
    // "async" comes before "after".
    EXPECT_EQ(order, (std::vector<std::string> {"sync", "async", "after"}));

    // The two blocks add different amounts, so a wrong total tells which is missing: 1 means that
    // only the async block ran, 10 only the sync one.
    std::atomic<int> ran {0};
    std::thread other([&] {
        VLAUAsyncOnMainQueue([&] { ran += 1; });
        VLAUSyncOnMainQueue([&] { ran += 10; });
    });
    // The main queue has to be served before the join. The other thread waits inside the sync call
    // until its block has run here, so joining first would block both threads.
    world.runUntil([&] { return ran.load() == 11; });
    other.join();
    EXPECT_EQ(ran.load(), 11);
}

TEST(VLAUHelpers, LaunchBundleIdentifierIsTakenOnceUntilAssigned)
{
    std::optional<std::string> mainBundle = "com.example.first";
    VLAUSetMainBundleIdentifierLookup([&] { return mainBundle; });
    EXPECT_EQ(NSBundle_launchBundleIdentifier(), "com.example.first");
    mainBundle = "com.example.second";
    // The lookup would now give the second identifier, but the first answer was kept.
    EXPECT_EQ(NSBundle_launchBundleIdentifier(), "com.example.first");
    NSBundle_setLaunchBundleIdentifier("com.example.assigned");
    EXPECT_EQ(NSBundle_launchBundleIdentifier(), "com.example.assigned");
    NSBundle_setLaunchBundleIdentifier(std::nullopt);
    // Assigning nothing counts as an assignment: the result stays empty and does not fall back to
    // the lookup, which still has an identifier to give.
    EXPECT_EQ(NSBundle_launchBundleIdentifier(), std::nullopt);
    // The lookup refers to a local variable of this test, so it must be removed before that
    // variable goes.
    VLAUSetMainBundleIdentifierLookup(nullptr);
}
