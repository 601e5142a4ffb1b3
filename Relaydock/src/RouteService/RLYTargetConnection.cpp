// RLYTargetConnection: the connection through the picker, the output device's change handler, the disconnect, the volume sync.
#include "RLYTargetConnection.h"

#include "AVOutputContextProtocol.h"
#include "RLYDebugLog.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "RLYNowPlaying.h"
#include "RLYPolling.h"
#include "RLYValueText.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"

#include "platform/Combine/ObservationPublishers.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Routing/OutputContext.h"

#include <chrono>

using platform::concurrency::Async;
using platform::concurrency::hopTo;
using platform::concurrency::MainActor;
using platform::dispatch::Queue;

namespace {

constexpr int32_t kDebug = 0;
// A burst of volume notices, as from a dragged slider, leads to one pull once 100 ms have passed
// without another.
constexpr auto kNoticeDebounce = std::chrono::milliseconds(100);
constexpr double kAssociatedDeviceTimeout = 10;
constexpr double kAssociatedDevicePoll = 0.1;
// Names the operation for the polling helper that waits for the associated device.
constexpr const char* kConnectOperation = "connectToTargetDevice(window:)";

std::string describe(const std::shared_ptr<AVOutputDeviceProtocol>& device)
{
    return device ? "<AVOutputDevice " + device->name() + " (" + device->ID() + ")>" : "nil";
}

std::string describe(const std::shared_ptr<HDXDevice>& device)
{
    return device ? device->description() : "nil";
}

std::string floatText(float value)
{
    return RLYValueText(static_cast<double>(value));
}

} // namespace

RLYTargetConnection::RLYTargetConnection(PassKey, std::shared_ptr<AVOutputContextProtocol> context,
    std::shared_ptr<HDXDevice> targetDevice, RLYTargetConnectionEnvironment environment)
    : m_context(std::move(context))
    , m_targetDevice(std::move(targetDevice))
    , m_environment(std::move(environment))
{
}

// The object must be owned by a shared_ptr from the start, because its methods call
// shared_from_this and weak_from_this. The constructor is public only in form, so that make_shared
// can reach it.
std::shared_ptr<RLYTargetConnection> RLYTargetConnection::create(std::shared_ptr<AVOutputContextProtocol> context,
    std::shared_ptr<HDXDevice> targetDevice, RLYTargetConnectionEnvironment environment)
{
    return std::make_shared<RLYTargetConnection>(PassKey {}, std::move(context), std::move(targetDevice), std::move(environment));
}

// A failure to archive the device is not passed on, so a message or an error can still be built
// with at least the name.
HDXDeviceCodable RLYTargetConnection::messageForm(const HDXDevice& device)
{
    auto carrier = HDXDeviceCodable::fromDevice(device);
    if (carrier.ok())
        return carrier.value();
    return HDXDeviceCodable {{}, strippingProcessName(device.name())};
}

RLYNowPlaying& RLYTargetConnection::nowPlaying() const
{
    return m_environment.nowPlaying ? *m_environment.nowPlaying : RLYNowPlaying::shared();
}

void RLYTargetConnection::send(const RLYServiceToAppMessage& message) const
{
    if (m_environment.send)
        m_environment.send(message);
}

void RLYTargetConnection::closeWindow(RLYPickerSelection& window) const
{
    window.close();
    window.stopBrowing();
}

Async<void> RLYTargetConnection::connectToTargetDevice(std::shared_ptr<RLYPickerSelection> window)
{
    // The coroutine frame holds this reference until it ends, so the caller may drop its own while
    // the connection is being made.
    auto self = shared_from_this();   // the connection outlives every await below
    co_await hopTo(MainActor::shared());
    // Checked before any window is made and before deviceConnecting is sent, so the parent hears
    // only the error for such a device.
    if (!rlyMacAddress(*m_targetDevice))
        throw RLYDeviceConnectionError {RLYDeviceConnectionError::Code::incompleteTXTRecord, messageForm(*m_targetDevice)};
    if (!window && m_environment.makePickerWindow) {
        window = co_await m_environment.makePickerWindow();
        // An awaited call may resume elsewhere, so the code returns to the main actor after it,
        // here and after the other awaits, before it touches the connection's state or the window.
        co_await hopTo(MainActor::shared());
    }
    if (!window)
        throw RLYDeviceConnectionError {RLYDeviceConnectionError::Code::noPickerWindow, messageForm(*m_targetDevice)};

    RLYServiceToAppMessage connecting {RLYServiceToAppMessage::Kind::deviceConnecting};
    connecting.devices.insert(messageForm(*m_targetDevice));
    send(connecting);

    // Mute and last volume are read before the selection, since assigning the output device below
    // starts the volume sync, which can write to devices. These saved values are what the
    // connected device is given further down.
    const bool muted = m_targetDevice->isMuted();
    const auto lastVolume = rlyLastVolume(*m_targetDevice);

    // A failed selection, or a wait for the system's device that ran out, closes the window before it is thrown.
    std::shared_ptr<AVOutputDeviceProtocol> outputDevice;
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and the hop to the main actor must come before the window is closed.
    std::exception_ptr failure;
    try {
        outputDevice = co_await window->selectDevice(m_targetDevice);
        co_await hopTo(MainActor::shared());
        // With the initial connection not yet complete, this sends no deviceConnected; that
        // message follows below, once the connected device is known. A null output device changes
        // nothing here, as there was none before.
        setConnectedOutputDevice(outputDevice);
        // The refresh is requested before the associated device is asked for, because a
        // system-audio context looks that device up among the manager's connected devices.
        if (m_environment.needsDevicesUpdate)
            m_environment.needsDevicesUpdate();
        else
            HDXDeviceManager::sharedDeviceManager()->needsDevicesUpdate();
        // A context without an associated device skips the wait. Otherwise the context is polled
        // every 0.1 s until it has a device, and a time-out lands in the handler below like a
        // failed selection.
        if (auto associated = m_context->associatedAudioDeviceID()) {
            RLYDebugLog(kDebug, "Waiting for system associated audio device " + *associated);
            // `self` keeps the connection for the whole wait.
            co_await awaitWhileCondition(kAssociatedDeviceTimeout, kAssociatedDevicePoll, kConnectOperation, [this] {
                return m_context->hdxDevice() == nullptr;
            });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await hopTo(MainActor::shared());
    if (failure) {
        closeWindow(*window);
        std::rethrow_exception(failure);
    }

    // A picker that answered no output device is not yet a failure: the context's own device then
    // stands in, which is how a route carried by the system can succeed.
    auto connected = outputDevice ? m_context->connectedHDXDevice(*outputDevice) : m_context->hdxDevice();
    if (!connected) {
        // Nothing to report or to keep in step: the route cannot stand.
        closeWindow(*window);
        throw RLYDeviceConnectionError {RLYDeviceConnectionError::Code::deviceNotConnected, messageForm(*m_targetDevice)};
    }

    // The first known value wins: the target's last volume, the connected device's last volume,
    // the output device's present volume, then the connected device's own. A remembered 0.4 is
    // thus restored even if the receiver now stands at 0.9.
    double volume = 0;
    if (lastVolume)
        volume = *lastVolume;
    else if (auto connectedLast = rlyLastVolume(*connected))
        volume = *connectedLast;
    else if (outputDevice)
        volume = outputDevice->volume();
    else
        volume = connected->volume();
    connected->setMuted(muted);
    connected->setVolume(volume);

    // Only a device that was seen connected can go away.
    auto seenConnected = std::make_shared<bool>(false);
    // The subscription is kept for the life of the connection, which it holds only weakly, since a
    // strong reference would make the two own each other. For the values false, true, false, the
    // first false is ignored and the last one clears the output device. The flag sits behind a
    // pointer because the captures of a non-mutable lambda are const.
    m_cancellable.push_back(platform::combine::keyValuePublisher<bool>(connected, "isConnected")
            .removeDuplicates()
            .receiveOn(Queue::main())
            .sink([weak = weak_from_this(), seenConnected](bool isConnected) {
                auto connection = weak.lock();
                if (!connection)
                    return;
                if (isConnected)
                    *seenConnected = true;
                else if (*seenConnected)
                    connection->setConnectedOutputDevice(nullptr);
            }));

    RLYDebugLog(kDebug, "Connected to " + describe(outputDevice) + " AVOutputDevice volume="
            + (outputDevice ? floatText(outputDevice->volume()) : std::string("nil")) + " HDXDevice=" + describe(connected)
            + " isAirPlay=" + RLYValueText(connected->isAirPlay()));

    RLYServiceToAppMessage connectedMessage {RLYServiceToAppMessage::Kind::deviceConnected, messageForm(*connected)};
    send(connectedMessage);
    startVolumeSync();
    // The observers skip the value present when they are built, so the starting volume has to be
    // pushed by hand. A muted device with volume 0.4 pushes 0.
    if (!m_context->associatedAudioDeviceID())
        pushVolumeToOutputDevices(muted, volume);
    closeWindow(*window);
}

// The new value is stored before anything else, so the handler and the tasks it starts see it.
// From a device to none, disconnected runs; from none to a device, reportConnected runs, but only
// after the initial connection. A swap of one device for another starts neither, yet still
// notifies the mirror device and rebuilds the sync.
void RLYTargetConnection::setConnectedOutputDevice(std::shared_ptr<AVOutputDeviceProtocol> device)
{
    auto old = std::exchange(m_connectedOutputDevice, device);
    if (old) {
        // Compared by the system's object, since two wrappers can stand for the same device. The
        // newer wrapper has already been stored, but nothing is reported.
        if (device && device->systemObject() == old->systemObject())
            return;
        // The task is given a shared reference to the connection and the old device, because the
        // member no longer holds that device.
        if (!device)
            (void)platform::concurrency::runTask(&RLYTargetConnection::disconnected, shared_from_this(), old);
    } else {
        if (!device)
            return;
        if (m_hasCompletedInitialConnect)
            (void)platform::concurrency::runTask(&RLYTargetConnection::reportConnected, shared_from_this(), device);
    }
    RLYDebugLog(kDebug, "AVOutputContext device changed " + describe(old) + " -> " + describe(device));
    if (m_environment.outputDeviceChanged)
        m_environment.outputDeviceChanged();
    startVolumeSync();
}

Async<void> RLYTargetConnection::reportConnected(std::shared_ptr<AVOutputDeviceProtocol> outputDevice)
{
    co_await hopTo(MainActor::shared());
    if (auto connected = m_context->connectedHDXDevice(*outputDevice))
        send(RLYServiceToAppMessage {RLYServiceToAppMessage::Kind::deviceConnected, messageForm(*connected)});
}

// Both disconnected and updateOutputState come here when a route is lost, in either order, and the
// flag lets only the first of them pause.
Async<void> RLYTargetConnection::pausePlayingAppsOnce()
{
    co_await hopTo(MainActor::shared());
    if (m_hasPausedPlayingAppsOnDisconnect)
        co_return;
    // Set before the await: another caller can run on the main actor while this one is suspended,
    // and would otherwise pause a second time.
    m_hasPausedPlayingAppsOnDisconnect = true;
    co_await nowPlaying().pausePlayingApps(m_targetDevice);
    co_await hopTo(MainActor::shared());
}

// Pausing and the report come before terminate, since nothing after it can be relied on to run. A
// loss during the initial connection is reported without ending the process.
Async<void> RLYTargetConnection::disconnected(std::shared_ptr<AVOutputDeviceProtocol> outputDevice)
{
    co_await pausePlayingAppsOnce();
    if (auto gone = m_context->connectedHDXDevice(*outputDevice))
        send(RLYServiceToAppMessage {RLYServiceToAppMessage::Kind::deviceWasDisconnected, messageForm(*gone)});
    if (m_hasCompletedInitialConnect && m_environment.terminate)
        m_environment.terminate(RLYTargetDisconnectedExitCode, "target device disconnected");
}

Async<void> RLYTargetConnection::updateOutputState()
{
    auto self = shared_from_this();
    co_await hopTo(MainActor::shared());
    // There are three cases: a routed device is taken over, no device and no associated audio
    // device clears the output device, and no device with an associated one leaves the value as it
    // was, since the system carries that route.
    if (auto routed = m_context->routedOutputDevice())
        setConnectedOutputDevice(std::move(routed));
    else if (!m_context->associatedAudioDeviceID())
        setConnectedOutputDevice(nullptr);
    if (m_environment.startMirror)
        m_environment.startMirror();

    const bool routeConnected = m_context->isRouteConnected();
    // Before the initial connection completes, a route that is not connected is expected, so the
    // code goes on and merely counts it as inactive.
    if (m_hasCompletedInitialConnect && !routeConnected) {
        co_await pausePlayingAppsOnce();
        if (m_environment.terminate)
            m_environment.terminate(RLYTargetDisconnectedExitCode, "target device disconnected");
        co_return;
    }
    // An empty isRendering counts as not rendering, so the follower stays inactive while there is
    // no mirror device.
    const bool active = m_environment.isRendering && m_environment.isRendering() && routeConnected;
    auto& follower = nowPlaying();
    // The follower is touched only when the state flips, so repeated calls with the same state
    // cause no further now-playing updates.
    if (active != follower.active()) {
        follower.setActive(active);
        follower.updateNowPlaying();
    }
}

void RLYTargetConnection::startVolumeSync()
{
    if (m_context->associatedAudioDeviceID())
        return;
    // Dropping the old subscriptions first cancels them, so calling this again, as each change of
    // output device does, leaves one set of observers and not several pushing side by side.
    m_volumeObservers.clear();
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    // The notice serves only as a signal; the pull reads the volumes afresh, so it gets the value
    // in force after the debounce.
    m_volumeObservers.push_back(platform::combine::notificationPublisher(center, platform::routing::kVolumeDidChangeNotification,
        m_context->notificationObject())
            .debounce(kNoticeDebounce, Queue::main())
            .sink([weak = weak_from_this()](const platform::observation::Notification&) {
                if (auto connection = weak.lock())
                    connection->pullVolumeFromOutputDevices();
            }));
    auto push = [weak = weak_from_this()] {
        if (auto connection = weak.lock())
            connection->pushVolumeToOutputDevices(connection->m_targetDevice->isMuted(), connection->m_targetDevice->volume());
    };
    // The publisher's first value is the present one, not a change, and is dropped; otherwise each
    // rebuild would push at once. Volume and mute share one push, which reads both anew.
    m_volumeObservers.push_back(platform::combine::keyValuePublisher<double>(m_targetDevice, "volume").dropFirst().sink(
        [push](double) { push(); }));
    m_volumeObservers.push_back(platform::combine::keyValuePublisher<bool>(m_targetDevice, "isMuted").dropFirst().sink(
        [push](bool) { push(); }));
}

// Mute has no setting of its own on this side and travels as volume 0: muted at 0.8 pushes 0, and
// unmuting pushes 0.8 again.
void RLYTargetConnection::pushVolumeToOutputDevices(bool muted, double volume)
{
    const float wanted = muted ? 0.0f : static_cast<float>(volume);
    for (const auto& outputDevice : m_context->outputDevices()) {
        // Skipping equal volumes saves needless writes and ends the echo: a pull that changes the
        // target device triggers a push, which then finds the output device already at that value.
        if (outputDevice->volume() == wanted)
            continue;
        RLYDebugLog(kDebug, "Synchronising volume HDXDevice -> AVOutputDevice " + describe(m_targetDevice) + " volume="
                + floatText(wanted) + " -> " + describe(outputDevice) + " volume=" + floatText(outputDevice->volume()));
        outputDevice->setVolume(wanted);
    }
}

// Each output device writes to its own device, which need not be the target device; one without a
// device is passed over.
void RLYTargetConnection::pullVolumeFromOutputDevices()
{
    for (const auto& outputDevice : m_context->outputDevices()) {
        auto device = outputDevice->hdxDevice();
        if (!device)
            continue;
        const float volume = outputDevice->volume();
        RLYDebugLog(kDebug, "Synchronising volume AVOutputDevice -> HDXDevice " + describe(outputDevice) + " volume="
                + floatText(volume) + " -> " + describe(device) + " volume=" + RLYValueText(device->volume())
                + " muted=" + RLYValueText(device->isMuted()));
        // Volume 0 only mutes and leaves the device's stored volume alone. If a device at 0.8 is
        // muted and 0 comes back from its output device, 0.8 survives for the later unmute. A
        // volume of 0.3 is stored and lifts the mute.
        bool wantedMute = true;
        if (volume != 0) {
            device->setVolume(volume);
            wantedMute = false;
        }
        // Mute is written only when it differs, so an unchanged state does not set off the mute
        // observer again.
        if (device->isMuted() != wantedMute)
            device->setMuted(wantedMute);
    }
}
