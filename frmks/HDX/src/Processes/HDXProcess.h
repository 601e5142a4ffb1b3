// HDXProcess: one audio client process as the process manager keeps it, updated in place from its states.
#pragma once

#include "HDXDevice.h"
#include "HDXKVOHelper.h"
#include "HDXProcessInfo.h"
#include "HDXProcessReference.h"
#include "HDXPublishedSnapshots.h"
#include "HDXSynchronization.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class HDXProcessState;

// The process manager makes one object per process from its first state and
// folds every later state into it, so observers keep one object across
// changes; when the process goes the object is terminated (not running, pid
// -1, no devices) and never revived. Equality is identity.
//
// Writes come from the manager's update path, one at a time. Reads come from
// any thread and take the object's recursive lock; on the main thread while
// the object's HDXKVOHelper publishes, the observable keys answer the
// published copies. Devices are told of their processes after the lock is
// released, so a device's lock is never taken under this one. The pid lookups
// (name, parent, guardian, …) are the class operations it inherits.
class HDXProcess : public HDXProcessInfo, public platform::observation::Observable, public std::enable_shared_from_this<HDXProcess> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // A running process made from `state` and published once.
    static std::shared_ptr<HDXProcess> initWithState(const std::shared_ptr<HDXProcessState>& state);
    // A process that is not running and is not managed: pid, bundle identifier
    // and name from the reference (-1 and empty texts without them).
    static std::shared_ptr<HDXProcess> initWithReference(const HDXProcessReference& reference);

    explicit HDXProcess(PassKey, const HDXProcessReference& reference);
    ~HDXProcess() override;

    // Observable keys.
    int32_t processID() const;
    std::string bundleID() const;
    std::string name() const;
    // Running: the display name, or the name when none is set; not running,
    // the name behind a warning sign.
    std::string displayName() const;
    HDXDeviceSet activeDevices() const;
    HDXDeviceSet hoggingDevices() const;
    HDXProcessReference reference() const;
    bool isActive() const;
    bool isExempt() const;
    bool isRunning() const;
    bool isVirtual() const;

    // Other properties. Any thread.
    // The stored HAL object, or (when 0) the HAL's object for the current pid.
    AudioObjectID processObjectID() const;
    bool isRunningOutput() const;
    // Seconds since 1 January 2001 at which the process last gained an active device; 0 until then.
    double activeDeviceTime() const;
    bool isAvconferenced() const;
    bool isCorespeechd() const;
    // Running output with no listed output device: every active device is an input.
    bool hasUnlistedOutput() const;
    // The built-in audio policy for the process ({"autostart", "ignore"}); nothing when it has none.
    std::optional<platform::foundation::Dictionary> policy() const;
    std::string description() const;
    const std::shared_ptr<HDXKVOHelper>& kvo() const { return m_kvo; }

    // Changes. The manager's update path.
    // Folds a later state in; true when anything observable changed.
    bool updateWithState(const std::shared_ptr<HDXProcessState>& state);
    // True when the shown display name changed (which is then published).
    bool updateDisplayName(std::optional<std::string> displayName);
    // The process has gone: devices drop it, and the object stays alive 2 s more.
    void terminate();

    // Whether a stored reference names this process, directly or as the
    // application a helper works for. Answers are cached per reference for
    // the object's life (except for the conferencing daemon, whose answers
    // depend on which applications run). Any thread; the test itself runs
    // outside the lock.
    bool isReferenceEqual(const HDXProcessReference* reference);
    bool isReferenceAncestor(const HDXProcessReference& reference) const;

    // Class operations.
    static bool isProcessValid(const std::shared_ptr<HDXProcess>& process) { return process != nullptr; }
    // Every element a process; an empty list passes, none does not.
    static bool areProcessesValid(const std::vector<std::shared_ptr<HDXProcess>>* processes);
    static std::optional<platform::foundation::Dictionary> audioPolicyForBundleID(const std::string* bundleID, const std::string* name);
    // Whether a process named `name` is on the parent chain of `pid` (pid 1 not tested).
    static bool _checkProcess(int32_t pid, const std::string* name);
    static bool _checkProcessRunningWithBundleID(const std::string& bundleID);

private:
    void registerObservableKeys();
    void addObservableKey(const std::string& key, std::function<platform::observation::AnyValue()> live);
    template<typename T, typename F>
    T published(const char* key, F&& live) const
    {
        return m_snapshots.valueOr<T>(m_kvo.get(), key, std::forward<F>(live));
    }
    bool matchesByName(const HDXProcessReference& reference) const;
    bool matchesByBundleID(const HDXProcessReference& reference) const;

    std::shared_ptr<HDXKVOHelper> m_kvo;
    HDXPublishedSnapshots m_snapshots;

    mutable HDXRecursiveLock m_lock;
    // Set at creation only.
    std::string m_bundleID;
    std::string m_name;
    const HDXProcessReference m_reference;
    bool m_exempt = false;
    bool m_virtual = false;
    // Guarded by m_lock.
    int32_t m_processID = -1;
    std::optional<std::string> m_displayName;
    HDXDeviceSet m_activeDevices;
    HDXDeviceSet m_hoggingDevices;
    AudioObjectID m_processObjectID = 0;
    bool m_active = false;
    bool m_runningOutput = false;
    bool m_running = false;
    std::unordered_map<HDXProcessReference, bool> m_referenceEqualCache;
    double m_activeDeviceTime = 0;
};
