// CentralManager: a Bluetooth LE central that scans for advertising peripherals, over a radio a script plays.
#pragma once

// There is no Bluetooth LE radio behind it. The Radio (process-wide) holds
// the state every manager reports and plays advertisements, each delivered
// to every manager that scans at that moment, on the manager's queue, as the
// platform's managers call their delegate; the delay of a scripted
// advertisement runs on the dispatch clock (the World's virtual clock under
// test). A state change reaches every manager's delegate. The private
// address query is a capability the Radio says is missing, or answers data,
// a text or nothing. Without a script the radio is off. Any thread; the
// delegate is called on the manager's queue only.
//
//     auto manager = CentralManager::make(delegate, queue, {{CBCentralManagerOptionShowPowerAlertKey, Value(false)}});
//     Radio::shared().setState(ManagerState::poweredOn);
//     Radio::shared().advertise({peripheral, {{CBAdvertisementDataIsConnectable, Value(true)}}, -60});

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/UUID.h"
#include "platform/Foundation/Value.h"

namespace platform::corebluetooth {

inline constexpr const char* CBCentralManagerOptionShowPowerAlertKey = "kCBInitOptionShowPowerAlert";
inline constexpr const char* CBCentralManagerScanOptionAllowDuplicatesKey = "kCBScanOptionAllowDuplicates";
inline constexpr const char* CBAdvertisementDataIsConnectable = "kCBAdvDataIsConnectable";

enum class ManagerState { unknown, resetting, unsupported, unauthorized, poweredOff, poweredOn };

struct Peripheral {
    foundation::UUID identifier;
    std::string name;

    std::string description() const;
};

class CentralManager;

class CentralManagerDelegate {
public:
    virtual ~CentralManagerDelegate() = default;
    virtual void centralManagerDidUpdateState(CentralManager& central) = 0;
    virtual void centralManagerDidDiscoverPeripheral(CentralManager& central, const Peripheral& peripheral,
        const foundation::Dictionary& advertisementData, int rssi) = 0;
};

struct Advertisement {
    Peripheral peripheral;
    foundation::Dictionary data;
    int rssi = 0;
};

class CentralManager : public std::enable_shared_from_this<CentralManager> {
public:
    // The delegate is held weakly; null `queue` is the main queue.
    static std::shared_ptr<CentralManager> make(std::weak_ptr<CentralManagerDelegate> delegate,
        std::shared_ptr<dispatch::Queue> queue, foundation::Dictionary options);
    ~CentralManager();

    ManagerState state() const;
    // Any services when `services` is empty; the options are kept as given.
    void scanForPeripheralsWithServices(std::vector<std::string> services, foundation::Dictionary options);
    void stopScan();
    bool isScanning() const;
    const foundation::Dictionary& options() const { return m_options; }
    foundation::Dictionary scanOptions() const;
    std::string description() const;

    // The private query "retrieveAddressForPeripheral:".
    bool respondsToRetrieveAddressForPeripheral() const;
    std::optional<foundation::Value> retrieveAddressForPeripheral(const Peripheral& peripheral) const;

    CentralManager(std::weak_ptr<CentralManagerDelegate> delegate, std::shared_ptr<dispatch::Queue> queue,
        foundation::Dictionary options);

private:
    friend class Radio;
    void deliverState();
    void deliver(const Advertisement& advertisement);

    const std::weak_ptr<CentralManagerDelegate> m_delegate;
    const std::shared_ptr<dispatch::Queue> m_queue;
    const foundation::Dictionary m_options;
    const int m_serial;
    mutable std::mutex m_mutex;
    bool m_scanning = false;                  // Guarded by m_mutex.
    foundation::Dictionary m_scanOptions;     // Guarded by m_mutex.
};

// The radio every manager of the process shares.
class Radio {
public:
    using AddressQuery = std::function<std::optional<foundation::Value>(const Peripheral&)>;

    static Radio& shared();

    ManagerState state() const;
    // Tells every manager, on its queue.
    void setState(ManagerState state);
    // To every manager scanning when it arrives.
    void advertise(Advertisement advertisement);
    void advertise(dispatch::Duration delay, Advertisement advertisement);
    // None: the query is missing.
    void setAddressQuery(std::optional<AddressQuery> query);
    std::optional<AddressQuery> addressQuery() const;
    // How many managers were made since the last reset.
    int managersMade() const;
    // Off, no query, no managers counted; managers alive stay registered.
    void reset();

private:
    friend class CentralManager;
    void add(const std::shared_ptr<CentralManager>& manager);
    std::vector<std::shared_ptr<CentralManager>> live();

    mutable std::mutex m_mutex;
    ManagerState m_state = ManagerState::poweredOff;             // Guarded by m_mutex.
    std::optional<AddressQuery> m_addressQuery;                  // Guarded by m_mutex.
    std::vector<std::weak_ptr<CentralManager>> m_managers;       // Guarded by m_mutex.
    int m_made = 0;                                              // Guarded by m_mutex.
};

} // namespace platform::corebluetooth
