// platform::coreaudio::HAL: the simulated audio system behind the HAL's C functions.
#pragma once

#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/Concurrency/PriorityInheritingMutex.h"
#include "platform/Foundation/Result.h"
#include "platform/System/IOKitRegistry.h"

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::coreaudio {

struct AudioWorldDescription;
struct ClockDeviceDescription;
struct DeviceDescription;
struct ProcessDescription;
struct TapDescription;

class HALListenerRegistry;
class HALIOEngine;
class HALPlayback;
class ProcessSignal;

enum class HALCall { HasProperty, IsSettable, GetSize, GetData, SetData };

enum class DefaultDevice { Input, Output, SoundEffects };

// One property call, as the call observer sees it after the call returned.
struct HALCallRecord {
    AudioObjectID objectID = 0;
    AudioObjectPropertyAddress address;
    HALCall call = HALCall::GetData;
    OSStatus status = 0;
};

// The audio system a process sees: the system object (1), plug-ins, devices
// with their streams and controls, clock devices, process objects and taps,
// each answering properties by (selector, scope, element) in the HAL's byte
// layouts, with the HAL's statuses. Tests build one from a world description
// and script it: hot-plug, unplug, default changes, renames, restarts, failed
// and refused calls. Any thread; the lock is never held while a listener, an
// IO procedure or the call observer runs. It is the backend of the
// process whose world is its own (HALBackendKind::World).
class HAL : public HALBackend, public std::enable_shared_from_this<HAL> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // An audio system with nothing but the system object and one plug-in.
    static std::shared_ptr<HAL> create();
    // The world's devices, processes and taps, and its registry services in a
    // registry of their own (registry()). Fails when the world names a default
    // device that is not in it.
    [[nodiscard]] static Result<std::shared_ptr<HAL>> create(const AudioWorldDescription& world);
    [[nodiscard]] static Result<std::shared_ptr<HAL>> createFromFile(const std::string& path);

    // The audio system the C functions talk to. Without one installed, the
    // world named by $TONARA_AUDIO_WORLD (the shipped default world when the
    // variable is unset) is loaded on first use. When that fails, the reason
    // goes to standard error and the system is empty; a program that must not
    // go on without its world calls loadCurrent() first.
    static std::shared_ptr<HAL> current();
    // The installed system, else the world current() would load, or why it
    // can't be loaded: the file's path and what is wrong where in it.
    [[nodiscard]] static Result<std::shared_ptr<HAL>> loadCurrent();
    // The system installed with setCurrent(), not one loaded on demand.
    static std::shared_ptr<HAL> installed();
    // Installs `hal` (and its registry as the shared I/O registry); null uninstalls.
    static void setCurrent(std::shared_ptr<HAL> hal);
    // $TONARA_AUDIO_WORLD, the shipped world when the variable is unset.
    static std::string defaultWorldPath();

    explicit HAL(PassKey);
    ~HAL();
    HAL(const HAL&) = delete;
    HAL& operator=(const HAL&) = delete;

    const std::shared_ptr<iokit::IOKitRegistry>& registry() const { return m_registry; }

    // The property calls, with the HAL's statuses: "!obj" for an unknown
    // object, "who?" for a property it lacks, "!siz" for a buffer smaller than
    // the value, "nope" for a write the object refuses or a value it does not
    // take, and whatever status a test injected.
    bool hasProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) override;
    OSStatus isPropertySettable(AudioObjectID objectID, const AudioObjectPropertyAddress& address, bool& settable) override;
    OSStatus getPropertyDataSize(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32& size) override;
    OSStatus getPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32& size, void* data) override;
    OSStatus setPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32 size, const void* data) override;

    // Listeners on objects that exist ("!obj" otherwise), and IO procedures (HALIOEngine).
    OSStatus addListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
        void* clientData) override;
    OSStatus removeListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
        void* clientData) override;
    OSStatus addListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address, std::shared_ptr<dispatch::Queue> queue,
        AudioObjectPropertyListenerBlock block) override;
    OSStatus removeListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
        const std::shared_ptr<dispatch::Queue>& queue, const AudioObjectPropertyListenerBlock& block) override;
    void settleNotifications() override;
    OSStatus createIOProc(AudioObjectID device, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOProcID* procID) override;
    OSStatus createIOBlock(AudioDeviceIOProcID* procID, AudioObjectID device, std::shared_ptr<dispatch::Queue> queue,
        AudioDeviceIOBlock block) override;
    OSStatus destroyIOProc(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus startIO(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus stopIO(AudioObjectID device, AudioDeviceIOProcID procID) override;

    OSStatus createProcessTap(const TapDescription& tap, std::string_view deviceUID, AudioObjectID* tapID) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;
    OSStatus createAggregateDevice(const foundation::Dictionary& description, unsigned channelDelay, AudioObjectID* device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    void setRecording(AudioObjectID device, bool recording) override;
    std::vector<RecordedCycle> takeRecording(AudioObjectID device) override;
    std::vector<Float32> renderPlayback(AudioObjectID device, std::span<const AudioObjectID> processes, bool leavingOutMuted, uint32_t frames,
        uint64_t firstFrame, double sampleRate) override;

    // The driver side is the scripting of devices below.
    [[nodiscard]] Result<AudioObjectID> addDriverDevice(std::string_view device) override;
    bool removeDriverDevice(std::string_view uid) override { return removeDevice(deviceForUID(uid)); }
    void setDriverProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address, StoredProperty property) override
    {
        setProperty(objectID, address, std::move(property));
    }

    // getPropertyData for a reader in another process: an object-valued answer
    // is the value itself, in `object`, and the data holds nothing of it.
    OSStatus readProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32& size, void* data, std::optional<foundation::Value>& object);
    // Whether the stored property holds an object, so that a write has to carry one.
    bool isObjectProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) const;
    // Sees every notification the listeners get, on the thread that made the
    // change, with no lock held: how the server passes them on to its clients.
    uint64_t addNotificationObserver(std::function<void(AudioObjectID, const std::vector<AudioObjectPropertyAddress>&)> observer);
    void removeNotificationObserver(uint64_t token);

    HALListenerRegistry& listeners() { return *m_listeners; }
    HALIOEngine& io() { return *m_io; }
    const HALPlayback& playback() const { return *m_playback; }

    // Scripting. Each change notifies the listeners of every property it
    // changed, the way the HAL does.
    AudioObjectID addDevice(const DeviceDescription& device);
    // Unplugs the device and everything it owns; defaults that named it move
    // to the first remaining device that can take the role; running IO stops.
    bool removeDevice(AudioObjectID device);
    AudioObjectID addClockDevice(const ClockDeviceDescription& clock);
    AudioObjectID addProcess(const ProcessDescription& process);
    bool removeProcess(AudioObjectID process);
    void setProcessRunning(AudioObjectID process, bool runningInput, bool runningOutput) override;
    // What the process plays from its next cycle on; false for an object that is not a process.
    bool setProcessSignal(AudioObjectID process, ProcessSignal signal);
    AudioObjectID addTap(const TapDescription& tap);
    bool removeTap(AudioObjectID tap);
    bool setDefaultDevice(DefaultDevice role, AudioObjectID device);
    AudioObjectID defaultDevice(DefaultDevice role) const;
    void renameDevice(AudioObjectID device, const std::string& name);
    // The audio server restarted: "srst" on the system object.
    void restartService();

    // Replaces (or adds) one stored property and notifies when its value changed.
    void setProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address, StoredProperty property);
    void removeProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address);
    // Writes of the property answer `status` (0 accepts them again).
    void setWriteStatus(AudioObjectID objectID, const AudioObjectPropertyAddress& address, OSStatus status);
    // The next `count` calls of kind `call` to `selector` on `objectID` fail
    // with `status`. A wildcard selector ("****") or object 0 matches any.
    void injectStatus(AudioObjectID objectID, AudioObjectPropertySelector selector, HALCall call, OSStatus status, int count = 1);
    // Runs after every property call, on the caller's thread, with no lock held;
    // the place to script "the device vanished between two reads".
    void setCallObserver(std::function<void(const HALCallRecord&)> observer);
    size_t callCount(AudioObjectID objectID, AudioObjectPropertySelector selector, HALCall call) const;
    // Tells the listeners that these properties of `objectID` changed.
    void propertiesChanged(AudioObjectID objectID, std::vector<AudioObjectPropertyAddress> addresses);

    // Lookups for tests and scripts.
    AudioObjectID deviceForUID(std::string_view uid) const;
    AudioObjectID processForPID(SInt32 pid) const;
    std::vector<AudioObjectID> devices() const;
    std::vector<AudioObjectID> processes() const;
    // The channel count of each stream of one side of a device, in stream order.
    std::vector<UInt32> streamChannels(AudioObjectID device, bool input) const;
    std::string uidOf(AudioObjectID object) const;
    AudioObjectID tapForUID(std::string_view uid) const;
    std::vector<AudioObjectID> taps() const;
    // A stored property read as 32-bit values (object lists, channel lists); empty when absent.
    std::vector<UInt32> uint32Array(AudioObjectID objectID, const AudioObjectPropertyAddress& address) const;
    bool objectExists(AudioObjectID objectID) const;
    AudioClassID objectClass(AudioObjectID objectID) const;
    // A copy of a stored property; nothing when the object lacks it.
    std::optional<StoredProperty> storedProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) const;

    // For the IO engine: "goin" and "gone" follow whether any IO procedure runs.
    void setDeviceRunning(AudioObjectID device, bool running);

private:
    struct Notification {
        AudioObjectID objectID = 0;
        std::vector<AudioObjectPropertyAddress> addresses;
    };
    using Notifications = std::vector<Notification>;

    struct Injection {
        AudioObjectID objectID = 0;
        AudioObjectPropertySelector selector = 0;
        HALCall call = HALCall::GetData;
        OSStatus status = 0;
        int remaining = 0;
    };

    static void addNotification(Notifications& notifications, AudioObjectID objectID, AudioObjectPropertyAddress address);

    // Each expects m_lock held.
    std::optional<OSStatus> takeInjection(AudioObjectID objectID, AudioObjectPropertySelector selector, HALCall call);
    std::optional<StoredProperty> dynamicProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) const;
    OSStatus readLocked(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32* size, void* data, std::optional<foundation::Value>* objectAnswer = nullptr);
    OSStatus writeLocked(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 size, const void* data,
        Notifications& notifications);
    void storeLocked(AudioObjectID objectID, const AudioObjectPropertyAddress& address, StoredProperty property,
        Notifications& notifications);
    bool canBeDefaultLocked(DefaultDevice role, AudioObjectID device) const;
    void repairDefaultsLocked(Notifications& notifications);
    // Plays each process that follows the default output on the default output now.
    void followDefaultOutputLocked(Notifications& notifications);
    void refreshAggregatesLocked(Notifications& notifications);
    // A device plugged (back) in joins the devices of each process that chose its UID.
    void rejoinChosenDeviceLocked(AudioObjectID device, const std::string& uid, Notifications& notifications);
    void notifySystemListsLocked(Notifications& notifications, std::initializer_list<const char*> selectors);
    AudioObjectID addDeviceLocked(const DeviceDescription& device);
    // The first object of the class whose string property `selector` is `value`.
    AudioObjectID objectWithStringLocked(AudioClassID classID, AudioObjectPropertySelector selector, std::string_view value) const;

    void finishCall(const HALCallRecord& record);
    void deliver(Notifications notifications);

    // The IO threads take it every cycle; it inherits their priority.
    mutable concurrency::PriorityInheritingMutex m_lock;
    HALPropertyStore m_store;                                            // Guarded by m_lock.
    AudioObjectID m_plugIn = 0;                                          // Guarded by m_lock.
    std::set<AudioObjectID> m_followingDefaultOutput;                    // Processes; guarded by m_lock.
    // The device UIDs each process chose to play and record on, input first; guarded by m_lock.
    std::map<AudioObjectID, std::pair<std::vector<std::string>, std::vector<std::string>>> m_chosenDevices;
    std::vector<Injection> m_injections;                                 // Guarded by m_lock.
    std::map<std::tuple<AudioObjectID, AudioObjectPropertySelector, HALCall>, size_t> m_callCounts;  // Guarded by m_lock.
    std::function<void(const HALCallRecord&)> m_callObserver;            // Guarded by m_lock.

    std::mutex m_observersLock;
    std::map<uint64_t, std::function<void(AudioObjectID, const std::vector<AudioObjectPropertyAddress>&)>> m_observers;  // Guarded by m_observersLock.
    uint64_t m_lastObserver = 0;                                                                                            // Guarded by m_observersLock.

    std::shared_ptr<iokit::IOKitRegistry> m_registry;
    std::unique_ptr<HALListenerRegistry> m_listeners;
    std::unique_ptr<HALPlayback> m_playback;
    std::unique_ptr<HALIOEngine> m_io;
};

} // namespace platform::coreaudio
