// RLYRouteProcess: one route service child for one receiver: its launch with the launch configuration, the port link, the wait for the receiver, its end.
#include "RLYRouteProcess.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <unistd.h>

#include "HDXDevice.h"
#include "HDXVirtualDeviceConfig.h"
#include "RLYAccessibility.h"
#include "RLYDebugLog.h"
#include "RLYMirrorGraph.h"
#include "RLYRouteProcessConnectionManager.h"
#include "VLAUBundle.h"
#include "ZLDebug.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"

using namespace platform::concurrency;
using namespace std::chrono_literals;
using platform::system::ProcessTask;

namespace {

// The port is made before the child exists: until its pid is known, no process is its peer.
constexpr pid_t kNoPeerYet = -1;
constexpr const char* kFrameworkResources = "/Contents/Frameworks/Relaydock.framework/Resources";
constexpr const char* kRouteServiceExecutable = "/RLYRouteService.app/Contents/MacOS/RLYRouteService";

// Both fields go together: path is read and written under mutex, since a test may set it while a
// launch on another thread looks it up.
struct ExecutableSlot {
    std::mutex mutex;
    std::optional<std::string> path;
};

ExecutableSlot& executableSlot()
{
    // Allocated once and never destroyed, so the mutex still exists for code that runs while
    // static objects are torn down at exit.
    static ExecutableSlot& slot = *new ExecutableSlot();
    return slot;
}

// Builds the what() text once, in the constructor. Only initializationError and terminated print
// their code: terminated with -9 reads "RLYRouteProcessError.terminated(exitCode: -9)".
// RLYRouteErrorDescription later passes this text on unchanged.
std::string caseText(RLYRouteProcessError::Kind kind, int32_t code)
{
    using Kind = RLYRouteProcessError::Kind;
    // Without a default label the compiler can warn when a new Kind has no text; the return after
    // the switch serves values outside the enum.
    switch (kind) {
    case Kind::initializationError:
        return "RLYRouteProcessError.initializationError(code: " + std::to_string(code) + ")";
    case Kind::terminated:
        return "RLYRouteProcessError.terminated(exitCode: " + std::to_string(code) + ")";
    case Kind::noConnection:
        return "RLYRouteProcessError.noConnection";
    case Kind::rendererFailed:
        return "RLYRouteProcessError.rendererFailed";
    case Kind::remoteMessagePortInvalid:
        return "RLYRouteProcessError.remoteMessagePortInvalid";
    case Kind::mirrorDeviceSetupFailed:
        return "RLYRouteProcessError.mirrorDeviceSetupFailed";
    case Kind::timeout:
        return "RLYRouteProcessError.timeout";
    }
    return "RLYRouteProcessError";
}

platform::foundation::URL mainBundleURL()
{
    if (auto bundle = VLAUBundle::mainBundle())
        return platform::foundation::URL::fileURL(bundle->path());
    // A process outside any bundle names the folder of its executable.
    std::error_code error;
    // The kernel's link to the running executable. If it cannot be read, the root folder stands
    // in, so the launch configuration still gets a URL.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return platform::foundation::URL::fileURL(error ? "/" : executable.parent_path().string());
}

// Takes the port by value: the coroutine frame then owns a reference, and the port lives until the
// setup ends even if m_messagePort is reset meanwhile.
Async<void> setUpRemotePort(std::shared_ptr<RLYRouteProcess::Port> port)
{
    co_await port->setupRemotePort();
}

// Gives withTaskCancellationHandler a coroutine to run; awaiting a task does not by itself pass
// the waiter's cancellation on to it.
Async<void> awaitSetUp(Task<void> setup)
{
    co_await setup;
}

// Waits for the child's end, at most `limit` when one is given; true once it has ended.
Async<bool> awaitEnd(std::shared_ptr<ProcessTask> task, std::optional<platform::dispatch::Duration> limit, bool sendTerminate)
{
    co_return co_await withCheckedContinuation<bool>([&](CheckedContinuation<bool> continuation) {
        // The termination handler, the timer and the direct check can all try to answer, from
        // different threads, but a checked continuation may be resumed only once. The flag under
        // the mutex lets the first one through and drops the rest.
        struct Once {
            explicit Once(CheckedContinuation<bool> c) : continuation(std::move(c)) { }
            std::mutex mutex;
            bool resumed = false;
            CheckedContinuation<bool> continuation;
        };
        auto once = std::make_shared<Once>(continuation);
        auto resume = [once](bool ended) {
            std::lock_guard lock(once->mutex);
            if (once->resumed)
                return;
            once->resumed = true;
            once->continuation.resume(ended);
        };
        // Installed before SIGTERM goes out, so that an end caused by it cannot slip past unseen.
        task->setTerminationHandler([resume](ProcessTask&) { resume(true); });
        if (sendTerminate)
            task->terminate();
        if (limit)
            platform::dispatch::Queue::global()->after(*limit, [resume] { resume(false); });
        // Covers a child that ended before the handler was in place; without this check a wait
        // with no limit could hang.
        if (!task->isRunning())
            resume(true);
    });
}

Async<void> callDisconnect(RLYRouteProcess::OnDisconnect onDisconnect, int32_t exitCode)
{
    co_await onDisconnect(exitCode);
}

// The port's loss is told to the owner as exit code 0, as no exit status is at hand here. The weak
// pointer is locked only after the hop, because m_terminated belongs to the main actor.
Async<void> portDisconnected(std::weak_ptr<RLYRouteProcess> weak, RLYRouteProcess::OnDisconnect onDisconnect)
{
    co_await hopTo(MainActor::shared());
    auto self = weak.lock();
    // A service that stop() ends closes its port too; that is no loss to tell.
    if (!self || self->isStopped())
        co_return;
    // Lets go of the process before the owner's callback runs, so that this coroutine does not
    // keep it alive for as long as the callback takes.
    self.reset();
    co_await onDisconnect(0);
}

} // namespace

RLYRouteProcessError::RLYRouteProcessError(Kind kind_, int32_t code_)
    : std::runtime_error(caseText(kind_, code_)), kind(kind_), code(code_)
{
}

RLYRouteServiceLaunchFailure::RLYRouteServiceLaunchFailure(platform::Error error_)
    : std::runtime_error("RLYRouteService could not be launched: " + error_.message), error(std::move(error_))
{
}

// Rethrows the error to find its type, so the pointer must not be null. Handlers are tried in
// order, hence the specific types stand before std::exception, which also serves
// RLYRouteProcessError through its what() text.
std::string RLYRouteErrorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RLYMessagePortFailure& failure) {
        // Indexed by the enum's numeric value: the names must stay in the order of the port
        // error's enumerators, and a new enumerator needs its name here.
        static const char* const names[] = {"remotePortTimedOut", "noRemoteConnection", "messageTimeout", "remotePortSetupFailed"};
        return std::string("RLYMessagePortError.") + names[static_cast<int>(failure.error)];
    } catch (const OperationTimeout& timeout) {
        return "OperationTimeout.operationTimedOut(operation: \"" + timeout.operation + "\")";
    } catch (const RLYDeviceConnectionError& connection) {
        return connection.errorDescription();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

RLYDeviceConnectionError RLYDeviceConnectionErrorForCode(int32_t code, const HDXDeviceCodable& device)
{
    using Code = RLYDeviceConnectionError::Code;
    RLYDeviceConnectionError error;
    // Checked before the cast, so that only numbers from 1 to 18 become a Code. Callers use 0 on
    // purpose for a cause they don't know, and get expectedDeviceNotFound with the device.
    if (code < 1 || code > 18) {
        error.code = Code::expectedDeviceNotFound;
        error.device = device;
        return error;
    }
    error.code = static_cast<Code>(code);
    switch (error.code) {
    case Code::expectedDeviceMismatch:
        error.expected = device;
        error.got = device;
        break;
    case Code::timeoutWaitingForDevice:
    case Code::timedOutWaitingForDeviceCheckbox:
    case Code::connectionRejectectedMessage:
    case Code::deviceNotFoundInContext:
    case Code::deviceWithMatchingFeaturesNotFoundInContext:
    case Code::groupableDeviceNotFoundInContext:
    case Code::expectedDeviceNotFound:
    case Code::deviceNotConnected:
    case Code::passwordRequired:
    case Code::incompleteTXTRecord:
        error.device = device;
        break;
    // The remaining codes describe no particular device, so the error leaves here with its device
    // fields untouched.
    default:
        break;
    }
    return error;
}

int32_t RLYRouteProcessExitCode(const ProcessTask& task)
{
    // A signal's number is negated, so death by signal 9 gives -9 while exit status 9 stays 9. A
    // task without a status counts as 0.
    const int status = task.terminationStatus().value_or(0);
    return task.terminationReason() == ProcessTask::TerminationReason::uncaughtSignal ? -status : status;
}

std::string RLYSignalName(int signal)
{
    // glibc returns the name without its prefix, "TERM" for 15, and null for a number it does not
    // know, such as 99, which then reads "signal 99".
    if (const char* abbreviation = ::sigabbrev_np(signal))
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
}

// The path is put together without looking at the disk; a missing executable shows only when the
// launch fails.
std::optional<std::string> RLYRouteServiceExecutablePath()
{
    {
        std::lock_guard lock(executableSlot().mutex);
        // The override comes before the bundle lookup, so it also works in a process that has no
        // bundle. It is returned as a copy, made while the lock is still held.
        if (executableSlot().path)
            return executableSlot().path;
    }
    auto bundle = VLAUBundle::mainBundle();
    if (!bundle)
        return std::nullopt;
    return bundle->path() + kFrameworkResources + kRouteServiceExecutable;
}

namespace rly_testing {
// Takes effect from the next launch on, as launchSteps asks for the path anew each time; a running
// child is not touched.
void setRouteServiceExecutable(std::optional<std::string> path)
{
    std::lock_guard lock(executableSlot().mutex);
    executableSlot().path = std::move(path);
}
} // namespace rly_testing

// MARK: - The object

std::shared_ptr<RLYRouteProcess> RLYRouteProcess::create(std::shared_ptr<HDXDevice> device, OnDisconnect onDisconnect,
    OnMessage onMessage)
{
    // make_shared needs a public constructor; the private PassKey keeps others from calling it.
    // Shared ownership is required, because launch(), waitForConnection() and stop() call
    // shared_from_this().
    return std::make_shared<RLYRouteProcess>(PassKey{}, std::move(device), std::move(onDisconnect), std::move(onMessage));
}

// m_routeProcess starts as a task that was never launched, so the other methods can ask
// isRunning() without a null check. storeWaiter tells this placeholder from an ended child by
// isLaunched().
RLYRouteProcess::RLYRouteProcess(PassKey, std::shared_ptr<HDXDevice> device, OnDisconnect onDisconnect, OnMessage onMessage)
    : m_routeProcess(ProcessTask::create())
    , m_onDisconnect(std::move(onDisconnect))
    , m_onMessage(std::move(onMessage))
    , m_device(std::move(device))
{
}

RLYRouteProcess::~RLYRouteProcess()
{
    RLYDebugLog(ZLLogLevelInfo, description() + " deinit");
    // Cleared before terminate(), so that the end caused here calls no handler of an object that
    // is going away.
    m_routeProcess->setTerminationHandler(nullptr);
    if (m_routeProcess->isRunning())
        m_routeProcess->terminate();
}

// Empties the field before the caller resumes the continuation. Whoever comes second gets nullopt
// and does nothing, which keeps each continuation to a single resume; every resumer must therefore
// go through here.
std::optional<RLYRouteProcess::Waiter> RLYRouteProcess::takeWaiter()
{
    std::optional<Waiter> waiter;
    waiter.swap(m_connectionWaitContinuation);
    return waiter;
}

// The public operations are plain functions over coroutines that hold the
// object: g++ 12 does not keep `this` reliably in a member coroutine's frame.
Async<void> RLYRouteProcess::launch()
{
    return launchProcess(shared_from_this());
}

Async<void> RLYRouteProcess::launchProcess(std::shared_ptr<RLYRouteProcess> self)
{
    co_await AXProcessGetPermissions();
    co_await hopTo(MainActor::shared());
    // From this test to setting m_initializing there is no suspension on the main actor, except in
    // the branch that returns, so two callers cannot both start a child. A caller that waits here
    // returns normally even if the other launch failed; the error goes to that launch's caller.
    if (self->m_initializing) {
        RLYDebugLog(ZLLogLevelInfo, "RLYProcess is initializing, waiting for it to complete");
        while (self->m_initializing)
            co_await sleep(10ms);
        co_return;
    }
    if (self->m_routeProcess->isRunning())
        co_return;
    self->m_initializing = true;
    // Kept instead of letting the exception pass, so that m_initializing is cleared on success and
    // failure alike; otherwise later callers would poll forever.
    std::exception_ptr failure;
    try {
        co_await launchSteps(self);
    } catch (...) {
        failure = std::current_exception();
    }
    self->m_initializing = false;
    if (failure)
        std::rethrow_exception(failure);
}

Async<void> RLYRouteProcess::launchSteps(std::shared_ptr<RLYRouteProcess> self)
{
    // The port belongs to this object and holds both callbacks; a strong pointer in them would
    // form a cycle and the destructor would never run.
    std::weak_ptr<RLYRouteProcess> weak = self;
    const OnDisconnect onDisconnect = self->m_onDisconnect;
    Port::Disconnected disconnected = [weak, onDisconnect]() { return portDisconnected(weak, onDisconnect); };
    Port::Callback callback = [weak](RLYServiceToAppMessage message) { return received(weak, std::move(message)); };
    auto port = Port::create(RLYNewPortName(), RLYNewPortName(), disconnected, callback, kNoPeerYet);
    // Stored before the child starts, so that a stop() during the launch finds the port and can
    // invalidate it.
    self->m_messagePort = port;

    auto carrier = HDXDeviceCodable::fromDevice(*self->m_device);
    if (!carrier) {
        co_await linkFailed(self, std::make_exception_ptr(RLYRouteServiceLaunchFailure(carrier.error())));
        co_return;
    }
    // Made after the port, since the child learns both port names from it. It also gets this
    // process's pid, and all of it travels as the child's single argument.
    self->m_launchConfig = RLYRouteServiceLaunchConfig::make(static_cast<int32_t>(::getpid()), mainBundleURL(),
        std::move(carrier.value()), RLYMirrorGraph::graphUID(*self->m_device, false),
        HDXVirtualDeviceConfig::clockDeviceUIDForSampleRate(44100), port->localPortName(), port->remotePortName());

    // An earlier child must be gone before its task is replaced below, or nobody would be left to
    // stop it. On the first launch this is the unlaunched placeholder and the call ends quickly.
    co_await stopChild(self, self->m_routeProcess);

    auto task = ProcessTask::create();
    task->setArguments({self->m_launchConfig->argument()});
    const auto path = RLYRouteServiceExecutablePath();
    task->setLaunchPath(path.value_or(""));
    // Set before the launch, so that a stop() arriving while the link is being set up acts on this
    // child.
    self->m_routeProcess = task;

    Task<void> setup = runTask(setUpRemotePort, port);
    // Until the link stands, an end only stops the wait for the service's port.
    task->setTerminationHandler([setup](ProcessTask&) { setup.cancel(); });
    // Without a path nothing is started; the made-up error takes the same way as a real launch
    // failure.
    auto launched = path ? task->launch()
                         : platform::Result<void>(platform::Error{"NSCocoaErrorDomain", 4, "no bundle holds RLYRouteService"});
    if (!launched) {
        // The setup is cancelled and then awaited, so that it has finished with the port before
        // linkFailed invalidates it. Its own error is dropped, because the launch error is the one
        // the caller needs.
        setup.cancel();
        try {
            co_await setup;
        } catch (...) {
        }
        co_await linkFailed(self, std::make_exception_ptr(RLYRouteServiceLaunchFailure(launched.error())));
        co_return;
    }
    // Only now is the pid known; it replaces kNoPeerYet as the process the port expects at its
    // other end.
    port->core().setExpectedPeer(task->processIdentifier());

    std::exception_ptr failure;
    // A cancellation that came in during the steps above goes straight to the cleanup, without
    // waiting for the port.
    if (isCancelled()) {
        failure = std::make_exception_ptr(CancellationError());
    } else {
        try {
            // A cancelled launch stops waiting for the port at once.
            std::function<void()> onCancel = [setup] { setup.cancel(); };
            co_await withTaskCancellationHandler(awaitSetUp, onCancel, setup);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        // stop() ran during the wait and has seen to the child and the port, so no exit handler is
        // installed and the launch returns without an error.
        if (self->m_terminated)
            co_return;
        if (port->hasRemotePort()) {
            // Replaces the handler that only cancelled the setup: from here on the child's end is
            // reported to the waiter and the owner.
            self->installExitHandler();
            RLYDebugLog(ZLLogLevelDebug, self->description() + " initialized");
            co_return;
        }
        failure = std::make_exception_ptr(RLYRouteProcessError(RLYRouteProcessError::Kind::remoteMessagePortInvalid));
    }
    // The child was started but has no usable link, so it is ended before the caller hears of the
    // failure.
    co_await stopChild(self, task);
    // A cancelled setup also means that the child ended early. The launch then returns normally,
    // and the following waitForConnection() finds the ended child and throws terminated with its
    // exit code.
    if (RLYIsCancellation(failure))
        co_return;
    RLYDebugLog(ZLLogLevelError, "Unhandled error during RLYRouteProcess initialization: " + RLYRouteErrorDescription(failure));
    std::rethrow_exception(failure);
}

// Always throws, so the co_return after each call to it is not reached. A port that never got a
// child is invalidated first.
Async<void> RLYRouteProcess::linkFailed(std::shared_ptr<RLYRouteProcess> self, std::exception_ptr error)
{
    if (self->m_messagePort) {
        self->m_messagePort->invalidate();
        self->m_messagePort.reset();
    }
    RLYDebugLog(ZLLogLevelError, "Unhandled error during RLYRouteProcess initialization: " + RLYRouteErrorDescription(error));
    std::rethrow_exception(error);
    // Never reached, but it makes this function a coroutine, so that the exception arrives at the
    // caller's co_await and not at the call itself.
    co_return;
}

void RLYRouteProcess::installExitHandler()
{
    // The child may end while the handler is being replaced: whichever of the
    // handler and the check below sees the end first reports it, once.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<RLYRouteProcess> weak = weak_from_this();
    auto report = [weak, reported](ProcessTask& task) {
        // If both the handler and the check below see the end, the first exchange returns false
        // and goes on, the second returns true and stops. The exit code is read here, and only
        // then does the report move to the main actor.
        if (task.isRunning() || weak.expired() || reported->exchange(true))
            return;
        (void)runDetached(terminatedOnMain, weak, RLYRouteProcessExitCode(task));
    };
    m_routeProcess->setTerminationHandler(report);
    if (!m_routeProcess->isRunning())
        report(*m_routeProcess);
}

Async<void> RLYRouteProcess::terminatedOnMain(std::weak_ptr<RLYRouteProcess> weak, int32_t exitCode)
{
    co_await hopTo(MainActor::shared());
    if (auto self = weak.lock())
        self->processTerminated(exitCode);
}

// Closes the port, fails a pending wait with the exit code and then tells the owner. After stop()
// the owner hears nothing, since it asked for the end itself.
void RLYRouteProcess::processTerminated(int32_t exitCode)
{
    if (m_messagePort) {
        m_messagePort->invalidate();
        m_messagePort.reset();
    }
    if (auto waiter = takeWaiter())
        waiter->resumeThrowing(RLYRouteProcessError::terminated(exitCode));
    // Started as a task of its own, because this is a plain function and cannot await the owner's
    // callback.
    if (!m_terminated)
        (void)runTask(callDisconnect, m_onDisconnect, exitCode);
}

// Each message from the child comes through here. A connected device first answers the pending
// wait, then the owner's handler gets the message as well, and its result goes back as the reply.
Async<std::optional<std::string>> RLYRouteProcess::received(std::weak_ptr<RLYRouteProcess> weak, RLYServiceToAppMessage message)
{
    co_await hopTo(MainActor::shared());
    auto self = weak.lock();
    if (!self)
        co_return std::nullopt;
    if (message.kind == RLYServiceToAppMessage::Kind::deviceConnected) {
        auto device = message.device.toHDXDevice();
        if (!device) {
            // The waiter is left pending in this case; a later report, the time-out or the child's
            // end still answers it.
            RLYDebugLog(ZLLogLevelError, self->description() + ": the connected device could not be recreated: " + device.error().message);
        } else if (auto waiter = self->takeWaiter()) {
            waiter->resume(std::move(device.value()));
        }
    }
    const OnMessage onMessage = self->m_onMessage;
    co_return co_await onMessage(std::move(message));
}

// MARK: - Waiting for the receiver

Async<std::shared_ptr<HDXDevice>> RLYRouteProcess::waitForConnection(double timeout)
{
    return waitForDevice(shared_from_this(), timeout);
}

Async<std::shared_ptr<HDXDevice>> RLYRouteProcess::waitForDevice(std::shared_ptr<RLYRouteProcess> self, double timeout)
{
    co_await hopTo(MainActor::shared());
    // There is one field for the continuation; a second wait would overwrite the first, which
    // would then never be resumed.
    if (self->m_connectionWaitContinuation)
        throw RLYRouteProcessError(RLYRouteProcessError::Kind::noConnection);
    // Kept in a range the conversion can hold: -5 becomes 0 and ends at the first chance, 120
    // stays 120 s, while infinity and NaN become 1e9 s.
    const auto limit = std::chrono::duration_cast<platform::dispatch::Duration>(
        std::chrono::duration<double>(std::isfinite(timeout) ? std::clamp(timeout, 0.0, 1e9) : 1e9));
    // The report, the time-out and a cancellation race for one continuation;
    // each resumer takes it from its field first, all on the main actor.
    const uint64_t wait = ++self->m_waitGeneration;
    std::weak_ptr<RLYRouteProcess> weak = self;
    std::function<void()> onCancel = [weak, wait] { (void)runDetached(endWait, weak, wait, false); };
    // The timer is not withdrawn when the wait ends early. If wait 1 is answered after 3 s and
    // wait 2 begins, the timer of wait 1 still fires, finds generation 2 in endWait and leaves the
    // new wait alone.
    platform::dispatch::Queue::main()->after(limit, [weak, wait] { (void)runDetached(endWait, weak, wait, true); });
    co_return co_await withTaskCancellationHandler(storeWaiter, onCancel, self);
}

Async<std::shared_ptr<HDXDevice>> RLYRouteProcess::storeWaiter(std::shared_ptr<RLYRouteProcess> self)
{
    co_await hopTo(MainActor::shared());
    co_return co_await withCheckedContinuation<std::shared_ptr<HDXDevice>>([&self](Waiter waiter) {
        self->m_connectionWaitContinuation = waiter;
        // A cancellation may have run its handler before the continuation was stored and found
        // nothing to resume. Looking again after the store closes that gap.
        if (isCancelled()) {
            if (auto stored = self->takeWaiter())
                stored->resumeThrowing(CancellationError());
            return;
        }
        // A service that ended before this wait began was reported to nobody: its end is the answer, not a time-out.
        const auto& child = self->m_routeProcess;
        // isLaunched() leaves out the placeholder task, which does not run either but has no end
        // to report.
        if (!self->m_terminated && child && child->isLaunched() && !child->isRunning()) {
            if (auto stored = self->takeWaiter())
                stored->resumeThrowing(RLYRouteProcessError::terminated(RLYRouteProcessExitCode(*child)));
        }
    });
}

Async<void> RLYRouteProcess::endWait(std::weak_ptr<RLYRouteProcess> weak, uint64_t wait, bool timedOut)
{
    co_await hopTo(MainActor::shared());
    auto self = weak.lock();
    // A different generation means that this time-out or cancellation belongs to an earlier wait.
    if (!self || self->m_waitGeneration != wait)
        co_return;
    if (auto waiter = self->takeWaiter()) {
        if (timedOut)
            waiter->resumeThrowing(RLYRouteProcessError(RLYRouteProcessError::Kind::timeout));
        else
            waiter->resumeThrowing(CancellationError());
    }
}

// MARK: - Stopping

Async<void> RLYRouteProcess::stop()
{
    return stopProcess(shared_from_this());
}

Async<void> RLYRouteProcess::stopProcess(std::shared_ptr<RLYRouteProcess> self)
{
    co_await hopTo(MainActor::shared());
    // Set before anything is awaited, so that the port's closing and the child's end during this
    // stop are not told to the owner. It is never cleared: a new connection needs a new object.
    self->m_terminated = true;
    // Releases callers that poll in launchProcess, even if the launch they wait for has not wound
    // up yet.
    self->m_initializing = false;
    if (auto waiter = self->takeWaiter())
        waiter->resumeThrowing(CancellationError());
    co_await stopChild(self, self->m_routeProcess);
    if (self->m_messagePort) {
        self->m_messagePort->invalidate();
        self->m_messagePort.reset();
    }
}

Async<void> RLYRouteProcess::stopChild(std::shared_ptr<RLYRouteProcess> self, std::shared_ptr<ProcessTask> task)
{
    // Two stops of one child (stop() during a failing attempt's own stop) share
    // one wait: each would otherwise replace the other's termination handler.
    if (self->m_stopping && self->m_stoppingChild == task) {
        // Copied, because the first stop resets the field when it finishes, while this caller may
        // still be waiting on the task.
        const Task<void> stopping = *self->m_stopping;
        co_await stopping;
        co_return;
    }
    const Task<void> stopping = runTask(stopRouteProcess, task, true);
    self->m_stopping = stopping;
    self->m_stoppingChild = task;
    co_await stopping;
    // During the wait a stop of another child may have taken over both fields; they are cleared
    // only if they still describe this stop.
    if (self->m_stopping && *self->m_stopping == stopping) {
        self->m_stopping.reset();
        self->m_stoppingChild.reset();
    }
}

Async<void> RLYRouteProcess::stopRouteProcess(std::shared_ptr<ProcessTask> task, bool waitForExit)
{
    // Drops the exit handler first, so that an end that was asked for is not reported as a loss.
    task->setTerminationHandler(nullptr);
    if (!task->isRunning())
        co_return;
    if (!waitForExit) {
        task->terminate();
        co_return;
    }
    const bool ended = co_await awaitEnd(task, kRLYRouteServiceStopPatience, true);
    if (!ended) {
        RLYDebugLog(ZLLogLevelError, "RLYRouteService (pid " + std::to_string(task->processIdentifier())
            + ") did not end within " + std::to_string(kRLYRouteServiceStopPatience.count()) + " s of SIGTERM; killing it");
        // SIGKILL cannot be caught or ignored, which is why the wait after it has no limit.
        task->sendSignal(SIGKILL);
        co_await awaitEnd(task, std::nullopt, false);
    }
    // Removes the handler that awaitEnd installed, along with the finished continuation it holds.
    task->setTerminationHandler(nullptr);
}
