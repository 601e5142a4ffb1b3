// TNAudioMeter: one level meter: which devices to meter now, its one meter in the audio daemon, and its readouts.
#pragma once

#include "TNAudioMeterConfig.h"

#include "HDXDevice.h"
#include "HDXMeter.h"
#include "HDXSource.h"

#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Published.h"
#include "platform/Combine/Publisher.h"
#include "platform/Combine/Subject.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/Observable.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// The meter decides on its own which devices to meter, from its
// configuration, its strategy and what it observes (connected devices, the
// system devices its placeholders follow, the engine's switches and
// exclusions, running conferencing applications, the session, and the
// activity, channel count and source device of its devices). Every change
// of those reaches it after 100 ms without another one, and then schedules
// an update 0.2 s later; a newer schedule replaces a pending one. An update
// creates, edits or deletes the daemon meter, each as one request on the
// meter manager queue that the update waits for; overlapping updates may
// both create one, and then the later one wins and the other is deleted.
//
// Main thread only, but for the readouts, which any thread may call: they
// only read the daemon meter's shared levels. Observable key: "active".
// Meters are made by the meter manager, and by inactive().
class TNAudioMeter : public platform::observation::Observable, public std::enable_shared_from_this<TNAudioMeter> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Main thread. Subscribes to what the meter observes and schedules its first update.
    static std::shared_ptr<TNAudioMeter> create(TNAudioMeterConfig config);
    // The application's "no meter": system variety, no devices, disabled. Main thread.
    static const std::shared_ptr<TNAudioMeter>& inactive();

    TNAudioMeter(PassKey, TNAudioMeterConfig config);
    // Deletes the daemon meter (later, on the meter manager queue).
    ~TNAudioMeter() override;

    const TNAudioMeterConfig& config() const { return m_config; }

    // A disabled meter reads 0 at once and gives up its daemon meter at its
    // next update; setting it schedules nothing.
    bool disabled() const { return m_disabled.get(); }
    void setDisabled(bool disabled);
    platform::combine::Publisher<bool> disabledPublisher() const { return m_disabled.publisher(); }
    // Before every change of a published property (the daemon meter, disabled, the device sets).
    platform::combine::Publisher<platform::combine::Void> objectWillChange() const { return m_objectWillChange.publisher(); }

    // A daemon meter exists.
    bool active() const { return m_meter.get() != nullptr; }
    // The largest of the daemon meter's per-channel values; 0 while disabled,
    // without a daemon meter, or while the daemon meter is not connected.
    // Any thread.
    float clipStereoMax() const;
    float peakStereoMax() const;
    float rmsStereoMax() const;
    bool drawDisabled() const;
    // "<TNAudioMeter: 0x…> devices=… processes=[!]…)"
    std::string description() const;

    // The devices it would meter (placeholders resolved, preferred meter
    // devices), and of those the ones it meters now; as the last update left them.
    HDXDeviceSet meteredDevices() const { return m_meteredDevices.get(); }
    HDXDeviceSet resolvedDevices() const { return m_resolvedDevices.get(); }
    std::shared_ptr<HDXMeter> daemonMeter() const { return m_meter.get(); }

    // Replaces a pending delayed update by one 0.2 s from now. Main thread.
    void scheduleUpdate();
    // One decision and what it asks of the daemon. Main thread.
    platform::concurrency::Async<void> update();

    // The serial queue every daemon meter request runs on, one at a time.
    static const std::shared_ptr<platform::dispatch::Queue>& meterManagerQueue();

    // The decision's steps.
    HDXDeviceSet computeMeteredDevices() const;
    HDXDeviceSet computeResolvedDevices() const;
    // Follows the candidates' activity and the metered devices' channel
    // counts and source devices; returns the devices to meter now.
    HDXDeviceSet refreshDeviceSubscriptions();
    // One source per metered device (placeholders left out), in UID order.
    std::vector<HDXSource> sourcesForDevices(const HDXDeviceSet& devices) const;

private:
    static platform::concurrency::Async<void> delayedUpdate(std::weak_ptr<TNAudioMeter> weak);
    static platform::concurrency::Async<void> runUpdate(std::weak_ptr<TNAudioMeter> weak);
    void subscribe();
    // Drops the first value and repeats, then debounces on the main queue
    // and schedules an update; holds the meter weakly.
    template<typename T>
    platform::combine::AnyCancellable throughChangePipeline(const platform::combine::Publisher<T>& publisher);
    void subscribeToKey(const std::shared_ptr<platform::observation::Observable>& object, const std::string& key,
        std::unordered_set<platform::combine::AnyCancellable>& into);
    // Every store of the daemon meter: "active" announced around a real change,
    // the replaced meter deleted.
    void setMeter(std::shared_ptr<HDXMeter> meter);
    template<typename T>
    void publish(platform::combine::Published<T>& property, T value)
    {
        m_objectWillChange.send(platform::combine::Void());
        property.set(std::move(value));
    }
    float largest(std::vector<float> (HDXMeter::*values)() const) const;
    bool isPassiveOn(const std::shared_ptr<HDXDevice>& device) const;
    bool hearsAProcessOn(const HDXDeviceSet& devices) const;

    std::unordered_set<platform::combine::AnyCancellable> m_fixedCancellable;
    const TNAudioMeterConfig m_config;
    platform::combine::PassthroughSubject<platform::combine::Void> m_objectWillChange;
    platform::combine::Published<std::shared_ptr<HDXMeter>> m_meter{nullptr};
    platform::combine::Published<bool> m_disabled{false};
    std::optional<platform::concurrency::Task<void>> m_scheduledUpdate;
    std::optional<platform::concurrency::Task<void>> m_updateTask;
    platform::combine::Published<HDXDeviceSet> m_resolvedDevices{HDXDeviceSet()};
    platform::combine::Published<HDXDeviceSet> m_meteredDevices{HDXDeviceSet()};
    std::map<std::shared_ptr<HDXDevice>, std::unordered_set<platform::combine::AnyCancellable>> m_deviceSubscriptions;
};
