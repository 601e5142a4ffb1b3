// TNAudioProcess: one audio source application: its reference, its process references, and whether it runs, plays and where.
#pragma once

// The process manager makes sources, charges processes to them and drives
// every state change from its applying step on the main queue; the published
// properties change only there. The reference lists and the per-device
// activity are guarded by the source's own lock and may be read from any
// thread. The lock is never held while the manager is called or a follow-up
// is scheduled; follow-ups fire on the main queue and only ask the manager
// for an update pass. Sources compare and hash by identity.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HDXDevice.h"
#include "HDXProcessReference.h"
#include "MWApplicationReference+TNAudio.h"
#include "platform/Combine/Published.h"
#include "platform/Dispatch/Clock.h"

class TNAudioProcess;
using TNAudioProcessPtr = std::shared_ptr<TNAudioProcess>;
using TNAudioProcessSet = std::set<TNAudioProcessPtr>;

class TNAudioProcess : public std::enable_shared_from_this<TNAudioProcess> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using TimePoint = platform::dispatch::TimePoint;
    using DisplayNameProvider = std::function<std::string(MWApplicationReference&)>;

    // The grace time during which a device the source left still counts as played on.
    static constexpr double deviceActivityGrace = 3.0;

    // `references` replaces the application's own references when given;
    // `unbundled` identifies the processes by pid rather than by bundle.
    static TNAudioProcessPtr create(MWApplicationReferencePtr appRef, std::optional<std::vector<HDXProcessReference>> references,
        bool unbundled);
    TNAudioProcess(PassKey, MWApplicationReferencePtr appRef, std::optional<std::vector<HDXProcessReference>> references,
        bool unbundled);
    ~TNAudioProcess();
    TNAudioProcess(const TNAudioProcess&) = delete;
    TNAudioProcess& operator=(const TNAudioProcess&) = delete;

    // How a source's name is made from its reference, taken once at construction. The
    // default is the reference's display name, else its custom name, else its bundle identifier.
    static void setDisplayNameProvider(DisplayNameProvider provider);

    // When the application last handled a switch of the system output device. Any thread.
    static TimePoint systemOutputChangeDate();
    static void setSystemOutputChangeDate(TimePoint date);

    const MWApplicationReferencePtr& appRef() const { return m_appRef; }
    const std::string& name() const { return m_name; }
    bool usesUnbundledReferences() const { return m_usesUnbundledReferences; }
    // The object's address, then ":" and the name.
    std::string description() const;

    // Any thread; each takes the source's lock.
    std::vector<HDXProcessReference> hdxReferences() const;
    // True when every one of `references` is among the source's (by custom hash); an empty list always matches.
    bool matchesAllReferences(const std::vector<HDXProcessReference>& references) const;
    // True when one of `references` is among the source's (by custom hash); an empty list never matches.
    bool matchesAnyReference(const std::vector<HDXProcessReference>& references) const;
    HDXDeviceSet activeDevices() const;
    // Unlisted output that began at least a second ago.
    bool playsOnUnlistedOutput() const;
    // Played on the device now, or left it less than the grace time ago.
    bool wasActiveRecently(const std::shared_ptr<HDXDevice>& device) const;
    bool hasPlayedSinceSystemOutputChange(const std::shared_ptr<HDXDevice>& device) const;
    // Plays on the device: through unlisted output, or one of the device's processes is the source's.
    bool isProcessActive(const std::shared_ptr<HDXDevice>& device) const;

    // For the source factory and the source-set build, with lock() held:
    // each appends the references whose custom hash is new to the observed list.
    std::mutex& lock() const { return m_lock; }
    void addObservedReferences(const std::vector<HDXProcessReference>& references);
    void replaceObservedReferences(const std::vector<HDXProcessReference>& references);

    // The manager's applying step; main queue.
    void updateActiveDevices(const HDXDeviceSet& devices);
    // Returns playsOnUnlistedOutput(). Any thread.
    bool updateUnlistedOutput(bool hasUnlistedOutput);
    // True when a running source became active with this call.
    bool updateActive(bool active);

    // Published: each publisher sends the current value, then every change before it is stored.
    bool isRunning() const { return m_isRunning.get(); }
    void setIsRunning(bool running) { m_isRunning.set(running); }
    platform::combine::Publisher<bool> isRunningPublisher() const { return m_isRunning.publisher(); }
    std::shared_ptr<HDXDevice> hoggingDevice() const { return m_hoggingDevice.get(); }
    void setHoggingDevice(std::shared_ptr<HDXDevice> device) { m_hoggingDevice.set(std::move(device)); }
    platform::combine::Publisher<std::shared_ptr<HDXDevice>> hoggingDevicePublisher() const { return m_hoggingDevice.publisher(); }
    std::shared_ptr<HDXDevice> unmixableDevice() const { return m_unmixableDevice.get(); }
    void setUnmixableDevice(std::shared_ptr<HDXDevice> device) { m_unmixableDevice.set(std::move(device)); }
    platform::combine::Publisher<std::shared_ptr<HDXDevice>> unmixableDevicePublisher() const { return m_unmixableDevice.publisher(); }
    bool isActive() const { return m_isActive.get(); }
    platform::combine::Publisher<bool> isActivePublisher() const { return m_isActive.publisher(); }
    bool recentlyActive() const { return m_recentlyActive.get(); }
    void setRecentlyActive(bool recently) { m_recentlyActive.set(recently); }
    platform::combine::Publisher<bool> recentlyActivePublisher() const { return m_recentlyActive.publisher(); }

    // Seconds since the source stopped playing: 0 while it plays, very large before it ever did.
    double timeSinceActive() const;
    bool isRunningOrRecentlyActive() const { return isRunning() || recentlyActive(); }

private:
    // Expects m_lock held.
    void appendObserved(const std::vector<HDXProcessReference>& references);
    void setIsActive(bool active);

    const MWApplicationReferencePtr m_appRef;
    const std::string m_name;
    const bool m_usesUnbundledReferences;

    mutable std::mutex m_lock;
    // Guarded by m_lock.
    std::vector<HDXProcessReference> m_baseHDXReferences;
    std::vector<HDXProcessReference> m_observedHDXReferences;
    HDXDeviceSet m_cachedActiveDevices;
    std::map<std::shared_ptr<HDXDevice>, TimePoint> m_deviceInactiveSince;
    std::map<std::shared_ptr<HDXDevice>, TimePoint> m_deviceLastActive;
    std::optional<TimePoint> m_unlistedOutputSince;

    platform::combine::Published<bool> m_isRunning{true};
    platform::combine::Published<std::shared_ptr<HDXDevice>> m_hoggingDevice{nullptr};
    platform::combine::Published<std::shared_ptr<HDXDevice>> m_unmixableDevice{nullptr};
    platform::combine::Published<TimePoint> m_timeSinceLastActive{TimePoint::min()};
    platform::combine::Published<bool> m_isActive{false};
    platform::combine::Published<bool> m_recentlyActive{false};
};

// The sources of the device's active processes, in the order met; a source
// holding several of them is listed once for each. Any thread.
std::vector<TNAudioProcessPtr> activeTNAudioProcesses(const HDXDevice& device);
// The source that owns the process holding the device in exclusive mode, or none. Any thread.
TNAudioProcessPtr processHogging(const HDXDevice& device);
