// TNQXMainPopoverControllerTests: the main popover's controller: installed once, meters on only while the popover
// stays visible, the pinned popover of the last run reopened once, pinning and unpinning for the model, bringing the
// popover forward onto a screen, the start-at-login offer under its conditions, and a source's row as a genie target.
#include "TNQXMainPopoverController.h"

#include <gtest/gtest.h>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AlertSheetAnswers.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "MWConditionalAlert.h"
#include "MWPreferences.h"
#include "MWVoiceOver.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXModelBase.h"
#include "QXPopover.h"
#include "QXView.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"

using platform::appkit::Alert;
using platform::appkit::Application;
using platform::foundation::Value;

namespace {

// Runs a real popover controller over a small markup content, with hooks that write meter
// switches, login items and tracker builds into the fixture. A test prepares defaults and flags,
// calls `make()`, which also installs the controller, then shows or hides the popover and runs the
// world until idle where the outcome comes in a later turn. The screen, the standard defaults, the
// popover's state, the hooks and the VoiceOver flag are shared by the whole process, so the
// fixture sets them up before a test and resets them after it.
class GenieRowModel : public QXModelBase {
public:
    std::string className() const override { return "GenieRowModel"; }
};

// Three rows in a list named as the applications list, 40 points each, in a body of 300 × 120.
MarkupDictionary listedRowsContent()
{
    // The name given here becomes the view's name, by which the genie test finds the row "second"
    // again.
    auto row = [](const char* name) {
        return Value(MarkupDictionary {{"nsClass", Value(QXClass("QXDrawView"))}, {"qxViewName", Value(name)},
            {"qxFlex", Value(MarkupDictionary {{"sizex", markupCGFloat(300)}, {"sizey", markupCGFloat(40)}})}});
    };
    return MarkupDictionary {
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxFlex", Value(MarkupDictionary {{"sizex", markupCGFloat(300)}, {"sizey", markupCGFloat(120)}, {"flow", Value("col")}})},
        {"qxChildren", Value(platform::foundation::Array {Value(MarkupDictionary {
                           {"nsClass", Value(QXClass("QXDrawView"))},
                           {"qxViewName", Value(TNQXMainPopoverController::kApplicationsSourceListName)},
                           {"qxFlex", Value(MarkupDictionary {{"sizex", markupCGFloat(300)}, {"sizey", markupCGFloat(120)}, {"flow", Value("col")}})},
                           {"qxChildren", Value(platform::foundation::Array {row("first"), row("second"), row("third")})},
                       })})},
    };
}

// A tracker of a list of the test's own: the updates the controller asked of it, whether replacing and how late.
class ListTracker : public TNQXSourceListTracking {
public:
    explicit ListTracker(const std::shared_ptr<platform::appkit::ScrollView>& list) : m_list(list) { }
    std::shared_ptr<platform::appkit::ScrollView> scrollView() const override { return m_list.lock(); }
    // Only notes the request and runs nothing, so a test sees the delay the controller chose and
    // how often it asked.
    void scheduleUpdate(bool replacing, double delay) override { scheduled.emplace_back(replacing, delay); }
    std::vector<std::pair<bool, double>> scheduled;

private:
    // Weak, so that the tracker does not keep alive the list whose disappearance it has to reveal;
    // `scrollView()` gives null once the list is destroyed.
    std::weak_ptr<platform::appkit::ScrollView> m_list;
};

class MainPopoverControllerTest : public ::testing::Test {
protected:
    MainPopoverControllerTest()
    {
        // The visible frame ends 25 points below the screen's top, 900 − 875; the bring-forward
        // test measures against that edge.
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        // The order matters: the suite in the scratch directory is opened, then made the standard
        // defaults, and only then is the popover's state reloaded, so that it reads from this
        // suite and not from an earlier one.
        defaults = platform::defaults::UserDefaults::suite("test.main-popover-controller", scratch.path());
        platform::defaults::standardUserDefaultsHook().install("test", [this](const auto&) { return defaults; });
        TNQXMainPopoverState::shared().reload();
        TNQXMainPopoverWindow::applicationHooks() = {};
        // The hooks read `locked` and `ownWindowOpen` when they are called, so a test can change
        // them between controllers. They capture the fixture and must be cleared before it is
        // destroyed.
        TNQXMainPopoverController::applicationHooks() = {
            .setMetersActive = [this](bool active) { meters.push_back(active); },
            .userInterfaceLocked = [this] { return locked; },
            .ownWindowOpenBesidesPopover = [this] { return ownWindowOpen; },
            .addToLoginItems = [this] { ++loginItemsAdded; },
            .makeHiddenSourceTrackers = [this](QXView&) {
                ++trackerBuilds;
                madeTrackers.push_back(std::make_shared<ListTracker>(trackedList));
                return std::vector<std::shared_ptr<TNQXSourceListTracking>> {madeTrackers.back()};
            },
        };
        // Registered classes outlast the fixture, so the later tests find the name taken and skip
        // this. A plain draw view is enough for the popover's container here.
        if (!QXIsInfoClassRegistered("TNQXMaterialContainerView"))
            QXRegisterInfoClass("TNQXMaterialContainerView", [] { return std::make_shared<QXDrawView>(); });
        Application::shared().reset();
        platform::appkit::AccessibilityNotifications::reset();
        MWSetVoiceOverActive(false);
    }
    ~MainPopoverControllerTest() override
    {
        // Held sheets are dropped before the windows go, and holding is switched off so that the
        // next test's alerts are answered again.
        platform::appkit::dropHeldAlertSheets();
        platform::appkit::holdAlertSheets(false);
        for (const auto& window : platform::appkit::applicationWindows())
            window->orderOut();
        // Work queued by the closing windows runs now, while the hooks and the defaults of this
        // test are still in place.
        world.runUntilIdle();
        MWSetVoiceOverActive(false);
        TNQXMainPopoverController::applicationHooks() = {};
        TNQXMainPopoverWindow::applicationHooks() = {};
        // Restored before the reload, so that the state no longer reads this test's suite, whose
        // hook captures the fixture.
        platform::defaults::standardUserDefaultsHook().restore("test");
        TNQXMainPopoverState::shared().reload();
        platform::appkit::Screen::setScene(nullptr);
    }

    // Installing already makes the trackers and may reopen a pinned popover. Whatever the
    // controller should find then, such as a stored record or `locked`, has to be set before this
    // call.
    std::shared_ptr<TNQXMainPopoverController> make(MarkupDictionary content = listedRowsContent())
    {
        auto controller = TNQXMainPopoverController::make(std::move(content), std::make_shared<GenieRowModel>(), CGSizeMake(300, 120));
        controller->install();
        return controller;
    }
    void storePinnedRecord(bool shown)
    {
        ASSERT_TRUE(defaults->setObject(TNQXMainPopoverState::kRecordKey,
            Value(TNQXMainPopoverState::record("u", true, shown, CGRectMake(400, 300, 320, 200)))));
        // The shared state has read its record already; without a reload it would not see the one
        // just written.
        TNQXMainPopoverState::shared().reload();
    }
    // The preferences offer the prompt: this version launched before, more than once, and not a login item.
    void offerThePrompt()
    {
        ASSERT_TRUE(defaults->setObject(MWPreferences::kLaunchCountKey, Value(5)));
        ASSERT_TRUE(defaults->setObject(MWPreferences::kVersionHighestLaunchedKey, Value("999999")));
    }
    // Returns text and priority of the announcements and passes over other notifications. An
    // announcement without either key, or with a value of another type, throws and so fails the
    // test instead of going unnoticed.
    static std::vector<std::pair<std::string, int64_t>> spoken()
    {
        std::vector<std::pair<std::string, int64_t>> said;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
            if (posted.name != platform::appkit::kAccessibilityAnnouncementRequestedNotification)
                continue;
            said.emplace_back(std::get<std::string>(posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)),
                std::get<int64_t>(posted.userInfo.at(platform::appkit::kAccessibilityPriorityKey)));
        }
        return said;
    }
    static std::vector<std::string> alertTitles()
    {
        std::vector<std::string> titles;
        for (const auto& alert : Application::shared().alerts())
            titles.push_back(alert.messageText);
        return titles;
    }

    // Declared first and so destroyed last: the defaults, lists and trackers below go while the
    // world still exists.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory scratch;
    std::shared_ptr<platform::defaults::UserDefaults> defaults;
    std::vector<bool> meters;
    bool locked = false;
    bool ownWindowOpen = false;
    int loginItemsAdded = 0;
    int trackerBuilds = 0;
    // Starts outside any window; the test of model changes puts it into one, because there its
    // place in the window decides whether the trackers are kept.
    std::shared_ptr<platform::appkit::ScrollView> trackedList = platform::appkit::ScrollView::create(CGRectMake(0, 0, 300, 120));
    std::vector<std::shared_ptr<ListTracker>> madeTrackers;
};

// A second subscription to the popover would show as doubled entries in `meters`, a second round
// of setup as a tracker count of 2.
TEST_F(MainPopoverControllerTest, InstallingTwiceFollowsThePopoverOnce)
{
    auto controller = make();
    controller->install();
    EXPECT_TRUE(controller->isInstalled());
    EXPECT_EQ(trackerBuilds, 1) << "the lists' trackers made once";
    controller->popover()->show(false);
    world.runUntilIdle();
    EXPECT_EQ(meters, std::vector<bool> {true});
    EXPECT_TRUE(controller->isShown());
    // The world is not run after this: the meters have to go off within the hide itself, whereas
    // turning them on may wait for a later turn.
    controller->popover()->hideIfAllowed(false);
    EXPECT_EQ(meters, (std::vector<bool> {true, false})) << "off at once, and once";
}

TEST_F(MainPopoverControllerTest, AModelChangeUpdatesTheTrackersAMomentLaterAndMakesThemAgainOnceTheirListIsGone)
{
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 120));
    // The list must be in a window before the controller is made, or the first model change could
    // not show that trackers are kept.
    window->contentView()->addSubview(trackedList);
    auto controller = make();
    ASSERT_EQ(trackerBuilds, 1);
    // One request, not replacing a pending update, a tenth of a second late. Comparing the whole
    // vector also proves that installing alone asked for nothing.
    const std::vector<std::pair<bool, double>> later {{false, 0.1}};
    controller->model()->modelChanged();
    EXPECT_EQ(trackerBuilds, 1) << "their list still in its window";
    EXPECT_EQ(madeTrackers[0]->scheduled, later) << "a pending update kept";

    // The fixture still owns the list, so it lives on; losing its place in the window is enough to
    // have the trackers made again.
    trackedList->removeFromSuperview();
    controller->model()->modelChanged();
    EXPECT_EQ(trackerBuilds, 2) << "made again";
    ASSERT_EQ(madeTrackers.size(), 2u);
    // The change that rebuilds the trackers also schedules the new one's update, so that change is
    // not lost on it.
    EXPECT_EQ(madeTrackers[1]->scheduled, later);
    EXPECT_EQ(controller->hiddenSourceTrackers().front(), madeTrackers[1]);
    window->close();
}

TEST_F(MainPopoverControllerTest, AShowAndAHideInOneTurnLeaveTheMetersOffAndAskNothing)
{
    // With the offer's conditions met, the absence of an alert can only come from the popover
    // being hidden again.
    offerThePrompt();
    auto controller = make();
    controller->popover()->show(false);
    controller->popover()->hideIfAllowed(false);
    world.runUntilIdle();
    // The hide reports off at once. The work left by the show runs afterwards, finds the popover
    // hidden and must not add a true.
    EXPECT_EQ(meters, std::vector<bool> {false});
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_FALSE(controller->hasShownLaunchAtLoginAlert());
}

TEST_F(MainPopoverControllerTest, APopoverLeftPinnedAndShownReopensOnceUnlessTheInterfaceIsLocked)
{
    struct Row {
        const char* what;
        bool savedShown;
        bool locked;
        bool reopens;
    };
    const Row rows[] = {
        {"pinned and shown", true, false, true},
        {"pinned and hidden", false, false, false},
        {"pinned and shown, the interface locked", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        storePinnedRecord(row.savedShown);
        // Set ahead of `make()`, since the decision to reopen falls during installation.
        locked = row.locked;
        auto controller = make();
        EXPECT_EQ(controller->popover()->isShown(), row.reopens);
        EXPECT_EQ(controller->popover()->state(), QXPopover::kStatePinned);
        // In the first row the reopening uses the record up, giving false; in the second it was
        // never saved as shown, also false; in the locked row it was saved and not used, so it
        // stays true for a later attempt.
        EXPECT_EQ(TNQXMainPopoverState::shared().reopensPinned(), row.savedShown && !row.reopens) << "consumed only by a reopening";
        if (row.reopens) {
            controller->popover()->hideIfAllowed(false);
            // Pinned again by hand, so that the refusal to reopen rests on the record being used
            // up and not on the popover having lost its pin.
            controller->popover()->setState(QXPopover::kStatePinned);
            controller->restorePinnedPresentation();
            EXPECT_FALSE(controller->popover()->isShown()) << "only once";
        }
        // This row's window and its queued work are gone before the next row stores its record.
        controller->popover()->orderOut();
        world.runUntilIdle();
    }
}

TEST_F(MainPopoverControllerTest, UnpinningClosesThePopoverAndWithVoiceOverSaysSoFirst)
{
    // Made without a models list: the controller's pin handler takes a main model as argument, and
    // pinning needs none of its sources.
    TNQXMainModel::setSharedForTesting(TNQXMainModel::make(nullptr));
    TNQXMainModel& main = TNQXMainModel::sharedForMarkup();
    for (const bool voiceOver : {false, true}) {
        SCOPED_TRACE(voiceOver ? "VoiceOver" : "no VoiceOver");
        // Each pass counts from zero, so the announcement of one pass cannot be taken for the
        // other's.
        platform::appkit::AccessibilityNotifications::reset();
        MWSetVoiceOverActive(voiceOver);
        auto controller = make();
        controller->popover()->show(false);
        // Pinning has to reach two places, the popover's own state and the shared stored one; both
        // are checked here and again after unpinning.
        controller->mainModelSetPinned(main, true);
        EXPECT_EQ(controller->popover()->state(), QXPopover::kStatePinned);
        EXPECT_TRUE(TNQXMainPopoverState::shared().isPinned());

        // What had been said when the window left the screen.
        std::optional<size_t> saidWhenClosed;
        // Takes the number of announcements at the moment the window leaves the screen. Were the
        // window closed first, it would hold 0 against 1 said. Were it never closed, the optional
        // would stay empty and differ even from 0, so the pass without VoiceOver proves the
        // closing too.
        auto closing = platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kWindowDidOrderOffScreenNotification, controller->popover().get(), nullptr,
            [&](const platform::observation::Notification&) { saidWhenClosed = spoken().size(); });
        controller->mainModelSetPinned(main, false);
        const std::vector<std::pair<std::string, int64_t>> said = spoken();
        using Said = std::vector<std::pair<std::string, int64_t>>;
        // The second value is the announcement's priority.
        const Said expected = voiceOver ? Said {{"Unpinned, closing Tonara", 90}} : Said {};
        EXPECT_EQ(said, expected);
        EXPECT_EQ(saidWhenClosed, said.size()) << "said before the window went";
        EXPECT_FALSE(controller->popover()->isShown());
        EXPECT_FALSE(TNQXMainPopoverState::shared().isPinned());

        // Unpinning again must neither speak nor close: the count stays at 1 with VoiceOver and at
        // 0 without.
        controller->mainModelSetPinned(main, false);
        EXPECT_EQ(spoken().size(), said.size()) << "an unpinned popover is left as it is";
        world.runUntilIdle();
    }
    TNQXMainModel::resetSharedForTesting();
}

TEST_F(MainPopoverControllerTest, BringingForwardMovesThePopoverOntoAScreenAndAsksForAttention)
{
    auto controller = make();
    const auto& popover = controller->popover();
    popover->show(false);
    // The origin (2000, 1200) lies wholly outside the 1440 × 900 screen, so the popover has to be
    // moved to pass.
    popover->setFrame(CGRectMake(2000, 1200, popover->frame().size.width, popover->frame().size.height), false);
    const int looks = popover->lookAtMeCount();
    // The request goes through the shared state, not through a call on the controller, so this
    // also checks that an installed controller listens to it.
    TNQXMainPopoverState::shared().bounceRequests.send(true);
    world.runUntilIdle();
    const CGRect frame = popover->frame();
    EXPECT_LE(CGRectGetMaxX(frame), 1440);
    EXPECT_LE(CGRectGetMaxY(frame), 875);
    EXPECT_TRUE(popover->isKeyWindow());
    EXPECT_EQ(popover->lookAtMeCount(), looks + 1);
}

TEST_F(MainPopoverControllerTest, TheStartAtLoginOfferComesOnlyUnderItsConditionsAndOnce)
{
    struct Row {
        const char* what;
        bool offered;
        bool ownWindowOpen;
        bool suppressed;
        bool prompts;
    };
    // Each refusing row differs from the first in one condition only, so a wrong prompt points to
    // the condition that was ignored.
    const Row rows[] = {
        {"offered, the popover alone", true, false, false, true},
        {"a first launch", false, false, false, false},
        {"another window of the application open", true, true, false, false},
        {"the user said not to ask again", true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Application::shared().reset();
        // Removes the count of 5 left by the row before. The stored version stays, so in the
        // first-launch row the absent count alone holds the offer back.
        ASSERT_TRUE(defaults->setObject(MWPreferences::kLaunchCountKey, std::nullopt));
        if (row.offered)
            offerThePrompt();
        // The key stores whether the alert may be shown, the opposite of `suppressed`, hence the
        // negation.
        MWConditionalAlertSetIsShown(TNQXMainPopoverController::kLaunchAtLoginSuppressionKey, !row.suppressed);
        ownWindowOpen = row.ownWindowOpen;
        // Keeps the sheet open and unanswered, so that its texts and buttons can be read and no
        // answer changes the defaults.
        platform::appkit::holdAlertSheets(true);
        auto controller = make();
        controller->popover()->show(false);
        world.runUntilIdle();
        EXPECT_EQ(alertTitles(), row.prompts ? std::vector<std::string> {"Start Tonara at Login?"} : std::vector<std::string> {});
        if (row.prompts) {
            const auto alerts = Application::shared().alerts();
            EXPECT_EQ(alerts.front().informativeText, "Tonara can open automatically, so your audio adjustments are always running. "
                                                      "You can adjust this anytime in Tonara’s “Settings” window.");
            EXPECT_EQ(alerts.front().buttons, (std::vector<std::string> {"Start at Login", "Start Manually"}));
            EXPECT_TRUE(alerts.front().asSheet);
            // Shown a second time by the same controller with the conditions still met: the number
            // of alerts has to stay at 1.
            controller->popover()->hideIfAllowed(false);
            controller->popover()->show(false);
            world.runUntilIdle();
            EXPECT_EQ(Application::shared().alerts().size(), 1u) << "once a run";
        }
        // The sheet is dropped before its popover is ordered out, as in the fixture's destructor.
        platform::appkit::dropHeldAlertSheets();
        controller->popover()->orderOut();
        world.runUntilIdle();
    }
}

TEST_F(MainPopoverControllerTest, TheOffersAnswersAddALoginItemOrNotAndTheBoxStopsFurtherOffers)
{
    struct Row {
        const char* what;
        int response;
        bool box;
        int added;
    };
    const Row rows[] = {
        {"Start at Login", Alert::kFirstButtonReturn, false, 1},
        {"Start Manually", Alert::kFirstButtonReturn + 1, false, 0},
        {"Start Manually, not to be asked again", Alert::kFirstButtonReturn + 1, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        offerThePrompt();
        // An earlier row may have changed the stored choice, so it is allowed again for each one.
        MWConditionalAlertSetIsShown(TNQXMainPopoverController::kLaunchAtLoginSuppressionKey, true);
        loginItemsAdded = 0;
        // Empties the list of alerts, so that exactly one title is expected in each row; the
        // answers are set only after it.
        Application::shared().reset();
        // The application takes the button's position counted from 0, the rows hold return codes:
        // "Start Manually" is the first code plus 1 and becomes 1.
        Application::shared().setAlertResponse(row.response - Alert::kFirstButtonReturn);
        Application::shared().setAlertSuppressionAnswer(row.box);
        auto controller = make();
        controller->popover()->show(false);
        world.runUntilIdle();
        ASSERT_EQ(alertTitles(), std::vector<std::string> {"Start Tonara at Login?"});
        EXPECT_EQ(loginItemsAdded, row.added);
        // The box alone decides this, whichever button was pressed: only the third row leaves the
        // key at false.
        EXPECT_EQ(MWConditionalAlertIsShown(TNQXMainPopoverController::kLaunchAtLoginSuppressionKey), !row.box);
        controller->popover()->orderOut();
        world.runUntilIdle();
    }
}

TEST_F(MainPopoverControllerTest, ASourcesGenieTargetIsItsRowWhileTheRowShows)
{
    auto controller = make();
    const auto& popover = controller->popover();
    ASSERT_EQ(controller->sourceLists().size(), 0u) << "the system list comes first: without it, none";
    auto content = std::dynamic_pointer_cast<QXView>(popover->contentView());
    ASSERT_NE(content, nullptr);
    auto second = vlSubviewWithName(*content, "second");
    ASSERT_NE(second, nullptr);
    auto source = std::make_shared<GenieRowModel>();
    // Ties the row to the source. The target is looked up by the source's address, so another
    // model of the same class does not match.
    vlElement(*second)->setBaseModel(source);
    EXPECT_FALSE(controller->genieTarget(source.get())) << "hidden popover";

    popover->show(false);
    // Asked through the window this time, which has to pass the question on to the controller.
    const std::optional<TNGenieTarget> target = popover->rowGenieTarget(source.get());
    ASSERT_TRUE(target) << "the window asks the controller";
    EXPECT_EQ(target->view.lock(), second);
    // The target is in screen coordinates: the row's bounds go to the window's first, which the
    // null view stands for, and then to the screen's.
    EXPECT_EQ(target->frame, popover->convertRectToScreen(second->convertRectToView(second->bounds(), nullptr)));
    // The temporary source lives until the end of the statement, so its address stays valid during
    // the call.
    EXPECT_FALSE(controller->genieTarget(std::make_shared<GenieRowModel>().get())) << "a source no row shows";

    second->setHidden(true);
    EXPECT_FALSE(controller->genieTarget(source.get())) << "a row out of sight, and no header";

    // Out of sight, the warp goes to the header of the row's section instead.
    auto header = std::make_shared<QXDrawView>(CGRectMake(0, 0, 300, 20));
    // The header is found by its name, and it is the applications' one because the row lies in the
    // list of that name.
    header->setVlName(TNQXMainPopoverController::kApplicationsSourceHeaderName);
    content->addSubview(header);
    const std::optional<TNGenieTarget> toHeader = controller->genieTarget(source.get());
    ASSERT_TRUE(toHeader);
    EXPECT_EQ(toHeader->view.lock(), header);
    EXPECT_EQ(toHeader->frame, popover->convertRectToScreen(header->convertRectToView(header->bounds(), nullptr)));
    // With row and header both hidden nothing is left to aim at, and the result is empty again.
    header->setHidden(true);
    EXPECT_FALSE(controller->genieTarget(source.get())) << "nor to a hidden header";
}

} // namespace
