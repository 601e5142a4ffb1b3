// DeviceMenu: the sections of a device menu, the network list's limit and order, the rows' actions, the output
// groups' item and the browsing while the menu is open.
#include "DeviceMenu.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "DeviceList.h"
#include "DeviceMenuItemView.h"
#include "DeviceSelectionController.h"
#include "ForEachMenuItem.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MenuGroup.h"
#include "MenuHeader.h"
#include "MenuObservable.h"
#include "MenuSeparator.h"
#include "MenuState.h"
#include "MenuViewEnvironment.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "RLYVirtualDeviceActivation.h"
#include "SystemDevicePicks.h"
#include "TNBluetooth.h"
#include "TNMenuDelegate.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNPreferences.h"
#include "platform/AppKit/Menu.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"

using platform::concurrency::Async;
using DevicePtr = DeviceMenu::DevicePtr;

namespace {

// Hooks that are empty until a setter fills them. Callers test each before use: without one,
// activation falls back to activateVAD, a group's device gets a plain row, and no Output Groups
// window is shown.
struct Seams {
    DeviceMenu::ActivateVirtualDevice activate;
    DeviceMenu::OutputGroupRow groupRow;
    DeviceMenu::ShowOutputGroups showGroups;
};

// A function-local static is constructed on first use, so a setter may run at any point of
// start-up. The one set serves all device menus.
Seams& seams()
{
    static Seams installed;
    return installed;
}

// What rebuilds a device menu as devices come and go: the device manager, the
// receivers and the Bluetooth scanner. One per menu and place, kept in the
// menu's state, so a rebuild subscribes nothing new.
class DeviceMenuObservers {
public:
    // Called on each build, but only the first call subscribes. It has to run during a build,
    // because it takes the current environment as the one to rebuild later.
    void attachOnce()
    {
        if (m_attached)
            return;
        m_attached = true;
        const MenuViewEnvironment environment = MenuViewEnvironment::current();
        m_bluetooth.emplace(TNBluetooth::shared(), true);
        // The environment is copied into the callback, which may fire long after this build has
        // ended. The returned cancellable must be kept, as dropping it ends the subscription.
        m_manager = objectWillChange(*HDXDeviceManager::sharedDeviceManager()).publisher().sink(
            [environment](const platform::combine::Void&) { environment.rebuildCoalesced(); });
        m_receivers = RLYDeviceList::shared()->observeAvailableDevices(
            [environment] { environment.rebuildCoalesced(); }, [](const RLYDeviceSet&) { });
    }

private:
    bool m_attached = false;
    std::optional<MenuObservable<TNBluetooth>> m_bluetooth;
    platform::combine::AnyCancellable m_manager;
    // Keeps the receiver observer referenced for as long as this object lives.
    std::shared_ptr<RLYDeviceList::Observer> m_receivers;
};

// Browses and scans while the menu the build was for stays open: one start,
// then its own stop once the delegate reports it closed (or goes).
Async<void> browseWhileOpen(std::weak_ptr<platform::appkit::Menu> weakMenu)
{
    std::shared_ptr<platform::appkit::Menu> menu = weakMenu.lock();
    if (!menu)
        menu = MenuViewEnvironment::placeholderMenu();
    std::weak_ptr<TNMenuDelegate> delegate = std::dynamic_pointer_cast<TNMenuDelegate>(menu->delegate());
    // Lets go of the menu before the wait, so this task does not keep it alive; from here only the
    // weak delegate is used.
    menu = nullptr;
    // Leaves before anything is started: the stops at the end must pair with starts made here, not
    // with those of another build.
    if (delegate.expired())
        co_return;
    RLYDeviceList::shared()->startBrowsing();
    TNBluetooth::shared()->beginVisibleDiscovery();
    try {
        // Asks every 100 ms whether the menu is still open. The strong reference is dropped before
        // each sleep, so the delegate can go away meanwhile, which ends the loop too.
        for (auto open = delegate.lock(); open && open->menuOpen(); open = delegate.lock()) {
            open = nullptr;
            co_await platform::concurrency::sleep(std::chrono::milliseconds(100));
        }
    } catch (...) {
        // A cancelled sleep ends the looking as a closed menu does.
    }
    // Reached after a close, a vanished delegate or a cancelled sleep, as the catch swallows the
    // exception; each start above therefore gets its stop.
    RLYDeviceList::shared()->stopBrowsing();
    TNBluetooth::shared()->endVisibleDiscovery();
}

Async<void> nothing()
{
    co_return;
}

// The selected device is matched by address, so a null selection matches nothing and the
// connection state alone decides.
bool isPriorityDevice(const HDXDevice& device, const DevicePtr& selected)
{
    return connecting(device) || connectionState(device) == RLYDeviceConnectionState::connected || &device == selected.get();
}

} // namespace

void DeviceMenu::setActivateVirtualDevice(ActivateVirtualDevice activate)
{
    seams().activate = std::move(activate);
}

void DeviceMenu::setOutputGroupRow(OutputGroupRow row)
{
    seams().groupRow = std::move(row);
}

void DeviceMenu::setShowOutputGroups(ShowOutputGroups show)
{
    seams().showGroups = std::move(show);
}

// The gap between the two constants keeps the toggle worthwhile: 15 receivers give 15, while 16
// give 10 and leave six behind "Show More…", so it never hides just one or two.
size_t DeviceMenu::networkLimit(size_t count)
{
    return count <= kWholeNetworkList ? count : kShortNetworkList;
}

std::vector<DevicePtr> DeviceMenu::priorityFirst(const std::vector<DevicePtr>& devices, const DevicePtr& selected)
{
    std::vector<DevicePtr> ordered = devices;
    // The partition is stable, so both halves keep their order: A, B (connected), C, D (selected)
    // become B, D, A, C. It works on a copy and leaves the caller's list alone.
    std::stable_partition(ordered.begin(), ordered.end(), [&](const DevicePtr& device) { return isPriorityDevice(*device, selected); });
    return ordered;
}

DevicePtr DeviceMenu::placeholderDevice(const DeviceSelectionController& selection)
{
    if (selection.deviceList() == DeviceList::applications())
        return noRedirectDevice();
    if (selection.deviceList() == DeviceList::systemEffects() && !TNPreferences::shared()->preferredSFXDeviceSorting.get())
        return trackSystemEffectsDevice();
    return nullptr;
}

// The parameters are taken by value because a coroutine can outlive its caller's variables; the
// selection is handed a set holding this one device.
Async<void> DeviceMenu::chooseDevice(DevicePtr device, std::shared_ptr<DeviceSelectionController> selection)
{
    DeviceSet chosen;
    chosen.insert(std::move(device));
    co_await selection->userSetSelectedDevices(std::move(chosen));
}

// Works in a fixed order: record the pick, mark the device, make it the display device, await the
// virtual device, then select. Selections other than system output and sound effects skip the pick
// and the activation.
Async<void> DeviceMenu::activateNetworkDevice(DevicePtr device, std::shared_ptr<DeviceSelectionController> selection)
{
    installObservers(device);
    const std::string uid = selection->uuid();
    const bool systemSelection = uid == DeviceSelectionController::systemOutput()->uuid()
        || uid == DeviceSelectionController::soundEffects()->uuid();
    if (systemSelection) {
        // Sound effects is tested first, so its role wins whatever kind of device is chosen; only
        // otherwise does the device's direction decide.
        const PriorityDeviceKey role = selection == DeviceSelectionController::soundEffects() ? PriorityDeviceKey::soundEffects()
            : device->isInput()                                                             ? PriorityDeviceKey::input()
                                                                                            : PriorityDeviceKey::output();
        // Written before the first wait and not undone if the activation fails.
        systemDevicePicks()[role] = device;
    }
    // The mark is set only when there is something to wait for: a receiver not yet connected or,
    // for a system selection, one still hidden. A connected, visible receiver is selected without
    // it.
    if (!device->isConnected() || (systemSelection && device->isHidden()))
        setActivating(*device, true);
    // Set before the wait so that the menu can show the choice at once, and so that the check
    // after the activation has something to compare with.
    selection->setDisplayDevice(device);
    selection->modelChanged();
    selection->updateConnecting();
    // The mark comes off however the activation ends.
    std::exception_ptr failure;
    try {
        if (systemSelection) {
            if (seams().activate)
                co_await seams().activate(device, true);
            else
                co_await activateVAD(device, true);
        }
        // The user may have chosen again during the wait. If A is chosen and then B, A finds B as
        // the display device when it finishes and does not select itself, so the later choice
        // stands.
        if (selection->displayDevice() == device) {
            DeviceSet chosen;
            chosen.insert(device);
            co_await selection->userSetSelectedDevices(std::move(chosen));
        }
    } catch (...) {
        // Kept rather than thrown on at once, so that the mark is cleared first. The rethrow below
        // then reaches the reporting wrapper that the row puts around its action.
        failure = std::current_exception();
    }
    setActivating(*device, false);
    if (failure)
        std::rethrow_exception(failure);
}

// Decides between creating and editing when the item is chosen, not from the title it was built
// with. With groups present but none for the selected device, or no device selected, null is
// passed on.
void DeviceMenu::createOrEditOutputGroups(const std::shared_ptr<DeviceSelectionController>& selection)
{
    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
    std::shared_ptr<TNOutputGroup> shown;
    if (list->groups().empty()) {
        shown = list->createGroup("New Group");
        shown->setEditingName(true);
    } else if (const DevicePtr selected = selection ? selection->selectedDevice() : nullptr) {
        // The lock covers only this branch, so it is released before the window hook runs.
        std::lock_guard lock(list->lock());
        for (const auto& group : list->groups()) {
            if (group->device() == selected) {
                shown = group;
                break;
            }
        }
    }
    if (seams().showGroups)
        seams().showGroups(shown);
}

// Looks for a group that owns the device and, if a group row is installed, uses that and drops the
// action; in the other cases the action goes to a plain device row.
AnyMenuView DeviceMenu::row(const DevicePtr& device, MenuItemAction action) const
{
    std::shared_ptr<TNOutputGroup> group;
    {
        const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
        // Scoped to the search alone: the row is built after the lock is released, and the copied
        // pointer keeps the group alive until then.
        std::lock_guard lock(list->lock());
        for (const auto& candidate : list->groups()) {
            if (candidate->device() == device) {
                group = candidate;
                break;
            }
        }
    }
    // In a group of its own: the row's body made into its item where it stands.
    if (group && seams().groupRow)
        return MenuGroup::build({seams().groupRow(group, m_selection)});
    return MenuGroup::build({DeviceMenuItemView(device, m_selection, std::move(action)).view()});
}

AnyMenuView DeviceMenu::networkSection(const std::vector<DevicePtr>& network) const
{
    MenuState<bool> showingMore(false);
    const size_t limit = networkLimit(network.size());
    // Reordering happens only when the list is cut, so that connected and selected receivers stay
    // among those shown; a list shown whole keeps its own order.
    const std::vector<DevicePtr> ordered = limit < network.size() ? priorityFirst(network, m_selection->selectedDevice()) : network;
    const auto activate = [this](const DevicePtr& device) {
        // The action copies the device and the selection instead of capturing this, because it
        // runs once the row is chosen, when this DeviceMenu may no longer exist.
        return row(device, [device, selection = m_selection] { return activateNetworkDevice(device, selection); });
    };
    std::vector<AnyMenuView> section;
    if (m_showGroupHeaders)
        section.push_back(MenuHeader("AirPlay Outputs", "APSpeakers").view());
    // The limit is at most the list's size, so the end iterator stays in range.
    const std::vector<DevicePtr> shown(ordered.begin(), ordered.begin() + std::ptrdiff_t(limit));
    section.push_back(ForEachMenuItem::of(shown, activate).view());
    if (limit < ordered.size()) {
        // The remaining rows are appended below the first ten, which do not move on expanding: of
        // 18 receivers, 10 stay in place and 8 follow.
        if (showingMore.wrappedValue()) {
            const std::vector<DevicePtr> rest(ordered.begin() + std::ptrdiff_t(limit), ordered.end());
            section.push_back(ForEachMenuItem::of(rest, activate).view());
        }
        // The value that the toggle will store, so the title and the effect agree: collapsed gives
        // "Show More…" and stores true, expanded gives "Show Less…" and stores false.
        const bool more = !showingMore.wrappedValue();
        MenuItem toggle(more ? "Show More…" : "Show Less…", [showingMore, more]() mutable -> Async<void> {
            showingMore.setWrappedValue(more);
            co_return;
        });
        toggle.keyEquivalent("");
        section.push_back(toggle.view());
    }
    return MenuGroup::build(section);
}

AnyMenuView DeviceMenu::createOrEditItem() const
{
    MenuItemFields fields;
    fields.title = TNOutputGroupList::shared()->groups().empty() ? "Create an Output Group…" : "Edit Output Groups…";
    fields.image = platform::graphics::Image::systemSymbol("arrow.turn.down.right");
    fields.action = [selection = m_selection]() -> Async<void> {
        createOrEditOutputGroups(selection);
        co_return;
    };
    MenuItem item(std::move(fields));
    item.keyEquivalent("");
    return item.view();
}

// Starts the observers and browsing, sorts the candidates into three lists and joins the sections
// in a fixed order: placeholder, local devices, receivers, output groups, create or edit item.
AnyMenuView DeviceMenu::body() const
{
    MenuState<std::shared_ptr<DeviceMenuObservers>> observers(std::make_shared<DeviceMenuObservers>());
    observers.wrappedValue()->attachOnce();
    (void)platform::concurrency::runTask(browseWhileOpen, MenuViewEnvironment::current().weakMenu);

    const std::shared_ptr<DeviceList>& list = m_selection->deviceList();
    const bool inputList = list->inputList();
    const std::vector<DevicePtr> candidates = list->displayDevices(!inputList, false, true, {}, m_hiding);
    std::vector<DevicePtr> local, network, groups;
    for (const DevicePtr& device : candidates) {
        // The receiver test comes first, so a device that also passed the group test would be
        // listed as a receiver; what passes neither is local.
        if (isRLYDevice(*device))
            network.push_back(device);
        else if (isDeviceGroup(*device))
            groups.push_back(device);
        else
            local.push_back(device);
    }
    const auto choose = [this](const DevicePtr& device) {
        return row(device, [device, selection = m_selection] { return chooseDevice(device, selection); });
    };

    std::vector<AnyMenuView> sections;
    // The separator is added together with the placeholder, so a menu without one does not begin
    // with a stray line.
    if (const DevicePtr placeholder = placeholderDevice(*m_selection))
        sections.push_back(MenuGroup::build({choose(placeholder), MenuSeparator().view()}));
    sections.push_back(ForEachMenuItem::of(local, choose).view());
    // The header is made inside the section, so with no receivers both disappear.
    if (!network.empty())
        sections.push_back(networkSection(network));
    if (!inputList && m_showGroupHeaders)
        sections.push_back(MenuHeader("Output Groups", "OutputGroups").view());
    // These rows normally become the group's own view through row(); the empty action serves the
    // plain row used when no group row is installed.
    sections.push_back(ForEachMenuItem::of(groups, [this](const DevicePtr& device) { return row(device, nothing); }).view());
    if (!inputList && m_showsCreateOutputGroup)
        sections.push_back(createOrEditItem());
    return MenuGroup::build(sections);
}
