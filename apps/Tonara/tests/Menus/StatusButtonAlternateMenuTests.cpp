// StatusButtonAlternateMenuTests: the status item's alternate menu: only the main menu while the interface is locked;
// the current output as its plain row or as the output group whose device it is, left out of the list below; the
// volume row as a source row's, following the output's volume and muting it; the Vedid Uvazods item disabled with none; Return and Space on the volume row toggling the output's mute and saying so,
// a mute under VoiceOver with a rejection text waiting for the question, other keys left to the menu.
#include "StatusButtonAlternateMenu.h"

#include <gtest/gtest.h>

#include <functional>

#include "AppMainMenu.h"
#include "AppMenusTesting.h"
#include "HotkeyRecorderTesting.h"
#include "MWVoiceOver.h"
#include "ModelsList.h"
#include "HDXDeviceManager.h"
#include "RLYOverrideKeys.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "TNModelSource.h"
#include "QXInfo.h"
#include "QXView.h"
#include "TNQXContextMenuBuilderActionButtonView.h"
#include "TNQXVolumeSliderView.h"
#include "VolumeController.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/Seconds.h"

using namespace app_menus_test;
using platform::appkit::Event;
using platform::appkit::EventType;
using Rows = std::vector<std::string>;
using platform::foundation::Value;

namespace {

const Rows kMainMenu {"Settings…  , ⌘", "Permissions…", "---", "Audio Devices  d ⇧⌘", "Output Groups  g ⇧⌘", "Alerts", "---", "Help",
    "Check for Updates…", "About Tonara", "---", "Quit Tonara  q ⌘"};

Rows followedByMainMenu(Rows panel)
{
    panel.insert(panel.end(), kMainMenu.begin(), kMainMenu.end());
    return panel;
}

class AlternateMenu : public AppMenusTest {
protected:
    Rows menuRows() { return rowsOf([] { return StatusButtonAlternateMenu().view(); }); }
};

// The system output on speakers that can be muted, as the application's device layer runs.
class VolumeRowKeys : public ::testing::Test {
protected:
    VolumeRowKeys()
    {
        vlDoSwizzle();
        HDXDeviceManager::resetSharedDeviceManager();
        devices.start();
        devices.world.runUntilIdle();
        TNModelSource::registerStorableClasses();
        // The fixed output source lives for the process: it follows this test's speakers, not an earlier test's.
        TNModelSource::output()->deviceSelection()->setSelectedDevices({devices.device("Speakers", false)});
        devices.world.runUntilIdle();
        platform::appkit::Application::shared().reset();
        platform::appkit::AccessibilityNotifications::reset();
        rejection = volume()->VOMuteRejection;
        volume()->VOMuteRejection.reset();
        volume()->setMuted(false);
        devices.world.runUntilIdle();
    }
    ~VolumeRowKeys() override
    {
        volume()->VOMuteRejection = rejection;
        volume()->setMuted(false);
        MWSetVoiceOverActive(false);
        devices.world.runUntilIdle();
        platform::appkit::AccessibilityNotifications::reset();
        platform::appkit::Application::shared().reset();
    }
    static std::shared_ptr<VolumeController> volume() { return TNModelSource::output()->volumeController(); }
    bool press(uint16_t code, EventType type = EventType::KeyDown)
    {
        const bool taken = StatusButtonAlternateMenu::handleVolumeRowEvent(Event::keyEvent(type, {}, 0, 0, 0, "", "", false, code));
        devices.world.runUntilIdle();
        return taken;
    }

    devices_test::DeviceTestWorld devices {devices_test::kWorld, false};
    std::optional<std::string> rejection;
};

} // namespace

TEST_F(AlternateMenu, LockedItHoldsOnlyTheMainMenu)
{
    controller->lockUserInterface();
    Rows locked = kMainMenu;
    for (size_t index : {1, 3, 4})
        locked[index] += "  off";
    EXPECT_EQ(menuRows(), locked);
}

TEST_F(AlternateMenu, TheCurrentOutputStandsAboveTheListThatLeavesItOut)
{
    EXPECT_EQ(menuRows(),
        followedByMainMenu({"Output Device  off", "", "MacBook Speakers  on", "---", "Buds", "⚠️ Encoder", "Studio 8", "Room 1", "Room 2",
            "---", "Input Device  off", "Microphone  on", "---", "Vedid Uvazods  off", "---"}));

    // An output group's device: the group stands for it, its device left out of the list.
    // Expanded, the group's section lists its members below its header.
    TNOutputGroupList::shared()->setGroups({group});
    group->setExpandedInMenu(true);
    makeSystemOutput("Studio8");
    EXPECT_EQ(StatusButtonAlternateMenu::groupOfOutput(device("Studio8")), group);
    const Rows rows = menuRows();
    ASSERT_GE(rows.size(), 11u);
    EXPECT_EQ(Rows(rows.begin() + 2, rows.begin() + 11),
        (Rows {"Studio 8  on", "Buds", "MacBook Speakers", "---", "Buds", "⚠️ Encoder", "MacBook Speakers", "Room 1", "Room 2"}));
    EXPECT_FALSE(StatusButtonAlternateMenu::groupOfOutput(device("BuiltIn")));
}

TEST_F(AlternateMenu, TheVolumeRowIsTheOutputsOwnRowAndFollowsItsVolumeAndMute)
{
    menuRows();
    auto item = built->itemAtIndex(1);
    ASSERT_TRUE(item);
    std::shared_ptr<platform::appkit::View> row = item->view();
    ASSERT_TRUE(row) << "the row below the output's header hosts the volume row";
    TNQXVolumeSliderView* slider = nullptr;
    platform::appkit::View* mute = nullptr;
    const std::function<void(platform::appkit::View&)> walk = [&](platform::appkit::View& view) {
        if (auto* found = dynamic_cast<TNQXVolumeSliderView*>(&view))
            slider = found;
        const auto* markup = dynamic_cast<QXView*>(&view);
        const Value* checks = markup && markup->vlInfo() ? markup->vlInfo()->objectForKey("axCheckedKeyPath") : nullptr;
        if (checks && *checks == Value("muted"))
            mute = &view;
        for (const auto& subview : view.subviews())
            walk(*subview);
    };
    walk(*row);
    ASSERT_TRUE(slider) << "the source row's volume slider, not a plain one";
    ASSERT_TRUE(mute) << "the source row's mute button beside it";
    EXPECT_EQ(slider->accessibilityTitle(), std::optional<std::string>("Volume"));
    std::shared_ptr<VolumeController> volume = TNModelSource::output()->volumeController();
    ASSERT_TRUE(volume);
    for (double level : {0.25, 0.75}) {
        SCOPED_TRACE(level);
        volume->setVolume(level);
        world.runUntilIdle();
        EXPECT_NEAR(slider->knobValue(), volume->volume(), 0.01);
    }
    auto* muteButton = dynamic_cast<TNQXContextMenuBuilderActionButtonView*>(mute);
    ASSERT_TRUE(muteButton);
    // Its mute button acts on the output it stands in the menu for.
    for (bool muted : {true, false}) {
        SCOPED_TRACE(muted);
        EXPECT_TRUE(muteButton->accessibilityPerformPress());
        world.runUntilIdle();
        EXPECT_EQ(volume->muted(), muted);
    }
}

TEST_F(AlternateMenu, TheVedidUvazodsItemIsEnabledOnlyWithOne)
{
    ModelsList::registerStorableClass();
    auto config = TNQuickConfig::create();
    config->setName("Evening");
    TNPresetGroupList::quickConfigs()->addPresetAndSave(config);
    const Rows rows = menuRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Vedid Uvazods"), rows.end());
    auto item = built->itemWithTitle("Vedid Uvazods");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->hasSubmenu());
}

TEST_F(VolumeRowKeys, ReturnAndSpaceToggleTheOutputsMute)
{
    using platform::appkit::kVK_Return;
    using platform::appkit::kVK_Space;
    using platform::appkit::kVK_Tab;
    MWSetVoiceOverActive(true);
    EXPECT_FALSE(press(kVK_Tab)) << "left to the menu";
    EXPECT_FALSE(press(kVK_Return, EventType::KeyUp));
    EXPECT_FALSE(volume()->muted());

    EXPECT_TRUE(press(kVK_Return));
    EXPECT_TRUE(volume()->muted());
    EXPECT_TRUE(press(kVK_Space));
    EXPECT_FALSE(volume()->muted());
    devices.world.advance(platform::dispatch::durationFromSeconds(0.2));
    EXPECT_EQ(recorder_testing::announcements(),
        (std::vector<std::pair<std::string, int64_t>> {{"Output muted", 50}, {"Output unmuted", 50}}));
}

TEST_F(VolumeRowKeys, AMuteUnderVoiceOverWithARejectionTextWaitsForTheQuestion)
{
    MWSetVoiceOverActive(true);
    volume()->VOMuteRejection = "Output";
    platform::appkit::Application::shared().setAlertResponse(0);   // "Cancel"
    EXPECT_TRUE(press(platform::appkit::kVK_Return));
    EXPECT_FALSE(volume()->muted()) << "the question was answered Cancel";
    const auto alerts = platform::appkit::Application::shared().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front().messageText, "Are you sure you want to mute “Output”?");
    devices.world.advance(platform::dispatch::durationFromSeconds(0.2));
    EXPECT_TRUE(recorder_testing::announcements().empty()) << "nothing changed, nothing said";

    // Unmuting never asks.
    volume()->setMuted(true);
    devices.world.runUntilIdle();
    EXPECT_TRUE(press(platform::appkit::kVK_Space));
    EXPECT_FALSE(volume()->muted());
    EXPECT_EQ(platform::appkit::Application::shared().alerts().size(), 1u);
}
