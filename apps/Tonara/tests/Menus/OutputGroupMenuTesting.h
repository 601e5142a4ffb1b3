// OutputGroupMenuTesting: an output group over the menus' simulated devices (its device the eight-channel interface,
// the built-in output and the earbuds its members), the system output's selection, a backing menu holding just the
// group's section, and a menu that counts the rebuilds asked of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "DeviceMenuTestWorld.h"
#include "DeviceSelectionController.h"
#include "MenuGroup.h"
#include "MenuRebuilding.h"
#include "NSBackingMenu.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNOutputGroupMenuView.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXOutputGroupMenuHeaderModel.h"
#include "apps/Tonara/tools/ApplicationDrawing.h"
#include "platform/AppKit/Menu.h"

namespace output_group_menu_test {

inline constexpr const char* kUnreachableUID = "com.velmora.Relaydock::Attic";

class RebuildCountingMenu : public platform::appkit::Menu, public MenuRebuilding {
public:
    static std::shared_ptr<RebuildCountingMenu> create() { return std::shared_ptr<RebuildCountingMenu>(new RebuildCountingMenu()); }
    void rebuild() override { ++rebuilds; }
    void rebuildCoealesced() override { ++rebuilds; }
    int rebuilds = 0;

private:
    RebuildCountingMenu() : Menu("Counting") { }
};

class OutputGroupMenuTest : public device_menu_test::DeviceMenuTest {
protected:
    // With a receiver the system hides, which is never reachable.
    OutputGroupMenuTest() : DeviceMenuTest(2, true)
    {
        tools::installApplicationDrawing();
        TNOutputGroupList::shared()->reset();
        group = makeGroup("Studio8", {"BuiltIn", device_menu_test::kEarbudsUID});
        selection = DeviceSelectionController::create(DeviceList::systemOutput(), false, [this] { return device("BuiltIn"); });
        world.runUntilIdle();
    }
    ~OutputGroupMenuTest() override
    {
        if (menu && delegate->menuOpen())
            delegate->menuDidClose(*menu);
        world.advance(std::chrono::milliseconds(500));
        TNOutputGroupList::shared()->reset();
    }

    std::shared_ptr<TNOutputGroup> makeGroup(const std::string& uid, const std::vector<std::string>& members)
    {
        auto made = TNOutputGroup::make(device(uid));
        TNOutputGroup::Members devices;
        for (const std::string& member : members)
            devices.push_back(device(member));
        made->setDevices(std::move(devices));
        return made;
    }

    // A backing menu of `groups`' sections, not yet built.
    void makeMenu(std::vector<std::shared_ptr<TNOutputGroup>> groups = {})
    {
        if (groups.empty())
            groups = {group};
        menu = TNMenu::makeBackingMenu("Devices", [this, groups] {
            std::vector<AnyMenuView> sections;
            for (const auto& shown : groups)
                sections.push_back(TNOutputGroupMenuView(shown, selection).view());
            return MenuGroup::build(sections);
        });
        menu->setDelegate(delegate);
    }
    void openMenu()
    {
        if (!menu)
            makeMenu();
        delegate->menuWillOpen(*menu);
        world.runUntilIdle();
    }
    void closeMenu()
    {
        delegate->menuDidClose(*menu);
        world.runUntilIdle();
    }

    // The models the menu's state holds.
    template<typename Model>
    std::vector<std::shared_ptr<Model>> stored() const
    {
        std::vector<std::shared_ptr<Model>> found;
        auto* backing = dynamic_cast<NSBackingMenu*>(menu.get());
        if (!backing || !backing->environemnt().storage)
            return found;
        for (const auto& [key, value] : *backing->environemnt().storage)
            if (const auto* held = std::any_cast<std::shared_ptr<Model>>(&value))
                found.push_back(*held);
        return found;
    }
    std::shared_ptr<TNQXOutputGroupMenuHeaderModel> header() const
    {
        const auto headers = stored<TNQXOutputGroupMenuHeaderModel>();
        return headers.empty() ? nullptr : headers.front();
    }
    std::vector<std::shared_ptr<TNQXOutputGroupDeviceModel>> memberModels() const
    {
        std::vector<std::shared_ptr<TNQXOutputGroupDeviceModel>> models;
        for (const auto& cache : stored<SubdeviceModelCache>())
            for (const auto& [key, model] : cache->models)
                models.push_back(model);
        return models;
    }

    std::shared_ptr<TNOutputGroup> group;
    std::shared_ptr<DeviceSelectionController> selection;
    std::shared_ptr<TNMenuDelegate> delegate = std::make_shared<TNMenuDelegate>();
    std::shared_ptr<platform::appkit::Menu> menu;
};

} // namespace output_group_menu_test
