// DeviceMenuItemView: one device as a menu row: its icon (a spinner while it connects), its name and battery
// read-out, the check mark of the selection, and a submenu of its data sources when it has two or more.
#pragma once

// The row's model lives in the menu's state, so a rebuild keeps it; it
// follows the device while the menu is open (TNQXDeviceMenuRowModel). A
// row built inside a menu already open starts following at once. Choosing
// the row runs the owning menu's action; choosing a source sets it on the
// device first. An action's failure goes to the error window, a
// cancellation nowhere. Main thread, as menus are built.
//
//     DeviceMenuItemView row(headphones, DeviceSelectionController::systemOutput(), choose);
//     AnyMenuView item = row.view();               // in a device menu's body

#include <memory>
#include <string>
#include <vector>

#include "MenuItem.h"
#include "MenuView.h"
#include "QXMarkupNode.h"

class DeviceSelectionController;
class HDXDevice;
class TNQXDeviceMenuRowModel;

class DeviceMenuItemView : public MenuComponent<DeviceMenuItemView> {
public:
    static constexpr double kFaceWidth = 260;
    static constexpr double kFaceHeight = 22;

    DeviceMenuItemView(std::shared_ptr<HDXDevice> device, std::shared_ptr<DeviceSelectionController> selection,
        MenuItemAction action)
        : m_device(std::move(device))
        , m_selection(std::move(selection))
        , m_action(std::move(action))
    {
    }

    AnyMenuView body() const override;

    const std::shared_ptr<HDXDevice>& device() const { return m_device; }

    // The face: icon slot, name, battery read-out and a spacer, 8 apart, bound to the row model's keys.
    static QXMarkupNode rowMarkup();
    // The identity a device's row is filed under: the device object.
    static MenuIdentity identityOf(const HDXDevice& device);
    // One item per source, the current one checked; none for fewer than two.
    static AnyMenuView sourceItems(const std::shared_ptr<HDXDevice>& device, const MenuItemAction& action);
    // `action` awaited, its failure reported (a cancellation not).
    static MenuItemAction reporting(MenuItemAction action);

private:
    std::shared_ptr<HDXDevice> m_device;
    std::shared_ptr<DeviceSelectionController> m_selection;
    MenuItemAction m_action;
};
