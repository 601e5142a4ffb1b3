// RLYDeviceList: the process's list of network receivers, published as the set of devices available now.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HDXDevice.h"
#include "RLYBonjourServiceBrowser.h"
#include "RLYNetworkDevice.h"
#include "RLYReachabilityProbe.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Network/PathMonitor.h"

namespace platform::observation {
class NotificationCenter;
}

using RLYDevicePtr = std::shared_ptr<HDXDevice>;
using RLYDeviceSet = std::set<RLYDevicePtr>;

// How a bounded wait for a reachable receiver ended.
enum class RLYScanOutcome { Succeeded, TimedOut, Cancelled };

// Main thread: every field but the probe memory and the published snapshot
// is read and written there; events from other threads (the path monitor on
// the utility queue, sleep and wake) only start work on the main queue.
// Timers run on the Dispatch clock, so tests drive them on the virtual clock.
//
// The probe memory (successes and failures by probe key) and a snapshot of
// the published set are guarded by locks of their own, each held for one
// look-up or one replacement and never together, because isReachable() is
// read on any thread.
class RLYDeviceList : public RLYBonjourBrowserHost, public std::enable_shared_from_this<RLYDeviceList> {
public:
    // The list of the process, made on first use. Any thread.
    static std::shared_ptr<RLYDeviceList> shared();
    // A list of its own, for tests; install() makes it the one shared() answers.
    static std::shared_ptr<RLYDeviceList> create();
    static void install(std::shared_ptr<RLYDeviceList> list);
    ~RLYDeviceList() override;

    bool scanningEnabled() const { return m_scanningEnabled; }
    void setScanningEnabled(bool enabled);
    const RLYDeviceSet& availableDevices() const { return m_availableDevices; }
    // Observers of the published set: `willChange` before every replacement,
    // `didPublish` with the new set after it. The token ends the observation.
    struct Observer;
    [[nodiscard]] std::shared_ptr<Observer> observeAvailableDevices(
        std::function<void()> willChange, std::function<void(const RLYDeviceSet&)> didPublish);

    void startBrowsing();
    void stopBrowsing();
    // The startBrowsing() calls not yet matched by stopBrowsing().
    int64_t browseRequests() const { return m_browseRequests; }
    // Holds one browse request for `timeout` seconds, while scanning is enabled.
    void performScan(double timeout);
    // Browses until a listed receiver is reachable, for at most `duration`
    // seconds; `completion` runs once on the main queue. Cancelling the
    // handle ends the wait at its next look, with Cancelled.
    struct ScanHandle {
        bool cancelled = false;
        void cancel() { cancelled = true; }
    };
    std::shared_ptr<ScanHandle> scan(double duration, std::function<void(RLYScanOutcome)> completion);
    std::vector<std::string> bonjourAddresses(const RLYDevicePtr& device);
    bool pickerHasSeenAirplayDevices() const { return m_pickerHasSeenAirplayDevices; }
    // Asks the route picker once it has not yet answered yes; `answer` runs once.
    using PickerQuestion = std::function<void(std::function<void(bool)> reply)>;
    void devicesAvailableInPickerNoNetworkPermissions(std::function<void(bool)> answer);
    void setPickerQuestion(PickerQuestion question) { m_pickerQuestion = std::move(question); }

    // The application's activation; an active application scans.
    void applicationActiveDidChange(bool active);

    // Counted browsing.
    uint64_t beginScan();
    void endScan(uint64_t generation);
    void resumeBrowsingIfNeeded();
    int64_t browsingCount() const { return m_browsingCount; }
    uint64_t browsingGeneration() const { return m_browsingGeneration; }
    bool isBrowseLoopRunning() const { return m_browseTask != nullptr; }

    // The update of the published set, once a second while browsing.
    void updateDevices();
    bool isWithinPickerGrace(const RLYDevicePtr& device, platform::dispatch::TimePoint now);
    void logServiceNamesIfChanged();
    void clearDiscoveredDevices(const std::string& reason);

    // Probes and their memory.
    std::string probeKey(const HDXDevice& device) const;
    bool hasFailedProbe(const HDXDevice& device) const;           // Any thread.
    bool hasRecentSuccessfulProbe(const HDXDevice& device) const; // Any thread.
    bool isPublished(const HDXDevice& device) const;              // Any thread: the published snapshot.
    void startProbes(const RLYDeviceSet& devices);
    // Awaits the probe of the device's key (shared with one in flight), or
    // answers the device's own reachability for a device that is not probed.
    void checkReachability(const RLYDevicePtr& device, std::function<void(bool)> answer);
    void applyProbeResult(bool result, const RLYDevicePtr& device);
    void probeReachability(const RLYDevicePtr& device, std::function<void(bool)> completion);
    std::optional<RLYProbeEndpoint> probeEndpoint(const RLYDevicePtr& device);
    RLYServicePtr service(const RLYDevicePtr& device) const;
    bool hasProbeInFlight(const std::string& key) const { return m_reachabilityProbeTasks.contains(key); }

    // Devices from services.
    RLYDevicePtr device(const RLYServicePtr& service);
    RLYServicePtr primaryService(const RLYServicePtr& service);
    void applyServiceOverrides(const RLYDevicePtr& device, const RLYServicePtr& service, const RLYTxtRecord& txtRecord);
    std::optional<std::string> macAddress(const RLYServicePtr& service);
    std::optional<std::string> deviceUID(const RLYServicePtr& service);
    std::vector<RLYServicePtr> subdeviceServices(const RLYServicePtr& service) const;
    std::string symbolName(const RLYServicePtr& service) const;
    using ServiceDeviceMap = std::map<std::string, std::pair<RLYServicePtr, RLYDevicePtr>>;
    const ServiceDeviceMap& serviceDeviceMap() const { return m_serviceDeviceMap; }

    const std::shared_ptr<RLYBonjourServiceBrowser>& bonjourBrowser() const { return m_bonjourBrowser; }
    const std::shared_ptr<platform::network::PathMonitor>& monitor() const { return m_monitor; }

    // Seams: how probes connect (real TCP unless set), whether a device counts
    // as connected (its own answer unless set), and the route setting.
    void setConnectionFactory(RLYConnectionFactory factory) { m_connectionFactory = std::move(factory); }
    void setConnectedTest(std::function<bool(const HDXDevice&)> test) { m_connectedTest = std::move(test); }
    void setLegacyAirPlay(std::function<bool()> legacy) { m_legacyAirPlay = std::move(legacy); }

    // The browser's host.
    bool hasConnectedDeviceForUID(const std::string& uid) override;
    bool hasConnectedDeviceForMac(const std::string& mac) override;
    void refreshDevice(const RLYServicePtr& service) override;
    bool legacyAirPlay() override;

    static constexpr double unavailableClearDelay = 1.0;
    static constexpr double probeResultTTL = 12.0;
    static constexpr double pickerVisibilityGraceInterval = 10.0;

    struct PassKey { };
    explicit RLYDeviceList(PassKey);

private:
    struct LoopTask;
    struct ClearTask;
    // One probe of a probe key: every party that asks while it runs hears its one result.
    struct ProbeTask {
        bool cancelled = false;
        bool finished = false;
        bool result = false;
        std::vector<std::function<void(bool)>> waiters;

        void cancel() { cancelled = true; }
        void finish(bool value)
        {
            if (finished)
                return;
            finished = true;
            result = value;
            auto pending = std::move(waiters);
            for (auto& waiter : pending)
                waiter(value);
        }
        void await(std::function<void(bool)> waiter)
        {
            if (finished)
                waiter(result);
            else
                waiters.push_back(std::move(waiter));
        }
    };

    void start();
    void networkStatusChanged(platform::network::PathStatus status);
    void browse(uint64_t generation, std::shared_ptr<LoopTask> task);
    void browseTick(uint64_t generation, std::shared_ptr<LoopTask> task);
    void browseEnded(uint64_t generation, std::shared_ptr<LoopTask> task);
    void cancelBrowseTask();
    // One count fewer; the last one stops the loop and the browser.
    void returnBrowseRequest();
    void handleWillSleep();
    void scanStep(uint64_t generation, platform::dispatch::TimePoint deadline, std::shared_ptr<ScanHandle> handle,
        std::function<void(RLYScanOutcome)> completion);
    void publish(RLYDeviceSet devices);
    bool isConnected(const HDXDevice& device) const;
    bool isReachable(const RLYDevicePtr& device) const;
    bool isPathSatisfied() const;
    std::shared_ptr<ProbeTask> probeTask(const RLYDevicePtr& device);
    void runProbe(const RLYDevicePtr& device, const std::string& key, std::shared_ptr<ProbeTask> task);
    void noteServicesChanged();

    std::shared_ptr<platform::network::PathMonitor> m_monitor;
    std::vector<std::shared_ptr<void>> m_cancellable;
    std::shared_ptr<ClearTask> m_pendingUnavailableClearTask;

    mutable std::mutex m_probeLock;
    std::map<std::string, platform::dispatch::TimePoint> m_lastSuccessfulReachabilityProbe;   // Guarded by m_probeLock.
    std::set<std::string> m_failedReachabilityProbes;                                        // Guarded by m_probeLock.

    bool m_scanningEnabled = false;
    RLYDeviceSet m_availableDevices;
    mutable std::mutex m_snapshotLock;
    std::shared_ptr<const std::set<const HDXDevice*>> m_publishedSnapshot;   // Guarded by m_snapshotLock.
    std::vector<std::weak_ptr<Observer>> m_observers;

    int64_t m_browsingCount = 0;
    // The startBrowsing() calls not yet matched by stopBrowsing(); they
    // outlive a sleep, unlike the counts of scans.
    int64_t m_browseRequests = 0;
    uint64_t m_browsingGeneration = 0;
    std::shared_ptr<LoopTask> m_browseTask;
    std::map<std::string, std::shared_ptr<ProbeTask>> m_reachabilityProbeTasks;
    std::vector<std::string> m_lastServiceNamesRaw;
    std::vector<std::string> m_lastServiceNamesNonUnique;
    std::map<std::string, platform::dispatch::TimePoint> m_pickerLastSeen;
    std::shared_ptr<RLYBonjourServiceBrowser> m_bonjourBrowser;
    ServiceDeviceMap m_serviceDeviceMap;
    bool m_pickerHasSeenAirplayDevices = false;
    PickerQuestion m_pickerQuestion;
    uint64_t m_servicesChangeCount = 0;

    RLYConnectionFactory m_connectionFactory;
    std::function<bool(const HDXDevice&)> m_connectedTest;
    std::function<bool()> m_legacyAirPlay;
};

// Whether a device can be played to now: for network receivers, from the
// path, the probe memory and the published set of the shared list; for
// other devices from their connection. Any thread.
bool RLYIsReachable(const HDXDevice& device);
// The device's RLYDeviceID override, when it is text.
std::optional<std::string> rlyMacAddress(const HDXDevice& device);
// The device's RLYDefaultSymbolName override, when it is text.
std::optional<std::string> defaultSymbolName(const HDXDevice& device);
// "isReachable" for key-value readers of every device; once.
void RLYRegisterDeviceKeys();
