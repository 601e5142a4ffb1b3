// RLYPickerWindowTests: the picker's class bound once by name, the window's answers by thread and its settings,
// browsing before and after the load and while connecting, and windows handed over only loaded and browsing.
#include "PickerTestWorld.h"

#include "AVRoutePickerRemoteViewControllerProtocol.h"
#include "RLYAccessibility.h"
#include "platform/AppKit/ViewControllerClass.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Foundation/UUID.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <atomic>
#include <set>
#include <thread>

#include <unistd.h>

using namespace picker_test;
using platform::concurrency::runDetached;
using platform::routing::RoutePickerViewControllerClass;

namespace {

// The AXWindow elements of this process as a thread of its own sees them: their "AXTitle"s.
std::vector<std::string> windowTitlesSeenFrom(bool mainThread)
{
    auto read = [] {
        std::vector<std::string> titles;
        for (const auto& element : children(AXUIElementCreateApplication(::getpid()))) {
            if (stringAttribute(element, kAXRoleAttribute) == RLYAXWindowRole)
                titles.push_back(titleAttribute(element));
        }
        return titles;
    };
    if (mainThread)
        return read();
    std::vector<std::string> titles;
    std::thread([&] { titles = read(); }).join();
    return titles;
}

// A main-actor caller, and whether the window was browsing when it went on.
platform::concurrency::Async<std::shared_ptr<RLYPickerWindow>> makeOnTheMainActor(std::shared_ptr<AVOutputContextProtocol> context,
    std::shared_ptr<bool> browsing)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    auto window = co_await makePickerWindow(context, false);
    *browsing = window->browsing();
    co_return window;
}

TEST(RoutePickerBindingTest, IsMadeOnceUnderContentionAndConformsAfterwards)
{
    RoutePickerViewControllerClass::shared();
    std::vector<std::thread> threads;
    std::atomic<int> differing {0};
    const auto* first = &routePickerRemoteViewControllerClass();
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (&routePickerRemoteViewControllerClass() != first)
                ++differing;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(differing.load(), 0);
    EXPECT_EQ(rly_testing::routePickerClassLookUps(), 1);

    const auto& cls = first->systemClass();
    EXPECT_TRUE(cls->conformsToProtocol(AVRoutePickerRemoteViewControllerProtocolName));
    EXPECT_TRUE(cls->isSubclassOfClassNamed("NSViewController"));
    platform::testing::World world;
    std::shared_ptr<AVRoutePickerRemoteViewControllerProtocol> made;
    first->requestViewControllerWithCompletion([&](auto controller) { made = std::move(controller); });
    EXPECT_EQ(made, nullptr);   // the completion comes later
    world.runUntilIdle();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->systemController()->objectClass()->conformsToProtocol(AVRoutePickerRemoteViewControllerProtocolName));
    EXPECT_EQ(made->viewController()->className(), "AVRoutePickerRemoteViewController");
}

TEST(RoutePickerBindingDeathTest, StopsTheProcessWithoutASuitableClass)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        std::function<void()> arrange;
    };
    const Row rows[] = {
        {"class switched off", [] { RoutePickerViewControllerClass::setRegistered(false); }},
        {"a class outside the platform's hierarchy",
            [] { platform::runtime::ClassRegistry::registerClass(std::make_shared<platform::runtime::RuntimeClass>(AVRoutePickerRemoteViewControllerClassName)); }},
        {"a class that refuses the protocol", [] { RoutePickerViewControllerClass::shared().setRefusesNewProtocols(true); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DEATH(
            {
                row.arrange();
                (void)routePickerRemoteViewControllerClass();
            },
            "Fatal error");
    }
}

class PickerWindowTest : public PickerTest { };

TEST_F(PickerWindowTest, AnswersByTheThreadAskingAndKeepsItsSettings)
{
    auto shown = window();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(shown->accessibilityIsIgnored());
    bool visibleElsewhere = false, ignoredElsewhere = true;
    std::thread([&] {
        visibleElsewhere = shown->isVisible();
        ignoredElsewhere = shown->accessibilityIsIgnored();
    }).join();
    EXPECT_TRUE(visibleElsewhere);
    EXPECT_FALSE(ignoredElsewhere);

    EXPECT_FALSE(shown->canBecomeKeyWindow());
    EXPECT_FALSE(shown->canBecomeMainWindow());
    EXPECT_TRUE(shown->styleMask() & platform::appkit::kWindowStyleMaskNonactivatingPanel);
    EXPECT_EQ(shown->collectionBehavior() & 0x20040u, 0x20040u);
    EXPECT_TRUE(shown->isExcludedFromWindowsMenu());
    EXPECT_EQ(shown->level(), 101);
    EXPECT_EQ(shown->alphaValue(), 0.0);
    EXPECT_TRUE(platform::foundation::UUID::fromString(shown->title()).has_value());

    // Hidden at alpha 0 yet found through Accessibility, from another thread only.
    EXPECT_EQ(windowTitlesSeenFrom(false), std::vector<std::string> {shown->title()});
    EXPECT_TRUE(windowTitlesSeenFrom(true).empty());
    auto found = runDetached([](std::string title) { return pickerWindowElement(std::move(title)); }, shown->title());
    ASSERT_TRUE(finish(found));
    EXPECT_NE(found.result(), nullptr);

    // A closed window is no longer listed.
    shown->close();
    EXPECT_TRUE(windowTitlesSeenFrom(false).empty());
}

TEST_F(PickerWindowTest, BrowsesOnlyOnceLoadedAndOnlyOnce)
{
    auto early = RLYPickerWindow::make(context);
    early->startBrowing();
    EXPECT_TRUE(early->wantsBrowsing());
    EXPECT_FALSE(early->browsing());
    EXPECT_FALSE(early->hasLoaded());
    world().runUntilIdle();
    ASSERT_TRUE(early->hasLoaded());
    auto controller = early->contentViewController()->systemController();
    EXPECT_EQ(controller->discoveryStarts(), 0);   // nothing was sent before the load
    EXPECT_TRUE(controller->revealsAllRoutes());
    EXPECT_EQ(controller->outputContext(), context->systemContext());
    early->close();

    auto shown = window();
    ASSERT_NE(shown, nullptr);
    auto picker = shown->contentViewController()->systemController();
    EXPECT_TRUE(shown->browsing());
    EXPECT_FALSE(shown->wantsBrowsing());
    EXPECT_EQ(picker->discoveryStarts(), 1);
    shown->startBrowing();
    EXPECT_EQ(picker->discoveryStarts(), 1);

    shown->stopBrowing();
    EXPECT_FALSE(shown->browsing());
    EXPECT_EQ(picker->discoveryStops(), 1);
}

TEST_F(PickerWindowTest, TwoWindowsHaveDistinctTitlesAndVisibilityAsAsked)
{
    auto hidden = window(false);
    auto visible = window(true);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(visible, nullptr);
    EXPECT_NE(hidden->title(), visible->title());
    EXPECT_EQ(hidden->alphaValue(), 0.0);
    EXPECT_EQ(visible->alphaValue(), 1.0);
    EXPECT_EQ(visible->level(), 101);
    auto seen = windowTitlesSeenFrom(false);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), (std::set<std::string> {hidden->title(), visible->title()}));
}

TEST_F(PickerWindowTest, IsHandedOverOnlyOnceLoadedAndBrowsing)
{
    RoutePickerViewControllerClass::shared().setHoldsRequests(true);
    auto browsingWhenHandedOver = std::make_shared<bool>(false);
    auto made = runDetached(makeOnTheMainActor, context, browsingWhenHandedOver);
    world().advance(30s);
    EXPECT_FALSE(made.isFinished());
    RoutePickerViewControllerClass::shared().setHoldsRequests(false);
    ASSERT_TRUE(finish(made, 1s));
    auto window = made.result();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->hasLoaded());
    EXPECT_TRUE(*browsingWhenHandedOver);
    window->close();
}

TEST_F(PickerWindowTest, ALoadLimitGivesNoWindowAndClosesIt)
{
    RoutePickerViewControllerClass::shared().setHoldsRequests(true);
    auto made = runDetached([&] { return makePickerWindow(context, false, std::chrono::seconds(5)); });
    world().advance(4900ms);
    EXPECT_FALSE(made.isFinished());
    ASSERT_TRUE(finish(made, 200ms));
    EXPECT_EQ(made.result(), nullptr);
    EXPECT_TRUE(windowTitlesSeenFrom(false).empty());
    // A load that comes after the limit changes nothing.
    RoutePickerViewControllerClass::shared().setHoldsRequests(false);
    world().runUntilIdle();
    EXPECT_TRUE(windowTitlesSeenFrom(false).empty());
}

} // namespace
