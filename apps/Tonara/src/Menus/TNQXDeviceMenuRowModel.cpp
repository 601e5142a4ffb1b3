// TNQXDeviceMenuRowModel: the row's refresh, its observation while open, the battery timer and the spoken texts.
#include "TNQXDeviceMenuRowModel.h"

#include "DeviceList.h"
#include "DeviceSelectionController.h"
#include "HDXBasicStream.h"
#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Dispatch/Seconds.h"

using platform::dispatch::RunLoop;
using platform::dispatch::RunLoopTimer;
using platform::observation::AnyValue;
using platform::observation::Observable;

// Keeps a menu row's values in step with one device and one selection, and builds the spoken texts
// from them. configure names the two, and the open and close calls switch the live part on and
// off; what then runs is decided from m_menuOpen and the weakly held pointers. Changes of the
// device or the selection end in refresh, which copies their state into the published values,
// while the battery takes its own path through readBattery. The callbacks take weak pointers from
// shared_from_this, so an instance must be owned by a shared_ptr, as create ensures.
std::shared_ptr<TNQXDeviceMenuRowModel> TNQXDeviceMenuRowModel::create()
{
    return std::make_shared<TNQXDeviceMenuRowModel>(PassKey());
}

// The getters read the current value whenever a key is asked for, so registering them before any
// device is set is fine. shared_from_this has no owner yet during construction, so subscribing and
// starting the timer must wait for later calls.
TNQXDeviceMenuRowModel::TNQXDeviceMenuRowModel(PassKey)
{
    setRegisteringClass("TNQXDeviceMenuRowModel");
    registerKey("displayName", [this] { return AnyValue(displayName()); });
    registerKey("iconImage", [this] { return AnyValue(iconImage()); });
    registerKey("connecting", [this] { return AnyValue(connecting()); });
    registerKey("selected", [this] { return AnyValue(selected()); });
    registerKey("connectionStatus", [this] { return AnyValue(connectionStatus()); });
    registerKey("battery", [this] {
        const auto levels = battery();
        // No levels give an empty Value rather than one wrapping a null pointer.
        return AnyValue(levels ? platform::foundation::Value(levels) : platform::foundation::Value());
    });
    registerKey("accessibilityValue", [this] { return AnyValue(accessibilityValue()); });
    registerKey("accessibilityHelp", [this] { return AnyValue(accessibilityHelp()); });
}

TNQXDeviceMenuRowModel::~TNQXDeviceMenuRowModel()
{
    if (m_batteryTimer)
        m_batteryTimer->invalidate();
}

std::string TNQXDeviceMenuRowModel::rowDisplayName(const HDXDevice& device)
{
    // A held device is not asked for its format.
    const bool unusable = device.hoggingProcess() != nullptr || !device.streamFormat().isMixable();
    return (unusable ? "⚠️ " : "") + device.displayName();
}

void TNQXDeviceMenuRowModel::refresh()
{
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    if (!device)
        return;
    m_displayName.set(rowDisplayName(*device), *this);
    // The icon is a plain optional, so assigning it announces nothing by itself; modelChanged at
    // the end covers it.
    m_iconImage = templateIcon(*device, CGSizeMake(20, 16));
    m_connecting.set(tnConnecting(*device), *this);
    const std::shared_ptr<DeviceSelectionController> selection = m_selection.lock();
    m_selected.set(selection && selection->selectedDevices().contains(device), *this);
    // Reads connecting() back, so m_connecting must be set first. Connecting wins over reachable:
    // a device that is both shows "Connecting", not "Available".
    m_connectionStatus.set(connecting() ? "Connecting" : tnIsReachable(*device) ? "Available" : "Not connected", *this);
    modelChanged();
}

void TNQXDeviceMenuRowModel::configure(
    const std::shared_ptr<HDXDevice>& device, const std::shared_ptr<DeviceSelectionController>& selection)
{
    // A device that went counts as none: its reading goes too.
    const std::shared_ptr<HDXDevice> old = m_device.lock();
    m_device = device;
    m_selection = selection;
    updateObservation();
    // Also true when the old device has expired, even if the new one is null. The same live device
    // keeps its reading and its running timer.
    if (!old || old != device) {
        setBattery(nullptr);
        restartBatteryTimer();
    }
    // While open, restartBatteryTimer has done the first read for a new device. While closed it
    // returns before reading, so the row gets a single reading here, on every configure of a
    // Bluetooth device.
    if (!m_menuOpen && device && device->isBluetooth())
        readBattery();
    refresh();
}

void TNQXDeviceMenuRowModel::setMenuOpen(bool open)
{
    if (open == m_menuOpen)
        return;
    // Set before the two calls below, as both read it to choose between starting and stopping.
    m_menuOpen = open;
    updateObservation();
    restartBatteryTimer();
    if (open)
        refresh();
}

void TNQXDeviceMenuRowModel::menuDidOpen()
{
    if (m_menuOpen)
        return;
    m_menuOpen = true;
    updateObservation();
    restartBatteryTimer();
    refresh();
}

void TNQXDeviceMenuRowModel::menuDidClose()
{
    if (!m_menuOpen)
        return;
    m_menuOpen = false;
    // The values stay as they were last refreshed; the next opening brings them up to date.
    cancelObservation();
    restartBatteryTimer();
}

void TNQXDeviceMenuRowModel::updateObservation()
{
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    const std::shared_ptr<DeviceSelectionController> selection = m_selection.lock();
    if (!m_menuOpen || !device || !selection) {
        cancelObservation();
        return;
    }
    // An expired observed device locks to null and cannot equal the live one, so it leads to a new
    // subscription. If only the selection differs, both are subscribed again.
    if (device == m_observedDevice.lock() && selection == m_observedSelection.lock())
        return;
    m_observedDevice = device;
    m_observedSelection = selection;
    subscribe(device, selection);
}

void TNQXDeviceMenuRowModel::subscribe(
    const std::shared_ptr<HDXDevice>& device, const std::shared_ptr<DeviceSelectionController>& selection)
{
    m_cancellables.clear();
    m_observations.clear();
    installObservers(device);
    // The model owns the subscriptions and they own these closures; a strong pointer here would
    // form a cycle and keep the model alive.
    std::weak_ptr<TNQXDeviceMenuRowModel> weak = std::static_pointer_cast<TNQXDeviceMenuRowModel>(shared_from_this());
    // Puts the refresh on the main queue, so it runs after the notification that asked for it has
    // returned. The weak pointer is locked only then, as the model may go in between.
    const auto refreshLater = [weak] {
        platform::dispatch::Queue::main()->async([weak] {
            if (auto self = weak.lock())
                self->refresh();
        });
    };
    m_cancellables.push_back(changes(*device).sink([weak](const platform::combine::Void&) {
        if (auto self = weak.lock())
            self->refresh();
    }));
    for (const char* key : {"deviceIconName", "nickname", "streamFormat"})
        m_observations.push_back(device->observe(key, Observable::Initial | Observable::New, [refreshLater](const Observable::Change&) {
            refreshLater();
        }));
    // The device sent is ignored: refresh asks the selection itself whether it contains this row's
    // device.
    m_cancellables.push_back(selection->selectedDevicePublisher().sink([refreshLater](const std::shared_ptr<HDXDevice>&) {
        refreshLater();
    }));
}

void TNQXDeviceMenuRowModel::cancelObservation()
{
    for (const auto& cancellable : m_cancellables)
        cancellable.cancel();
    m_cancellables.clear();
    m_observations.clear();
    // Forgetting the pair matters: otherwise reopening with the same device and selection would
    // look already subscribed in updateObservation, and nothing would be observed.
    m_observedDevice.reset();
    m_observedSelection.reset();
}

void TNQXDeviceMenuRowModel::restartBatteryTimer()
{
    if (m_batteryTimer) {
        m_batteryTimer->invalidate();
        m_batteryTimer = nullptr;
    }
    if (!m_menuOpen)
        return;
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    if (!device || !device->isBluetooth())
        return;
    const auto interval = platform::dispatch::durationFromSeconds(kBatteryInterval);
    std::weak_ptr<TNQXDeviceMenuRowModel> weak = std::static_pointer_cast<TNQXDeviceMenuRowModel>(shared_from_this());
    // The first firing is one interval away, and the direct read below fills the gap: reads come
    // at 0, 10, 20 seconds and so on.
    m_batteryTimer = RunLoopTimer::create(platform::dispatch::MonotonicClock::now() + interval, interval, [weak](RunLoopTimer&) {
        if (auto self = weak.lock())
            self->readBattery();
    });
    // An open menu runs the run loop in its event-tracking mode, where a timer added only to the
    // default mode would not fire.
    RunLoop::main().addTimer(m_batteryTimer, RunLoop::kCommonModes);
    readBattery();
}

void TNQXDeviceMenuRowModel::readBattery()
{
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    // A device that went clears the reading instead of leaving its last one on show.
    setBattery(device ? TNDeviceBatteryLevels::currentFor(*device) : nullptr);
    modelChanged();
}

void TNQXDeviceMenuRowModel::setBattery(std::shared_ptr<TNDeviceBatteryLevels> battery)
{
    m_battery.set(std::move(battery), *this);
}

std::string TNQXDeviceMenuRowModel::accessibilityValue() const
{
    std::string text = selected() ? "Selected" : "Not selected";
    // Before the first refresh the status is empty, so the text is just "Not selected", with no
    // stray comma. Levels with an empty summary are left out the same way.
    if (const std::string status = connectionStatus(); !status.empty())
        text += ", " + status;
    if (const auto levels = battery(); levels && !levels->summary().empty())
        text += ", Battery " + levels->summary();
    return text;
}

std::string TNQXDeviceMenuRowModel::accessibilityHelp() const
{
    const std::shared_ptr<DeviceSelectionController> selection = m_selection.lock();
    // Without a selection or a device list the text falls back to "output".
    const bool input = selection && selection->deviceList() && selection->deviceList()->inputList();
    return "Select “" + displayName() + "” as the " + (input ? "input" : "output") + " device.";
}
