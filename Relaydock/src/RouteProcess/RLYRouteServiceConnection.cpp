// RLYRouteServiceConnection: the route connection of one receiver through its route service child: shared attempts, the 120 s wait, exit codes as errors, the service's messages.
#include "RLYRouteServiceConnection.h"

#include "HDXDevice.h"
#include "RLYDebugLog.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "RLYRouteProcessConnectionManager.h"
#include "RLYVirtualDeviceActivation.h"
#include "ZLDebug.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Clock.h"

using namespace platform::concurrency;

namespace {

Async<void> activateHiddenDevice(std::shared_ptr<HDXDevice> device)
{
    co_await activateVAD(std::move(device), false);
}

Async<AXUIElementRef> noAlertButton(std::shared_ptr<HDXDevice>)
{
    // The system alert's button is found by the picker's Accessibility code, which is not here yet.
    co_return nullptr;
}

// Lets each caller of connect() await the shared attempt inside its own cancellation handler.
Async<std::shared_ptr<HDXDevice>> awaitAttempt(platform::concurrency::Task<std::shared_ptr<HDXDevice>> attempt)
{
    co_return co_await attempt;
}

// Holds the process by value, so it lives until its stop is over even though cleanUp has already
// dropped the connection's pointer.
Async<void> stopProcess(std::shared_ptr<RLYRouteProcess> process)
{
    co_await process->stop();
}

std::string devicesText(const std::unordered_set<HDXDeviceCodable>& devices)
{
    std::string text = "[";
    for (const auto& carrier : devices) {
        // A length above 1 means that something follows the bracket, so the separator goes only
        // between entries: "[]" for none, "[A, B]" for two. The set has no fixed order, so neither
        // has the text.
        if (text.size() > 1)
            text += ", ";
        text += carrier.description();
    }
    return text + "]";
}

} // namespace

const RLYRouteServiceEnvironment& RLYRouteServiceEnvironment::system()
{
    // Filled by position: the four functions must stay in the order of the struct's fields. The
    // object is never destroyed, so it can still be used while the program exits.
    static const RLYRouteServiceEnvironment& environment = *new RLYRouteServiceEnvironment{
        [](std::shared_ptr<HDXDevice> device) { return activateHiddenDevice(std::move(device)); },
        [](const HDXDevice& device) { return RLYIsReachable(device); },
        [](double timeout) { RLYDeviceList::shared()->performScan(timeout); },
        [](std::shared_ptr<HDXDevice> device) { return noAlertButton(std::move(device)); },
    };
    return environment;
}

// An error must be able to name its device even when the device cannot be archived. The fallback
// then has an empty first field and the device's name without its process part.
HDXDeviceCodable RLYErrorCarrier(const HDXDevice& device)
{
    if (auto carrier = HDXDeviceCodable::fromDevice(device))
        return std::move(carrier.value());
    return HDXDeviceCodable{{}, strippingProcessName(device.name())};
}

void RLYInstallRouteServiceConnections()
{
    // Connections that the base class makes through its factory after this call run through a
    // route service child.
    RLYRouteProcessConnection::setFactory(
        [](std::shared_ptr<HDXDevice> device) -> std::shared_ptr<RLYRouteProcessConnection> {
            return RLYRouteServiceConnection::create(std::move(device));
        });
}

std::shared_ptr<RLYRouteServiceConnection> RLYRouteServiceConnection::create(std::shared_ptr<HDXDevice> device,
    RLYRouteServiceEnvironment environment)
{
    return std::make_shared<RLYRouteServiceConnection>(PassKey{}, std::move(device), std::move(environment));
}

RLYRouteServiceConnection::RLYRouteServiceConnection(PassKey, std::shared_ptr<HDXDevice> device,
    RLYRouteServiceEnvironment environment)
    : RLYRouteProcessConnection(std::move(device)), m_environment(std::move(environment))
{
}

// The operations are plain functions over coroutines that hold the object:
// g++ 12 does not keep `this` reliably in a member coroutine's frame.
Async<std::shared_ptr<HDXDevice>> RLYRouteServiceConnection::connect()
{
    // shared_from_this() comes from the base class; the cast back is valid because this method
    // runs on an object of the derived type.
    return connectOf(std::static_pointer_cast<RLYRouteServiceConnection>(shared_from_this()));
}

// Callers that arrive during an attempt share its task and its result, so one receiver never has
// two attempts started side by side from here. Only the caller that made the task clears it
// afterwards.
Async<std::shared_ptr<HDXDevice>> RLYRouteServiceConnection::connectOf(std::shared_ptr<RLYRouteServiceConnection> self)
{
    co_await hopTo(MainActor::shared());
    if (self->isInvalidated())
        throw CancellationError();
    // Stored before any suspension, so that every later caller joins it.
    const bool made = !self->m_ongoingConnect;
    if (made)
        self->m_ongoingConnect = runTask(performConnect, self);
    // A copy, since invalidateOf may reset the field while this caller is waiting.
    const Attempt attempt = *self->m_ongoingConnect;
    // Cancelling one caller cancels the shared attempt, so the others who joined it end with the
    // cancellation too.
    std::function<void()> onCancel = [attempt] { attempt.cancel(); };
    std::exception_ptr failure;
    std::shared_ptr<HDXDevice> connected;
    try {
        connected = co_await withTaskCancellationHandler(awaitAttempt, onCancel, attempt);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await hopTo(MainActor::shared());
    // The field may be empty by now, or hold a later attempt, if the connection was invalidated
    // meanwhile. Comparing the tasks keeps this caller from clearing one that is not its own.
    if (made && self->m_ongoingConnect && *self->m_ongoingConnect == attempt)
        self->m_ongoingConnect.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return connected;
}

Async<std::shared_ptr<HDXDevice>> RLYRouteServiceConnection::performConnect(std::shared_ptr<RLYRouteServiceConnection> self)
{
    co_await hopTo(MainActor::shared());
    const std::shared_ptr<HDXDevice> device = self->device;
    // Must come before the launch, whose first steps archive this device and take its graph's UID
    // for the child.
    if (!device->isConnected())
        co_await self->m_environment.activateHidden(device);

    // A child that still runs is used again: after a time-out it is left alive, and the next
    // attempt only waits for its report anew.
    if (!self->m_routeProcess || !self->m_routeProcess->routeProcess()->isRunning()) {
        if (self->m_routeProcess)
            co_await self->m_routeProcess->stop();
        // This connection owns the process and the process holds both callbacks; weak pointers
        // keep the two from holding each other alive.
        std::weak_ptr<RLYRouteServiceConnection> weak = self;
        RLYRouteProcess::OnDisconnect onDisconnect = [weak](int32_t exitCode) { return serviceEnded(weak, exitCode); };
        RLYRouteProcess::OnMessage onMessage = [weak](RLYServiceToAppMessage message) { return serviceSent(weak, std::move(message)); };
        // Stored before launch(), so that an invalidation during the launch can reach the process
        // and stop it.
        self->m_routeProcess = RLYRouteProcess::create(device, onDisconnect, onMessage);
        std::exception_ptr failure;
        try {
            co_await self->m_routeProcess->launch();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // A failed launch leaves by this way and not through attemptFailed, so its error
            // reaches the caller unmapped.
            self->cleanUp();
            std::rethrow_exception(failure);
        }
    }

    // Read again after the awaits, because serviceEnded and invalidateOf reset the field. The
    // local pointer then keeps the process alive through the wait below.
    const std::shared_ptr<RLYRouteProcess> process = self->m_routeProcess;
    if (!process) {
        // The service ended, or the connection was invalidated, meanwhile.
        self->cleanUp();
        if (self->isInvalidated())
            throw CancellationError();
        throw RLYRouteProcessError(RLYRouteProcessError::Kind::noConnection);
    }
    std::exception_ptr failure;
    std::shared_ptr<HDXDevice> connected;
    try {
        connected = co_await process->waitForConnection(kRLYRouteConnectionTimeout);
    } catch (...) {
        failure = std::current_exception();
    }
    // The report may win the race against a cancellation. The attempt still counts as cancelled,
    // so that the child is stopped and not left connected for nobody.
    if (!failure && isCancelled())
        failure = std::make_exception_ptr(CancellationError());
    if (failure)
        co_return co_await attemptFailed(self, process, failure);
    self->didConnect();
    RLYDebugLog(ZLLogLevelInfo, "Finished device connection with " + connected->description());
    // Does nothing after an ordinary success, so the child goes on running; it stops the child
    // only if the connection was invalidated meanwhile.
    self->cleanUp();
    co_return connected;
}

// Always ends by throwing. Only a cancellation stops the child here; after other errors a child
// that still runs stays for the next attempt.
Async<std::shared_ptr<HDXDevice>> RLYRouteServiceConnection::attemptFailed(std::shared_ptr<RLYRouteServiceConnection> self,
    std::shared_ptr<RLYRouteProcess> process, std::exception_ptr error)
{
    if (RLYIsCancellation(error)) {
        RLYDebugLog(ZLLogLevelDebug, "Task was cancelled during device connection");
        co_await process->stop();
        // The alert is dismissed in a detached task: this task is already cancelled, and a child
        // task's sleep would end at once.
        self->m_routeProcess.reset();
        (void)runDetached(dismissAlert, self);
    }
    RLYDebugLog(ZLLogLevelError, RLYRouteErrorDescription(error));
    self->setConnected(false);
    // Mapped after the original error was logged, so the log keeps the exit code that the mapping
    // hides.
    std::exception_ptr thrown = self->mapped(error);
    self->cleanUp();
    std::rethrow_exception(thrown);
}

// Turns the service's exit code into the error a caller can act on. Other failures, such as a
// time-out or a cancellation, pass through unchanged.
std::exception_ptr RLYRouteServiceConnection::mapped(std::exception_ptr error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const RLYRouteProcessError& failure) {
        if (failure.kind != RLYRouteProcessError::Kind::terminated)
            return error;
        using Kind = RLYRouteProcessError::Kind;
        using Code = RLYDeviceConnectionError::Code;
        const int32_t exitCode = failure.code;
        switch (exitCode) {
        // A service that exits with 0 before it reported a device gave up without an error, which
        // callers see as a cancellation.
        case 0:
            return std::make_exception_ptr(CancellationError());
        case 1:
            return std::make_exception_ptr(RLYRouteProcessError(Kind::remoteMessagePortInvalid));
        case 2:
            return std::make_exception_ptr(RLYDeviceConnectionErrorForCode(static_cast<int32_t>(Code::deviceNotConnected),
                RLYErrorCarrier(*device)));
        case 3:
            return std::make_exception_ptr(RLYRouteProcessError(Kind::rendererFailed));
        default:
            break;
        }
        // 101 to 118 carry a connection error's code; anything else, a death
        // by signal (negative) included, is a failure without a known cause.
        const int32_t code = exitCode >= 101 && exitCode <= 118 ? exitCode - 100 : 0;
        // Exit code 105 gives connection error 5, while 100, 119 and -9 all give 0, which the
        // lookup turns into expectedDeviceNotFound.
        return std::make_exception_ptr(RLYDeviceConnectionErrorForCode(code, RLYErrorCarrier(*device)));
    } catch (...) {
        return error;
    }
}

void RLYRouteServiceConnection::cleanUp()
{
    // Acts only on an invalidated connection, so the attempt can call it on every way out without
    // harming a live route.
    if (!isInvalidated() || !m_routeProcess)
        return;
    (void)runTask(stopProcess, m_routeProcess);
    // The stop runs in its own task with its own pointer, since this plain function cannot wait;
    // the field is free at once.
    m_routeProcess.reset();
}

Async<void> RLYRouteServiceConnection::invalidate()
{
    return invalidateOf(std::static_pointer_cast<RLYRouteServiceConnection>(shared_from_this()));
}

Async<void> RLYRouteServiceConnection::invalidateOf(std::shared_ptr<RLYRouteServiceConnection> self)
{
    co_await hopTo(MainActor::shared());
    // Marked before the first suspension: connect() refuses from here on, and an attempt still
    // winding up stops its child through cleanUp.
    self->markInvalidated();
    if (self->m_ongoingConnect) {
        self->m_ongoingConnect->cancel();
        self->m_ongoingConnect.reset();
    }
    // The local pointer holds the process through the stop, as the cancelled attempt may reset the
    // field during it.
    if (const auto process = self->m_routeProcess)
        co_await process->stop();
    self->m_routeProcess.reset();
}

Async<void> RLYRouteServiceConnection::serviceEnded(std::weak_ptr<RLYRouteServiceConnection> weak, int32_t exitCode)
{
    co_await hopTo(MainActor::shared());
    auto self = weak.lock();
    if (!self)
        co_return;
    std::string line = "RLYRouteProcess disconnected exitCode=" + std::to_string(exitCode);
    // For -9 the sign is turned back and the line ends in "(killed by SIGKILL)". A code of 0 can
    // also mean that only the port was lost.
    if (exitCode < 0)
        line += " (killed by " + RLYSignalName(-exitCode) + ")";
    RLYDebugLog(ZLLogLevelInfo, line);
    // The next attempt then makes a new process. If this was the last pointer, the destructor
    // terminates a child that still runs, as it may after a lost port.
    self->m_routeProcess.reset();
    self->routeServiceEnded(exitCode);
}

// Follows the service's reports for the log and the connection state. The waiting attempt gets its
// device elsewhere, in RLYRouteProcess::received, before this runs. No message is answered with a
// reply.
Async<std::optional<std::string>> RLYRouteServiceConnection::serviceSent(std::weak_ptr<RLYRouteServiceConnection> weak,
    RLYServiceToAppMessage message)
{
    co_await hopTo(MainActor::shared());
    auto self = weak.lock();
    if (!self)
        co_return std::nullopt;
    switch (message.kind) {
    case RLYServiceToAppMessage::Kind::deviceConnected: {
        auto device = message.device.toHDXDevice();
        if (!device) {
            RLYDebugLog(ZLLogLevelError, "Device was connected, but its archive cannot be read: " + device.error().message);
            break;
        }
        RLYDebugLog(ZLLogLevelInfo, "Device was connected: " + device.value()->description());
        // A device that is connected but not yet reachable from this process starts a scan with a
        // limit of 30.
        if (!self->m_environment.isReachable(*device.value()))
            self->m_environment.performScan(30);
        break;
    }
    case RLYServiceToAppMessage::Kind::deviceConnecting:
        RLYDebugLog(ZLLogLevelInfo, "Devices connecting " + devicesText(message.devices));
        break;
    case RLYServiceToAppMessage::Kind::deviceWasDisconnected: {
        auto device = message.device.toHDXDevice();
        // If the archive cannot be read, the carrier's own description goes into the log, and the
        // disconnection is handled all the same.
        RLYDebugLog(ZLLogLevelInfo, "Device was disconnected: "
            + (device ? device.value()->description() : message.device.description()));
        self->receiverWasDisconnected();
        break;
    }
    }
    co_return std::nullopt;
}

// Looks for the alert's button once per step until it is found, the limit passes or the sleep is
// cancelled. The shared pointer keeps the connection alive until then.
Async<void> RLYRouteServiceConnection::dismissAlert(std::shared_ptr<RLYRouteServiceConnection> self)
{
    // Measured on the monotonic clock, so a change of the system time neither shortens nor extends
    // the search.
    const auto deadline = platform::dispatch::MonotonicClock::now() + kRLYAlertDismissalLimit;
    const std::shared_ptr<HDXDevice> device = self->device;
    const auto alertButton = self->m_environment.alertButton;
    while (platform::dispatch::MonotonicClock::now() < deadline) {
        try {
            // The pause comes before the first look, too, which gives the alert one step of time
            // to appear.
            co_await sleep(kRLYAlertDismissalStep);
        } catch (const CancellationError&) {
            co_return;
        }
        // Every look comes before the limit has passed.
        if (platform::dispatch::MonotonicClock::now() >= deadline)
            co_return;
        AXUIElementRef button = co_await alertButton(device);
        if (button) {
            // One press is enough; its result is not looked at and the search ends here.
            AXUIElementPerformAction(button, kAXPressAction);
            co_return;
        }
    }
}
