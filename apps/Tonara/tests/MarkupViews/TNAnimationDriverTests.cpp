// TNAnimationDriverTests: blocks at rates of their own on the QX driver's 60 Hz frames, on the virtual clock: rates
// above, at and below the frame rate, ending and stopping during a tick, leaving the QX driver, identifiers.
#include "TNAnimationDriver.h"

#include <cmath>
#include <regex>
#include <vector>

#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kFrame = 16'666'667ns;

// A 60 Hz main screen; the shared service must be empty and the QX driver idle at the end.
class SixtyHertz : public ::testing::Test {
protected:
    SixtyHertz()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": 60}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }
    ~SixtyHertz() override
    {
        for (const auto& id : started)
            driver().stopAnimatingWithId(id);
        world.advance(2 * kFrame);
        EXPECT_FALSE(QXAnimationDriver::driver()->isRunning());
        platform::appkit::Screen::setScene(nullptr);
    }
    static TNAnimationDriver& driver() { return *TNAnimationDriver::shared(); }
    std::string start(double fps, std::function<bool()> block)
    {
        started.push_back(driver().startAnimatingWithFps(fps, std::move(block)));
        return started.back();
    }
    bool registered() const { return QXAnimationDriver::driver()->isAnimatingObject(TNAnimationDriver::shared().get()); }

    platform::testing::World world;
    std::vector<std::string> started;
};

} // namespace

TEST_F(SixtyHertz, ARateCapsCallsButTheFrameRateBoundsThem)
{
    // 60 Hz frames are 16,666,666 or 16,666,667 ns apart: a rate that divides
    // the frame rate runs on every n-th frame, never one later for the
    // nanosecond two frames fall short of its interval; one that does not
    // runs on the first frame after its interval.
    struct Row {
        const char* name;
        double fps;
        int everyNthFrame;   // 0: never.
    };
    const Row rows[] = {
        {"above the frame rate: every frame", 120, 1},
        {"at the frame rate: every frame", 60, 1},
        {"half the frame rate: every second frame", 30, 2},
        {"a third: every third frame", 20, 3},
        {"a sixth: every sixth frame", 10, 6},
        {"24, which does not divide 60: every third frame", 24, 3},
        {"45, which does not divide 60: every second frame", 45, 2},
        {"zero: never", 0, 0},
        {"negative: every frame", -5, 1},
    };
    constexpr int kFrames = 300;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double started = CACurrentMediaTime();
        std::vector<long> frames;
        const auto id = start(row.fps, [&] {
            frames.push_back(std::lround((CACurrentMediaTime() - started) * 60));
            return true;
        });
        world.advance(kFrames * kFrame);
        std::vector<long> expected;
        for (int frame = row.everyNthFrame; row.everyNthFrame != 0 && frame <= kFrames; frame += row.everyNthFrame)
            expected.push_back(frame);
        EXPECT_EQ(frames, expected);
        EXPECT_TRUE(driver().hasCallback(id));
        driver().stopAnimatingWithId(id);
        world.advance(kFrame);
    }
}

TEST_F(SixtyHertz, TwoRatesRunSideBySide)
{
    int fast = 0, slow = 0;
    start(120, [&] { return ++fast, true; });
    start(10, [&] { return ++slow, true; });
    world.advance(1s);
    EXPECT_EQ(fast, 60);
    EXPECT_GE(slow, 8);
    EXPECT_LE(slow, 10);
}

TEST_F(SixtyHertz, TheFirstCallComesNoEarlierThanOneInterval)
{
    int calls = 0;
    start(10, [&] { return ++calls, true; });
    EXPECT_EQ(calls, 0);   // Never from within the start.
    world.advance(5 * kFrame);
    EXPECT_EQ(calls, 0);
    world.advance(2 * kFrame);
    EXPECT_EQ(calls, 1);
}

TEST_F(SixtyHertz, ASoleBlockEndingLeavesTheQXDriverInTheSameTick)
{
    int calls = 0;
    const auto id = start(120, [&] { return ++calls, false; });
    EXPECT_TRUE(registered());
    world.advance(kFrame);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(driver().hasCallback(id));
    EXPECT_FALSE(registered());
    world.advance(3 * kFrame);
    EXPECT_EQ(calls, 1);
    // Called directly, the frame answers "leave" once the table is empty.
    EXPECT_TRUE(driver().animateFrame(0, false));
}

TEST_F(SixtyHertz, TheLastStopLeavesItRegisteredUntilTheNextFrame)
{
    int calls = 0;
    const auto id = start(120, [&] { return ++calls, true; });
    world.advance(kFrame);
    driver().stopAnimatingWithId(id);
    driver().stopAnimatingWithId("not an identifier");
    EXPECT_TRUE(registered());
    world.advance(kFrame);
    EXPECT_FALSE(registered());
    EXPECT_EQ(calls, 1);
    // A start while idle registers it again.
    start(120, [&] { return ++calls, true; });
    EXPECT_TRUE(registered());
}

TEST_F(SixtyHertz, TheStopFlagIsIgnored)
{
    int calls = 0;
    const auto id = start(-1, [&] { return ++calls, true; });
    EXPECT_FALSE(driver().animateFrame(0, true));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(driver().hasCallback(id));
}

TEST_F(SixtyHertz, IdentifiersAreUpperCaseUUIDs)
{
    const auto first = start(0, [] { return true; });
    const auto second = start(0, [] { return true; });
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first, uuid)) << first;
    EXPECT_NE(first, second);
}

TEST_F(SixtyHertz, BlocksStoppedDuringATickAreNotCalledInItAndStartedOnesWaitForTheNext)
{
    // Two blocks that each stop the other: whichever the tick visits first, only it is called.
    std::string firstId, secondId;
    int first = 0, second = 0, added = 0;
    firstId = start(-1, [&] {
        ++first;
        driver().stopAnimatingWithId(secondId);
        start(-1, [&] { return ++added, true; });
        return true;
    });
    secondId = start(-1, [&] {
        ++second;
        driver().stopAnimatingWithId(firstId);
        start(-1, [&] { return ++added, true; });
        return true;
    });
    driver().handleDisplayLinkUpdate();
    EXPECT_EQ(first + second, 1);
    EXPECT_EQ(added, 0);
    driver().handleDisplayLinkUpdate();
    EXPECT_EQ(first + second, 2);
    EXPECT_EQ(added, 1);
}

TEST_F(SixtyHertz, ABlockThatStopsItselfLivesThroughItsCall)
{
    std::string id;
    auto owned = std::make_shared<int>(0);
    id = start(-1, [&, owned] {
        driver().stopAnimatingWithId(id);
        ++*owned;   // Still ours: the tick holds the block until it returns.
        return true;
    });
    driver().handleDisplayLinkUpdate();
    EXPECT_EQ(*owned, 1);
    EXPECT_FALSE(driver().hasCallback(id));
}

TEST_F(SixtyHertz, TheServiceIsFoundByNameAndAnswersBySelector)
{
    auto cls = platform::runtime::ClassRegistry::lookUpClass("TNAnimationDriver");
    (void)TNAnimationDriver::shared();
    cls = platform::runtime::ClassRegistry::lookUpClass("TNAnimationDriver");
    ASSERT_TRUE(cls);
    EXPECT_TRUE(cls->isSubclassOfClassNamed("NSObject"));
    auto object = cls->sendClassMessage("shared");
    ASSERT_TRUE(object);
    int calls = 0;
    const auto id = start(-1, [&] { return ++calls, true; });
    ASSERT_TRUE(object->sendMessage("handleDisplayLinkUpdate", {}).ok());
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(object->sendMessage("stopAnimatingWithId:", platform::foundation::Value(id)).ok());
    EXPECT_FALSE(driver().hasCallback(id));
    auto answer = object->sendMessage("animateFrame:shouldStop:", platform::foundation::Value(false));
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value().boolValue(), std::optional<bool>(true));
}
