// TNOutputGroupMenuView: one output group as a section of a device menu: its header row, chosen to make the group's
// device the selection's, and while the group is expanded in menus one row per member with its volume in the group.
#pragma once

// The header's model and the members' row models live in the menu's state,
// so rebuilds keep them: a member's model is filed under the group's uuid
// followed by the device's UID and never dropped, so two groups sharing a
// device have two. A section built inside an open menu observes at once;
// built while closed, no member follows its device. The header carries the
// check mark exactly when the selection holds the group's device, and its
// identity is that device's, the same at every build. A failed choice of the
// group goes only to the debug log. Main thread, as menus are built.
//
//     DeviceMenu::setOutputGroupRow([](auto group, auto selection) { return TNOutputGroupMenuView(group, selection).view(); });

#include <map>
#include <memory>
#include <string>

#include "MenuItem.h"
#include "MenuView.h"
#include "platform/Concurrency/Async.h"

class DeviceSelectionController;
class HDXDevice;
class TNOutputGroup;
class TNQXOutputGroupDeviceModel;
class TNQXOutputGroupMenuHeaderModel;

namespace platform::appkit {
class Menu;
}

// The member row models of one section, by group uuid and device UID.
struct SubdeviceModelCache {
    std::map<std::string, std::shared_ptr<TNQXOutputGroupDeviceModel>> models;
};

class TNOutputGroupMenuView : public MenuComponent<TNOutputGroupMenuView> {
public:
    static constexpr double kHeaderWidth = 250;
    static constexpr double kMemberWidth = 365;
    static constexpr double kRowHeight = 22;

    TNOutputGroupMenuView(std::shared_ptr<TNOutputGroup> group, std::shared_ptr<DeviceSelectionController> deviceSelection)
        : m_group(std::move(group))
        , m_deviceSelection(std::move(deviceSelection))
    {
    }

    AnyMenuView body() const override;

    // The device menus show every output group through this view from now on.
    static void install();

    // The menu being built, or the placeholder menu where the build has none.
    static std::shared_ptr<platform::appkit::Menu> builtMenu();
    // Whether that menu's delegate is ours and reports it open.
    static bool isMenuOpen();
    // A member's key in the cache.
    static std::string memberKey(const TNOutputGroup& group, const HDXDevice& device);

    // The member row model announces its device's changes from now on (none once the device went), once at the end.
    static void subscribeMemberModel(const std::shared_ptr<TNQXOutputGroupDeviceModel>& model);
    static void dropMemberSubscription(const std::shared_ptr<TNQXOutputGroupDeviceModel>& model);

    // The header's action: the selection made exactly the group's device; a failure is logged.
    static platform::concurrency::Async<void> selectGroupDevice(
        std::shared_ptr<TNOutputGroup> group, std::shared_ptr<DeviceSelectionController> deviceSelection);

private:
    AnyMenuView headerItem(const std::shared_ptr<TNQXOutputGroupMenuHeaderModel>& header) const;
    AnyMenuView memberItem(SubdeviceModelCache& cache, const std::shared_ptr<HDXDevice>& device, bool open) const;

    std::shared_ptr<TNOutputGroup> m_group;
    std::shared_ptr<DeviceSelectionController> m_deviceSelection;
};
