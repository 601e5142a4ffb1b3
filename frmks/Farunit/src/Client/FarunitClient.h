// FarunitClient: the process's manager of the unit hosts that run Audio Units out of process.
#pragma once

// One per process (shared), for one client bundle, normally the
// application's. Each host service is named by a HostServiceKey: which units
// it hosts (a unit's uid, a vendor group or one group per architecture), the
// grouping mode and the architecture. From the key come the service's label,
// which the daemon knows it by and callers store, and the configuration the
// daemon runs: the launcher found inside the client bundle, the launch
// context as arguments and two environment entries. Configurations and
// launcher paths are built once per key and kept for the client's life.
//
// Threads: any. The tables are guarded by the recursive `lock`; the file
// system is searched outside it, so two threads building one key may both
// search and the later store wins.

#include "VLAUBundle.h"
#include "VLAURemoteViewCoding.h"
#include "VLAUHostLaunchContext.h"
#include "VLAUServiceConstants.h"
#include "VLAUWireTypes.h"

#include "KSAudiodServiceConfig.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Dispatch/Group.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/RunningApplications.h"
#include "platform/XPC/XPCConnection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KSAudiodClient;
class VLAUDescriptor;
class VLAUInitialState;
class VLAURegistration;

class FarunitClientViewController;

class FarunitClient : public std::enable_shared_from_this<FarunitClient> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    struct HostServiceKey {
        std::string groupIdentifier;
        VLAUHostGroupingMode groupingMode = VLAUHostGroupingModeUID;
        VLAUHostArchitecture hostArchitecture = VLAUHostArchitecture::currentProcess;

        friend bool operator==(const HostServiceKey&, const HostServiceKey&) = default;
        // Field by field, for log lines.
        std::string description() const;
    };
    struct HostServiceKeyHash {
        size_t operator()(const HostServiceKey& key) const;
    };
    // The same three values where a descriptor's grouping is handed on.
    struct HostServiceIdentity {
        std::string groupIdentifier;
        VLAUHostGroupingMode groupingMode = VLAUHostGroupingModeUID;
        VLAUHostArchitecture hostArchitecture = VLAUHostArchitecture::currentProcess;
    };

    // Made on first use, once, for the main bundle.
    static const std::shared_ptr<FarunitClient>& shared();
    static std::shared_ptr<FarunitClient> initWithBundle(std::shared_ptr<VLAUBundle> bundle);
    FarunitClient(PassKey, std::shared_ptr<VLAUBundle> bundle);

    // Null when the process has no bundle: then nothing can be hosted out of process.
    const std::shared_ptr<VLAUBundle>& bundle() const { return m_bundle; }
    bool remoteHostIsActive() const { return m_remoteHostIsActive.load(std::memory_order_relaxed); }
    VLAUHostGroupingMode hostGroupingMode() const;
    void setHostGroupingMode(VLAUHostGroupingMode mode);

    // Service identity.
    HostServiceKey hostServiceKey(VLAUHostArchitecture architecture, const std::shared_ptr<VLAUDescriptor>& descriptor,
        VLAUHostGroupingMode groupingMode, bool useClientGroupingMode) const;
    // Nothing without a launcher in the client bundle or without the bundle's identifier; nothing is kept then.
    std::optional<KSAudiodServiceConfig> hostServiceConfig(const HostServiceKey& key);
    std::optional<std::string> serviceLabelForDescriptor(const std::shared_ptr<VLAUDescriptor>& descriptor);
    // The label to use now for one stored earlier: this client's identifier
    // and installation for a label that parses; as given otherwise.
    std::optional<std::string> serviceLabelForArchivedLabel(const std::optional<std::string>& label);
    // Sends the key's encoded launch context; nothing without one.
    void applyLaunchContext(const platform::xpc::Connection::Proxy& proxy, const HostServiceKey& key);
    VLAUHostLaunchContext launchContext(const HostServiceKey& key) const;
    // FNV-1a of the client bundle's resolved path.
    std::string clientPathHash() const;

    // The launcher inside `bundle`: fixed places first, then a walk of the
    // bundle; cached per resolved bundle path and architecture while its file stays.
    std::optional<std::string> hostLauncherExecutableURL(const VLAUBundle& bundle, VLAUHostArchitecture architecture);

    // Labels and their parts.
    static std::optional<HostServiceKey> hostServiceKeyFromLabel(std::string_view label);
    static std::optional<std::string> clientPathHashFromLabel(std::string_view label);
    static bool isHostServiceLabel(std::string_view label);
    static std::string hostGroupIdentifier(const std::shared_ptr<VLAUDescriptor>& descriptor, VLAUHostGroupingMode mode);
    static std::string hostGroupIdentifier(const std::optional<std::string>& uid, const std::optional<std::string>& vendor,
        VLAUHostGroupingMode mode);
    static std::optional<std::string> descriptorHint(std::string_view groupIdentifier, VLAUHostGroupingMode mode);
    static std::string groupingModeLabelComponent(VLAUHostGroupingMode mode);
    static std::optional<VLAUHostGroupingMode> groupingModeFromLabelComponent(std::string_view component);
    static std::string sanitizedLabelComponent(std::string_view text);
    static std::string fnv1a64Hex(std::string_view text);
    static std::string fileSignature(const std::string& path);
    static std::string hostAppName(const VLAUBundle& bundle);
    static bool waitForDebuggerAttachRequested();
    // The environment variable, in any letter case, is "1", "true" or "yes".
    static bool environmentSwitchIsOn(const char* name);
    // Any candidate from a development build folder when the client runs
    // from one; otherwise none from there.
    static bool isAcceptableBuildLocation(std::string_view candidatePath, std::string_view bundlePath);
    static std::vector<std::string> splitLabel(std::string_view label);

    // The host executable `bundle` would use, and the outermost application
    // bundle around it: the client bundle of a framework inside an application.
    static std::optional<std::string> hostExecutableURL(const VLAUBundle& bundle);
    static std::shared_ptr<VLAUBundle> parentBundle(const VLAUBundle& bundle);

    // Sends the accent colour to every connected host (never from inside the daemon).
    void hostAppThemeChanged();
    // The system's control accent colour, else plain blue.
    static platform::graphics::Color hostAccentColor();
    static void setControlAccentColorSource(std::function<std::optional<platform::graphics::Color>()> source);

    // All registration and lost-connection work runs here ("com.velmora.farunit.registration").
    const std::shared_ptr<platform::dispatch::Queue>& registrationQueue() const { return m_registrationQueue; }

    // Host connections: the callback once per stored connection whose proxy
    // answers the host protocol. Connections are established elsewhere.
    void forEachHostProxy(bool synchronous, const std::function<void(const platform::xpc::Connection::Proxy&)>& body);
    void storeConnectionForTesting(const HostServiceKey& key, std::shared_ptr<platform::xpc::Connection> connection);

    // The client's services that are stale or of installations no longer
    // running are unloaded ("client-launch", "connection-invalidated").
    void pruneHostServices(const std::string& reason);
    // Program # launch context identity (or the arguments) # the environment but "VL-UUID", sorted.
    static std::string configurationSignature(const KSAudiodServiceConfig& config);
    static std::optional<std::string> clientIdentifierFromLabel(std::string_view label);
    // Its "VLAU_HOST_ARCH" entry, the current process's architecture unless x86_64.
    static VLAUHostArchitecture hostArchitectureOf(const KSAudiodServiceConfig& config);
    // Another running copy of the client, at that path.
    bool isOtherClientRunning(const std::string& bundleIdentifier, const std::string& bundlePath) const;
    // The daemon client asked; the process's shared one unless a test gives another.
    std::shared_ptr<KSAudiodClient> daemonClient() const;
    void setDaemonClient(std::shared_ptr<KSAudiodClient> client);
    // Makes the daemon run exactly this configuration under its label,
    // unloading this client's dormant duplicates of it.
    void loadHostService(const KSAudiodServiceConfig& config);
    // Not resumed, not set up; nothing when no connection could be had. With
    // `reload`, a loaded service of another program, context or signature is
    // replaced, and after 16 requests 0.1 s apart the service is loaded afresh.
    std::shared_ptr<platform::xpc::Connection> connection(const KSAudiodServiceConfig& config, bool reload);

    // Host connections, one per key. Callers for a key that is being
    // connected wait for that attempt (at most the instantiation time-out)
    // and fail with it. The synchronous proxy needs a label.
    using Proxy = platform::xpc::Connection::Proxy;
    using ProxyCallback = std::function<void(const Proxy&)>;
    std::optional<Proxy> hostAsyncProxy(const std::string& label, const HostServiceKey& key);
    std::optional<Proxy> hostProxy(const HostServiceKey& key, const std::optional<std::string>& label, const ProxyCallback& onResume);
    std::optional<Proxy> connectHostService(const std::shared_ptr<VLAUDescriptor>& descriptor, VLAUHostArchitecture architecture,
        VLAUHostGroupingMode groupingMode, bool useClientGroupingMode, const std::optional<std::string>& preferredLabel);
    std::optional<Proxy> existingHostProxy(const std::shared_ptr<VLAUDescriptor>& descriptor, VLAUHostArchitecture architecture,
        const std::optional<std::string>& preferredLabel, bool schedule, bool wait, VLAUHostGroupingMode groupingMode,
        bool useClientGroupingMode);
    // Drops the stored connection (only when it is `expected`, when given),
    // then prunes and calls the key's pending registration retries once each.
    void invalidateConnection(const HostServiceKey& key, const std::shared_ptr<platform::xpc::Connection>& expected);
    void addRegistrationRetryHandler(const HostServiceKey& key, const std::string& uuid, std::function<void()> callback);
    std::shared_ptr<platform::xpc::Connection> storedConnection(const HostServiceKey& key) const;
    // Registration with the unit's host: up to four attempts, each bounded by
    // the instantiation time-out, later ones paced 0.5 s apart per service;
    // the completion runs once: 0 with the host's state, the host's own code,
    // -10849 for a descriptor that carries a load error, 6005 when no host
    // could be reached (or, when asked, when the connection went), 6008 when
    // the host did not answer in time. A waiting caller is answered on its own
    // thread within 4 x the time-out; one on the registration queue itself at
    // once with 6008, since its wait could never end.
    class RegistrationFlow;
    using RegistrationCompletion = std::function<void(std::shared_ptr<VLAUInitialState> state, int32_t status)>;
    void registerWithRegistration(const std::shared_ptr<VLAURegistration>& registration, double rate, uint32_t channels,
        const platform::foundation::Value& settings, bool wait, bool validate, bool notifyOnInvalidation,
        RegistrationCompletion completion);
    void registerWithRegistration(const std::shared_ptr<VLAURegistration>& registration, double rate, uint32_t channels,
        const platform::foundation::Value& settings, const std::optional<std::string>& preferredLabel, bool wait,
        bool validate, bool notifyOnInvalidation, RegistrationCompletion completion);
    std::optional<Proxy> registrationHostProxy(VLAUHostArchitecture architecture,
        const std::shared_ptr<VLAUDescriptor>& descriptor, const std::optional<std::string>& preferredLabel, bool wait);

    // "/usr/bin/osascript" unless a test names a stand-in.
    static void setDebuggerScriptToolForTesting(std::string path);

    // Editors of hosted units (FarunitClient+Editors.cpp). The host's
    // description of the window that carries the unit's editor, or none: once,
    // never on the main thread. A caller on the main thread returns at once and
    // the work runs on a global queue; any other caller's thread does the work.
    // The host is given the instantiation time-out to answer.
    using WindowInfoCompletion = std::function<void(std::shared_ptr<VLAUServiceWindowInitialState>)>;
    void viewControllerForRegistration(const std::shared_ptr<VLAURegistration>& registration, const VLAUEdgeInsets& insets,
        const std::optional<std::string>& hostServiceLabel, WindowInfoCompletion completion);
    // The controller that embeds that window, once its content arrived (or 2 s
    // passed), or none: once, on the main queue.
    using ViewControllerCallback = std::function<void(std::shared_ptr<FarunitClientViewController>)>;
    void getViewController(const std::shared_ptr<VLAURegistration>& registration, const VLAUEdgeInsets& insets,
        const std::optional<std::string>& hostServiceLabel, ViewControllerCallback controller);

    // The debug sampler: a stack sample of the host process `pid` written to
    // the desktop with the system's sample tool, then this process ends (with
    // status 255). Only while the sampler is switched on here, and only for
    // the process at the other end of the connection that asked
    // (`peerProcessIdentifier`); nothing in the client process itself.
    void runDebugSampler(int32_t pid, int32_t peerProcessIdentifier);
    static void ping(const std::function<void()>& response) { response(); }
    // "/usr/bin/sample" and the process's exit unless a test names stand-ins.
    static void setDebugSamplerToolForTesting(std::string path);
    static void setDebugSamplerExitForTesting(std::function<void(int)> exit);
    // The desktop file a sample of a host goes to.
    static std::string debugSamplePath();

private:
    struct ConnectionState {
        enum class Kind { existing, inFlight, fresh };
        Kind kind;
        std::shared_ptr<platform::xpc::Connection> connection;
        std::shared_ptr<platform::dispatch::Group> group;
    };
    ConnectionState connectionState(const HostServiceKey& key);
    std::optional<Proxy> establish(const HostServiceKey& key, const std::optional<std::string>& label, bool synchronous,
        const ProxyCallback& onResume);
    static std::optional<Proxy> proxyOf(const std::shared_ptr<platform::xpc::Connection>& connection, bool synchronous);
    void setUpConnection(const std::shared_ptr<platform::xpc::Connection>& connection, const HostServiceKey& key);
    static void dropConnection(const std::shared_ptr<platform::xpc::Connection>& connection);
    void onResumeWork(const Proxy& proxy, const HostServiceKey& key);
    void connectionLost(const HostServiceKey& key);
    void attachDebuggerOnResume(const std::shared_ptr<platform::xpc::Connection>& connection);
    void startRegistrationFlow(const std::shared_ptr<RegistrationFlow>& flow);
    void finishRegistration(const std::shared_ptr<RegistrationFlow>& flow, std::shared_ptr<VLAUInitialState> state, int32_t status);
    void attemptRegistration(const std::shared_ptr<RegistrationFlow>& flow, int index);
    void scheduleAttempt(const std::shared_ptr<RegistrationFlow>& flow, int index);
    void performRegistrationAttempt(const std::shared_ptr<RegistrationFlow>& flow, int index);
    void removeRegistrationRetryHandler(const HostServiceKey& key, const std::string& uuid);
    static std::optional<std::string> findServiceExecutable(const VLAUBundle& bundle, std::string_view directoryName,
        const std::function<std::optional<std::string>(const std::string& serviceDirectory)>& executableOf);
    void subscribeToApplicationChanges();
    void frontmostApplicationChanged(const std::optional<platform::system::RunningApplication>& application);

    const std::shared_ptr<VLAUBundle> m_bundle;
    std::atomic<bool> m_remoteHostIsActive {false};
    const std::shared_ptr<platform::dispatch::Queue> m_registrationQueue;
    std::vector<std::shared_ptr<void>> m_cancellable; // The main queue's.
    std::shared_ptr<KSAudiodClient> m_daemonClient;    // Guarded by m_lock.

    mutable std::recursive_mutex m_lock;
    VLAUHostGroupingMode m_hostGroupingMode = VLAUHostGroupingModeUID;                  // Guarded by m_lock.
    std::map<std::string, std::string> m_hostExecutableURLCache;                          // Guarded by m_lock.
    std::unordered_map<HostServiceKey, KSAudiodServiceConfig, HostServiceKeyHash> m_cachedSeviceConfig; // Guarded by m_lock.
    std::unordered_map<HostServiceKey, std::shared_ptr<platform::xpc::Connection>, HostServiceKeyHash> m_hostConnections; // Guarded by m_lock.
    std::unordered_map<HostServiceKey, std::shared_ptr<platform::dispatch::Group>, HostServiceKeyHash> m_inFlightConnectionEstablishments; // Guarded by m_lock.
    // Per key, in the order they were added.
    std::unordered_map<HostServiceKey, std::vector<std::pair<std::string, std::function<void()>>>, HostServiceKeyHash>
        m_inFlightRegistrationRetryHandlers; // Guarded by m_lock.
    std::set<int32_t> m_xcodeAttachedPIDs;   // Guarded by m_lock.
    // The earliest start of the next paced attempt per service; the registration queue's alone.
    std::unordered_map<HostServiceKey, platform::dispatch::TimePoint, HostServiceKeyHash> m_nextRegistrationAttemptDates;
};
