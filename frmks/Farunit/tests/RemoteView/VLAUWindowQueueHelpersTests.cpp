// VLAUWindowQueueHelpersTests: label-based queue calls, rounding, window-server geometry and coalesced performs.
#include "VLAUWindowQueueHelpers.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using platform::dispatch::Queue;

// The queue tests fill rows of inputs and pump a test world until flags set on the queues come
// true, so no test sleeps. The geometry test installs a scripted window-server scene, asks the
// helpers about windows by number and puts an empty scene back, because the scene is shared by the
// whole process. The coalescing test moves the world's clock by hand to stand just before and
// exactly on the deadline. The rounding test needs no world, since it calls plain functions.
TEST(VLAUWindowQueueHelpers, QueuesAreTheSameWhenTheirLabelsAre)
{
    platform::testing::World world;
    auto queue = Queue::createSerial("views.helpers.one");
    auto twin = Queue::createSerial("views.helpers.one");
    auto other = Queue::createSerial("views.helpers.other");
    struct Row { const char* name; std::shared_ptr<Queue> from; bool inlineExpected; };
    const Row rows[] = {
        {"on the queue itself", queue, true},
        {"on a queue of the same label", twin, true},
        {"on a queue of another label", other, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> done = false;
        std::atomic<bool> ranInline = false;
        row.from->async([&] {
            int answer = VLAUSyncUnlessOnCurrentQueue(*queue, [&] {
                // Compares against the calling queue, not the target: with the twin, the block
                // stays on the twin although the target is another object, and for the third row
                // it has moved to the target, so this is false.
                ranInline = Queue::current() == row.from;
                return 42;
            });
            EXPECT_EQ(answer, 42);
            done = true;
        });
        // The queued block writes to locals of this iteration, so the loop may not go on before
        // done is set.
        world.runUntil([&] { return done.load(); });
        EXPECT_EQ(ranInline.load(), row.inlineExpected);
    }
    EXPECT_FALSE(VLAUIsDispatchedOnCurrentQueue(*queue)) << "the main thread is on none of them";
    auto unlabelled = Queue::createSerial("");
    // Starts as true, so only the helper's own answer can turn it false.
    std::atomic<bool> matched = true;
    std::atomic<bool> done = false;
    unlabelled->async([&] {
        matched = VLAUIsDispatchedOnCurrentQueue(*unlabelled);
        done = true;
    });
    world.runUntil([&] { return done.load(); });
    EXPECT_FALSE(matched) << "a queue without a label never matches";
}

TEST(VLAUWindowQueueHelpers, RoundsOddWholePartsUpToTheNextEvenNumber)
{
    struct Row { const char* name; CGSize in; CGSize out; };
    // Only the whole part decides: 101.7 has the odd whole part 101 and becomes 102, while 100.4
    // and 0.5 have even ones and come back unchanged. Width and height are treated apart. Negative
    // odd values stop at 0, so -3 does not become -2.
    const Row rows[] = {
        {"odd whole numbers, even ones stay", {101, 200}, {102, 200}},
        {"an even whole part keeps its fraction", {100.4, 3.0}, {100.4, 4.0}},
        {"odd below zero goes to zero", {-3, -1}, {0, 0}},
        // Adding a half before rounding up would give 103: an odd whole part with any fraction
        // lands on the even number above.
        {"odd with a fraction past a half", {101.7, 0.5}, {102, 0.5}},
        {"odd with a fraction below a half", {101.2, 7.5}, {102, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VLAURoundedUpToEven(row.in), row.out);
    }
    // Halves round away from zero on both sides.
    EXPECT_EQ(VLAURoundedPoint({2.5, -2.5}), (CGPoint{3, -3}));
    EXPECT_EQ(VLAUAddingPoints({1, 2}, {3, -4}), (CGPoint{4, -2}));
}

TEST(VLAUWindowQueueHelpers, WindowServerBoundsBecomeScreenFramesAgainstThePrimaryDisplay)
{
    platform::testing::World world;
    auto scene = platform::system::WindowServerScene::read(R"({
        "screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1},
                    {"frame": [1440, 0, 1920, 1080], "visibleFrame": [1440, 0, 1920, 1080], "displayID": 2}],
        "windows": [
            {"kCGWindowLayer": 0, "kCGWindowOwnerPID": 520, "kCGWindowNumber": 41,
             "kCGWindowBounds": {"X": 200.9, "Y": 120.7, "Width": 800.5, "Height": 600.2}},
            {"kCGWindowLayer": 0, "kCGWindowOwnerPID": 520, "kCGWindowNumber": 42,
             "kCGWindowBounds": {"X": 1500, "Y": 100, "Width": 300, "Height": 200}},
            {"kCGWindowLayer": 0, "kCGWindowOwnerPID": 520, "kCGWindowNumber": 43,
             "kCGWindowBounds": {"X": 1, "Y": 2, "Width": "wide", "Height": 3}}]})");
    ASSERT_TRUE(scene) << scene.error().message;
    platform::appkit::Screen::setScene(std::make_shared<const platform::system::WindowServerScene>(*scene));

    EXPECT_EQ(VLAUWindowBounds(41), CGRectMake(200.9, 120.7, 800.5, 600.2));
    // Each number loses its fraction before the flip: 120.7 and 600.2 become 120 and 600, so the y
    // from the bottom of the 900 high primary display is 180. Flipping first would give a
    // different origin.
    EXPECT_EQ(VLAUWindowFrameInScreenCoordinates(41), CGRectMake(200, 900 - (120 + 600), 800, 600));
    // One unreadable member, the text in Width, empties the whole rectangle, though X, Y and
    // Height can be read.
    EXPECT_EQ(VLAUWindowBounds(43), CGRectZero) << "unreadable bounds";
    EXPECT_EQ(VLAUWindowBounds(99), CGRectZero);
    EXPECT_TRUE(VLAUWindowInfo(99).dictionary()->empty());
    ASSERT_TRUE(VLAUScreenForWindow(41));
    EXPECT_EQ(VLAUScreenDisplayID(*VLAUScreenForWindow(41)), 1u);
    ASSERT_TRUE(VLAUScreenForWindow(42));
    // Its x of 1500 lies past the first display's right edge at 1440.
    EXPECT_EQ(VLAUScreenDisplayID(*VLAUScreenForWindow(42)), 2u);
    EXPECT_FALSE(VLAUScreenForWindow(99));
    platform::appkit::Screen::setScene(std::make_shared<const platform::system::WindowServerScene>());
}

TEST(VLAUWindowQueueHelpers, ACoalescedPerformRunsOnceAfterTheDelayThatFollowedTheLastCall)
{
    platform::testing::World world;
    int performed = 0;
    int receiver = 0;
    for (int call = 0; call < 3; ++call) {
        // The receiver's address and the name are the same in each call, so each call replaces the
        // pending one.
        VLAUPerformCoalesced(&receiver, "refresh", 0.5, [&] { ++performed; });
        world.advance(200ms);
    }
    // The last call came at 400 ms; its delay ends at 900 ms.
    world.advance(299ms);
    // The clock stands at 899 ms. Had the first two calls kept their own delays, they would have
    // run at 500 and 700 ms.
    EXPECT_EQ(performed, 0);
    world.advance(1ms);
    EXPECT_EQ(performed, 1);
    world.advance(2s);
    EXPECT_EQ(performed, 1);
}
