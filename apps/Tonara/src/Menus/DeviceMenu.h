// DeviceMenu: the devices one selection chooses from, as a section of a menu: the selection's placeholder, the
// local devices, the network receivers (a long list cut short behind "Show More…"), the output groups and the item
// that creates or edits them.
#pragma once

// Every build asks the selection's list afresh, leaving out `hiding` and,
// for an input list, the receivers, the group header and the create item.
// A list of 16 or more receivers shows 10 (the connecting, connected and
// selected ones first), then "Show More…"; 15 or fewer are shown whole.
// Choosing a local device selects it; choosing a receiver marks it
// activating, makes it the display device and, for a system selection,
// records the pick and brings its virtual device up visible before
// selecting it; the mark is cleared however that ends. While the menu is
// open the receivers are browsed and Bluetooth scanned, each build's start
// matched by its own stop when the menu closes; the device manager, the
// receivers and the scanner rebuild it (coalesced). Main thread.
//
//     DeviceMenu output(DeviceSelectionController::systemOutput(), {}, false, false);
//     AnyMenuView section = output.view();      // in the body of the menu that holds it

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "MenuItem.h"
#include "MenuView.h"
#include "platform/Concurrency/Async.h"

class DeviceSelectionController;
class HDXDevice;
class TNOutputGroup;

class DeviceMenu : public MenuComponent<DeviceMenu> {
public:
    using DevicePtr = std::shared_ptr<HDXDevice>;
    using DeviceSet = std::set<DevicePtr>;

    // Up to this many receivers are shown whole; a longer list shows kShortNetworkList.
    static constexpr size_t kWholeNetworkList = 15;
    static constexpr size_t kShortNetworkList = 10;

    DeviceMenu(std::shared_ptr<DeviceSelectionController> selection, DeviceSet hiding, bool showGroupHeaders,
        bool showsCreateOutputGroup)
        : m_selection(std::move(selection))
        , m_hiding(std::move(hiding))
        , m_showGroupHeaders(showGroupHeaders)
        , m_showsCreateOutputGroup(showsCreateOutputGroup)
    {
    }

    AnyMenuView body() const override;

    // How many of `count` receivers are shown before "Show More…".
    static size_t networkLimit(size_t count);
    // The receivers with the connecting, connected and selected ones first, the rest in their order.
    static std::vector<DevicePtr> priorityFirst(const std::vector<DevicePtr>& devices, const DevicePtr& selected);
    // The row the selection's list starts with: the no-redirect device for a
    // source's list, the system-output tracker for the sound-effects list
    // unless that follows the preferred order; none otherwise.
    static DevicePtr placeholderDevice(const DeviceSelectionController& selection);

    // The actions of the rows.
    static platform::concurrency::Async<void> chooseDevice(DevicePtr device, std::shared_ptr<DeviceSelectionController> selection);
    static platform::concurrency::Async<void> activateNetworkDevice(DevicePtr device, std::shared_ptr<DeviceSelectionController> selection);
    // "Create an Output Group…" makes "New Group" with its name being edited;
    // "Edit Output Groups…" finds the group of the selected device, if any.
    // Either way the group (or none) goes to the Output Groups window.
    static void createOrEditOutputGroups(const std::shared_ptr<DeviceSelectionController>& selection);

    // What this area asks of the layers above, each installed by them.
    // Brings a receiver's virtual device up; none: the route framework's activateVAD.
    using ActivateVirtualDevice = std::function<platform::concurrency::Async<void>(DevicePtr device, bool visible)>;
    static void setActivateVirtualDevice(ActivateVirtualDevice activate);
    // The row of an output group's device: the group's own menu view; none:
    // a plain row of the device whose choice does nothing.
    using OutputGroupRow = std::function<AnyMenuView(const std::shared_ptr<TNOutputGroup>& group,
        const std::shared_ptr<DeviceSelectionController>& selection)>;
    static void setOutputGroupRow(OutputGroupRow row);
    // Brings the application forward and shows the Output Groups window on the group (or as it is, for none).
    using ShowOutputGroups = std::function<void(const std::shared_ptr<TNOutputGroup>& group)>;
    static void setShowOutputGroups(ShowOutputGroups show);

private:
    AnyMenuView row(const DevicePtr& device, MenuItemAction action) const;
    AnyMenuView networkSection(const std::vector<DevicePtr>& network) const;
    AnyMenuView createOrEditItem() const;

    std::shared_ptr<DeviceSelectionController> m_selection;
    DeviceSet m_hiding;
    bool m_showGroupHeaders;
    bool m_showsCreateOutputGroup;
};
