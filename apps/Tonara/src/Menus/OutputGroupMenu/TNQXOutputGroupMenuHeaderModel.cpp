// TNQXOutputGroupMenuHeaderModel: the refresh from the group, the observation while open and the expansion toggle.
#include "TNQXOutputGroupMenuHeaderModel.h"

#include "DeviceSelectionController.h"
#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "NSBackingMenu.h"
#include "TNOutputGroup.h"
#include "TNQXDeviceMenuRowModel.h"
#include "TNQXModelChangeObserver.h"
#include "platform/AppKit/Menu.h"
#include "platform/Dispatch/Queue.h"

using platform::observation::AnyValue;
using platform::observation::Observable;

std::shared_ptr<TNQXOutputGroupMenuHeaderModel> TNQXOutputGroupMenuHeaderModel::create()
{
    return std::make_shared<TNQXOutputGroupMenuHeaderModel>(PassKey());
}

TNQXOutputGroupMenuHeaderModel::TNQXOutputGroupMenuHeaderModel(PassKey)
{
    setRegisteringClass("TNQXOutputGroupMenuHeaderModel");
    registerKey("name", [this] { return AnyValue(name()); });
    registerKey("iconImage", [this] { return AnyValue(iconImage()); });
    registerKey("connecting", [this] { return AnyValue(connecting()); });
    registerKey("selected", [this] { return AnyValue(selected()); });
    registerKey("expanded", [this] { return AnyValue(expanded()); });
    registerKey("hasSubdevices", [this] { return AnyValue(hasSubdevices()); });
    registerKey("connectionStatus", [this] { return AnyValue(connectionStatus()); });
    registerKey("expansionValue", [this] { return AnyValue(expansionValue()); });
    registerKey("accessibilityValue", [this] { return AnyValue(accessibilityValue()); });
}

TNQXOutputGroupMenuHeaderModel::~TNQXOutputGroupMenuHeaderModel()
{
    cancelObservation();
}

std::string TNQXOutputGroupMenuHeaderModel::expansionValue() const
{
    return expanded() ? "Expanded" : "Collapsed";
}

std::string TNQXOutputGroupMenuHeaderModel::accessibilityValue() const
{
    return std::string(selected() ? "Selected" : "Not selected") + ", " + connectionStatus() + ", " + expansionValue();
}

size_t TNQXOutputGroupMenuHeaderModel::subscriptionCount() const
{
    return m_cancellables.size() + m_observations.size() + (m_groupObserver ? 1 : 0);
}

void TNQXOutputGroupMenuHeaderModel::configure(const std::shared_ptr<TNOutputGroup>& group,
    const std::shared_ptr<DeviceSelectionController>& selection, const std::shared_ptr<platform::appkit::Menu>& menu)
{
    m_group = group;
    m_selection = selection;
    m_menu = menu;
    updateObservation();
    refresh();
}

void TNQXOutputGroupMenuHeaderModel::setMenuOpen(bool open)
{
    if (open == m_menuOpen)
        return;
    m_menuOpen = open;
    updateObservation();
    if (open)
        refresh();
}

void TNQXOutputGroupMenuHeaderModel::toggleExpanded()
{
    const std::shared_ptr<TNOutputGroup> group = m_group.lock();
    if (!group)
        return;
    // The group's own box announces the change on the main thread.
    group->setExpandedInMenu(!group->expandedInMenu());
    if (const std::shared_ptr<platform::appkit::Menu> menu = m_menu.lock())
        rebuild(*menu);
}

void TNQXOutputGroupMenuHeaderModel::refresh()
{
    const std::shared_ptr<TNOutputGroup> group = m_group.lock();
    const std::shared_ptr<DeviceSelectionController> selection = m_selection.lock();
    if (!group || !selection)
        return;
    if (const std::shared_ptr<HDXDevice>& device = group->device()) {
        setName(TNQXDeviceMenuRowModel::rowDisplayName(*device));
        setIconImage(templateIcon(*device, CGSizeMake(20, 16)));
        setConnecting(tnConnecting(*device));
        setConnectionStatus(connecting() ? "Connecting" : tnIsReachable(*device) ? "Available" : "Not connected");
        setSelected(selection->selectedDevices().contains(device));
    } else {
        setSelected(false);
    }
    setExpanded(group->expandedInMenu());
    setHasSubdevices(!group->devices().empty());
    modelChanged();
}

void TNQXOutputGroupMenuHeaderModel::updateObservation()
{
    const std::shared_ptr<TNOutputGroup> group = m_group.lock();
    const std::shared_ptr<DeviceSelectionController> selection = m_selection.lock();
    if (!m_menuOpen || !group || !selection) {
        cancelObservation();
        return;
    }
    if (group == m_observedGroup.lock() && selection == m_observedSelection.lock())
        return;
    cancelObservation();
    m_observedGroup = group;
    m_observedSelection = selection;
    subscribe(group, selection);
}

void TNQXOutputGroupMenuHeaderModel::subscribe(
    const std::shared_ptr<TNOutputGroup>& group, const std::shared_ptr<DeviceSelectionController>& selection)
{
    std::weak_ptr<TNQXOutputGroupMenuHeaderModel> weak
        = std::static_pointer_cast<TNQXOutputGroupMenuHeaderModel>(shared_from_this());
    // What arrives from observation is taken up on the main queue's next turn; the device's changes already come there.
    const auto refreshLater = [weak] {
        platform::dispatch::Queue::main()->async([weak] {
            if (auto self = weak.lock())
                self->refresh();
        });
    };
    // The group's name, members and expansion all announce themselves as the group's change.
    m_groupObserver = TNQXModelChangeObserver::create(group, refreshLater);
    if (const std::shared_ptr<HDXDevice>& device = group->device()) {
        installObservers(device);
        m_cancellables.push_back(changes(*device).sink([weak](const platform::combine::Void&) {
            if (auto self = weak.lock())
                self->refresh();
        }));
        m_observations.push_back(device->observe("deviceIconName", Observable::Initial | Observable::New,
            [refreshLater](const Observable::Change&) { refreshLater(); }));
    }
    m_cancellables.push_back(selection->selectedDevicePublisher().sink(
        [refreshLater](const std::shared_ptr<HDXDevice>&) { refreshLater(); }));
}

void TNQXOutputGroupMenuHeaderModel::cancelObservation()
{
    for (const auto& cancellable : m_cancellables)
        cancellable.cancel();
    m_cancellables.clear();
    m_observations.clear();
    if (m_groupObserver)
        m_groupObserver->cancel();
    m_groupObserver = nullptr;
    m_observedGroup.reset();
    m_observedSelection.reset();
}
