// DeviceList: the live list of the devices of one direction that may be offered for one purpose, the devices to show
// from it, and the placeholder devices that stand for paired Bluetooth devices that are off.
#pragma once

// A list rebuilds itself when the device manager's connected devices change
// (its filter cache emptied too), when the standard defaults change and when
// the Bluetooth scanner announces a change of advertising devices. A rebuild
// also hands a remembered placeholder over to its real device once that is
// connected: the remembered list then holds the real device, and the
// placeholder's connecting flag is cleared. The four shared lists live for
// the whole process. Main thread.
//
//     auto shown = DeviceList::applications()->displayDevices(true, false, true, {}, {});
//
// A placeholder's UID is the UID the connected device of its direction will
// have, behind TNDisconnectedBluetoothUIDPrefix. Its archive is a virtual
// device's of two output channels and one input channel, told as Bluetooth,
// and for an Apple device with its maker and "<product in hex> 4c" as its
// model.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Combine/AnyCancellable.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"
#include "platform/Observation/ObservationTracking.h"

class HDXDevice;

class DeviceList : public platform::observation::Observable {
public:
    using Filter = std::function<bool(const HDXDevice&)>;
    using DeviceSet = std::set<std::shared_ptr<HDXDevice>>;

    // The purpose's filter holds for every device when none is given.
    explicit DeviceList(bool inputs, std::vector<std::shared_ptr<HDXDevice>> unsupported = {}, Filter filter = nullptr);
    ~DeviceList() override;

    // Outputs for the applications' choices, the system output, input and sound-effects device.
    static const std::shared_ptr<DeviceList>& applications();
    static const std::shared_ptr<DeviceList>& systemOutput();
    static const std::shared_ptr<DeviceList>& systemInput();
    static const std::shared_ptr<DeviceList>& systemEffects();
    // Empties the shared lists' filter caches, as a top-level menu opening does.
    static void invalidateFilterCaches();

    // Key-value observable as "devices"; in no particular order. A write of
    // an equal list tells observation tracking nothing.
    std::vector<std::shared_ptr<HDXDevice>> devices() const;
    void setDevices(std::vector<std::shared_ptr<HDXDevice>> devices);
    // What a selection may not keep; the list itself never consults it.
    const std::vector<std::shared_ptr<HDXDevice>>& unsupported() const { return m_unsupported; }
    bool inputList() const { return m_inputList; }

    void updateDevices();
    // devices() less the Bluetooth inputs set to output only.
    std::vector<std::shared_ptr<HDXDevice>> devicesForMenu() const;
    // The devices to show: reachable ones, Bluetooth devices about to appear
    // and, on request, network receivers and hidden devices, the purpose's
    // filter applied when `filtering`; in the shared display order.
    std::vector<std::shared_ptr<HDXDevice>> displayDevices(bool showAirPlay, bool showHidden, bool filtering,
        const DeviceSet& including, const DeviceSet& hiding);
    // The system device of the shared list's role; none for any other list.
    std::shared_ptr<HDXDevice> currentSystemDevice() const;
    void invalidateFilterCache() { m_filterCache.clear(); }

    // How many of the rights network receivers need are missing; the
    // application's permissions manager answers through it. Unset: none.
    using MissingNetworkRights = std::function<int()>;
    static void setMissingNetworkRightsSource(MissingNetworkRights source);
    static int missingNetworkRights();

private:
    std::vector<std::shared_ptr<HDXDevice>> initialDevices() const;
    bool passesFilter(const std::shared_ptr<HDXDevice>& device);

    std::vector<std::shared_ptr<HDXDevice>> m_devices;
    const std::vector<std::shared_ptr<HDXDevice>> m_unsupported;
    const bool m_inputList;
    std::vector<platform::combine::AnyCancellable> m_cancellable;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_defaultsObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_bluetoothObserver;
    const Filter m_filter;
    std::unordered_map<std::shared_ptr<HDXDevice>, bool> m_filterCache;
    mutable platform::observation::ObservationRegistrar m_registrar;
    // What the subscriptions reach the list through; dropped first when it goes.
    std::shared_ptr<DeviceList*> m_self;
};

// The UID of `device`'s placeholder of one direction.
std::string disconnectedPlaceholderUID(const platform::iobluetooth::IOBluetoothDevice& device, bool input);
// The archive of that placeholder; none when the device's name cannot be
// written (it is not UTF-8).
std::optional<std::string> disconnectedPlaceholderArchive(const platform::iobluetooth::IOBluetoothDevice& device, bool input);
// The device the archive gives, its observers installed on the main queue
// (at once on the main thread); none when there is no archive or it gives
// no device. Any thread.
std::shared_ptr<HDXDevice> disconnectedPlaceholder(const platform::iobluetooth::IOBluetoothDevice& device, bool input);
