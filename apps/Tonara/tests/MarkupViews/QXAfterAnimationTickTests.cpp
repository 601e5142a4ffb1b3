// QXAfterAnimationTickTests: the queue of work for the frame's end (one entry per object, in order, what draining
// queues waiting for the next end), and the wrapped frame step on the virtual clock, including a driver without one.
#include "QXAfterAnimationTick.h"

#include <functional>
#include <string>
#include <vector>

#include "QXAnimationDriver.h"
#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kFrame = 16'666'667ns;

class AfterAnimationTick : public ::testing::Test {
protected:
    AfterAnimationTick()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": 60}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        drainAfterAnimationTick();
    }
    ~AfterAnimationTick() override
    {
        drainAfterAnimationTick();
        platform::appkit::Screen::setScene(nullptr);
    }
    platform::testing::World world;
};

// An animated object that, on each frame, runs what the test gives it.
struct Mover final : QXAnimationTarget {
    std::function<void()> onFrame;
    int frames = 0;
    bool animateFrame(double, bool) override
    {
        ++frames;
        if (onFrame)
            onFrame();
        return false;
    }
};

} // namespace

TEST_F(AfterAnimationTick, KeepsOneEntryPerObjectAndRunsThemInOrderLeavingLaterOnesForTheNextEnd)
{
    std::vector<std::string> ran;
    int first = 0, second = 0;
    enqueueAfterAnimationTick(&first, [&] { ran.push_back("first"); });
    enqueueAfterAnimationTick(&second, [&] { ran.push_back("second"); });
    enqueueAfterAnimationTick(&first, [&] { ran.push_back("first again"); });
    EXPECT_EQ(afterAnimationTickQueueSize(), 2u);
    enqueueAfterAnimationTick(&second, [&] { ran.push_back("never"); });

    // An action that asks again for its own object is queued anew, for the next end.
    int third = 0;
    enqueueAfterAnimationTick(&third, [&] {
        ran.push_back("third");
        enqueueAfterAnimationTick(&third, [&] { ran.push_back("third, next frame"); });
    });
    drainAfterAnimationTick();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(afterAnimationTickQueueSize(), 1u);
    drainAfterAnimationTick();
    EXPECT_EQ(ran.back(), "third, next frame");
    EXPECT_EQ(afterAnimationTickQueueSize(), 0u);
}

TEST_F(AfterAnimationTick, TheWrappedFrameStepRunsTheQueueAfterEveryObjectOfTheFrameMoved)
{
    installAnimationTickHook();
    ASSERT_TRUE(animationTickHookInstalled());
    EXPECT_FALSE(installAnimationTickHook());   // Once per process, whoever asks.
    EXPECT_FALSE(insideAnimationTick());

    std::vector<std::string> log;
    int follows = 0;
    const int owner = 0;
    auto early = std::make_shared<Mover>();
    auto late = std::make_shared<Mover>();
    // Both ask for one follow of the same owner inside the frame; it runs once, after both moved.
    early->onFrame = [&] {
        log.push_back(insideAnimationTick() ? "early inside" : "early outside");
        enqueueAfterAnimationTick(&owner, [&] {
            ++follows;
            log.push_back(insideAnimationTick() ? "follow inside" : "follow after");
        });
    };
    late->onFrame = [&] {
        log.push_back("late");
        enqueueAfterAnimationTick(&owner, [&] { log.push_back("never"); });
    };
    QXAnimationDriver::driver()->startAnimatingObject(early);
    QXAnimationDriver::driver()->startAnimatingObject(late);
    world.advance(kFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"early inside", "late", "follow after"}));
    world.advance(kFrame);
    EXPECT_EQ(follows, 2);   // One a frame.
    EXPECT_EQ(afterAnimationTickQueueSize(), 0u);

    QXAnimationDriver::driver()->stopAnimatingObject(early.get());
    QXAnimationDriver::driver()->stopAnimatingObject(late.get());
    world.advance(2 * kFrame);
}

TEST_F(AfterAnimationTick, ADriverWithoutTheFrameStepGetsNoWrapAndFramesNeverCountAsInside)
{
    auto& slot = QXAnimationDriver::animateCallback();
    slot.setMissing(true);
    EXPECT_FALSE(installAnimationTickHook());
    EXPECT_FALSE(animationTickHookInstalled());
    std::vector<bool> inside;
    auto mover = std::make_shared<Mover>();
    mover->onFrame = [&] { inside.push_back(insideAnimationTick()); };
    QXAnimationDriver::driver()->startAnimatingObject(mover);
    world.advance(2 * kFrame);
    EXPECT_EQ(inside, (std::vector<bool>{false, false}));   // Callers therefore run their work at once.
    QXAnimationDriver::driver()->stopAnimatingObject(mover.get());
    world.advance(2 * kFrame);

    slot.setMissing(false);
    EXPECT_TRUE(installAnimationTickHook());   // Whoever asks next wraps it.
    EXPECT_TRUE(animationTickHookInstalled());
}
