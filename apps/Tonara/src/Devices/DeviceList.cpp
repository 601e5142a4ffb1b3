// DeviceList: the live device lists of the menus, the devices they show, and the placeholders of paired Bluetooth
// devices that are off.
#include "DeviceList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "OrderingRules.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "TNBluetooth.h"
#include "TNPreferences.h"
#include "platform/AppKit/UserDefaultsChangeNotice.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Observation/NotificationCenter.h"
#include "HDXDeviceReference.h"
#include "HDXVirtualDeviceConfig.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/JSON.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::iobluetooth::IOBluetoothDevice;

namespace {

constexpr std::string_view kArchivePrefix = "HDXDevice:";

// Allocated once and never deleted, so threads still running while the process exits do not meet a
// destroyed mutex. It guards rightsSource().
std::mutex& rightsMutex()
{
    static auto* made = new std::mutex;
    return *made;
}

DeviceList::MissingNetworkRights& rightsSource()
{
    static auto* made = new DeviceList::MissingNetworkRights;
    return *made;
}

} // namespace

int DeviceList::missingNetworkRights()
{
    // Copied under the lock and called after its release: std::mutex is not recursive, so a source
    // that called setMissingNetworkRightsSource() would otherwise lock up.
    MissingNetworkRights source;
    {
        std::lock_guard guard(rightsMutex());
        source = rightsSource();
    }
    return source ? source() : 0;
}

namespace {

std::string upper(std::string text)
{
    // std::toupper needs a value in the range of unsigned char; a negative char passed straight in
    // would be undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

} // namespace

std::string disconnectedPlaceholderUID(const IOBluetoothDevice& device, bool input)
{
    // Upper case matters because updateDevices() cuts off the prefix and looks up the rest as the
    // real device's UID: an address ending in "0a" gives "0A:input" or "0A:output".
    return std::string(TNDisconnectedBluetoothUIDPrefix) + upper(device.addressString()) + (input ? ":input" : ":output");
}

std::optional<std::string> disconnectedPlaceholderArchive(const IOBluetoothDevice& device, bool input)
{
    std::shared_ptr<HDXVirtualDeviceConfig> config = HDXVirtualDeviceConfig::create();
    config->setDeviceUID(disconnectedPlaceholderUID(device, input));
    config->setName(device.name());
    config->setChannelCount(2, kAudioObjectPropertyScopeOutput);
    config->setChannelCount(1, kAudioObjectPropertyScopeInput);
    std::optional<Dictionary> archive = HDXDevice::archiveFromConfig(*config, input);
    if (!archive)
        return std::nullopt;
    archive->set(Value(HDXDeviceTransportTypeKey), Value("blue"));
    if (device.isAppleDevice()) {
        archive->set(Value(HDXDeviceManufacturerKey), Value("Apple Inc."));
        // Without an answer the model key is left as archiveFromConfig() made it. A product ID of
        // 0x200e gives "200e 4c"; the longest result, with eight hex digits, needs 12 bytes with
        // its terminator and so fits.
        if (std::optional<uint32_t> product = device.productIDIfAnswered()) {
            char model[16];
            std::snprintf(model, sizeof model, "%x 4c", unsigned(*product));
            archive->set(Value(HDXDeviceModelKey), Value(model));
        }
    }
    // The name is the Bluetooth device's own, so it may be no UTF-8 at all:
    // such a device gets no placeholder rather than stopping the process.
    platform::Result<std::string> json = platform::foundation::JSON::write(Value(std::move(*archive)));
    if (!json)
        return std::nullopt;
    return std::string(kArchivePrefix) + *json;
}

std::shared_ptr<HDXDevice> disconnectedPlaceholder(const IOBluetoothDevice& device, bool input)
{
    std::optional<std::string> archive = disconnectedPlaceholderArchive(device, input);
    if (!archive)
        return nullptr;
    std::shared_ptr<HDXDevice> placeholder = HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(*archive);
    if (!placeholder)
        return nullptr;
    // Off the main thread the caller may get the placeholder before its observers are in place;
    // the captured pointer keeps it alive until the main queue has run the block.
    if (platform::dispatch::isMainThread())
        installObservers(placeholder);
    else
        platform::dispatch::Queue::main()->async([placeholder] { installObservers(placeholder); });
    return placeholder;
}

void DeviceList::setMissingNetworkRightsSource(MissingNetworkRights source)
{
    std::lock_guard guard(rightsMutex());
    rightsSource() = std::move(source);
}

DeviceList::DeviceList(bool inputs, std::vector<std::shared_ptr<HDXDevice>> unsupported, Filter filter)
    : m_unsupported(std::move(unsupported)), m_inputList(inputs), m_filter(std::move(filter)), m_self(std::make_shared<DeviceList*>(this))
{
    setRegisteringClass("DeviceList");
    registerKey("devices", [this] { return platform::observation::AnyValue(devices()); }, nullptr, false);
    setDevices(initialDevices());

    // Deliveries already queued when the list goes find it gone.
    std::weak_ptr<DeviceList*> weak = m_self;
    // The list was filled just above, so the first value delivered is dropped and only later ones
    // cause a rebuild.
    platform::combine::keyValuePublisher(HDXDeviceManager::sharedDeviceManager(), "connectedDevices")
        .dropFirst()
        .sink([weak](const platform::observation::AnyValue&) {
            if (std::shared_ptr<DeviceList*> self = weak.lock()) {
                (*self)->invalidateFilterCache();
                (*self)->updateDevices();
            }
        })
        .store(m_cancellable);
    // Unlike the connectedDevices path, this keeps the filter cache, so a verdict already cached
    // outlasts the rebuild.
    auto rebuild = [weak](const platform::observation::Notification&) {
        if (std::shared_ptr<DeviceList*> self = weak.lock())
            (*self)->updateDevices();
    };
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    m_defaultsObserver = center.addObserver(platform::appkit::kUserDefaultsDidChangeNotification,
        platform::defaults::standardUserDefaults().get(), platform::dispatch::Queue::main(), rebuild);
    m_bluetoothObserver = center.addObserver(TNBluetoothAdvertisingDevicesDidChange, TNBluetooth::shared().get(),
        platform::dispatch::Queue::main(), rebuild);
}

DeviceList::~DeviceList()
{
    m_self.reset();
    platform::combine::cancelAll(m_cancellable);
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    center.removeObserver(m_defaultsObserver);
    center.removeObserver(m_bluetoothObserver);
}

const std::shared_ptr<DeviceList>& DeviceList::applications()
{
    // The pointer itself is on the heap and never deleted, so the list and its subscriptions are
    // not torn down by static destruction at exit; the other three shared lists do the same.
    static auto* list = new std::shared_ptr<DeviceList>(std::make_shared<DeviceList>(false,
        std::vector {trackSystemEffectsDevice()}, [](const HDXDevice& device) { return !isSystemOutputOnlyAirPlay(device); }));
    return *list;
}

const std::shared_ptr<DeviceList>& DeviceList::systemOutput()
{
    static auto* list = new std::shared_ptr<DeviceList>(std::make_shared<DeviceList>(false,
        std::vector {trackSystemEffectsDevice(), noRedirectDevice()}, [](const HDXDevice& device) { return supportsBeingSetAsSystemDevice(device); }));
    return *list;
}

const std::shared_ptr<DeviceList>& DeviceList::systemInput()
{
    static auto* list = new std::shared_ptr<DeviceList>(std::make_shared<DeviceList>(true,
        std::vector {trackSystemEffectsDevice(), noRedirectDevice()}, [](const HDXDevice& device) { return supportsBeingSetAsSystemDevice(device); }));
    return *list;
}

const std::shared_ptr<DeviceList>& DeviceList::systemEffects()
{
    static auto* list = new std::shared_ptr<DeviceList>(std::make_shared<DeviceList>(false, std::vector {noRedirectDevice()},
        [](const HDXDevice& device) { return supportsBeingSetAsSystemEffectsDevice(device); }));
    return *list;
}

void DeviceList::invalidateFilterCaches()
{
    // Calling the accessors also creates those of the four lists that do not exist yet, with their
    // subscriptions.
    for (const auto* list : {&applications(), &systemOutput(), &systemInput(), &systemEffects()})
        (*list)->invalidateFilterCache();
}

std::vector<std::shared_ptr<HDXDevice>> DeviceList::devices() const
{
    m_registrar.access("devices");
    return m_devices;
}

void DeviceList::setDevices(std::vector<std::shared_ptr<HDXDevice>> devices)
{
    // Vectors of shared pointers compare by identity and order, so the same devices in another
    // order count as a change.
    if (devices == m_devices) {
        m_devices = std::move(devices);
        return;
    }
    m_registrar.withMutation("devices", [&] { m_devices = std::move(devices); });
}

std::vector<std::shared_ptr<HDXDevice>> DeviceList::initialDevices() const
{
    // The set sorts by pointer and merges duplicates: two connected devices with the same
    // counterpart yield one entry. The same objects therefore come out in the same order each
    // time, which matters to the comparison in updateDevices().
    std::set<std::shared_ptr<HDXDevice>> devices;
    for (const std::shared_ptr<HDXDevice>& device : validConnectedDevices(*HDXDeviceManager::sharedDeviceManager())) {
        if (device->isInput() != m_inputList)
            continue;
        std::shared_ptr<HDXDevice> counterpart = airpodsMaxBTCounterpart(device);
        devices.insert(counterpart ? counterpart : device);
    }
    return {devices.begin(), devices.end()};
}

void DeviceList::updateDevices()
{
    std::vector<std::shared_ptr<HDXDevice>> working = initialDevices();
    const std::shared_ptr<TNBluetooth>& bluetooth = TNBluetooth::shared();
    // Collected before anything is changed, because the loop below replaces the scanner's list as
    // it goes.
    std::vector<std::shared_ptr<HDXDevice>> placeholders;
    for (std::shared_ptr<HDXDevice>& seen : bluetooth->bluetoothDevices()) {
        if (seen->deviceUID().value_or("").find(TNDisconnectedBluetoothUIDPrefix) != std::string::npos)
            placeholders.push_back(std::move(seen));
    }
    HDXDeviceManager& manager = *HDXDeviceManager::sharedDeviceManager();
    for (const std::shared_ptr<HDXDevice>& placeholder : placeholders) {
        const std::string uid = placeholder->deviceUID().value_or("");
        // What follows the prefix is the UID to look for; a UID no longer than the prefix gives an
        // empty string.
        const std::string real = uid.size() > TNDisconnectedBluetoothUIDPrefix.size() ? uid.substr(TNDisconnectedBluetoothUIDPrefix.size()) : "";
        std::shared_ptr<HDXDevice> device = manager.deviceWithDeviceUID(&real, m_inputList);
        if (!device || !device->isConnected())
            continue;
        std::vector<std::shared_ptr<HDXDevice>> seen = bluetooth->bluetoothDevices();
        std::erase(seen, placeholder);
        bluetooth->setBluetoothDevices(seen);
        // Read again after the write, so the device is added to the list as the scanner now holds
        // it.
        seen = bluetooth->bluetoothDevices();
        seen.push_back(device);
        bluetooth->setBluetoothDevices(seen);
        setConnecting(*placeholder, false);
        std::erase(working, placeholder);
        // initialDevices() may already have supplied the connected device, and it must not be
        // listed twice.
        if (std::find(working.begin(), working.end(), device) == working.end())
            working.push_back(device);
    }
    if (working == m_devices)
        return;
    // The will and did calls tell key-value observers and setDevices() tells observation tracking;
    // the first must come before the write and the last after it.
    willChangeValueForKey("devices");
    setDevices(std::move(working));
    didChangeValueForKey("devices");
}

std::vector<std::shared_ptr<HDXDevice>> DeviceList::devicesForMenu() const
{
    std::vector<std::shared_ptr<HDXDevice>> shown;
    for (const std::shared_ptr<HDXDevice>& device : devices()) {
        // All three must hold: an input set to output only that is not Bluetooth stays here, and
        // displayDevices() drops it later from an input list.
        if (!(device->isInput() && outputOnly(*device) && device->isBluetooth()))
            shown.push_back(device);
    }
    return shown;
}

bool DeviceList::passesFilter(const std::shared_ptr<HDXDevice>& device)
{
    // The filter runs once per device until the cache is emptied, so a device whose state changes
    // meanwhile keeps its old verdict. The cache's keys also keep the devices alive.
    if (auto cached = m_filterCache.find(device); cached != m_filterCache.end())
        return cached->second;
    const bool passes = !m_filter || m_filter(*device);
    m_filterCache.emplace(device, passes);
    return passes;
}

std::vector<std::shared_ptr<HDXDevice>> DeviceList::displayDevices(bool showAirPlay, bool showHidden, bool filtering,
    const DeviceSet& including, const DeviceSet& hiding)
{
    const std::vector<std::shared_ptr<HDXDevice>> menu = devicesForMenu();
    const std::shared_ptr<RLYDeviceList> receivers = RLYDeviceList::shared();
    // Input lists never need it, and the rights source is asked only when the first two conditions
    // hold.
    const bool needsNetworkPermission = receivers->pickerHasSeenAirplayDevices() && !m_inputList && missingNetworkRights() > 0;
    DeviceSet networkDevices;
    for (const std::shared_ptr<HDXDevice>& device : menu) {
        if (isRLYDevice(*device))
            networkDevices.insert(device);
    }
    for (const std::shared_ptr<HDXDevice>& device : receivers->availableDevices()) {
        if (device && isRLYDevice(*device))
            networkDevices.insert(device);
    }
    const bool airplayShowing = TNPreferences::shared()->airplayDevicesShowing();

    DeviceSet shown(menu.begin(), menu.end());
    shown.insert(including.begin(), including.end());
    // This must come before the two insertions below: Bluetooth devices awaiting connection may be
    // unreachable and network receivers may be AirPlay devices, and such entries would be thrown
    // out again here. Entries of `including` do go through it.
    std::erase_if(shown, [](const std::shared_ptr<HDXDevice>& device) { return !tnIsReachable(*device) || device->isAirPlay(); });
    for (std::shared_ptr<HDXDevice>& device : TNBluetooth::shared()->bluetoothDevicesAwaitingConnection()) {
        if (device->isInput() == m_inputList)
            shown.insert(std::move(device));
    }
    if (showAirPlay && !needsNetworkPermission)
        shown.insert(networkDevices.begin(), networkDevices.end());
    // These rules cover everything gathered, `including` too, and a device goes at the first that
    // matches.
    std::erase_if(shown, [&](const std::shared_ptr<HDXDevice>& device) {
        if (!showAirPlay && isRLYDevice(*device))
            return true;
        if (isDummyDevice(*device))
            return true;
        const bool hidden = hiddenFromUI(*device);
        if (!showHidden && hidden)
            return true;
        if (isRLYDevice(*device) && !(airplayShowing || showHidden)) {
            // A receiver the user chose to show stays while the receivers are collapsed.
            std::optional<platform::foundation::Value> chosen = device->overrideForKey(TNDeviceHiddenOverrideKey);
            // With receivers collapsed and showHidden off, only an override that is present and
            // equal to false keeps a receiver; no override at all means it goes.
            if (hidden || !(chosen && *chosen == platform::foundation::Value(false)))
                return true;
        }
        if (hiding.contains(device))
            return true;
        if (m_inputList && outputOnly(*device))
            return true;
        // Last, so the filter is run and cached only for devices that passed the other rules, and
        // not at all without `filtering`.
        return filtering && !passesFilter(device);
    });
    // The set is ordered by pointer, which means nothing to a user, so the order is made here.
    return sortedDevicesForDisplay({shown.begin(), shown.end()});
}

std::shared_ptr<HDXDevice> DeviceList::currentSystemDevice() const
{
    HDXDeviceManager& manager = *HDXDeviceManager::sharedDeviceManager();
    // Roles are told by identity: a separate list built with the same arguments gets null, and so
    // does applications(), which has no check here.
    if (this == systemOutput().get())
        return currentSystemOutput(manager);
    if (this == systemInput().get())
        return currentSystemInput(manager);
    if (this == systemEffects().get())
        return currentSystemEffects(manager);
    return nullptr;
}
