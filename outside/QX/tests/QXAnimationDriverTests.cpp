// QXAnimationDriverTests: objects called on every frame of the main screen at 60 and 120 Hz, a repeated start, a stop
// inside a frame, what a run that ended left started, the frame step's slot; and the springs made from a response and
// a damping ratio.
#include "QXAnimationDriver.h"
#include "QXSpring.h"

#include <cmath>
#include <functional>
#include <numbers>

#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/SpringAnimation.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The main screen at `rate` frames per second for one test.
class ScreenAt {
public:
    explicit ScreenAt(int rate)
    {
        // The rate is spliced into the scene's JSON as maximumFramesPerSecond, the value the first
        // test reads back from the main screen.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": )" + std::to_string(rate)
            + "}]}");
        platform::check(scene.ok(), "scene");
        // The scene is set for the whole process, so the destructor clears it and the next test
        // starts without this screen.
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }
    ~ScreenAt() { platform::appkit::Screen::setScene(nullptr); }
};

// Keeps the time of each frame it is called for, then returns what `answer` says: true leaves the
// animation, false stays in it. Without an answer of its own it stays until stopped.
struct Recorder final : QXAnimationTarget {
    std::vector<double> frames;
    std::function<bool(Recorder&)> answer = [](Recorder&) { return false; };
    bool animateFrame(double frameTime, bool) override
    {
        // Recorded before the answer is asked, so an answer that looks at frames.size() counts the
        // present frame: a size of 2 means the second call.
        frames.push_back(frameTime);
        return answer(*this);
    }
};

} // namespace

TEST(QXAnimationDriver, CallsItsObjectsOnEveryFrameOfTheMainScreen)
{
    // Each rate gets a new world and screen, while the driver is the same one throughout, so each
    // round must stop its object before it ends.
    for (int rate : {60, 120}) {
        SCOPED_TRACE(rate);
        platform::testing::World world;
        ScreenAt screen(rate);
        EXPECT_EQ(platform::appkit::Screen::mainScreen()->maximumFramesPerSecond(), rate);
        auto object = std::make_shared<Recorder>();
        const double start = CACurrentMediaTime();
        QXAnimationDriver::driver()->startAnimatingObject(object);
        QXAnimationDriver::driver()->startAnimatingObject(object);   // Harmless: still once per frame.
        world.advance(1s);
        // One second holds exactly 60 or 120 frames. Had the second start added the object again,
        // the count would be double.
        ASSERT_EQ(object->frames.size(), size_t(rate));
        // The first call comes one frame after the start, not at once: about 16.7 ms later at 60
        // Hz and 8.3 ms at 120 Hz. The last falls on the full second.
        EXPECT_NEAR(object->frames.front() - start, 1.0 / rate, 1e-9);
        EXPECT_NEAR(object->frames.back() - start, 1.0, 1e-9);
        QXAnimationDriver::driver()->stopAnimatingObject(object.get());
        // Time for 6 more frames at 60 Hz or 12 at 120 Hz, so a stop that did not work would show
        // in the count.
        world.advance(100ms);
        EXPECT_EQ(object->frames.size(), size_t(rate));
        EXPECT_FALSE(QXAnimationDriver::driver()->isRunning());
    }
}

TEST(QXAnimationDriver, AnObjectThatAnswersYesOrIsStoppedInAFrameIsNotCalledAgain)
{
    platform::testing::World world;
    ScreenAt screen(60);
    auto& driver = *QXAnimationDriver::driver();
    auto leaving = std::make_shared<Recorder>();
    // Answers yes on its second frame, which takes it out without a call to stopAnimatingObject().
    leaving->answer = [](Recorder& self) { return self.frames.size() == 2; };
    auto victim = std::make_shared<Recorder>();
    auto stopper = std::make_shared<Recorder>();
    auto late = std::make_shared<Recorder>();
    // The stopper runs before the victim in the frame and stops it, and starts another.
    stopper->answer = [&](Recorder& self) {
        if (self.frames.size() == 3) {
            driver.stopAnimatingObject(victim.get());
            driver.startAnimatingObject(late);
        }
        return false;
    };
    // The order of these starts matters: the stopper has to be called before the victim within a
    // frame for its stop to spare the victim that same frame.
    driver.startAnimatingObject(leaving);
    driver.startAnimatingObject(stopper);
    driver.startAnimatingObject(victim);
    world.advance(100ms);   // Six frames.
    EXPECT_EQ(leaving->frames.size(), 2u);
    // The victim is called in frames 1 and 2. In frame 3 the stopper goes first and stops it, so
    // its third call never comes.
    EXPECT_EQ(victim->frames.size(), 2u);
    EXPECT_EQ(stopper->frames.size(), 6u);
    EXPECT_EQ(late->frames.size(), 3u);   // From the frame after it started.
    driver.stopAnimatingObject(stopper.get());
    driver.stopAnimatingObject(late.get());
    // Longer than one frame at 60 Hz, about 16.7 ms, so a frame already due has passed before the
    // driver is checked.
    world.advance(20ms);
    EXPECT_FALSE(driver.isRunning());
}

TEST(QXAnimationDriver, WhatARunThatEndedLeftStartedIsDroppedAndTheNextRunGetsFrames)
{
    // The driver and the object are taken outside the block, so both outlive the first world and
    // can carry something over into the second.
    auto& driver = *QXAnimationDriver::driver();
    auto left = std::make_shared<Recorder>();
    {
        platform::testing::World world;
        ScreenAt screen(60);
        driver.startAnimatingObject(left);
        world.advance(50ms);
        // At 60 Hz, 50 ms holds three frames, at about 16.7, 33.3 and 50 ms.
        ASSERT_EQ(left->frames.size(), 3u);
    }   // Ends with the object still started, its next frame dropped.
    platform::testing::World world;
    ScreenAt screen(60);
    // Checked before anything starts in the new world: the object left behind does not count as a
    // run.
    EXPECT_FALSE(driver.isRunning());
    auto next = std::make_shared<Recorder>();
    driver.startAnimatingObject(next);
    // Starting the next object is what must have cleared the old one out by now.
    EXPECT_FALSE(driver.isAnimatingObject(left.get()));
    world.advance(50ms);
    EXPECT_EQ(next->frames.size(), 3u);
    // Still the three frames of the first world; the second gave it none.
    EXPECT_EQ(left->frames.size(), 3u);
    driver.stopAnimatingObject(next.get());
    EXPECT_FALSE(driver.isRunning()) << "stopping the last object lets the link go at once";
}

TEST(QXAnimationDriver, TheFrameStepIsASlotThatMayBeReplacedOrMissing)
{
    platform::testing::World world;
    ScreenAt screen(60);
    auto& slot = QXAnimationDriver::animateCallback();
    EXPECT_EQ(slot.selector(), "_animateCallback");
    int wrapped = 0;
    // The wrapper counts the step and passes it on. It has to call `previous`, or the step it
    // wraps would not run.
    ASSERT_TRUE(slot.install("test", [&](const auto& previous, QXAnimationDriver& driver) {
        ++wrapped;
        previous(driver);
    }));
    auto object = std::make_shared<Recorder>();
    QXAnimationDriver::driver()->startAnimatingObject(object);
    world.advance(50ms);
    EXPECT_EQ(wrapped, 3);
    slot.setMissing(true);
    world.advance(50ms);
    // With the slot missing the wrapper is passed over, so its count stays at 3. The object still
    // gets its frames, three before and three after, which makes the 6 checked next.
    EXPECT_EQ(wrapped, 3);
    EXPECT_EQ(object->frames.size(), 6u);
    // Put back because the slot is reached through the class and is not local to this test.
    slot.setMissing(false);
    QXAnimationDriver::driver()->stopAnimatingObject(object.get());
    world.advance(20ms);
}

TEST(QXSpring, MakeGivesTheCoefficientsOfOneFormulaAndSettlesLaterForALongerResponse)
{
    struct Row {
        double response, ratio;
        QXSpring spring;
    };
    const double pi = std::numbers::pi;
    // The formula is stiffness 4π²/response², damping 4π·ratio/response and mass 1. For 0.25 and
    // 0.9 that is about 631.65 and 45.24. The row with response 0 expects the values for 0.001,
    // whose square is the 1e-6, and the NAN row expects those for a ratio of 1.
    const Row rows[] = {
        {0.25, 0.9, {4 * pi * pi / 0.0625, 4 * pi * 0.9 / 0.25, 1}},
        {0.5, 1.0, {4 * pi * pi / 0.25, 4 * pi / 0.5, 1}},
        {1.0, 0.5, {4 * pi * pi, 2 * pi, 1}},
        {0, 0.5, {4 * pi * pi / 1e-6, 4 * pi * 0.5 / 0.001, 1}},       // A response of 0: near enough at once.
        {0.5, NAN, {4 * pi * pi / 0.25, 4 * pi / 0.5, 1}},            // No usable ratio: critically damped.
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.response);
        const QXSpring spring = QXSpringMake(row.response, row.ratio);
        // The tolerance scales with the expected value because stiffness runs from about 39 to
        // about 39 million over these rows.
        EXPECT_NEAR(spring.stiffness, row.spring.stiffness, 1e-6 * row.spring.stiffness);
        EXPECT_NEAR(spring.damping, row.spring.damping, 1e-9 * row.spring.damping);
        EXPECT_EQ(spring.mass, 1);
    }
    // Starting from 0 also requires the shortest response to have a settling time above zero. The
    // ratio stays at 0.9, so only the response changes.
    double previous = 0;
    for (double response : {0.1, 0.25, 0.5, 1.0}) {
        const double settling = QXSpringSettlingDuration(QXSpringMake(response, 0.9));
        EXPECT_GT(settling, previous) << response;
        previous = settling;
    }
    // The shared spring of the markup settles in about a quarter second.
    EXPECT_NEAR(QXSpringSettlingDuration(QXSpringMake(0.25, 0.9)), 0.2403, 0.001);
}
