// AppMenusTesting: the application's menus over the menus' simulated devices and an output group, with an
// application controller as the application's delegate and the settings in a scratch folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "DeviceSelectionController.h"
#include "TNModelSource.h"
#include "MenuItemActionHandler.h"
#include "ModifierFlagMonitor.h"
#include "OutputGroupMenuTesting.h"
#include "QuickConfigMenuTesting.h"
#include "TNAppController.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

namespace app_menus_test {

class AppMenusTest : public output_group_menu_test::OutputGroupMenuTest {
protected:
    AppMenusTest()
    {
        TNPresetGroup::registerStorableClasses();
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(defaults.path() / "settings");
        platform::appkit::Application::shared().reset();
        TNAppController::resetOncePerProcessSteps();
        TNAppController::Launch launch;
        launch.beginTour = [](std::function<void()> done) { done(); };
        launch.checkPermissions = [](std::function<void()> done) { done(); };
        controller = std::make_shared<TNAppController>(std::move(launch));
        platform::appkit::Application::shared().setDelegate(controller);
        for (const auto& list : {DeviceList::systemOutput(), DeviceList::systemInput(), DeviceList::systemEffects()})
            list->updateDevices();
        DeviceList::invalidateFilterCaches();
        TNModelSource::registerStorableClasses();
        world.runUntilIdle();
    }
    ~AppMenusTest() override
    {
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        built.reset();
        world.runUntilIdle();
        platform::appkit::Application::shared().setDelegate(nullptr);
        platform::appkit::Application::shared().reset();
        platform::appkit::Workspace::shared().reset();
        platform::appkit::RunningApplication::reset();
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }

    // The menu of `content` as rows.
    std::vector<std::string> rowsOf(MenuContent content)
    {
        built = TNMenu::makeBackingMenu("Menu", std::move(content));
        rebuild(*built);
        return quick_config_testing::rows(*built);
    }
    // The row titled `title` of the menu built last chosen; its action has run.
    void choose(const std::string& title, platform::appkit::Menu* in = nullptr)
    {
        platform::appkit::Menu& menu = in ? *in : *built;
        auto item = menu.itemWithTitle(title);
        ASSERT_TRUE(item) << title;
        ASSERT_TRUE(MenuItemActionHandler::shared()->performActionFor(*item, false)) << title;
        world.advance(std::chrono::milliseconds(1));
    }
    void holdOption(bool held)
    {
        ModifierFlagMonitor::shared().modifiersPressed.set(held ? ModifierFlagMonitor::kOptionKeyMask : 0);
    }
    void makeSystemOutput(const std::string& uid)
    {
        ASSERT_TRUE(devices.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, device(uid)->deviceID()));
        world.runUntilIdle();
    }

    platform::defaults::testing::ScratchDirectory defaults;
    std::shared_ptr<TNAppController> controller;
    std::shared_ptr<platform::appkit::Menu> built;
};

} // namespace app_menus_test
