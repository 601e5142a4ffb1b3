// VirtualDevices: the daemon's virtual devices in the simulated audio system, appearing and leaving after the delays
// its options set and showing the hidden state of their stored configuration.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Dictionary.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orbaudiod {

// The processes that run IO on a device of the daemon's driver: {"runners": [process identifier]}.
inline constexpr AudioObjectPropertyAddress kDeviceRunnersAddress {
    kFourCC("KSdr"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};

// How long a virtual device takes to show in the audio system once created,
// and to leave it once deleted; none by default. A driver that needs time
// shows through them, which clients wait out by polling the system.
struct DeviceDelays {
    std::chrono::milliseconds appear {0};
    std::chrono::milliseconds leave {0};

    bool operator==(const DeviceDelays&) const = default;
};

// The serving thread tells it what the store now holds; the audio system
// follows at once when the delay is none, else later on a queue of its own
// (the world's clock in tests). A device appears as its configuration is
// then (name, hidden), with nobody running IO on it; one deleted before it
// appeared never appears, and one made again before it left stays.
class VirtualDevices {
public:
    // `appeared` runs whenever a device has been added to the system.
    VirtualDevices(DeviceDelays delays, std::function<void()> appeared);
    ~VirtualDevices();

    // The store took `config` (an archive with a "uid") under a new device.
    void created(const platform::foundation::Dictionary& config);
    // The store's configuration changed: a device that shows takes its hidden state now, one still to come at its time.
    void updated(const platform::foundation::Dictionary& config);
    void removed(const std::string& uid);

    // The device description the audio system is given for `config` (a world file's device entry).
    static std::string deviceDescription(const platform::foundation::Dictionary& config);

    VirtualDevices(const VirtualDevices&) = delete;
    VirtualDevices& operator=(const VirtualDevices&) = delete;

    struct State;

private:
    DeviceDelays m_delays;
    std::shared_ptr<State> m_state;
    std::shared_ptr<platform::dispatch::Queue> m_queue;
};

} // namespace orbaudiod
