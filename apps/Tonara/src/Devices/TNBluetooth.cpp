// TNBluetooth: the advertising scanner, its queue, its table of devices heard and its announcements.
#include "TNBluetooth.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <sstream>

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Foundation/Data.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"
#include "platform/Observation/NotificationCenter.h"

using platform::corebluetooth::CentralManager;
using platform::corebluetooth::ManagerState;
using platform::corebluetooth::Peripheral;
using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::iobluetooth::IOBluetoothDevice;
using platform::iobluetooth::IOBluetoothHostController;

namespace {

constexpr auto kRefreshInterval = std::chrono::seconds(5);

// Never deleted, so a permission check made while the process exits still finds it. Hold it for
// every use of permissionSource().
std::mutex& permissionMutex()
{
    static auto* made = new std::mutex;
    return *made;
}

TNBluetooth::PermissionSource& permissionSource()
{
    static auto* made = new TNBluetooth::PermissionSource;
    return *made;
}

// The message is built only while the debugger is on.
template<typename Builder>
void debugLine(Builder&& build)
{
    if (TNAudioDebugLogIsActive())
        MWLogDebuggerMessage(TNAudioDebuggerName, build());
}

bool isAudioDevice(const IOBluetoothDevice& device)
{
    return device.isA2DPSink() || device.isA2DPSource() || device.isAudioSink() || device.isHandsFreeAudioGateway();
}

// Two capital digits a byte with dashes between, the form of the table's keys: bytes 0x0A and 0xFF
// give "0A-FF".
std::string hexAddress(const platform::foundation::Data& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", unsigned(bytes.bytes()[i]));
        if (i > 0)
            text += '-';
        text += pair;
    }
    return text;
}

std::chrono::nanoseconds secondsAsDuration(double seconds)
{
    // Whole milliseconds, as the scan's sleep is asked for; never negative.
    const double milliseconds = std::max(0.0, seconds * 1000);
    // The cast drops the fraction: 1.2345 seconds is 1234.5 milliseconds and becomes 1234.
    return std::chrono::milliseconds(static_cast<int64_t>(milliseconds));
}

platform::concurrency::Async<void> timedScan(std::shared_ptr<TNBluetooth> scanner, double seconds)
{
    if (!scanner->isPoweredOn())
        co_return;
    scanner->beginVisibleDiscovery();
    // Cancellation only cuts the wait short. It is caught here so that endVisibleDiscovery() still
    // runs; let through, it would leave the count raised and the scan running.
    try {
        co_await platform::concurrency::sleep(secondsAsDuration(seconds));
    } catch (const platform::concurrency::CancellationError&) {
    }
    scanner->endVisibleDiscovery();
}

} // namespace

void TNBluetooth::setPermissionSource(PermissionSource source)
{
    std::lock_guard guard(permissionMutex());
    permissionSource() = std::move(source);
}

const std::shared_ptr<TNBluetooth>& TNBluetooth::shared()
{
    static auto* scanner = new std::shared_ptr<TNBluetooth>(make());
    return *scanner;
}

// Following the remembered devices needs weak_from_this(), which is empty until a shared_ptr owns
// the object, so the constructor cannot do it.
std::shared_ptr<TNBluetooth> TNBluetooth::make()
{
    auto scanner = std::make_shared<TNBluetooth>();
    scanner->followRememberedDevices();
    return scanner;
}

TNBluetooth::TNBluetooth() : m_bluetoothQueue(Queue::createSerial("com.velmora.Tonara.TNBluetooth")) { }

TNBluetooth::~TNBluetooth()
{
    if (m_scanningTask)
        m_scanningTask->cancel();
}

bool TNBluetooth::hasPermissions() const
{
    PermissionSource source;
    {
        // Only the copy is made under the lock. The source is the application's code, and calling
        // it with the mutex held would deadlock if it called setPermissionSource().
        std::lock_guard guard(permissionMutex());
        source = permissionSource();
    }
    return source && source();
}

bool TNBluetooth::isPoweredOn() const
{
    if (!hasPermissions())
        return false;
    std::shared_ptr<IOBluetoothHostController> controller = IOBluetoothHostController::defaultController();
    return controller && controller->powerState() == IOBluetoothHostController::PowerState::on;
}

void TNBluetooth::beginVisibleDiscovery()
{
    m_bluetoothQueue->async([self = shared_from_this()] {
        self->updateBluetoothDevices();
        ++self->m_visibilityCount;
        self->updateScanning();
    });
}

void TNBluetooth::endVisibleDiscovery()
{
    m_bluetoothQueue->async([self = shared_from_this()] {
        // Held at zero, so that a surplus end does not swallow a later begin: from -1 the next
        // begin would only reach 0 and start no scan.
        self->m_visibilityCount = std::max(self->m_visibilityCount - 1, 0);
        self->updateScanning();
    });
}

void TNBluetooth::performScanWithTimeout(double seconds)
{
    (void)platform::concurrency::runDetached(timedScan, shared_from_this(), seconds);
}

void TNBluetooth::discoverFor(double seconds, std::function<void(std::optional<platform::Error>)> completion)
{
    (void)platform::concurrency::runDetached(
        [](std::shared_ptr<TNBluetooth> scanner, double length,
            std::function<void(std::optional<platform::Error>)> done) -> platform::concurrency::Async<void> {
            co_await timedScan(std::move(scanner), length);
            // Reached also when Bluetooth is unusable, as timedScan() then returns at once. After
            // a real scan the endVisibleDiscovery() has only been queued, so scanning may not have
            // stopped yet when `done` is called.
            Queue::main()->async([done = std::move(done)] {
                if (done)
                    done(std::nullopt);
            });
        },
        shared_from_this(), seconds, std::move(completion));
}

bool TNBluetooth::isAdvertisingWithDeviceAddress(const std::string& address)
{
    const std::string key = normalizedAddress(address);
    return m_bluetoothQueue->sync([&] {
        // Pruned first, so that an entry past its time is not reported merely because no
        // advertisement has come since to clear it out.
        pruneAdvertisingPeripherals();
        return m_advertisingPeripheralLastSeen.contains(key);
    });
}

std::string TNBluetooth::normalizedAddress(std::string address)
{
    std::replace(address.begin(), address.end(), ':', '-');
    std::transform(address.begin(), address.end(), address.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return address;
}

std::string TNBluetooth::description() const
{
    std::ostringstream text;
    text << "<TNBluetooth: " << static_cast<const void*>(this) << ">";
    return text.str();
}

// Brings the radio into line with m_visibilityCount, after each change of the count and when the
// manager powers on. The first call that finds Bluetooth usable makes the manager. If that is not
// powered on yet, nothing starts here, and centralManagerDidUpdateState() calls again once it is.
void TNBluetooth::updateScanning()
{
    if (!m_centralManager) {
        if (!isPoweredOn())
            return;
        m_centralManager = CentralManager::make(weak_from_this(), m_bluetoothQueue,
            Dictionary {{Value(platform::corebluetooth::CBCentralManagerOptionShowPowerAlertKey), Value(false)}});
    }
    if (m_visibilityCount > 0 && m_centralManager->state() == ManagerState::poweredOn) {
        if (m_isScanning)
            return;
        debugLine([&] { return "Starting BLE peripherals scan " + m_centralManager->description(); });
        // Every device still listed gets a whole time to live from now.
        const auto now = MonotonicClock::now();
        // Nothing was heard between scans, so the old stamps do not tell who has left. An entry
        // last heard 60 seconds ago would otherwise fall to the first prune, whose limit is 5.
        for (auto& entry : m_advertisingPeripheralLastSeen)
            entry.second = now;
        m_centralManager->scanForPeripheralsWithServices(
            {}, Dictionary {{Value(platform::corebluetooth::CBCentralManagerScanOptionAllowDuplicatesKey), Value(true)}});
        // Set before the refresh task starts, because the task tests isScanning() first and would
        // end at once on false.
        m_isScanning = true;
        startRefreshWhileScanning();
    } else if (m_isScanning) {
        debugLine([&] { return "Stopping BLE peripherals scan " + m_centralManager->description(); });
        m_centralManager->stopScan();
        // The refresh task ends by itself at its next wake.
        m_isScanning = false;
    }
}

void TNBluetooth::startRefreshWhileScanning()
{
    // A scan stopped and started again within one interval finds the old task still asleep. Left
    // alone, it would wake, see scanning on and run beside the new one.
    if (m_scanningTask)
        m_scanningTask->cancel();
    // The scanner comes in as a parameter, not a capture: a coroutine's frame keeps its
    // parameters, while captures die with the lambda object.
    m_scanningTask = platform::concurrency::runDetached(
        [](std::weak_ptr<TNBluetooth> weak) -> platform::concurrency::Async<void> {
            while (true) {
                {
                    // This strong reference ends with the block, so the task does not keep the
                    // scanner alive through the sleep.
                    std::shared_ptr<TNBluetooth> self = weak.lock();
                    if (!self || !self->isScanning())
                        co_return;
                }
                try {
                    co_await platform::concurrency::sleep(kRefreshInterval);
                } catch (const platform::concurrency::CancellationError&) {
                    co_return;
                }
                std::shared_ptr<TNBluetooth> self = weak.lock();
                if (!self)
                    co_return;
                self->m_bluetoothQueue->sync([&] { self->updateBluetoothDevices(); });
            }
        },
        weak_from_this());
}

// The count is left alone when the radio goes off, so powering on again resumes the scan for the
// views that still hold a unit.
void TNBluetooth::centralManagerDidUpdateState(CentralManager& central)
{
    if (central.state() == ManagerState::poweredOn) {
        updateScanning();
    } else if (m_isScanning) {
        central.stopScan();
        m_isScanning = false;
    }
}

void TNBluetooth::centralManagerDidDiscoverPeripheral(CentralManager& central, const Peripheral& peripheral,
    const Dictionary& advertisementData, int rssi)
{
    // Pruning comes first so that a device silent for too long counts as newly heard. Last heard
    // at second 10 and again at 16, with a limit of 5, the cutoff is 11: the entry goes and is
    // announced as gone, then contains() below is false and the device can be announced anew.
    pruneAdvertisingPeripherals();
    if (m_ignorePeripherals.contains(peripheral.identifier))
        return;
    std::optional<std::string> address = deviceAddress(peripheral, central);
    std::shared_ptr<IOBluetoothDevice> device = address ? IOBluetoothDevice::deviceWithAddressString(*address) : nullptr;
    if (!device || !isAudioDevice(*device)) {
        debugLine([&] { return "ignoring peripheral: " + peripheral.description(); });
        m_ignorePeripherals.insert(peripheral.identifier);
        return;
    }
    const Value* connectable = advertisementData.find(platform::corebluetooth::CBAdvertisementDataIsConnectable);
    const bool isConnectable = connectable && connectable->boolean().value_or(false);
    // -69 passes, -70 does not. An address already listed is only stamped again; since the scan
    // reports duplicates, the list would otherwise be rebuilt at each advertisement.
    if (isConnectable && rssi >= TNBluetoothAnnouncedRSSI && !m_advertisingPeripheralLastSeen.contains(*address)) {
        debugLine([&] {
            return "centralManager:didDiscover" + peripheral.description() + " data:" + advertisementData.description()
                + " rssi:" + std::to_string(rssi) + " address:" + *address;
        });
        // The main queue gets these in order: the device's own notice, the rebuilt list, then the
        // announcement, so its observers find the new list in place.
        Queue::main()->async([address = *address] { notifyDevicesChanged(address); });
        updateBluetoothDevices();
        Queue::main()->async([self = shared_from_this()] { self->announceChange(); });
    }
    // Stamped whatever the signal. The blocks posted above may already be running, but
    // isAdvertisingWithDeviceAddress() has to wait for this callback on the serial queue and so
    // finds the entry.
    m_advertisingPeripheralLastSeen[*address] = MonotonicClock::now();
}

std::optional<std::string> TNBluetooth::deviceAddress(const Peripheral& peripheral, const CentralManager& central) const
{
    if (!central.respondsToRetrieveAddressForPeripheral())
        return std::nullopt;
    std::optional<Value> answer = central.retrieveAddressForPeripheral(peripheral);
    if (!answer)
        return std::nullopt;
    std::string address;
    if (const platform::foundation::Data* bytes = answer->data())
        address = hexAddress(*bytes);
    else if (const std::string* text = answer->string())
        address = *text;
    else
        return std::nullopt;
    // Bytes and text both end here, so that the key matches the one
    // isAdvertisingWithDeviceAddress() looks up.
    return normalizedAddress(std::move(address));
}

void TNBluetooth::pruneAdvertisingPeripherals()
{
    // Without a scan no stamp is renewed, and the whole table would age out.
    if (!m_isScanning)
        return;
    const auto oldest = MonotonicClock::now() - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                    std::chrono::duration<double>(m_advertisingTTL));
    std::vector<std::string> dropped;
    for (auto entry = m_advertisingPeripheralLastSeen.begin(); entry != m_advertisingPeripheralLastSeen.end();) {
        // Strictly older: an entry heard exactly the limit ago stays.
        if (entry->second < oldest) {
            dropped.push_back(entry->first);
            entry = m_advertisingPeripheralLastSeen.erase(entry);
        } else {
            ++entry;
        }
    }
    if (dropped.empty())
        return;
    for (const std::string& address : dropped) {
        debugLine([&] { return "Pruning advertising peripheral: " + address; });
        Queue::main()->async([address] { notifyDevicesChanged(address); });
    }
    // One announcement for the whole batch, queued after the dropped devices' own notices.
    Queue::main()->async([self = shared_from_this()] { self->announceChange(); });
}

void TNBluetooth::notifyDevicesChanged(const std::string& address)
{
    std::shared_ptr<IOBluetoothDevice> device = IOBluetoothDevice::deviceWithAddressString(address);
    if (!device)
        return;
    for (bool input : {false, true}) {
        if (std::shared_ptr<HDXDevice> found = audioDevice(*device, input))
            notifyChanged(found);
    }
}

std::shared_ptr<HDXDevice> TNBluetooth::audioDevice(const IOBluetoothDevice& device, bool input)
{
    // The address "aa-bb-cc-dd-ee-ff" gives "AA-BB-CC-DD-EE-FF:output". Only letters are changed;
    // the separators stay as addressString() returns them.
    std::string uid = device.addressString();
    std::transform(uid.begin(), uid.end(), uid.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    uid += input ? ":input" : ":output";
    return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, input);
}

void TNBluetooth::announceChange()
{
    objectWillChange.send(platform::combine::Void());
    platform::observation::NotificationCenter::defaultCenter().post(TNBluetoothAdvertisingDevicesDidChange, shared_from_this());
}
