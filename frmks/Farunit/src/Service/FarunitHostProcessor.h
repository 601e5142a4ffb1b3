#pragma once

#include "VLAUInstance.h"
#include "VLAUWireTypes.h"

#include "platform/AudioToolbox/AUAudioUnit.h"
#include "platform/AudioToolbox/AUParameterTree.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Subject.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Foundation/Value.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCListener.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Statuses a registration is answered with besides the instance's own.
inline constexpr int32_t kFarunitHostStatusReceivePortFailed = 6006;
// The instantiation was still running when the processor was torn down: the unit never loaded.
inline constexpr int32_t kFarunitHostStatusAbandoned = 6001;

// What a processor asks of the service that made it.
class FarunitHostProcessorOwner {
public:
    virtual ~FarunitHostProcessorOwner() = default;
    virtual void deregister(const std::shared_ptr<VLAURegistration>& registration) = 0;
    // One of the processor's client connections went away: the service decides what becomes of it.
    virtual void connectionStateChanged() = 0;
    // The editor window of the registration, closed when the processor goes.
    virtual void closeServiceWindow(const std::shared_ptr<VLAURegistration>& registration) = 0;
};

// The identifiers of a unit's parameters and the unit: the key of the trees and default values every processor
// of the process shares.
struct ParameterTreeHash {
    std::vector<AudioUnitParameterID> ids;
    std::shared_ptr<VLAUDescriptor> descriptor;
    bool operator==(const ParameterTreeHash& other) const { return ids == other.ids && descriptor == other.descriptor; }
    struct Hasher {
        size_t operator()(const ParameterTreeHash& hash) const;
    };
};

// The value strings of one parameter: its list, then the decimal integers its range has beyond the list. A range
// that is not finite, inverted or wider than the platform's parameters can name gives none.
std::vector<std::string> FarunitHostValueStrings(const std::vector<std::string>& names, float minimum, float maximum);
inline constexpr int64_t kFarunitHostMaximumValueStrings = 65536;

// One parameter as the client sees it, from the unit's information record.
std::shared_ptr<platform::audiotoolbox::AUParameter> FarunitHostParameter(AudioUnitParameterID id,
    const AudioUnitParameterInfo& info, const std::optional<std::vector<std::string>>& valueNames);

// The host's half of one registered unit instance: it loads the unit in process, renders the client's audio
// through the port the client named, answers with the unit's initial state and serves the client's control
// calls on a listener of its own.
class FarunitHostProcessor : public std::enable_shared_from_this<FarunitHostProcessor> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Completion = std::function<void(std::shared_ptr<VLAUInitialState> state, int32_t status)>;

    // `completion` is called once: with the state and 0, or nothing and a status. A failure to open the receive
    // port is reported before this returns.
    static std::shared_ptr<FarunitHostProcessor> create(std::shared_ptr<VLAURegistration> registration, double rate,
        uint32_t channels, std::optional<platform::foundation::Value> settings, Completion completion,
        std::weak_ptr<FarunitHostProcessorOwner> owner);
    FarunitHostProcessor(PassKey, std::shared_ptr<VLAURegistration> registration,
        std::weak_ptr<FarunitHostProcessorOwner> owner);
    ~FarunitHostProcessor();
    FarunitHostProcessor(const FarunitHostProcessor&) = delete;
    FarunitHostProcessor& operator=(const FarunitHostProcessor&) = delete;

    const std::shared_ptr<VLAUInstance>& instance() const { return m_instance; }
    const std::shared_ptr<VLAURegistration>& registration() const { return m_registration; }
    bool isValid() const { return m_isValid.load(std::memory_order_acquire); }
    std::shared_ptr<VLAUInitialState> initialState() const;
    std::vector<std::shared_ptr<platform::xpc::Connection>> connections() const;
    // Whether a client ever connected.
    bool hadClient() const;
    platform::xpc::Endpoint endpoint() const { return m_listener->endpoint(); }
    std::string description() const;

    // The settings-changed signal: true, a mouse button was just pressed in the editor; false, the unit's state
    // may have changed. Main thread.
    void notify(bool mouseDown) { m_notify.send(mouseDown); }
    bool isVisibleUI() const { return m_isVisibleUI; }
    void setVisibleUI(bool visible) { m_isVisibleUI = visible; }

    bool rateLimitedUI() const;
    double startupConnectionTimeout() const;

    void invalidate();

    // The listener's delegate; always accepts.
    bool acceptConnection(const std::shared_ptr<platform::xpc::Connection>& connection);
    // What each client connection is served.
    std::map<std::string, platform::xpc::MethodHandler> exportedMethods();
    // One-way proxies of every client connection that speaks the wrapper unit's protocol.
    std::vector<platform::xpc::Connection::Proxy> clientProxies() const;

    // Parameters. Main thread, apart from the tree and values read while the answer is built.
    std::shared_ptr<platform::audiotoolbox::AUParameterTree> parameterTree();
    VLAUParameterValues defaultParameterValues();
    VLAUParameterGroupNames parameterGroupNames();
    void setValue(float value, AudioUnitParameterID id);
    float valueForParameter(AudioUnitParameterID id);
    void parameterListChanged();

    // Settings and presets. Main thread, apart from getPreset (any thread).
    void notifyClientOfSettingsChange();
    void setSettings(const platform::foundation::Value& incoming);
    std::optional<platform::foundation::Dictionary> setPreset(const platform::audiotoolbox::AUAudioUnitPreset& preset);
    std::optional<platform::audiotoolbox::AUAudioUnitPreset> getPreset();
    const std::string& presetName() const { return m_presetName; }
    const platform::foundation::Dictionary& lastAppliedSettings() const { return m_lastAppliedSettings; }
    platform::foundation::Dictionary normalizedSettings(const platform::foundation::Dictionary& settings) const;
    void recordNotifiedSettings(const platform::foundation::Dictionary& settings);
    bool wasRecentlyNotified(const platform::foundation::Dictionary& settings);

private:
    void start(double rate, uint32_t channels, std::optional<platform::foundation::Value> settings);
    void instantiationFinished(AudioUnit unit, int32_t status);
    void startStartupTimeout();
    void startupTimeoutFired();
    void connectionInvalidated(const std::shared_ptr<platform::xpc::Connection>& connection);
    void buildSettingsPipeline();
    void settingsSignalArrived(bool mouseDown);
    void deferWhileButtonHeld();
    void report(std::shared_ptr<VLAUInitialState> state, int32_t status);
    ParameterTreeHash currentTreeHash();
    std::optional<platform::foundation::Dictionary> currentSettings();
    std::shared_ptr<FarunitHostProcessorOwner> owner() const { return m_owner.lock(); }

    std::shared_ptr<VLAUInstance> m_instance;
    const std::shared_ptr<VLAURegistration> m_registration;
    const std::weak_ptr<FarunitHostProcessorOwner> m_owner;
    std::shared_ptr<platform::xpc::Listener> m_listener;

    mutable std::recursive_mutex m_connectionsLock;
    std::vector<std::shared_ptr<platform::xpc::Connection>> m_connections;  // Guarded by m_connectionsLock.
    std::shared_ptr<platform::dispatch::WorkItem> m_noClientConnectionWork;  // Guarded by m_connectionsLock.
    bool m_didReceiveClientConnection = false;                                // Guarded by m_connectionsLock.

    std::atomic<bool> m_isValid {true};
    mutable std::mutex m_stateLock;
    std::shared_ptr<VLAUInitialState> m_initialState;  // Guarded by m_stateLock.
    // The registration's answer: taken once, by the instantiation or, when that never ends, by the teardown.
    std::mutex m_completionLock;
    Completion m_completion;  // Guarded by m_completionLock.

    // Main thread from here on.
    std::vector<platform::combine::AnyCancellable> m_cancellable;
    bool m_isVisibleUI = false;
    std::vector<AudioUnitParameterID> m_parameterIDs;
    VLAUInstance::ObserverToken m_parameterListChangeObserver;
    platform::combine::PassthroughSubject<bool> m_notify;
    std::string m_presetName = "Manual";
    platform::foundation::Dictionary m_lastAppliedSettings;
    struct NotifiedSettings {
        platform::foundation::Dictionary settings;
        platform::dispatch::TimePoint time;
    };
    std::vector<NotifiedSettings> m_recentlyNotifiedSettings;
    std::optional<ParameterTreeHash> m_parameterTreeHash;  // Guarded by m_stateLock.
    bool m_deferralRunning = false;
    bool m_rateLimitedAtCreation = false;
};
