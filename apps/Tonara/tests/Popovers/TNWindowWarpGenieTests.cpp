// TNWindowWarpGenieTests: when a warp can be made, the side and grid a target gives, the meshes from the window to the
// target, the late fade, the mirrors on other displays, restoring, and the receiving view's animation.
#include "TNWindowWarpGenie.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScreenSpaces.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/LayerHost.h"
#include "platform/System/WindowServerScene.h"

#include "WindowWarpServer.h"

using namespace std::chrono_literals;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using Side = TNWindowWarpGenie::Side;

namespace {

// Two displays side by side; the window of 200×100 sits on the first, at (500, 300) in screen coordinates, which is
// (500, 500) to (700, 600) in global display coordinates.
constexpr CGRect kWindowFrame = {{500, 300}, {200, 100}};

// Holds the displays, the warp server's record and one visible window for each test. Much of this
// is process-wide state behind static functions, so the constructor sets it afresh and the
// destructor puts most of it back.
class WarpGenie : public ::testing::Test {
protected:
    WarpGenie()
    {
        setScene(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}, {"frame": [1440, 0, 1920, 1080], "displayID": 2}]})");
        platform::appkit::setScreensHaveSeparateSpaces(true);
        TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::Present);
        window_warp_server::reset();
        window = Window::create<Window>(kWindowFrame, platform::appkit::kWindowStyleMaskBorderless);
        // The content view needs a layer of its own, since that is where the tip mask is later
        // looked up.
        window->contentView()->adoptBackingLayer();
        // An alpha other than 1 lets the tests tell a restored value from a plain default.
        window->setAlphaValue(0.9);
        window->orderFront();
    }
    // Windows are ordered out and pending work is run first, while the scene and the server are
    // still in place; only then are those reset. The loop covers all application windows, so
    // mirrors left by a failed test go too.
    ~WarpGenie() override
    {
        for (const auto& each : platform::appkit::applicationWindows())
            each->orderOut();
        world.runUntilIdle();
        window_warp_server::reset();
        platform::appkit::setScreensHaveSeparateSpaces(true);
        Screen::setScene(nullptr);
    }
    static void setScene(const char* json)
    {
        auto scene = platform::system::WindowServerScene::read(json);
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }
    // The global point of a mesh vertex.
    static CGPoint global(const TNWindowWarpGenie::WarpPoint& point) { return CGPointMake(point.globalX, point.globalY); }

    // Declared before the window, so it is destroyed after it and the virtual clock outlives the
    // window.
    platform::testing::World world;
    std::shared_ptr<Window> window;
};

TEST_F(WarpGenie, CreationIsRefusedSoTheCallerHidesAnotherWay)
{
    struct Case {
        const char* name;
        std::function<void(Window&)> arrange;
        double duration;
    };
    // Each row spoils one condition and leaves the rest good. The frame at (-5000, -5000) lies
    // outside both displays, and the failure code makes the server turn down the mesh that create
    // sends.
    const Case cases[] = {
        {"a zero duration", [](Window&) { }, 0},
        {"a negative duration", [](Window&) { }, -1},
        {"a hidden window", [](Window& w) { w.orderOut(); }, 0.65},
        {"no screen", [](Window& w) { w.setFrame(CGRectMake(-5000, -5000, 200, 100)); }, 0.65},
        {"a missing library", [](Window&) { TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::Missing); }, 0.65},
        {"a missing symbol", [](Window&) { TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::SymbolMissing); }, 0.65},
        {"a refused first mesh", [](Window&) { window_warp_server::setFailureCode(1000); }, 0.65},
    };
    // The window and the library state are put back at the start of each round, because an earlier
    // row's change, such as a hidden window, would otherwise cause the next refusal as well.
    for (const Case& c : cases) {
        window->setFrame(kWindowFrame);
        window->orderFront();
        TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::Present);
        window_warp_server::reset();
        c.arrange(*window);
        EXPECT_EQ(TNWindowWarpGenie::create(window, CGPointMake(600, 700), c.duration), nullptr) << c.name;
    }
    TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::Present);
    window_warp_server::reset();
    window->setFrame(kWindowFrame);
    window->orderFront();
    // The same target and the usual duration succeed once nothing is spoiled, which shows that the
    // refusals above came from the arranged conditions.
    auto genie = TNWindowWarpGenie::create(window, CGPointMake(600, 700), 0.65);
    ASSERT_NE(genie, nullptr);
    const auto calls = window_warp_server::calls();
    ASSERT_EQ(calls.size(), 1u) << "the first mesh goes to the server at once";
    EXPECT_EQ(calls[0].connection, window_warp_server::kConnectionID);
    EXPECT_EQ(calls[0].window, window->windowNumber());
    EXPECT_EQ(window->alphaValue(), 0.9) << "nothing else of the window changes yet";
}

TEST_F(WarpGenie, TheTargetGivesTheSideAndTheGrid)
{
    struct Case {
        const char* name;
        CGPoint target;   // screen coordinates
        std::optional<Side> side;
        int columns, rows;
        // The gap between the target and the window's nearest edge on the chosen side; 0 when no
        // side is chosen.
        double near;
    };
    // The window spans x 500 to 700 and y 300 to 400, with y upwards: a target at y 700 is 300
    // above, one at x 100 is 400 to the left. The long side of the grid runs along the approach,
    // so up and down use 32 rows and left and right 32 columns. A target inside or on an edge has
    // no side and gets the full 32 × 32. For (1200, 450) the gap of 500 to the right beats 50
    // above.
    const Case cases[] = {
        {"above", CGPointMake(600, 700), Side::Up, 2, 32, 300},
        {"below", CGPointMake(600, 100), Side::Down, 2, 32, 200},
        {"left", CGPointMake(100, 350), Side::Left, 32, 2, 400},
        {"right", CGPointMake(1000, 350), Side::Right, 32, 2, 300},
        {"inside", CGPointMake(600, 350), std::nullopt, 32, 32, 0},
        {"exactly on the top edge", CGPointMake(600, 400), std::nullopt, 32, 32, 0},
        {"exactly on the left edge", CGPointMake(500, 350), std::nullopt, 32, 32, 0},
        {"above and far to the right: the larger gap", CGPointMake(1200, 450), Side::Right, 32, 2, 500},
    };
    for (const Case& c : cases) {
        auto genie = TNWindowWarpGenie::create(window, c.target, 0.65);
        ASSERT_NE(genie, nullptr) << c.name;
        EXPECT_EQ(genie->side(), c.side) << c.name;
        EXPECT_EQ(genie->columns(), c.columns) << c.name;
        EXPECT_EQ(genie->rows(), c.rows) << c.name;
        EXPECT_DOUBLE_EQ(genie->nearDistance(), c.near) << c.name;
        EXPECT_EQ(genie->mesh().size(), size_t(c.columns * c.rows)) << c.name;
    }
}

TEST_F(WarpGenie, MeshesRunFromTheWindowIntoTheTarget)
{
    // One target on each side, and a last one inside the window for the grid without a side.
    const CGPoint targets[] = {CGPointMake(600, 700), CGPointMake(600, 100), CGPointMake(100, 350), CGPointMake(1000, 350),
        CGPointMake(530, 320)};
    for (const CGPoint& target : targets) {
        auto genie = TNWindowWarpGenie::create(window, target, 0.65);
        ASSERT_NE(genie, nullptr);
        // Screen coordinates count up from the bottom and global ones down from the top of the
        // 900-point first display, so y 700 becomes 200.
        const CGPoint globalTarget = CGPointMake(target.x, 900 - target.y);
        genie->computeMesh(0);
        // Local coordinates start at the window's top left corner, which is (500, 500) in global
        // ones, so an undeformed vertex is that corner plus its local position.
        for (const auto& point : genie->mesh()) {
            EXPECT_NEAR(point.globalX, 500 + point.localX, 1e-3) << "at the start the window is drawn where it is";
            EXPECT_NEAR(point.globalY, 500 + point.localY, 1e-3);
        }
        // The last vertex is the bottom right corner, at the window's full size of 200 × 100, so
        // the mesh covers the whole window.
        const auto& corner = genie->mesh().back();
        EXPECT_FLOAT_EQ(corner.localX, 200);
        EXPECT_FLOAT_EQ(corner.localY, 100);
        genie->computeMesh(1);
        for (const auto& point : genie->mesh()) {
            EXPECT_NEAR(point.globalX, globalTarget.x, 1e-3) << "at the end every point is in the target";
            EXPECT_NEAR(point.globalY, globalTarget.y, 1e-3);
        }
    }
}

TEST_F(WarpGenie, TheWindowNarrowsToANeckAtTheTarget)
{
    // Above the window's middle: rows run from the top edge (nearest the target) down.
    auto genie = TNWindowWarpGenie::create(window, CGPointMake(600, 700), 0.65);
    ASSERT_NE(genie, nullptr);
    genie->computeMesh(0.4);   // the pinch complete, the slide not begun
    // With two columns a row is a pair of vertices, left then right: row 3 uses entries 6 and 7.
    auto width = [&](int row) {
        const auto& mesh = genie->mesh();
        return mesh[size_t(row) * 2 + 1].globalX - mesh[size_t(row) * 2].globalX;
    };
    // The target is at y 200 in global coordinates (900 - 700), and the window lies below it, so
    // this is the row's distance from the target.
    auto distance = [&](int row) { return genie->mesh()[size_t(row) * 2].globalY - 200; };
    EXPECT_NEAR(distance(0), 0, 1e-3) << "the top edge has reached the target";
    EXPECT_NEAR(width(0), 0, 1e-3) << "and is pinched shut there";
    // Starts at 1 because each row is compared with the one nearer the target.
    for (int row = 1; row < 32; ++row) {
        EXPECT_GE(width(row), width(row - 1) - 1e-3) << "the window widens away from the target, row " << row;
        EXPECT_LE(width(row), 200 + 1e-3);
        // Rows closer than 40 points may be narrower than the neck, down to the closed tip, so the
        // lower bound applies only beyond that.
        if (distance(row) >= 40) {
            EXPECT_GE(width(row), 20 - 1e-3) << "at least the neck's 20 points once 40 points away, row " << row;
        }
    }
    // Left and right edges that add up to 1200 have their middle at 600, the target's x.
    EXPECT_NEAR(genie->mesh()[0].globalX + genie->mesh()[1].globalX, 1200, 1e-3) << "centred on the target";
}

TEST_F(WarpGenie, AFrameEachDisplayTickAndTheAlphaHeldUntilLate)
{
    window->setHasShadow(true);
    auto genie = TNWindowWarpGenie::create(window, CGPointMake(600, 700), 1.0);
    ASSERT_NE(genie, nullptr);
    int completions = 0;
    genie->startWithCompletion([&] { ++completions; });
    EXPECT_TRUE(genie->isRunning());
    EXPECT_FALSE(window->hasShadow());
    EXPECT_TRUE(window->ignoresMouseEvents());
    // The run lasts 1 s, so the fade starts at 700 ms. The three steps look at 600 ms (before it),
    // 850 ms (partway) and 1050 ms (after the end).
    world.advance(600ms);
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0.9) << "held until 70 % of the run";
    world.advance(250ms);
    EXPECT_GT(window->alphaValue(), 0);
    EXPECT_LT(window->alphaValue(), 0.9);
    EXPECT_EQ(completions, 0);
    world.advance(200ms);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(genie->isRunning());
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0);
    // Held as a copy, so that its size can be compared with a fresh list after another second.
    const auto calls = window_warp_server::calls();
    ASSERT_GT(calls.size(), 50u) << "a mesh every frame";
    for (const auto& point : calls.back().mesh)
        EXPECT_NEAR(point.globalY, 200, 1e-3) << "the last mesh is the target";
    world.advance(1s);
    EXPECT_EQ(window_warp_server::calls().size(), calls.size()) << "no frame after the end";
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(window->hasShadow()) << "the window stays as the warp left it until restored";
}

TEST_F(WarpGenie, ARefusedMeshEndsTheRunAtOnce)
{
    auto genie = TNWindowWarpGenie::create(window, CGPointMake(600, 700), 1.0);
    ASSERT_NE(genie, nullptr);
    int completions = 0;
    genie->startWithCompletion([&] { ++completions; });
    world.advance(100ms);
    // Set only after some frames have gone through, since a refusal during create would give no
    // genie at all.
    window_warp_server::setFailureCode(1000);
    // Long enough for another frame to be sent and refused. The completion still runs, so a caller
    // waiting for the end of the warp is told even when it is cut short.
    world.advance(20ms);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(genie->isRunning());
}

TEST_F(WarpGenie, RestoreUndoesEverythingWithoutTheCompletionAndOnlyOnce)
{
    window->setHasShadow(true);
    // A target on the second display adds a mirror window, so the restore has both the window and
    // the mirror to undo.
    auto genie = TNWindowWarpGenie::create(window, CGPointMake(2000, 350), 1.0);   // on the other display, to the right
    ASSERT_NE(genie, nullptr);
    int completions = 0;
    genie->startWithCompletion([&] { ++completions; });
    ASSERT_EQ(genie->mirrors().size(), 1u);
    ASSERT_EQ(genie->tipMasks().size(), 2u) << "the window's and the mirror's";
    EXPECT_EQ(window->contentView()->layer()->mask(), genie->tipMasks()[0].first);
    // A reference of the test's own, because restore empties the list and the mirror is checked
    // after that.
    auto mirror = genie->mirrors()[0];
    // Past 700 ms, so the alpha has already fallen and restore has something to put back.
    world.advance(900ms);
    EXPECT_LT(window->alphaValue(), 0.9);
    genie->restore();
    EXPECT_FALSE(genie->isRunning());
    EXPECT_EQ(window->contentView()->layer()->mask(), nullptr);
    EXPECT_TRUE(genie->mirrors().empty());
    EXPECT_FALSE(mirror->isVisible());
    EXPECT_TRUE(window->hasShadow());
    EXPECT_FALSE(window->ignoresMouseEvents());
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0.9);
    // Only removals for the real window are counted, not those for the mirror.
    auto removals = [&] {
        int count = 0;
        for (const auto& call : window_warp_server::calls())
            count += call.removesWarp() && call.window == window->windowNumber();
        return count;
    };
    EXPECT_EQ(removals(), 1);
    // Carries the clock beyond the planned end of the run, where a completion that was not
    // cancelled would fire.
    world.advance(1s);
    EXPECT_EQ(completions, 0);
    // A value that differs from the saved 0.9, so a second restore that wrote the alpha again
    // would show.
    window->setAlphaValue(0.5);
    genie->restore();
    EXPECT_EQ(removals(), 1) << "a second restore does nothing";
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0.5);
}

TEST_F(WarpGenie, MirrorsOnlyOnOtherDisplaysWithSeparateSpaces)
{
    struct Case {
        const char* name;
        CGPoint target;
        bool separate;
        size_t mirrors;
    };
    // A mirror needs both conditions: the target on another display than the window, and displays
    // with separate Spaces. Rows two and three each drop one of them.
    const Case cases[] = {
        {"into the other display", CGPointMake(2000, 350), true, 1},
        {"into the same display", CGPointMake(100, 350), true, 0},
        {"displays sharing Spaces", CGPointMake(2000, 350), false, 0},
    };
    for (const Case& c : cases) {
        platform::appkit::setScreensHaveSeparateSpaces(c.separate);
        auto genie = TNWindowWarpGenie::create(window, c.target, 1.0);
        ASSERT_NE(genie, nullptr) << c.name;
        genie->startWithCompletion([] { });
        EXPECT_EQ(genie->mirrors().size(), c.mirrors) << c.name;
        genie->restore();
    }

    platform::appkit::setScreensHaveSeparateSpaces(true);
    // Clears the calls made by the cases above, so the counts below concern this run alone.
    window_warp_server::reset();
    auto genie = TNWindowWarpGenie::create(window, CGPointMake(2000, 350), 1.0);
    genie->startWithCompletion([] { });
    ASSERT_EQ(genie->mirrors().size(), 1u);
    // Refers into the genie's list, which restore empties, so neither it nor mirrorCalls may be
    // used after the restore below.
    const auto& mirror = genie->mirrors()[0];
    EXPECT_EQ(mirror->title(), TNWindowWarpGenie::kMirrorTitle);
    EXPECT_TRUE(mirror->isVisible());
    EXPECT_TRUE(mirror->ignoresMouseEvents());
    EXPECT_FALSE(mirror->hasShadow());
    EXPECT_EQ(mirror->collectionBehavior(), 329u);
    EXPECT_DOUBLE_EQ(mirror->alphaValue(), 0.02) << "faint until it takes the mesh";
    EXPECT_EQ(mirror->frame().size.width, 200);
    EXPECT_DOUBLE_EQ(CGRectGetMidX(mirror->frame()), 1440 + 960) << "centred on its display";
    auto mirrorCalls = [&] {
        size_t count = 0;
        for (const auto& call : window_warp_server::calls())
            count += call.window == mirror->windowNumber();
        return count;
    };
    // 34 ms is still before the 0.05 s mark and 84 ms is past it. From then on the mirror follows
    // the window's alpha, here still the full 0.9, in place of its faint 0.02.
    world.advance(34ms);
    EXPECT_EQ(mirrorCalls(), 0u) << "mirrors take the mesh only from 0.05 s on";
    world.advance(50ms);
    EXPECT_GT(mirrorCalls(), 0u);
    EXPECT_DOUBLE_EQ(mirror->alphaValue(), window->alphaValue());
    genie->restore();

    // Separate Spaces stay on, so the single display alone is the reason for having no mirror
    // here.
    setScene(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}]})");
    auto alone = TNWindowWarpGenie::create(window, CGPointMake(1400, 350), 1.0);
    ASSERT_NE(alone, nullptr);
    alone->startWithCompletion([] { });
    EXPECT_TRUE(alone->mirrors().empty()) << "one display: nowhere to mirror to";
}

TEST_F(WarpGenie, MirrorsCarryTheLayerHostsOfTheWindow)
{
    // The host layer sits inside a subview, not directly on the content view, so copying it takes
    // a search through the window's views and layers.
    auto hosted = View::create(CGRectMake(20, 10, 100, 50));
    hosted->adoptBackingLayer();
    auto host = platform::quartz::LayerHost::create();
    ASSERT_NE(host, nullptr);
    host->setContextId(77);
    host->setFrame(CGRectMake(5, 5, 40, 30));
    hosted->layer()->addSublayer(host);
    window->contentView()->addSubview(hosted);
    auto genie = TNWindowWarpGenie::create(window, CGPointMake(2000, 350), 1.0);
    genie->startWithCompletion([] { });
    ASSERT_EQ(genie->mirrors().size(), 1u);
    std::vector<std::shared_ptr<platform::quartz::LayerHost>> copies;
    // Held in std::function because the lambda calls itself by name.
    std::function<void(const std::shared_ptr<platform::quartz::Layer>&)> walk = [&](const auto& layer) {
        if (auto copy = std::dynamic_pointer_cast<platform::quartz::LayerHost>(layer))
            copies.push_back(copy);
        for (const auto& sublayer : layer->sublayers())
            walk(sublayer);
    };
    // Goes through the view tree and, for each view with a layer, the whole layer tree under it. A
    // host reached by two paths would be listed twice, so the count of one also rules out
    // duplicates.
    std::function<void(const std::shared_ptr<View>&)> views = [&](const std::shared_ptr<View>& view) {
        if (view->layer())
            walk(view->layer());
        for (const auto& subview : view->subviews())
            views(subview);
    };
    views(genie->mirrors()[0]->contentView());
    ASSERT_EQ(copies.size(), 1u);
    // The context id ties the copy to the same hosted content. Clipping was not set on the
    // original above, so it is checked as a property of the copy.
    EXPECT_EQ(copies[0]->contextId(), 77u);
    EXPECT_TRUE(copies[0]->masksToBounds());
    EXPECT_EQ(copies[0]->frame().size.width, 40);
    genie->restore();
}

TEST_F(WarpGenie, TheTipMaskFollowsThePinch)
{
    auto genie = TNWindowWarpGenie::create(window, CGPointMake(600, 700), 1.0);
    genie->startWithCompletion([] { });
    // Target and window share a display, so there is no mirror and just the window's own mask.
    ASSERT_EQ(genie->tipMasks().size(), 1u);
    // The same mask is looked at before and after computeMesh, which moves its gradient along with
    // the mesh; the clock need not run.
    const auto& mask = genie->tipMasks()[0].first;
    EXPECT_EQ(mask->frame().size.width, 200);
    EXPECT_EQ(mask->colors()[0].alpha, 0);
    EXPECT_EQ(mask->colors()[1].alpha, 1);
    genie->computeMesh(0.4);
    // Target above: the blend runs down from the top edge, clear at the tip.
    EXPECT_DOUBLE_EQ(mask->startPoint().x, 0.5);
    EXPECT_LT(mask->startPoint().y, mask->endPoint().y);
    // Points are in the mask's own 200 × 100 space: (100, 0) is the middle of the top edge, the
    // one nearest the target, and (100, 100) the middle of the bottom edge.
    EXPECT_EQ(mask->colorAt(CGPointMake(100, 0)).alpha, 0) << "the tip at the target is transparent";
    EXPECT_EQ(mask->colorAt(CGPointMake(100, 100)).alpha, 1) << "the far edge shows";
    genie->restore();
}

// The receiving view: a 40×20 view at (300, 200) of a window at (100, 100).
class GenieReceive : public WarpGenie {
protected:
    GenieReceive()
    {
        host = Window::create<Window>(CGRectMake(100, 100, 600, 400), platform::appkit::kWindowStyleMaskBorderless);
        host->contentView()->adoptBackingLayer();
        view = View::create(CGRectMake(300, 200, 40, 20));
        host->contentView()->addSubview(view);
        view->adoptBackingLayer();
        host->orderFront();
    }
    // Null when no animation is under the key and also when it is not a keyframe animation, so the
    // null checks cover both.
    std::shared_ptr<const platform::quartz::KeyframeAnimation> received() const
    {
        return std::dynamic_pointer_cast<const platform::quartz::KeyframeAnimation>(
            view->layer()->animationForKey(TNWindowWarpGenie::kReceiveAnimationKey));
    }
    std::shared_ptr<Window> host;
    std::shared_ptr<View> view;
};

TEST_F(GenieReceive, APulseForATargetInsideTheWindowAndASquashOtherwise)
{
    const CGPoint target = CGPointMake(420, 320);   // the view's middle on screen
    // The frame spans x 350 to 550 and y 250 to 400, which contains the target, and that selects
    // the pulse.
    TNWindowWarpGenie::playGenieReceive(*view, CGRectMake(350, 250, 200, 150), target, 0.65, 1.0);
    auto pulse = received();
    ASSERT_NE(pulse, nullptr);
    // The view goes on moving for 0.55 s after the 0.65 s warp. At 60 values a second the 1.2 s
    // need 72 steps, plus one for the starting value: 73.
    EXPECT_DOUBLE_EQ(pulse->duration(), 0.65 + 0.55);
    ASSERT_EQ(pulse->values().size(), size_t(std::ceil(60 * 1.2)) + 1);
    ASSERT_EQ(pulse->keyTimes().size(), pulse->values().size());
    EXPECT_DOUBLE_EQ(pulse->keyTimes().back(), 1);
    EXPECT_TRUE(CATransform3DIsIdentity(std::get<CATransform3D>(pulse->values().front())));
    EXPECT_TRUE(CATransform3DIsIdentity(std::get<CATransform3D>(pulse->values().back())));
    // Value 36 is 0.6 s in, just before the warp ends, when the press is already at its full
    // depth.
    const CATransform3D deepest = std::get<CATransform3D>(pulse->values()[size_t(0.6 * 60)]);
    EXPECT_NEAR(deepest.m11, 0.92, 1e-3) << "pressed by 8 % at the end of the warp";
    EXPECT_DOUBLE_EQ(deepest.m11, deepest.m22) << "uniformly";

    // Clears the pulse, so received() cannot hand back the earlier animation in place of the
    // squash.
    view->layer()->removeAllAnimations();
    // The window comes from below the view: a squash along y, pivoting on the edge facing the window.
    TNWindowWarpGenie::playGenieReceive(*view, CGRectMake(300, 0, 200, 150), target, 0.65, 1.0);
    auto squash = received();
    ASSERT_NE(squash, nullptr);
    // The view is 40 × 20. Along y, 0.3 × 20 = 6 is under the cap of 8, so the scale is 1.3;
    // across, 6 / 40 = 0.15 is over the cap of 0.05, so it is 0.95.
    const CATransform3D peak = std::get<CATransform3D>(squash->values()[size_t(0.6 * 60)]);
    EXPECT_NEAR(peak.m22, 1 + 6.0 / 20, 1e-3) << "stretched along the approach by min(0.3 × 20, 8) / 20";
    EXPECT_NEAR(peak.m11, 1 - 0.05, 1e-3) << "narrowed across by min(6 / 40, 0.05)";
    EXPECT_TRUE(CATransform3DIsIdentity(std::get<CATransform3D>(squash->values().back())));

    // The squash is removed first, as a leftover animation would make the null checks below fail.
    view->layer()->removeAllAnimations();
    view->setHidden(true);
    TNWindowWarpGenie::playGenieReceive(*view, CGRectMake(300, 0, 200, 150), target, 0.65, 1.0);
    EXPECT_EQ(received(), nullptr) << "a hidden view plays nothing";
    // Shown again, so that the zero duration is the only reason left for playing nothing.
    view->setHidden(false);
    TNWindowWarpGenie::playGenieReceive(*view, CGRectMake(300, 0, 200, 150), target, 0, 1.0);
    EXPECT_EQ(received(), nullptr) << "nor does a warp of no length";
}

} // namespace
