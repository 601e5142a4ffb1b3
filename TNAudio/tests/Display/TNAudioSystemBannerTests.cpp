// TNAudioSystemBannerTests: the presenter choice, the panel, showing and hiding with the keep-alive, and what reaches the presenter.
#include "TNAudioSystemBanner.h"

#include "DisplayTestScene.h"
#include "OwnVolumeBannerPresenter.h"
#include "SystemVolumeBannerPresenter.h"
#include "TNAudioStandardDefaults.h"
#include "TNBannerUIBannerView.h"
#include "TNOSDPanel.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/HostingView.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::Pointer;
namespace systembannerui = platform::appkit::systembannerui;

namespace {

// Covers x from 544 to 896 and y from 627 to 776, with y counted upwards. The points (10, 10) and
// (100, 100) used below lie outside it.
constexpr CGRect kPlacedFrame{{544, 627}, {352, 149}};

// The banner of this process, placed at kPlacedFrame, in a world of one screen.
class BannerTest : public ::testing::Test {
protected:
    // Installs no framework, so the banner made after the reset draws with its own presenter, as
    // own() requires.
    void SetUp() override
    {
        TNAudioSystemBanner::resetShared();
        installOneScreenScene();
        Pointer::moveTo(CGPointMake(10, 10));
        // Answers with the same frame whatever size is asked for. The count tells a newly placed
        // panel from one that only got new content.
        TNAudioSystemBanner::setPlacement([this](CGSize size) -> platform::Result<CGRect> {
            ++placements;
            placedSizes.push_back(size);
            return kPlacedFrame;
        });
    }
    void TearDown() override
    {
        // The hide and the two seconds let timers and the fade-out finish while the fixture is
        // alive. The placement and the callbacks given by show() capture this fixture, so the
        // placement is cleared and the banner dropped before it is destroyed.
        TNAudioSystemBanner::shared()->hide();
        world.advance(2s);
        TNAudioSystemBanner::setPlacement(nullptr);
        // Made afresh by the next test, for its own release and framework.
        TNAudioSystemBanner::resetShared();
    }

    // Throws std::bad_cast if the system presenter was chosen.
    OwnVolumeBannerPresenter& own() { return dynamic_cast<OwnVolumeBannerPresenter&>(*banner()->presenter()); }
    std::shared_ptr<TNAudioSystemBanner> banner() { return TNAudioSystemBanner::shared(); }
    void show(double volume, const std::string& name = "Speakers", bool muted = false)
    {
        // Collects slider reports in changes; the call passes neither symbol nor icon.
        banner()->show(muted, name, std::nullopt, std::nullopt, volume, [this](double value) { changes.push_back(value); });
    }
    // The panel does not exist before the first show, hence the null check.
    bool panelVisible() { return banner()->panel() && banner()->panel()->isVisible(); }

    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    int placements = 0;
    std::vector<CGSize> placedSizes;
    std::vector<double> changes;
};

} // namespace

TEST_F(BannerTest, TwoShowsHalfASecondApartPlaceThePanelOnceAndHideOneSecondAfterTheSecond)
{
    show(0.5);
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(banner()->panel()->frame(), kPlacedFrame);
    EXPECT_FALSE(banner()->panel()->lastFrameChangeDisplayed()) << "placed without redisplay";
    // Counts shows from hidden, so the second show below, which finds the banner up, leaves it at
    // 1.
    EXPECT_EQ(banner()->generation(), 1);
    world.advance(500ms);
    show(0.6, "Headphones");
    EXPECT_EQ(placements, 1);
    EXPECT_EQ(placedSizes.at(0), CGSizeMake(352, 149));
    EXPECT_EQ(banner()->generation(), 1);
    ASSERT_TRUE(own().presenter()->content.get());
    EXPECT_EQ(own().presenter()->content.get()->value, 0.6);
    EXPECT_EQ(own().presenter()->content.get()->displayName, "Headphones");

    // From 500 ms this runs to 1499 ms, past the 1000 ms at which the first show would have hidden
    // the banner. Still showing means the second show restarted the wait.
    world.advance(999ms);
    EXPECT_TRUE(banner()->isShowing());
    world.advance(1ms);
    EXPECT_FALSE(banner()->isShowing());
    EXPECT_EQ(own().presenter()->phase.get(), TNBannerUI::SystemBannerPresenter::Phase::Dismissing);
    EXPECT_TRUE(panelVisible()) << "the panel stays while the banner animates out";
    // Long enough for the fade-out to end and the panel to be ordered out.
    world.advance(600ms);
    EXPECT_FALSE(panelVisible());
}

TEST_F(BannerTest, APointerOnTheBoxOrAHeldButtonKeepsTheBannerUpAndItLooksAgainEveryQuarterSecond)
{
    show(0.5);
    // The box is (30, 75, 292, 64) inside the panel.
    Pointer::moveTo(CGPointMake(kPlacedFrame.origin.x + 31, kPlacedFrame.origin.y + 76));
    // The automatic hide comes due now, finds the pointer one point inside the box's corner and
    // puts itself off by 250 ms.
    world.advance(1s);
    EXPECT_TRUE(banner()->isShowing());
    Pointer::moveTo(CGPointMake(kPlacedFrame.origin.x + 29, kPlacedFrame.origin.y + 76));   // Just left of the box.
    world.advance(249ms);
    EXPECT_TRUE(banner()->isShowing());
    world.advance(1ms);
    EXPECT_FALSE(banner()->isShowing()) << "hidden at the first look after the pointer left";

    show(0.5);
    Pointer::moveTo(CGPointMake(10, 10));
    Pointer::press(1);   // The right button, far from the banner: global monitors hear only left clicks.
    // Covers the due time at 1 s and the further looks at 1.25, 1.5 and 1.75 s, all with the
    // button down. After the release the next look is at 2 s.
    world.advance(1s + 750ms);
    EXPECT_TRUE(banner()->isShowing()) << "a held button keeps it up";
    Pointer::release(1);
    world.advance(250ms);
    EXPECT_FALSE(banner()->isShowing());
}

TEST_F(BannerTest, ALeftClickInAnotherApplicationHidesAtOnceButOneOnTheBannerDoesNot)
{
    show(0.5);
    // Point (100, 100) of the panel, inside the box, which spans 30 to 322 across and 75 to 139
    // up.
    Pointer::moveTo(CGPointMake(kPlacedFrame.origin.x + 100, kPlacedFrame.origin.y + 100));
    Pointer::press(0);
    Pointer::release(0);
    world.runUntilIdle();
    EXPECT_TRUE(banner()->isShowing());
    Pointer::moveTo(CGPointMake(100, 100));
    Pointer::press(0);
    Pointer::release(0);
    // Runs queued work without waiting out the second of the automatic hide, so it is the click
    // that hides the banner.
    world.runUntilIdle();
    EXPECT_FALSE(banner()->isShowing());
    EXPECT_EQ(own().presenter()->phase.get(), TNBannerUI::SystemBannerPresenter::Phase::Dismissing);
}

TEST_F(BannerTest, AShowDuringTheFadeOutKeepsThePanelAgainstTheLateCompletion)
{
    show(0.5);
    banner()->hide();
    banner()->hide();   // A second hide does nothing.
    world.advance(300ms);
    show(0.7);
    EXPECT_EQ(banner()->generation(), 2);
    EXPECT_EQ(placements, 2) << "each show from hidden places the panel";
    // The first dismissal would end about 600 ms after its hide, well within this wait, while the
    // second show's own hide is due only after a full second.
    world.advance(900ms);
    EXPECT_TRUE(panelVisible()) << "the first dismissal's completion leaves the panel";
    EXPECT_TRUE(banner()->isShowing());
}

TEST_F(BannerTest, RefreshWhileHiddenDoesNothingAtAll)
{
    // Neither a panel nor content may come of it: only show() brings a hidden banner up.
    banner()->refresh(false, "Speakers", std::nullopt, std::nullopt, 0.5, [](double) { });
    EXPECT_EQ(banner()->panel(), nullptr);
    EXPECT_FALSE(own().presenter()->content.get());

    show(0.5);
    // On a visible banner the content is replaced, but the panel is not placed again.
    banner()->refresh(true, "Speakers", std::nullopt, std::nullopt, 0.9, [](double) { });
    EXPECT_EQ(placements, 1);
    ASSERT_TRUE(own().presenter()->content.get());
    EXPECT_TRUE(own().presenter()->content.get()->isMuted);
    world.advance(999ms);
    EXPECT_TRUE(banner()->isShowing()) << "a refresh does not restart the automatic hide";
    world.advance(1ms);
    EXPECT_FALSE(banner()->isShowing());
}

TEST_F(BannerTest, WhatReachesThePresenterFollowsTheMuteTheNameAndTheImagesAtHand)
{
    // An image without pixels is enough, as the rows compare only which image arrives.
    auto icon = platform::graphics::Image::bitmap(nullptr);
    // The fields up to icon are what the caller passes; value, displayName and image are what the
    // presenter should receive.
    struct Row {
        const char* name;
        bool muted;
        std::string deviceName;
        std::optional<std::string> symbol;
        std::optional<platform::graphics::Image> icon;
        double value;
        std::optional<std::string> displayName;
        std::optional<platform::graphics::Image> image;
    };
    const Row rows[] = {
        {"a known symbol wins over the icon", false, "AirPods", "airpods", icon, 0.4, "AirPods",
            platform::graphics::Image::systemSymbol("airpods")},
        {"an unknown symbol falls back to the icon", false, "AirPods", "no.such.symbol", icon, 0.4, "AirPods", icon},
        {"muted: no value and no image", true, "AirPods", "airpods", icon, 0.0, "AirPods", std::nullopt},
        {"an empty name is no name", false, "", std::nullopt, std::nullopt, 0.4, std::nullopt, std::nullopt},
    };
    // The banner stays up from row to row, so each show must fully replace the content before it.
    // After the muted row, for instance, the value has to return from 0.0 to 0.4.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        banner()->show(row.muted, row.deviceName, row.symbol, row.icon, 0.4, [](double) { });
        auto content = own().presenter()->content.get();
        ASSERT_TRUE(content);
        EXPECT_EQ(content->value, row.value);
        EXPECT_EQ(content->isMuted, row.muted);
        EXPECT_EQ(content->displayName, row.displayName);
        EXPECT_EQ(content->deviceImage, row.image);
        EXPECT_EQ(content->range.lower, 0.0);
        EXPECT_EQ(content->range.upper, 1.0);
        EXPECT_TRUE(content->isEnabled);
        EXPECT_FALSE(content->displaysDetailedInformation);
        EXPECT_EQ(content->duration, std::nullopt);
    }
}

TEST_F(BannerTest, ASliderChangeReachesTheCallerLaterOnTheMainQueue)
{
    show(0.5);
    // The panel's content is a hosting view, and the banner view is its root; both casts must
    // succeed before the button can be pressed.
    auto hosting = std::dynamic_pointer_cast<platform::appkit::HostingView>(banner()->panel()->contentView());
    ASSERT_TRUE(hosting);
    auto view = std::dynamic_pointer_cast<TNBannerUI::BannerView>(hosting->rootView());
    ASSERT_TRUE(view);
    view->pressLouder();
    EXPECT_TRUE(changes.empty()) << "never from inside the banner's event handling";
    world.runUntilIdle();
    ASSERT_EQ(changes.size(), 1u);
    // One step is a sixteenth: 0.5 + 0.0625.
    EXPECT_DOUBLE_EQ(changes[0], 0.5625);
}

TEST_F(BannerTest, ThePanelIsANonActivatingClearPanelAboveTheMenuBarOnTheMainDisplay)
{
    show(0.5);
    auto panel = std::dynamic_pointer_cast<TNAudioOSD::TNOSDPanel>(banner()->panel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->styleMask(), platform::appkit::kWindowStyleMaskNonactivatingPanel);
    EXPECT_EQ(panel->level(), 2006);
    EXPECT_EQ(panel->collectionBehavior(), 0x40052u);
    EXPECT_EQ(panel->alphaValue(), 1.0);
    EXPECT_FALSE(panel->isOpaque());
    EXPECT_FALSE(panel->hasShadow());
    EXPECT_FALSE(panel->hidesOnDeactivate());
    EXPECT_TRUE(panel->isExcludedFromWindowsMenu());
    EXPECT_EQ(panel->backgroundColor(), platform::graphics::Color::clear());
    EXPECT_FALSE(panel->isAccessibilityElement());
    EXPECT_TRUE(panel->isAccessibilityHidden());
    // The panel can be neither key nor main, so a click on it does not take the keyboard from the
    // window in use. The next check has it report active and key appearance all the same.
    EXPECT_FALSE(panel->canBecomeKeyWindow());
    EXPECT_FALSE(panel->canBecomeMainWindow());
    EXPECT_TRUE(panel->hasActiveAppearance() && panel->hasActiveControls() && panel->hasKeyAppearance());
    EXPECT_TRUE(panel->isDeferred());
}

TEST_F(BannerTest, AFailedPlacementIsLoggedAndThePanelShowsWhereItWas)
{
    auto log = capturedDebugLog();
    banner();   // Chooses its presenter, and logs why, before the line looked for.
    log->clearLines();
    // Replaces the fixture's placement with one that fails. The error's last part, noScreen, is
    // what the log line ends with.
    TNAudioSystemBanner::setPlacement([](CGSize) -> platform::Result<CGRect> {
        return platform::Error{"OSDFrameError", 0, "noScreen"};
    });
    show(0.5);
    EXPECT_TRUE(panelVisible());
    // No frame was ever set, so the one the panel was created with remains, and the banner is
    // shown in spite of the error.
    EXPECT_EQ(banner()->panel()->frame(), CGRectMake(0, 0, 352, 149)) << "the creation frame at the screen origin";
    const auto lines = log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "TNAudioSystemBanner - failed to place banner: noScreen");
}
