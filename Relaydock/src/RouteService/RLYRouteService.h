// RLYRouteService: the route service process of one receiver: its launch, its link to the parent, its watchers and its one way out.
#pragma once

// The application delegate of the process. The launch runs on the main
// thread when the application has finished launching; the connection to the
// receiver then runs on the main actor. Every end goes through terminate():
// the first cause to reach it sets isTerminating (one atomic exchange), logs,
// tears the mirror device down with the cause and exits with its code; every
// later cause returns at once, from whichever thread it comes.
//
// The parent is watched twice: the parent process id (below 2 means none)
// and the configuration's pid, each through a process descriptor, since an
// orphan here goes to a subreaper rather than to process 1. A parent already
// gone at start ends the process with 0. Only the parent may talk on the
// port, and only the parent's port is linked to. A port name another process
// of the user took first ends the launch at once with 1, the log naming who
// holds it.
//
//     platform::dispatch::blockSignalsForSources({SIGTERM, SIGINT, SIGHUP});   // before any thread
//     auto service = RLYRouteService::create(RLYRouteService::Environment::system(argc, argv));
//     return platform::appkit::applicationMain(argc, argv, service);

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RLYMessagePort.h"
#include "RLYPTPGrandmasterMonitor.h"
#include "RLYRouteMessages.h"
#include "RLYRouteServiceSeams.h"
#include "RLYTargetConnection.h"
#include "platform/AppKit/Application.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"

class AVOutputContextProtocol;
class HDXDevice;

namespace platform::dispatch {
class Source;
}
namespace platform::system {
class ProcessExitWatch;
}

// The variable that shows the picker window when it is on.
inline constexpr const char* RLYDebugPickerWindowVariable = "RLY_DEBUG_PICKER_WINDOW";
// The variable naming a scripted picker's outcome (RLYPickerOutcome::parse) in place of the hosted picker, for tests.
inline constexpr const char* RLYPickerOutcomeVariable = "RLY_ROUTE_SERVICE_PICKER";

// On when set to "1", "true", "yes" or "on", ignoring case and surrounding white space.
bool RLYEnvironmentFlag(const char* name);

class RLYRouteService : public platform::appkit::ApplicationDelegate, public std::enable_shared_from_this<RLYRouteService> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Port = RLYMessagePort<RLYAppToServiceMessage>;
    using ContextPtr = std::shared_ptr<AVOutputContextProtocol>;

    struct Environment {
        std::vector<std::string> arguments;   // The process's, the executable first.
        // Ends the process with the code. Tests record it instead.
        std::function<void(int32_t code)> exit;
        // Signal sources and the watches of the parent; off for tests in one process.
        bool watchSignalsAndParent = true;
        std::function<platform::concurrency::Async<std::shared_ptr<RLYPickerSelection>>(ContextPtr context, bool visible)>
            makePickerWindow;
        // Connects the receiver through the window (none: make one); throws what ends the connection.
        std::function<platform::concurrency::Async<void>(std::shared_ptr<RLYRouteService> service,
            std::shared_ptr<RLYPickerSelection> window)>
            connectToTargetDevice;
        // The renderer of the receiver; `service` is the one asking, for the calls the renderer makes back.
        std::function<std::shared_ptr<RLYMirrorDevice>(const RLYMirrorDeviceSettings& settings, ContextPtr context,
            const std::shared_ptr<RLYRouteService>& service)>
            makeMirrorDevice;
        // The context of a receiver the system reaches only as its own output, tagged with its MAC.
        std::function<ContextPtr(const std::string& macAddress)> makeSystemAudioContext;
        // After the first connection succeeded: the watchers that live as long as the route.
        std::function<void(std::shared_ptr<RLYRouteService> service)> didCompleteInitialConnect;

        // The process's own: _exit, real signals and watches, the hosted
        // picker (the scripted one of $RLY_ROUTE_SERVICE_PICKER when that is
        // set), the mirror device renderer, the
        // target connection, the system audio context and the route's watchers.
        static Environment system(int argc, char** argv);
    };

    static std::shared_ptr<RLYRouteService> create(Environment environment);
    RLYRouteService(PassKey, Environment environment);
    ~RLYRouteService() override;

    void applicationDidFinishLaunching() override;
    platform::appkit::TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override { }
    bool applicationSupportsSecureRestorableState() override { return true; }

    // The single way out; any thread. Only the first call acts.
    void terminate(int32_t code, const std::string& reason);
    void updateRenderDevice();
    // Main actor.
    void rendererNeedsRecovery(const std::string& reason);
    // Main queue: the time domain's grandmaster changed; the mirror device, unless it is ending, resyncs.
    void grandmasterDidChange();
    // The cause a signal or the parent's exit ends the process with.
    void receivedSignal(int signal) { terminate(0, "received signal " + std::to_string(signal)); }

    bool isTerminating() const { return m_isTerminating.load(); }
    const std::optional<RLYRouteServiceLaunchConfig>& config() const { return m_config; }
    const ContextPtr& context() const { return m_context; }
    const std::shared_ptr<HDXDevice>& contextDevice() const { return m_contextDevice; }
    const std::shared_ptr<HDXDevice>& targetDevice() const { return m_targetDevice; }
    const std::shared_ptr<Port>& messagePort() const { return m_messagePort; }
    std::shared_ptr<RLYMirrorDevice> mirrorDevice() const;
    bool hasCompletedInitialConnect() const { return m_hasCompletedInitialConnect.load(); }
    // A picker window for the context, shown when $RLY_DEBUG_PICKER_WINDOW is on.
    platform::concurrency::Async<std::shared_ptr<RLYPickerSelection>> makePickerWindow() const;
    // Sends without waiting; a failure is ignored. Any thread.
    void sendMessage(const RLYServiceToAppMessage& message);
    // The connection to the receiver, once one was made (main actor).
    const std::shared_ptr<RLYTargetConnection>& targetConnection() const { return m_targetConnection; }
    void setTargetConnection(std::shared_ptr<RLYTargetConnection> connection) { m_targetConnection = std::move(connection); }
    // Kept as long as the service lives (main actor).
    void keep(platform::combine::AnyCancellable subscription) { m_subscriptions.push_back(std::move(subscription)); }
    // The parent watches made at launch: the parent's id and the configuration's pid, when they differ.
    std::vector<pid_t> watchedParents() const;

private:
    void launch();
    bool decodeConfiguration();
    void installSignalSources();
    // A parent already gone is heard at once, as its end.
    void watchParent(pid_t pid);
    void subscribe(const char* name, std::function<void()> handler);
    void reloadDeviceOverride();
    static platform::concurrency::Async<void> connectionSequence(std::shared_ptr<RLYRouteService> self);
    static platform::concurrency::Async<void> parentDisconnected(std::weak_ptr<RLYRouteService> weak);
    static platform::concurrency::Async<std::optional<std::string>> received(RLYAppToServiceMessage message);

    Environment m_environment;
    std::optional<RLYRouteServiceLaunchConfig> m_config;
    ContextPtr m_context;
    std::shared_ptr<HDXDevice> m_contextDevice;
    std::shared_ptr<HDXDevice> m_targetDevice;
    std::shared_ptr<Port> m_messagePort;
    std::vector<std::shared_ptr<platform::dispatch::Source>> m_signalSources;
    std::vector<std::shared_ptr<platform::system::ProcessExitWatch>> m_processSources;
    std::atomic<bool> m_isTerminating {false};
    mutable std::mutex m_renderDeviceUpdateLock;
    // The launch's connection sequence, cancelled by the end: a picker that never answers would keep it waiting.
    std::mutex m_connectionSequenceLock;
    std::optional<platform::concurrency::Task<void>> m_connectionSequence;
    std::shared_ptr<RLYMirrorDevice> m_mirrorDevice;   // Guarded by m_renderDeviceUpdateLock.
    std::atomic<bool> m_hasCompletedInitialConnect {false};
    std::vector<std::shared_ptr<void>> m_cancellable;   // Main thread.
    std::vector<platform::combine::AnyCancellable> m_subscriptions;   // Main thread.
    std::shared_ptr<RLYTargetConnection> m_targetConnection;          // Main actor.
    std::unique_ptr<RLYPTPGrandmasterMonitor> m_grandmasterMonitor;   // Made at launch.
};

// The receiver connected through the window by a new RLYTargetConnection
// that talks to the parent, ends the process and drives the mirror device
// through the service; the connection is kept on the service.
platform::concurrency::Async<void> RLYConnectTargetDevice(std::shared_ptr<RLYRouteService> service,
    std::shared_ptr<RLYPickerSelection> window);
// Once the first connection succeeded: the output state follows the
// context's output-device notices (100 ms debounced), and of the remote
// commands only toggling play and pause stays enabled.
void RLYWatchConnectedRoute(std::shared_ptr<RLYRouteService> service);
