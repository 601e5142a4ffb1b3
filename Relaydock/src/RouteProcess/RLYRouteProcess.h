// RLYRouteProcess: one route service child for one receiver: its launch with the launch configuration, the port link, the wait for the receiver, its end.
#pragma once

// Owned by the receiver's route process connection, which makes one per
// launch and calls launch(), waitForConnection(timeout) and stop(). Every
// member runs on the main actor; the child's termination handler and the
// message port's callbacks arrive on other threads and hop there first.
//
// The child's end reaches the owner as a signed exit code: the exit status
// for an exit, and minus the signal's number for a death by signal, so that
// a signal is never read as one of the service's own exit codes.
//
//     auto process = RLYRouteProcess::create(device, onDisconnect, onMessage);
//     co_await process->launch();
//     std::shared_ptr<HDXDevice> connected = co_await process->waitForConnection(120);
//     co_await process->stop();

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "RLYMessagePort.h"
#include "RLYRouteMessages.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Continuation.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Result.h"
#include "platform/System/ProcessTask.h"

class HDXDevice;

struct RLYRouteProcessError : std::runtime_error {
    enum class Kind {
        initializationError,
        terminated,
        noConnection,
        rendererFailed,
        remoteMessagePortInvalid,
        mirrorDeviceSetupFailed,
        timeout,
    };
    explicit RLYRouteProcessError(Kind kind, int32_t code = 0);
    static RLYRouteProcessError terminated(int32_t exitCode) { return RLYRouteProcessError(Kind::terminated, exitCode); }

    Kind kind;
    int32_t code;   // initializationError's code, terminated's exit code.
    bool operator==(const RLYRouteProcessError& other) const { return kind == other.kind && code == other.code; }
};

// The route service could not be found or started; no child exists.
struct RLYRouteServiceLaunchFailure : std::runtime_error {
    explicit RLYRouteServiceLaunchFailure(platform::Error error);
    platform::Error error;
};

// The connection error of a service's connection-error code (its exit
// status less 100); a code outside 1 to 18 gives expectedDeviceNotFound.
// Cases that carry a device carry `device` (both of expectedDeviceMismatch's).
RLYDeviceConnectionError RLYDeviceConnectionErrorForCode(int32_t code, const HDXDeviceCodable& device);

// The text an error stands for in the route log lines: its kind and payload.
std::string RLYRouteErrorDescription(const std::exception_ptr& error);

// How an ended child is reported: its exit status, or minus its signal.
int32_t RLYRouteProcessExitCode(const platform::system::ProcessTask& task);
// "SIGHUP" for 1 and so on; "signal N" for a number without a name.
std::string RLYSignalName(int signal);

// A service that ignores SIGTERM is killed this long after it was sent.
inline constexpr auto kRLYRouteServiceStopPatience = std::chrono::seconds(5);

// The route service's executable: RLYRouteService.app/Contents/MacOS/RLYRouteService
// in the Resources of the framework's bundle, the application bundle's
// Contents/Frameworks/Relaydock.framework; none without a bundle.
std::optional<std::string> RLYRouteServiceExecutablePath();

class RLYRouteProcess : public std::enable_shared_from_this<RLYRouteProcess> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using OnDisconnect = std::function<platform::concurrency::Async<void>(int32_t exitCode)>;
    // The reply's JSON, or none; a thrown error goes back to the service.
    using OnMessage = std::function<platform::concurrency::Async<std::optional<std::string>>(RLYServiceToAppMessage)>;
    using Port = RLYMessagePort<RLYServiceToAppMessage>;

    static std::shared_ptr<RLYRouteProcess> create(std::shared_ptr<HDXDevice> device, OnDisconnect onDisconnect,
        OnMessage onMessage);
    RLYRouteProcess(PassKey, std::shared_ptr<HDXDevice> device, OnDisconnect onDisconnect, OnMessage onMessage);
    // Terminates a running child without waiting for it.
    ~RLYRouteProcess();
    RLYRouteProcess(const RLYRouteProcess&) = delete;
    RLYRouteProcess& operator=(const RLYRouteProcess&) = delete;

    // Returns once the link stands, once a launch already in progress has
    // ended, when the child already runs, or when the launch was cancelled
    // (its task cancelled, or the child ended before the link stood). Throws
    // the trust check's error, RLYRouteServiceLaunchFailure, the port's
    // error or remoteMessagePortInvalid; after a failure no child runs.
    platform::concurrency::Async<void> launch();
    // The device the service reports connected. A second wait while one is
    // pending throws noConnection; no report within `timeout` seconds gives
    // timeout; the child's end gives terminated(exitCode); stop() or
    // cancellation the cancellation error.
    platform::concurrency::Async<std::shared_ptr<HDXDevice>> waitForConnection(double timeout);
    // Ends this route process for good: the child (killed if it ignores
    // SIGTERM for kRLYRouteServiceStopPatience), its port, a pending wait.
    platform::concurrency::Async<void> stop();

    // Main actor, as the rest.
    const std::shared_ptr<platform::system::ProcessTask>& routeProcess() const { return m_routeProcess; }
    const std::shared_ptr<Port>& messagePort() const { return m_messagePort; }
    const std::optional<RLYRouteServiceLaunchConfig>& launchConfig() const { return m_launchConfig; }
    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    bool isWaitingForConnection() const { return m_connectionWaitContinuation.has_value(); }
    bool isStopped() const { return m_terminated; }
    std::string description() const { return "Relaydock.RLYRouteProcess"; }

private:
    using Waiter = platform::concurrency::CheckedContinuation<std::shared_ptr<HDXDevice>>;

    static platform::concurrency::Async<void> launchProcess(std::shared_ptr<RLYRouteProcess> self);
    static platform::concurrency::Async<std::shared_ptr<HDXDevice>> waitForDevice(std::shared_ptr<RLYRouteProcess> self,
        double timeout);
    static platform::concurrency::Async<void> stopProcess(std::shared_ptr<RLYRouteProcess> self);
    static platform::concurrency::Async<void> launchSteps(std::shared_ptr<RLYRouteProcess> self);
    static platform::concurrency::Async<void> linkFailed(std::shared_ptr<RLYRouteProcess> self, std::exception_ptr error);
    static platform::concurrency::Async<void> stopChild(std::shared_ptr<RLYRouteProcess> self,
        std::shared_ptr<platform::system::ProcessTask> task);
    static platform::concurrency::Async<void> stopRouteProcess(std::shared_ptr<platform::system::ProcessTask> task, bool waitForExit);
    static platform::concurrency::Async<std::optional<std::string>> received(std::weak_ptr<RLYRouteProcess> weak,
        RLYServiceToAppMessage message);
    static platform::concurrency::Async<void> terminatedOnMain(std::weak_ptr<RLYRouteProcess> weak, int32_t exitCode);
    static platform::concurrency::Async<std::shared_ptr<HDXDevice>> storeWaiter(std::shared_ptr<RLYRouteProcess> self);
    static platform::concurrency::Async<void> endWait(std::weak_ptr<RLYRouteProcess> weak, uint64_t wait, bool timedOut);
    void installExitHandler();
    void processTerminated(int32_t exitCode);
    std::optional<Waiter> takeWaiter();

    std::shared_ptr<platform::system::ProcessTask> m_routeProcess;
    std::shared_ptr<Port> m_messagePort;
    const OnDisconnect m_onDisconnect;
    const OnMessage m_onMessage;
    const std::shared_ptr<HDXDevice> m_device;
    std::optional<Waiter> m_connectionWaitContinuation;
    uint64_t m_waitGeneration = 0;   // Counts the waits, so a late time-out or cancellation ends only its own.
    bool m_initializing = false;
    bool m_terminated = false;
    std::optional<RLYRouteServiceLaunchConfig> m_launchConfig;
    std::optional<platform::concurrency::Task<void>> m_stopping;   // The stop in progress, of m_stoppingChild.
    std::shared_ptr<platform::system::ProcessTask> m_stoppingChild;
};

namespace rly_testing {
// The executable launched in place of the route service; none restores the bundle's.
void setRouteServiceExecutable(std::optional<std::string> path);
} // namespace rly_testing
