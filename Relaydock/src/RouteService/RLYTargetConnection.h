// RLYTargetConnection: the route service's receiver: its connection through the picker, its output device, its volume.
#pragma once

// Three devices take part. The target device is the program's device of the
// receiver, sent by the parent; the output device is the system's output
// device the context routes to; the connected device is the program's device
// the context reports for that output device.
//
// connectToTargetDevice selects the receiver in the hidden picker window,
// reports deviceConnecting and deviceConnected to the parent and starts the
// volume sync. Afterwards every assignment of the output device runs its
// change handler: a device that goes away is reported (deviceWasDisconnected)
// and, once the initial connection has completed, ends the process with
// exit code 2 through the environment's terminate; one that comes back is
// reported again. Playing applications are paused at most once.
//
// The volume sync pushes the target device's volume (0 when muted) to the
// context's output devices and pulls their volume back into their own
// devices (0 muting, anything else setting it and unmuting). With an
// associated audio device the system keeps the volume, so none is synced.
//
// Main actor: everything but the volume pushes, which run where the device
// library reports the target device's changes. Failures end
// connectToTargetDevice with RLYDeviceConnectionError (the picker's, or
// incompleteTXTRecord without a MAC, deviceNotConnected without a connected
// device), OperationTimeout("connectToTargetDevice(window:)") after 10 s
// without the system's device, or CancellationError.
//
//     auto connection = RLYTargetConnection::create(context, targetDevice, environment);
//     co_await connection->connectToTargetDevice(window);
//     connection->setHasCompletedInitialConnect();

#include "RLYPickerSelection.h"
#include "RLYRouteMessages.h"

#include "platform/Combine/AnyCancellable.h"
#include "platform/Concurrency/Async.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AVOutputContextProtocol;
class AVOutputDeviceProtocol;
class HDXDevice;
class RLYNowPlaying;


// What the connection needs of the process around it; each is called on the main actor.
struct RLYTargetConnectionEnvironment {
    // One message to the parent, without waiting; a failure is ignored.
    std::function<void(const RLYServiceToAppMessage&)> send;
    // The process's one exit path: the first call ends the process with the code.
    std::function<void(int32_t code, const std::string& reason)> terminate;
    // A new picker window for the context, shown only when debugging asks for it.
    std::function<platform::concurrency::Async<std::shared_ptr<RLYPickerSelection>>()> makePickerWindow;
    // The mirror device: its output device changed; run it; whether it renders
    // (no silent time and its synchroniser's rate above 0). Each may be empty
    // while there is no mirror device.
    std::function<void()> outputDeviceChanged;
    std::function<void()> startMirror;
    std::function<bool()> isRendering;
    // Asks the device manager to refresh its devices; the shared manager's by default.
    std::function<void()> needsDevicesUpdate;
    // The now-playing follower; the process's own when none is given.
    std::shared_ptr<RLYNowPlaying> nowPlaying;
};

inline constexpr int32_t RLYTargetDisconnectedExitCode = 2;

class RLYTargetConnection : public std::enable_shared_from_this<RLYTargetConnection> {
public:
    static std::shared_ptr<RLYTargetConnection> create(std::shared_ptr<AVOutputContextProtocol> context,
        std::shared_ptr<HDXDevice> targetDevice, RLYTargetConnectionEnvironment environment);

    platform::concurrency::Async<void> connectToTargetDevice(std::shared_ptr<RLYPickerSelection> window);

    std::shared_ptr<AVOutputDeviceProtocol> connectedOutputDevice() const { return m_connectedOutputDevice; }
    // Runs the change handler with the value before.
    void setConnectedOutputDevice(std::shared_ptr<AVOutputDeviceProtocol> device);

    bool hasCompletedInitialConnect() const { return m_hasCompletedInitialConnect; }
    void setHasCompletedInitialConnect() { m_hasCompletedInitialConnect = true; }

    // Re-reads the context's routed device, runs the mirror device and tells the follower whether the route renders.
    platform::concurrency::Async<void> updateOutputState();
    // (Re)builds the volume observers; nothing with an associated audio device.
    void startVolumeSync();
    void pushVolumeToOutputDevices(bool muted, double volume);
    void pullVolumeFromOutputDevices();

    // The message form of a device: the manager's archive and the name
    // without this process's " [name]"; an empty carrier when the manager has no archive.
    static HDXDeviceCodable messageForm(const HDXDevice& device);

    struct PassKey {
        explicit PassKey() = default;
    };
    RLYTargetConnection(PassKey, std::shared_ptr<AVOutputContextProtocol> context, std::shared_ptr<HDXDevice> targetDevice,
        RLYTargetConnectionEnvironment environment);

private:
    platform::concurrency::Async<void> disconnected(std::shared_ptr<AVOutputDeviceProtocol> outputDevice);
    platform::concurrency::Async<void> reportConnected(std::shared_ptr<AVOutputDeviceProtocol> outputDevice);
    platform::concurrency::Async<void> pausePlayingAppsOnce();
    void send(const RLYServiceToAppMessage& message) const;
    void closeWindow(RLYPickerSelection& window) const;
    RLYNowPlaying& nowPlaying() const;

    const std::shared_ptr<AVOutputContextProtocol> m_context;
    const std::shared_ptr<HDXDevice> m_targetDevice;   // also the context's device
    const RLYTargetConnectionEnvironment m_environment;
    std::shared_ptr<AVOutputDeviceProtocol> m_connectedOutputDevice;
    bool m_hasCompletedInitialConnect = false;
    bool m_hasPausedPlayingAppsOnDisconnect = false;
    std::vector<platform::combine::AnyCancellable> m_cancellable;
    std::vector<platform::combine::AnyCancellable> m_volumeObservers;
};
