// TNBluetooth: the remembered Bluetooth audio devices in the defaults, their archives kept up with their connections,
// and the list rebuilt from the paired devices, with placeholders for those that are off.
#include "TNBluetooth.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "DeviceList.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"
#include "LocalizedStandardCompare.h"
#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Value;
using platform::dispatch::Queue;
using platform::iobluetooth::IOBluetoothDevice;

namespace {

// The message is built only while the debugger is on.
template<typename Builder>
void debugLine(Builder&& build)
{
    if (TNAudioDebugLogIsActive())
        MWLogDebuggerMessage(TNAudioDebuggerName, build());
}

} // namespace

std::vector<std::shared_ptr<HDXDevice>> TNBluetooth::bluetoothDevices() const
{
    if (!isPoweredOn())
        return {};
    std::optional<Value> stored = platform::defaults::standardUserDefaults()->objectForKey(TNBluetoothDevicesSeenKey);
    const Array* archives = stored ? stored->array() : nullptr;
    if (!archives)
        return {};
    // One element that is not data voids the whole list, whereas data that gives no device is
    // merely passed over below.
    for (const Value& archive : *archives) {
        if (!archive.data())
            return {};
    }
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (const Value& archive : *archives) {
        if (std::shared_ptr<HDXDevice> device = manager->deviceFromArchive(archive.data()->asStringView()))
            devices.push_back(std::move(device));
    }
    return devices;
}

// An empty `devices` stores an empty array and so clears the remembered list. A null entry is
// dropped like one without an archive. A failed write is logged, and the caller is not told.
void TNBluetooth::setBluetoothDevices(const std::vector<std::shared_ptr<HDXDevice>>& devices)
{
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    Array archives;
    for (const std::shared_ptr<HDXDevice>& device : devices) {
        if (std::optional<std::string> archive = device ? manager->archiveForDevice(device) : std::nullopt)
            archives.append(Value(Data::fromString(*archive)));
    }
    if (platform::Result<void> stored = platform::defaults::standardUserDefaults()->setObject(TNBluetoothDevicesSeenKey, Value(std::move(archives)));
        !stored)
        platform::foundation::systemLog("The remembered Bluetooth devices could not be stored: " + stored.error().message);
}

std::vector<std::shared_ptr<HDXDevice>> TNBluetooth::bluetoothDevicesAwaitingConnection()
{
    std::vector<std::shared_ptr<HDXDevice>> awaiting;
    for (std::shared_ptr<HDXDevice>& device : bluetoothDevices()) {
        if (awaitingConnection(*device))
            awaiting.push_back(std::move(device));
    }
    return awaiting;
}

void TNBluetooth::followRememberedDevices()
{
    // Covers the devices remembered at the time of the call. The first value is the present state,
    // not a change, hence dropFirst(). The scanner owns the subscriptions, so the closure holds it
    // weakly; a strong capture would keep both alive for good.
    for (const std::shared_ptr<HDXDevice>& device : bluetoothDevices()) {
        m_cancellable.push_back(platform::combine::keyValuePublisher(device, "isConnected").dropFirst().sink(
            [weak = weak_from_this()](const platform::observation::AnyValue&) {
                std::shared_ptr<TNBluetooth> self = weak.lock();
                // While Bluetooth is unusable the list reads empty, and writing that back would forget every device.
                if (!self || !self->isPoweredOn())
                    return;
                // This does change what is stored: reading turns each archive into a device, and
                // writing asks the manager for a fresh archive of it.
                self->setBluetoothDevices(self->bluetoothDevices());
            }));
    }
}

std::vector<std::shared_ptr<IOBluetoothDevice>> TNBluetooth::pairedDevices() const
{
    if (!hasPermissions())
        return {};
    std::map<std::string, std::shared_ptr<IOBluetoothDevice>> byAddress;
    for (std::shared_ptr<IOBluetoothDevice>& device : IOBluetoothDevice::pairedDevices()) {
        if (device->addressString().empty())
            continue;
        // Spellings of one address that differ in case or separator share a slot, which starts
        // null. An unconnected record does not displace a connected one; otherwise the later
        // record takes the slot, so the connected one wins in whichever order the two come.
        std::shared_ptr<IOBluetoothDevice>& holder = byAddress[normalizedAddress(device->addressString())];
        if (holder && holder->isConnected() && !device->isConnected())
            continue;
        holder = std::move(device);
    }
    std::vector<std::shared_ptr<IOBluetoothDevice>> devices;
    for (auto& [address, device] : byAddress)
        devices.push_back(std::move(device));
    return devices;
}

std::vector<std::shared_ptr<HDXDevice>> TNBluetooth::placeholderDevices(const IOBluetoothDevice& device)
{
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (bool input : {false, true}) {
        // Decided for each direction: a device known only for output gives the manager's output
        // and a placeholder input. A direction that yields neither is left out.
        std::shared_ptr<HDXDevice> own = audioDevice(device, input);
        if (std::shared_ptr<HDXDevice> found = own ? own : disconnectedPlaceholder(device, input))
            devices.push_back(std::move(found));
    }
    return devices;
}

// The first pass collects devices for the paired A2DP ones that are off and not known in both
// directions; the second takes what the manager has for every paired device. Merged, stripped of
// repeats and sorted by name, the result goes to the main queue, where applyBluetoothDevices()
// compares it with the stored list.
void TNBluetooth::updateBluetoothDevices()
{
    if (!isPoweredOn())
        return;
    debugLine([&] { return "Updating BT devices [" + description() + "]"; });
    const std::vector<std::shared_ptr<IOBluetoothDevice>> paired = pairedDevices();
    std::vector<std::shared_ptr<HDXDevice>> missing;
    for (const std::shared_ptr<IOBluetoothDevice>& device : paired) {
        if (!(device->isA2DPSink() || device->isA2DPSource()) || device->isConnected())
            continue;
        // One missing direction is enough, and placeholderDevices() then returns the known one
        // too. With output known and input not, the output is found here and again in the second
        // pass; the erase below drops the later copy.
        if (!audioDevice(*device, true) || !audioDevice(*device, false)) {
            for (std::shared_ptr<HDXDevice>& placeholder : placeholderDevices(*device))
                missing.push_back(std::move(placeholder));
        }
    }
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (const std::shared_ptr<IOBluetoothDevice>& device : paired) {
        for (bool input : {false, true}) {
            if (std::shared_ptr<HDXDevice> known = audioDevice(*device, input))
                devices.push_back(std::move(known));
        }
    }
    devices.insert(devices.end(), missing.begin(), missing.end());
    // Each device once, in the order found, so that a device's output stays before its input of the same name.
    std::set<std::shared_ptr<HDXDevice>> seen;
    std::erase_if(devices, [&](const std::shared_ptr<HDXDevice>& device) { return !seen.insert(device).second; });
    // Read once up front, so that the names cannot change while the sort compares them.
    std::vector<std::string> names;
    for (const std::shared_ptr<HDXDevice>& device : devices)
        names.push_back(device->displayName());
    // Indexes are sorted, so that names and devices stay matched. The names Pods, Beats, Pods give
    // the order 1, 0, 2: the stable sort keeps the first Pods, the output, ahead of its input.
    std::vector<size_t> order(devices.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return localizedStandardCompare(names[a], names[b]) < 0; });
    std::vector<std::shared_ptr<HDXDevice>> sorted;
    for (size_t index : order)
        sorted.push_back(devices[index]);
    Queue::main()->async([self = shared_from_this(), sorted = std::move(sorted)]() mutable { self->applyBluetoothDevices(std::move(sorted)); });
}

void TNBluetooth::applyBluetoothDevices(std::vector<std::shared_ptr<HDXDevice>> devices)
{
    const std::vector<std::shared_ptr<HDXDevice>> current = bluetoothDevices();
    // Compared as sets of pointers, so a different order alone is no change. The rebuild recurs
    // every five seconds during a scan; without this return each one would write the defaults and
    // announce.
    if (std::set(devices.begin(), devices.end()) == std::set(current.begin(), current.end()))
        return;
    debugLine([&] {
        std::string text = "New BT devices [";
        for (size_t index = 0; index < devices.size(); ++index)
            text += (index ? ", " : "") + devices[index]->description();
        return text + "] [" + description() + "]";
    });
    // Stored before the announcement, so that an observer reading bluetoothDevices() gets the new
    // list.
    setBluetoothDevices(devices);
    announceChange();
}

void TNBluetooth::logUnknownW1BTDevices(const std::function<bool(uint32_t productID)>& hasProductKind) const
{
    std::string report;
    for (const std::shared_ptr<IOBluetoothDevice>& device : pairedDevices()) {
        std::optional<uint32_t> product = device->productIDIfAnswered();
        if (!product || hasProductKind(*product) || !device->isAppleDevice())
            continue;
        // One entry a line, with no break before the first: a device named Buds with product 42
        // gives ("Buds", 42).
        report += (report.empty() ? "" : "\n") + ("(\"" + device->name() + "\", " + std::to_string(*product) + ")");
    }
    if (!report.empty())
        debugLine([&] { return "---- Unknown BT Apple Product IDs ----\n" + report; });
}
