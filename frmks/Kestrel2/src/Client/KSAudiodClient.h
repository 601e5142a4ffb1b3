// KSAudiodClient: every process's one gateway to the audio daemon: status, reconnection, notifications, requests.
#pragma once

#include "KSAudiodConnectionDelegate.h"
#include "KSAudiodLink.h"
#include "KSAudiodLinkedObject.h"
#include "KSClientEntry.h"

#include "HDXProcessStateProvider.h"
#include "HDXSynchronization.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HDXDevice;
class HDXGraphConfig;
class HDXMeter;
class HDXMeterConfig;
class HDXVirtualDeviceConfig;
class KSAudiodConnection;

inline constexpr std::string_view KSAudiodStatusDidChangeNotification = "KSAudiodStatusDidChangeNotification";
inline constexpr std::string_view KSAudiodStatusConnected = "KSAudiodStatusConnected";
inline constexpr std::string_view KSAudiodStatusProcessID = "KSAudiodStatusProcessID";
inline constexpr std::string_view KSAudiodStatusVersion = "KSAudiodStatusVersion";
inline constexpr std::string_view KSAudiodWillUninstallNotification = "KSAudiodWillForceUninstallNotification";
inline constexpr std::string_view KSAudiodDidUninstallNotification = "KSAudiodDidUninstallNotification";
inline constexpr std::string_view KSAudiodWillUpdateNotification = "KSAudiodWillUpdateNotification";
inline constexpr std::string_view KSAudiodDidUpdateNotification = "KSAudiodDidUpdateNotification";
inline constexpr std::string_view KSAudiodWirefoldDeviceVersionDidChangeNotification
    = "KSAudiodWirefoldDeviceVersionDidChangeNotification";

inline constexpr std::string_view KSAudiodServiceAudioCapture = "capture";
inline constexpr std::string_view KSAudiodServiceMicrophone = "microphone";

// The daemon's Darwin notifications ("%d": this process's real user).
inline constexpr const char* KSAudiodRestartedNotificationFormat = "user.uid.%d.com.velmora.orbaudiod.restarted";
inline constexpr std::string_view KSAudiodWirefoldVersionNotification = "com.velmora.orbaudiod.wfv#";
inline constexpr std::string_view KSAudiodUninstallWillNotification = "com.velmora.orbaudiod.uninstall.will";
inline constexpr std::string_view KSAudiodUninstallDidNotification = "com.velmora.orbaudiod.uninstall.did";
inline constexpr std::string_view KSAudiodUpdateWillNotification = "com.velmora.orbaudiod.update.will";
inline constexpr std::string_view KSAudiodUpdateDidNotification = "com.velmora.orbaudiod.update.did";

// An installer action, as the client registry is asked about it (0 to 4).
using KSInstallerAction = int32_t;

// Status: a connection is made only when an event asks for one (creation, the
// daemon's "restarted" notification, the connection's close, the installer's
// call of _audiodStatusDidChange()); there is no timer and no retry. Status
// notifications go out on the main queue, one per change at most.
//
// Requests: any thread, each synchronous on its caller's thread and
// serialised behind the request lock (recursive: status evaluation sends
// requests itself). A request whose reply does not come within
// requestTimeout() fails, so a daemon that never answers holds each caller
// for that long at most. Status readers (isConnected(), processID(),
// version(), status()) take only the status lock and never wait behind a
// request in flight.
class KSAudiodClient : public KSAudiodConnectionDelegate,
                       public HDXProcessStateProvider,
                       public std::enable_shared_from_this<KSAudiodClient> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The process's client, made on first use (and then installed as the
    // process-state provider). Any thread.
    static const std::shared_ptr<KSAudiodClient>& sharedClient();
    // A client of its own, neither shared nor installed: for tests. Follows the
    // daemon's notifications and evaluates its status once before returning.
    static std::shared_ptr<KSAudiodClient> create(std::chrono::nanoseconds requestTimeout = kDefaultRequestTimeout);

    KSAudiodClient(PassKey, std::chrono::nanoseconds requestTimeout);
    ~KSAudiodClient() override;

    // The longest wait for one reply: generous, since a daemon under load is slow, not gone.
    static constexpr std::chrono::nanoseconds kDefaultRequestTimeout = std::chrono::seconds(30);
    std::chrono::nanoseconds requestTimeout() const { return m_requestTimeout; }

    // Status.
    bool isConnected() const override;
    int32_t processID() const override; // -1 when not connected
    std::optional<std::string> version() const override;
    std::string statusDidChangeNotification() const override { return std::string(KSAudiodStatusDidChangeNotification); }
    // {"KSAudiodStatusConnected", "KSAudiodStatusProcessID"[, "KSAudiodStatusVersion"]}.
    platform::foundation::Dictionary status() const;

    // Evaluates the connection: tears a stale one down, tries one connection, posts the change.
    void _audiodStatusDidChange();
    void audiodConnectionDidClose(const std::shared_ptr<KSAudiodConnection>& connection) override;
    void _wirefoldDeviceVersionDidChange();
    void _audiodWillUninstall();
    void _audiodDidUninstall();
    void _audiodWillUpdate();
    void _audiodDidUpdate();

    // The request frame: runs `request` with a borrowed server port, or fails
    // with "ORB not available" without running it; a non-zero code becomes
    // "ORB not available (%d, %08X, %s)".
    using RequestBlock = std::function<int32_t(uint32_t serverPort)>;
    [[nodiscard]] platform::Result<void> _performRPC(const RequestBlock& request);
    // A request whose reply is an archived dictionary, read by the reply rule:
    // frame error, "reply not valid" without data, "unarchive failed", the
    // daemon's own "error", else the dictionary.
    using DataRequestBlock = std::function<int32_t(uint32_t serverPort, void** reply, uint32_t* replyCount)>;
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> _performDataRPC(const DataRequestBlock& request);

    // What the client keeps linked to the daemon. Meters and taps are created
    // again after a reconnection; captures are disconnected and forgotten (their
    // owners register them again). Any thread.
    void addMeter(const std::string& uid, std::shared_ptr<KSAudiodLink> meter);
    void addTap(const std::string& uid, std::shared_ptr<KSAudiodLink> tap);
    void addCapture(const std::string& uid, std::shared_ptr<KSAudiodLink> capture);
    void removeLink(const std::string& uid);

    // Meters, taps and captures linked to the daemon, kept by UID from their
    // create to their delete whether linked at the moment or not. None of
    // these reports to its caller: failures are logged. A create returns (or
    // keeps) the object unlinked when the daemon refuses it or is away; a
    // delete sends nothing and disconnects the object after the request lock
    // is released. Any thread; each blocks for the daemon's answer.
    // A known UID's meter comes back as it is, the new configuration unused.
    std::shared_ptr<HDXMeter> createMeter(const HDXMeterConfig& config);
    void updateMeter(const HDXMeterConfig& config);
    void deleteMeter(const std::string& uid);
    std::shared_ptr<HDXMeter> meterForUID(const std::string& uid) const;
    void createTap(const std::shared_ptr<KSAudiodLinkedObject>& tap);
    void updateTap(const std::shared_ptr<KSAudiodLinkedObject>& tap);
    void deleteTap(const std::string& uid);
    std::shared_ptr<KSAudiodLinkedObject> tapForUID(const std::string& uid) const;
    // Captures are never created again by the client: their owners register them anew.
    void createCapture(const std::shared_ptr<KSAudiodLinkedObject>& capture);
    void updateCapture(const std::shared_ptr<KSAudiodLinkedObject>& capture);
    void deleteCapture(const std::string& uid);
    std::shared_ptr<KSAudiodLinkedObject> captureForUID(const std::string& uid) const;

    // The requests behind them, under the request lock; also run by the
    // reconnection for meters and taps that are not linked. A tap's or a
    // capture's creation answers whether the daemon took it.
    void _createMeterRPC(HDXMeter& meter);
    void _updateMeterRPC(HDXMeter& meter);
    bool _createTapRPC(KSAudiodLinkedObject& tap);
    void _updateTapRPC(KSAudiodLinkedObject& tap);
    bool _createCaptureRPC(KSAudiodLinkedObject& capture);
    void _updateCaptureRPC(KSAudiodLinkedObject& capture);

    // Graphs.
    std::vector<std::string> graphUIDs();
    [[nodiscard]] platform::Result<void> createGraph(const HDXGraphConfig* config);
    [[nodiscard]] platform::Result<void> updateGraph(const HDXGraphConfig* config);
    [[nodiscard]] platform::Result<void> deleteGraph(const std::string* uid);
    // Nothing when the daemon does not know the UID ("graph not found", not logged) or the reply does not decode.
    [[nodiscard]] platform::Result<std::shared_ptr<HDXGraphConfig>> graphForUID(const std::string* uid);
    [[nodiscard]] platform::Result<platform::mach::PortName> connectGraphRunner(
        const std::string* uid, platform::mach::PortName notifierPort);
    [[nodiscard]] platform::Result<platform::mach::PortName> connectGraphRegistrar(platform::mach::PortName notifierPort);
    // The state of the graph behind a runner port from connectGraphRunner: {"started", "nodes"}.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> graphRunnerState(platform::mach::PortName runner);

    // Virtual devices and the virtual-device product.
    std::vector<std::string> virtualDeviceUIDs();
    [[nodiscard]] platform::Result<std::vector<std::string>> fetchVirtualDeviceUIDs();
    // The input-side device first, then the output side; a side without a device is left out.
    [[nodiscard]] platform::Result<std::vector<std::shared_ptr<HDXDevice>>> createVirtualDevice(
        const HDXVirtualDeviceConfig* config);
    [[nodiscard]] platform::Result<void> updateVirtualDevice(const HDXVirtualDeviceConfig* config);
    [[nodiscard]] platform::Result<void> deleteVirtualDevice(const std::string* uid);
    std::shared_ptr<HDXVirtualDeviceConfig> virtualDeviceForUID(const std::string& uid);
    [[nodiscard]] platform::Result<std::shared_ptr<HDXVirtualDeviceConfig>> fetchVirtualDevice(const std::string* uid);
    std::vector<std::string> wirefoldDeviceUIDs();
    uint32_t wirefoldDeviceVersion();
    void setWirefoldDeviceVersion(uint32_t version);
    [[nodiscard]] platform::Result<uint32_t> getWirefoldDeviceVersion();
    [[nodiscard]] platform::Result<void> setWirefoldDeviceVersion(const platform::foundation::Value& version);
    // The processes running IO on the device, from its property; no request.
    std::vector<int32_t> runnersForVirtualDevice(const std::string& uid);

    // Processes.
    HDXProcessStates currentProcessStates();
    [[nodiscard]] platform::Result<HDXProcessStates> processStates() override;
    [[nodiscard]] platform::Result<void> registerProcessNotifier(platform::mach::PortName port) override;
    void excludeProcessesFromMonitoring(const platform::foundation::Value& references);

    // Authorisation. The handler runs once, later, on a global-queue thread,
    // with the user's answer, and only when the request was accepted.
    [[nodiscard]] platform::Result<platform::foundation::Value> getAuthorizationStatus(const std::string& service);
    [[nodiscard]] platform::Result<void> requestAccess(const std::string& service, std::function<void(bool)> handler);

    // Client registry.
    std::string installPolicy();
    void setInstallPolicy(const std::string& policy);
    void removeClientRegistry();
    void resetClientRegistry();
    std::vector<KSClientEntry> warnAboutClientsForAction(KSInstallerAction action);
    std::vector<std::string> warnAboutClientNamesForAction(KSInstallerAction action);
    std::vector<std::string> warnAboutClientURLsForAction(KSInstallerAction action);

    // Restart and control.
    [[nodiscard]] platform::Result<void> restart();
    // The daemon's reply dictionary, or {"error": the failure}.
    platform::foundation::Dictionary control(const platform::foundation::Dictionary& command);

private:
    struct Status {
        bool connected = false;
        int32_t processID = -1;
        std::optional<std::string> version;
        bool operator==(const Status&) const = default;
        platform::foundation::Dictionary dictionary() const;
    };

    void start();
    void observeDaemonNotifications();
    void setStatus(const Status& status); // under m_requestLock
    void postStatusIfChanged();           // main queue
    std::map<std::string, std::shared_ptr<KSAudiodLink>> linksOf(
        const std::map<std::string, std::shared_ptr<KSAudiodLink>>& table) const;
    void postOnMain(std::string_view name);
    using LinkTable = std::map<std::string, std::shared_ptr<KSAudiodLink>>;
    std::shared_ptr<KSAudiodLink> linkFor(const LinkTable& table, const std::string& uid) const;
    std::shared_ptr<KSAudiodLink> takeLink(LinkTable& table, const std::string& uid);
    void createLinked(LinkTable& table, const std::shared_ptr<KSAudiodLinkedObject>& object,
        bool (KSAudiodClient::*createRPC)(KSAudiodLinkedObject&));
    void updateLinked(const LinkTable& table, const std::shared_ptr<KSAudiodLinkedObject>& object,
        void (KSAudiodClient::*updateRPC)(KSAudiodLinkedObject&));
    // Takes the link out of its table under the request lock, and disconnects it after.
    void deleteLink(LinkTable& table, const std::string& uid);
    std::shared_ptr<KSAudiodLinkedObject> linkedObjectFor(const LinkTable& table, const std::string& uid) const;

    const std::chrono::nanoseconds m_requestTimeout;
    // Held for each request and each status evaluation, never by status readers.
    mutable HDXRecursiveLock m_requestLock;
    std::shared_ptr<KSAudiodConnection> m_connection; // Guarded by m_requestLock.
    int32_t m_processID = -1;                         // Guarded by m_requestLock.

    mutable std::mutex m_statusLock;
    // [0] current, [1] last logged, [2] last posted.
    Status m_status[3]; // Guarded by m_statusLock.

    std::atomic<uint32_t> m_wirefoldDeviceVersion {0};

    mutable std::mutex m_linksLock;
    std::map<std::string, std::shared_ptr<KSAudiodLink>> m_capturesByUID; // Guarded by m_linksLock.
    std::map<std::string, std::shared_ptr<KSAudiodLink>> m_metersByUID;   // Guarded by m_linksLock.
    std::map<std::string, std::shared_ptr<KSAudiodLink>> m_tapsByUID;     // Guarded by m_linksLock.

    std::vector<std::shared_ptr<void>> m_daemonObservers;
};
