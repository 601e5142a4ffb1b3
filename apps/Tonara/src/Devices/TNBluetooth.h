// TNBluetooth: which disconnected Bluetooth audio devices are nearby and advertising, scanned for only while device lists are on screen.
#pragma once

// Views that list devices call beginVisibleDiscovery() when they appear and
// endVisibleDiscovery() when they go; a timed scan holds one such unit for
// its length. While any unit is held, Bluetooth is usable and the radio is
// on, an LE scan runs and every advertisement of a paired audio device
// marks its address (AA-BB-CC-DD-EE-FF) as heard now; an address not heard
// for advertisingTTL seconds drops out, but only while scanning, so the
// table keeps its entries between scans. A device newly heard, connectable
// and at -69 dBm or stronger, and a device that drops out, tell their
// audio devices they changed and announce
// TNBluetoothAdvertisingDevicesDidChange (with objectWillChange first) on
// the main queue. A peripheral that proves to be no audio device, or whose
// address cannot be had, is skipped for the rest of the process.
//
// All scanner state belongs to bluetoothQueue, on which the central manager
// calls us; begin and end move there asynchronously,
// isAdvertisingWithDeviceAddress() synchronously (never call it on that
// queue). Announcements run on the main queue.
//
//     TNBluetooth::shared()->beginVisibleDiscovery();
//     bool nearby = TNBluetooth::shared()->isAdvertisingWithDeviceAddress("aa:bb:cc:dd:ee:ff");

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TNPreferences.h"  // TNBluetoothAdvertisingDevicesDidChange
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Subject.h"
#include "platform/Concurrency/Task.h"
#include "platform/CoreBluetooth/CentralManager.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/UUID.h"

class HDXDevice;
namespace platform::iobluetooth {
class IOBluetoothDevice;
}

inline constexpr const char* TNBluetoothDevicesSeenKey = "bluetoothDevicesSeen";
// The weakest signal at which a newly heard device is announced.
inline constexpr int TNBluetoothAnnouncedRSSI = -69;

class TNBluetooth : public platform::corebluetooth::CentralManagerDelegate, public std::enable_shared_from_this<TNBluetooth> {
public:
    // Whether the user granted the Bluetooth permission; the application's
    // permissions manager answers through it. Unset: not granted.
    using PermissionSource = std::function<bool()>;
    static void setPermissionSource(PermissionSource source);

    static const std::shared_ptr<TNBluetooth>& shared();
    // A scanner of its own (tests); shared() is the application's one.
    static std::shared_ptr<TNBluetooth> make();
    ~TNBluetooth() override;

    bool hasPermissions() const;
    // The permission, a controller, and the controller on: "usable".
    bool isPoweredOn() const;

    void beginVisibleDiscovery();
    void endVisibleDiscovery();
    // Holds one unit of discovery for `seconds`; returns at once. Nothing
    // cancels it. A scan while Bluetooth is unusable ends at once.
    void performScanWithTimeout(double seconds);
    // The same, then `completion` on the main thread, with no error.
    void discoverFor(double seconds, std::function<void(std::optional<platform::Error>)> completion);
    bool isAdvertisingWithDeviceAddress(const std::string& address);

    void centralManagerDidUpdateState(platform::corebluetooth::CentralManager& central) override;
    void centralManagerDidDiscoverPeripheral(platform::corebluetooth::CentralManager& central,
        const platform::corebluetooth::Peripheral& peripheral, const platform::foundation::Dictionary& advertisementData,
        int rssi) override;

    // Sent on the main queue before each announcement.
    platform::combine::PassthroughSubject<platform::combine::Void> objectWillChange;

    const std::shared_ptr<platform::dispatch::Queue>& bluetoothQueue() const { return m_bluetoothQueue; }
    double advertisingTTL() const { return m_advertisingTTL; }
    // Read off the queue by the refresh task, hence atomic.
    bool isScanning() const { return m_isScanning.load(); }
    // On bluetoothQueue.
    int visibilityCount() const { return m_visibilityCount; }
    bool hasCentralManager() const { return m_centralManager != nullptr; }

    std::string description() const;

    // The user's Bluetooth audio devices, connected or not, kept in the
    // defaults ("bluetoothDevicesSeen", one device archive each) so they are
    // there at the next start. Empty while Bluetooth is unusable, the stored
    // list untouched; archives that give no device are skipped when read and
    // devices without an archive left out when written. Any thread.
    std::vector<std::shared_ptr<HDXDevice>> bluetoothDevices() const;
    void setBluetoothDevices(const std::vector<std::shared_ptr<HDXDevice>>& devices);
    // Those of bluetoothDevices() about to appear (awaitingConnection()), in
    // their order. Not on bluetoothQueue.
    std::vector<std::shared_ptr<HDXDevice>> bluetoothDevicesAwaitingConnection();

    // The paired devices, one per address (a connected one wins over one
    // that is not), in no particular order; none without the permission.
    // Any thread.
    std::vector<std::shared_ptr<platform::iobluetooth::IOBluetoothDevice>> pairedDevices() const;
    // The audio devices of a paired device that is not connected: those the
    // device manager has, else placeholders, output first. Any thread.
    static std::vector<std::shared_ptr<HDXDevice>> placeholderDevices(const platform::iobluetooth::IOBluetoothDevice& device);
    // Writes a debug report of the paired Apple devices whose product has no
    // kind in the caller's product table.
    void logUnknownW1BTDevices(const std::function<bool(uint32_t productID)>& hasProductKind) const;

    // Dashes for colons, capitals for letters.
    static std::string normalizedAddress(std::string address);

    TNBluetooth();

private:
    // The remembered devices' archives follow their connection changes.
    void followRememberedDevices();
    void updateScanning();
    // Rebuilds the list from the paired devices; on bluetoothQueue.
    void updateBluetoothDevices();
    // Takes a rebuilt list; on the main queue.
    void applyBluetoothDevices(std::vector<std::shared_ptr<HDXDevice>> devices);
    void startRefreshWhileScanning();
    void pruneAdvertisingPeripherals();
    std::optional<std::string> deviceAddress(const platform::corebluetooth::Peripheral& peripheral,
        const platform::corebluetooth::CentralManager& central) const;
    static void notifyDevicesChanged(const std::string& address);
    // The device manager's audio device of one direction of a paired device ("<ADDRESS>:output", ":input").
    static std::shared_ptr<HDXDevice> audioDevice(const platform::iobluetooth::IOBluetoothDevice& device, bool input);
    void announceChange();

    const std::shared_ptr<platform::dispatch::Queue> m_bluetoothQueue;
    // On bluetoothQueue, but for isScanning.
    std::shared_ptr<platform::corebluetooth::CentralManager> m_centralManager;
    // Monotonic: a change of the wall clock must not age or renew the table.
    std::map<std::string, platform::dispatch::TimePoint> m_advertisingPeripheralLastSeen;
    std::set<platform::foundation::UUID> m_ignorePeripherals;
    int m_visibilityCount = 0;
    std::atomic<bool> m_isScanning{false};
    const double m_advertisingTTL = 5.0;
    std::optional<platform::concurrency::Task<void>> m_scanningTask;
    // Made once in make(), before the scanner is shared.
    std::vector<platform::combine::AnyCancellable> m_cancellable;
};
