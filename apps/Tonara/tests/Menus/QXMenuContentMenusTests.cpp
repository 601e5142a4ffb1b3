// QXMenuContentMenusTests: where a pop-up menu opens and which row it lines up, the environment a menu is made in and
// what its builds do once that is gone, the deferral until the application is in front, and what is told while the
// menu is on screen.
#include "QXMenuContent+Menus.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/AppKit/View.h"
#include "platform/Dispatch/Queue.h"

#include "NSBackingMenu.h"
#include "PopupMenuTesting.h"
#include "QXElement.h"
#include "QXEnvironment.h"
#include "QXView.h"
#include "TNMenuDelegate.h"

using namespace popup_testing;
using namespace std::chrono_literals;
using platform::appkit::menuPopUps;

namespace {

// With a null model none is set on the view, and the helper is left alone. The default height of
// 20 is what the pop-up locations below are worked out from.
std::shared_ptr<QXView> viewOnModel(const std::shared_ptr<QXModelBase>& model, CGRect frame = CGRectMake(0, 0, 30, 20))
{
    auto view = std::make_shared<QXView>(frame);
    if (model)
        view->vlHelper().setModel(model);
    return view;
}

// What the caller of a pop-up keeps: the slot that the delegate is written into, and the answers
// given to the handler in the order they came. The handler holds a reference to it, so it must
// outlive the menu, a deferred one too.
struct Opened {
    std::shared_ptr<TNMenuDelegate> delegate;
    std::vector<bool> presented;
};

void open(const std::shared_ptr<QXMenuContent>& content, const std::shared_ptr<platform::appkit::View>& view, bool pullsDown,
    Opened& opened, std::optional<double> minimumWidth = std::nullopt, CGPoint location = CGPointZero)
{
    popUp(content, view, pullsDown, minimumWidth, location, opened.delegate,
        [&opened](bool presented) { opened.presented.push_back(presented); });
}

} // namespace

TEST(QXMenuContentPopUp, OpensBelowAPullDownAndOverAPopUpAtTheOffset)
{
    struct Row {
        const char* name;
        bool pullsDown;
        bool flipped;
        CGPoint offset;
        CGPoint location;
    };
    // The view is 20 high. A pull-down opens 4 beyond its lower edge: at -4 unflipped, at 20 + 4 =
    // 24 flipped. A pop-up opens at half the height, 10. The offset's y moves the menu down, so 2
    // is subtracted unflipped (-4 - 2 = -6) and added flipped (24 + 2 = 26, 10 + 2 = 12); its x is
    // added in both.
    const Row rows[] = {
        {"pull-down", true, false, {0, 0}, {0, -4}},
        {"pull-down with an offset", true, false, {3, 2}, {3, -6}},
        {"pull-down, flipped", true, true, {0, 0}, {0, 24}},
        {"pull-down, flipped, with an offset", true, true, {3, 2}, {3, 26}},
        {"pop-up", false, false, {0, 0}, {0, 10}},
        {"pop-up, flipped, with an offset", false, true, {5, 2}, {5, 12}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PopupWorld world;
        auto view = viewOnModel(nullptr);
        view->setFlipped(row.flipped);
        Opened opened;
        // Must come before the call to open: with the application in front the menu is shown and
        // closed inside that call, and the checks right after it already find the pop-up recorded.
        closeWhenShown();
        open(contentWith({{"Speakers"}}), view, row.pullsDown, opened, std::nullopt, row.offset);
        ASSERT_EQ(menuPopUps().size(), 1u);
        EXPECT_EQ(menuPopUps()[0].location.x, row.location.x);
        EXPECT_EQ(menuPopUps()[0].location.y, row.location.y);
        EXPECT_EQ(menuPopUps()[0].view.lock(), view);
    }
}

TEST(QXMenuContentPopUp, AMinimumWidthRaisesTheMenusAndNeverLowersIt)
{
    // Each call has a world of its own, so no width carries over from the one before. It gives -1
    // when no menu was seen, which the check that the menu's own width is above 0 then catches.
    auto widthWith = [](std::optional<double> minimumWidth) {
        PopupWorld world;
        Opened opened;
        Seen seen;
        closeWhenShown(&seen);
        open(contentWith({{"Speakers"}}), viewOnModel(nullptr), true, opened, minimumWidth);
        return seen.menu ? seen.menu->minimumWidth() : -1;
    };
    // The menu's own: as wide as its rows.
    const double own = widthWith(std::nullopt);
    ASSERT_GT(own, 0);
    // A minimum above the menu's own width replaces it; one that is 20 below leaves it as it was.
    EXPECT_EQ(widthWith(own + 100), own + 100);
    EXPECT_EQ(widthWith(own - 20), own);
}

TEST(QXMenuContentPopUp, LinesUpTheRowMarkedOnForAPopUpAndUnderVoiceOver)
{
    struct Case {
        const char* name;
        bool pullsDown;
        bool voiceOver;
        std::vector<popup_testing::Row> rows;
        const char* positioning;   // nullptr: none passed
        std::vector<bool> statesShown;
    };
    // A pop-up lines up the row marked on even when that row is disabled, though its state is then
    // shown as off. A pull-down passes no row unless VoiceOver runs. Under VoiceOver with no row
    // on, the first two rows, one of them disabled, are passed over and "Headset" is lined up.
    const Case cases[] = {
        {"pop-up, the second row on", false, false, {{"Speakers"}, {"Headset", true}}, "Headset", {false, true}},
        {"pop-up, the row on is disabled", false, false, {{"Speakers"}, {"Headset", true, false}}, "Headset", {false, false}},
        {"pop-up, no row on", false, false, {{"Speakers"}, {"Headset"}}, nullptr, {false, false}},
        {"pull-down, a row on", true, false, {{"Speakers", true}}, nullptr, {true}},
        {"pull-down under VoiceOver, a row on", true, true, {{"Speakers"}, {"Headset", true}}, "Headset", {false, true}},
        {"pull-down under VoiceOver, none on", true, true, {{"", false}, {"Speakers", false, false}, {"Headset"}}, "Headset",
            {false, false, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PopupWorld world;
        // Set after the world is made and before the menu opens, since the choice of row is made
        // while opening.
        MWSetVoiceOverActive(test.voiceOver);
        Opened opened;
        Seen seen;
        closeWhenShown(&seen);
        open(contentWith(test.rows), viewOnModel(nullptr), test.pullsDown, opened);
        ASSERT_EQ(menuPopUps().size(), 1u);
        EXPECT_EQ(seen.positioning, test.positioning ? test.positioning : "none");
        EXPECT_EQ(seen.states, test.statesShown);
    }
}

TEST(QXMenuContent, RemembersTheViewAndModelItsMenuWasMadeFor)
{
    PopupWorld world;
    auto model = std::make_shared<RowModel>();
    auto parent = viewOnModel(model);
    // The view gets no model of its own. The content must find the one on its parent, which is why
    // the model check below compares with the parent's.
    auto view = std::make_shared<QXView>(CGRectMake(0, 0, 30, 20));
    parent->addSubview(view);
    auto content = contentWith({{"Speakers"}});
    {
        // The scope names the view just while the menu is made. The checks after the block show
        // that the content remembered the view and model, instead of asking for the current ones
        // again.
        QXEnvironment::ViewScope scope(view);
        auto menu = makeMenu(*content);
    }
    EXPECT_EQ(content->environmentView(), view);
    EXPECT_EQ(content->environmentModel(), model);
    EXPECT_TRUE(content->opensInView());
    EXPECT_TRUE(content->opensOnModel());
    EXPECT_FALSE(environmentChanged(*content));

    // Made again with no view in scope, the same content forgets the earlier view and model.
    // Having been made in no environment, it has none that could count as changed.
    auto outside = makeMenu(*content);
    EXPECT_EQ(content->environmentView(), nullptr);
    EXPECT_EQ(content->environmentModel(), nullptr);
    EXPECT_FALSE(content->opensInView());
    EXPECT_FALSE(content->opensOnModel());
    EXPECT_FALSE(environmentChanged(*content));
}

TEST(QXMenuContent, BuildsKeepTheLastContentOnceItsEnvironmentWentAndCloseTheOpenMenu)
{
    struct Row {
        const char* name;
        std::function<void(std::shared_ptr<QXView>& view)> change;
        bool changed;
    };
    const Row rows[] = {
        {"nothing changed", [](std::shared_ptr<QXView>&) {}, false},
        {"the model changed", [](std::shared_ptr<QXView>& view) { view->vlHelper().setModel(std::make_shared<RowModel>()); }, true},
        {"the view went", [](std::shared_ptr<QXView>& view) { view.reset(); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PopupWorld world;
        // The test holds the view through this one pointer, so the row that resets it shows that
        // the content does not keep its view alive.
        auto view = viewOnModel(std::make_shared<RowModel>());
        int builds = 0;
        auto content = contentWith({{"Speakers"}}, &builds);
        std::shared_ptr<platform::appkit::Menu> menu;
        {
            QXEnvironment::ViewScope scope(view);
            menu = makeMenu(*content);
        }
        // The first build runs while the environment still stands, so that there is a last build
        // to fall back on afterwards.
        rebuild(*menu);
        ASSERT_EQ(builds, 1);
        auto first = content->lastBuild();
        ASSERT_NE(first, nullptr);

        row.change(view);
        EXPECT_EQ(environmentChanged(*content), row.changed);
        rebuild(*menu);
        // After a change the builder is not called again: the count stays at 1, and the same build
        // object fills the menu, which still shows its one row. With nothing changed the second
        // rebuild makes a new build, and the count goes to 2.
        EXPECT_EQ(builds, row.changed ? 1 : 2);
        EXPECT_EQ(content->lastBuild() == first, row.changed);
        ASSERT_EQ(menu->numberOfItems(), 1);
        EXPECT_EQ(menu->itemAtIndex(0)->title(), "Speakers");
        // Closed on the next turn, not inside the build.
        EXPECT_EQ(menu->cancelTrackingCount(), 0);
        world.menus.world.runUntilIdle();
        EXPECT_EQ(menu->cancelTrackingCount(), row.changed ? 1 : 0);
    }
}

TEST(QXMenuContent, AMenuWhoseContentIsGoneIsEmpty)
{
    PopupWorld world;
    int builds = 0;
    auto content = contentWith({{"Speakers"}}, &builds);
    auto menu = makeMenu(*content);
    // The menu does not own its content, so this destroys it. The rebuild then neither calls the
    // builder nor leaves a row behind.
    content.reset();
    rebuild(*menu);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(menu->numberOfItems(), 0);
}

TEST(QXMenuContentPopUp, WithAnotherApplicationInFrontWaitsForActivationOrTheDelay)
{
    struct Row {
        const char* name;
        std::optional<std::chrono::milliseconds> activatedAfter;
        std::chrono::milliseconds shownAfter;
    };
    // Whichever comes first shows the menu. Activation at 120 ms beats the delay of 500 ms;
    // activation at 700 ms comes when the menu has already been shown at 500 ms.
    const Row rows[] = {
        {"activated first", 120ms, 120ms},
        {"never activated", std::nullopt, 500ms},
        {"activated after the delay", 700ms, 500ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PopupWorld world;
        bringToFront(false);
        // The application object is shared, so the test counts from where it stands now instead of
        // from zero.
        const int activations = platform::appkit::Application::shared().activationCount();
        const auto start = world.menus.world.now();
        // Queued before the menu is asked for, at the same moment of the test clock as the start,
        // so both waits are measured from one point.
        if (row.activatedAfter)
            platform::dispatch::Queue::main()->after(*row.activatedAfter, [] { bringToFront(true); });
        Opened opened;
        Seen seen;
        closeWhenShown(&seen);
        // Held in a variable so that the view lives through the wait; a temporary would lose its
        // owner here as soon as open returned.
        auto view = viewOnModel(nullptr);
        open(contentWith({{"Speakers"}}), view, true, opened);
        // Deferred: the call returned with nothing on screen, and the application was asked to come forward.
        EXPECT_TRUE(QXMenuContentPopUps::hasPendingPopUp());
        EXPECT_TRUE(menuPopUps().empty());
        EXPECT_EQ(platform::appkit::Application::shared().activationCount(), activations + 1);

        // Stops one millisecond short, then takes the last one: at 119 ms nothing is shown, at 120
        // ms the menu is.
        world.menus.world.advance(row.shownAfter - 1ms);
        EXPECT_FALSE(seen.shown);
        world.menus.world.advance(1ms);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.at - start, row.shownAfter);
        // The later of the two finds nothing to show.
        world.menus.world.advance(1s);
        EXPECT_EQ(menuPopUps().size(), 1u);
        EXPECT_FALSE(QXMenuContentPopUps::hasPendingPopUp());
        EXPECT_EQ(opened.presented, (std::vector<bool> {true, false}));
    }
}

TEST(QXMenuContentPopUp, DropsRequestsWhileOneWaitsOrAMenuIsOnScreen)
{
    PopupWorld world;
    bringToFront(false);
    Opened first;
    Opened second;
    auto firstView = viewOnModel(nullptr);
    auto secondView = viewOnModel(nullptr);
    open(contentWith({{"Speakers"}}), firstView, true, first);
    open(contentWith({{"Headset"}}), secondView, true, second);
    Seen seen;
    // While the first is on screen, a third asked with the application in front is ignored.
    Opened third;
    auto thirdView = viewOnModel(nullptr);
    // The third request is made from inside the shown menu. Bringing the application forward first
    // means that it would not have to wait, so the menu on screen is what turns it away.
    closeWhenShown(&seen, [&] {
        bringToFront(true);
        open(contentWith({{"Balance"}}), thirdView, true, third);
    });
    // The application is not activated before this, so the first request is shown by the delay of
    // 500 ms running out.
    world.menus.world.advance(500ms);
    EXPECT_EQ(seen.titles, (std::vector<std::string> {"Speakers"}));
    EXPECT_EQ(menuPopUps().size(), 1u);
    EXPECT_EQ(first.presented, (std::vector<bool> {true, false}));
    // The handler of a dropped request hears nothing at all, not even false, so an owner cannot
    // wait for an answer to learn that its request was dropped.
    EXPECT_TRUE(second.presented.empty());
    EXPECT_TRUE(third.presented.empty());
    // Each request made its menu and delegate, shown or not.
    EXPECT_NE(second.delegate, nullptr);
    EXPECT_NE(third.delegate, nullptr);
}

TEST(QXMenuContentPopUp, ARequestWhoseEnvironmentChangedWhileWaitingIsNeverShown)
{
    PopupWorld world;
    bringToFront(false);
    auto view = viewOnModel(std::make_shared<RowModel>());
    Opened opened;
    open(contentWith({{"Speakers"}}), view, true, opened);
    // The view itself stays alive, so the new model alone is what drops the request.
    view->vlHelper().setModel(std::make_shared<RowModel>());
    // Well past the delay of 500 ms, at which the menu would have been shown.
    world.menus.world.advance(1s);
    EXPECT_TRUE(menuPopUps().empty());
    EXPECT_TRUE(opened.presented.empty());
    EXPECT_FALSE(QXMenuContentPopUps::hasPendingPopUp());
}

TEST(QXMenuContentPopUp, TellsTheHandlerAndTheSourceWhileTheMenuIsOnScreen)
{
    PopupWorld world;
    auto source = std::make_shared<RowModel>();
    auto view = viewOnModel(source);
    Opened opened;
    Seen seen;
    bool presentedInside = false;
    // Runs while the menu is on screen. At that moment the model must already know of the menu,
    // and the handler must have heard true but not yet false.
    closeWhenShown(&seen, [&] { presentedInside = source->menuPresented() && opened.presented == std::vector<bool> {true}; });
    open(contentWith({{"Speakers"}}), view, false, opened);
    EXPECT_TRUE(seen.presenting);
    EXPECT_TRUE(presentedInside);
    EXPECT_EQ(opened.presented, (std::vector<bool> {true, false}));
    EXPECT_FALSE(QXMenuContentPopUps::isPresentingPopUp());
    EXPECT_EQ(source->presentedLog, (std::vector<bool> {true, false}));
    // One change for the menu appearing and one for it going away.
    EXPECT_EQ(source->changes, 2);
    // The delegate went into the owner's slot and is the menu's.
    ASSERT_NE(opened.delegate, nullptr);
    ASSERT_TRUE(seen.menu);
    EXPECT_EQ(seen.menu->delegate(), opened.delegate);
    EXPECT_FALSE(seen.menu->autoenablesItems());
}

TEST(QXMenuContentPopUp, UnderVoiceOverAValueChangedByTheMenuIsPostedAfterItCloses)
{
    struct Row {
        const char* name;
        bool voiceOver;
        const char* valueAfter;
        bool posted;
    };
    // A notification needs both VoiceOver and a value that differs from the one before the menu
    // opened. "Speakers" set to "Speakers" again posts nothing.
    const Row rows[] = {
        {"changed", true, "Headset", true},
        {"unchanged", true, "Speakers", false},
        {"VoiceOver off", false, "Headset", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PopupWorld world;
        MWSetVoiceOverActive(row.voiceOver);
        auto view = viewOnModel(nullptr);
        view->setAccessibilityValue(platform::foundation::Value("Speakers"));
        Opened opened;
        // The new value is set while the menu is on screen, as picking a row would do, so the
        // value to compare with must have been taken before.
        closeWhenShown(nullptr, [&] { view->setAccessibilityValue(platform::foundation::Value(row.valueAfter)); });
        open(contentWith({{"Speakers"}, {"Headset"}}), view, false, opened);
        // The notification comes 250 ms after the menu closed: after 249 ms the list is still
        // empty, and the next millisecond brings it.
        world.menus.world.advance(249ms);
        EXPECT_TRUE(platform::appkit::AccessibilityNotifications::posted().empty());
        world.menus.world.advance(1ms);
        const auto posted = platform::appkit::AccessibilityNotifications::posted();
        ASSERT_EQ(posted.size(), row.posted ? 1u : 0u);
        if (row.posted) {
            EXPECT_EQ(posted[0].name, platform::appkit::kAccessibilityValueChangedNotification);
            EXPECT_EQ(posted[0].element.viewElement(), view);
        }
    }
}

TEST(QXMenuContent, PerformOnCurrentRunLoopRunsOnceInAnyCommonMode)
{
    PopupWorld world;
    int runs = 0;
    // The block is queued, not run in the call: the count is still 0 on the next line.
    performOnCurrentRunLoop([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    // The event tracking mode is the one that runs while a menu is tracked, and work queued for
    // the default mode alone would be held up in it. The idle run afterwards uses the default mode
    // as well and must not run the block a second time.
    platform::dispatch::RunLoop::main().runInMode(
        platform::dispatch::RunLoop::kEventTrackingMode, platform::dispatch::MonotonicClock::now(), true);
    EXPECT_EQ(runs, 1);
    world.menus.world.runUntilIdle();
    EXPECT_EQ(runs, 1);
}
