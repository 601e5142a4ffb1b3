#include "RLYVirtualDeviceActivation.h"

#include "DeviceMutationCoordinator.h"
#include "RLYActivityMonitor.h"
#include "RLYDebugLog.h"
#include "RLYManager.h"
#include "RLYNetworkDevice.h"
#include "RLYPolling.h"
#include "RLYReceiverVirtualDevice.h"
#include "RLYValueText.h"
#include "RLYVirtualDeviceHost.h"

#include "HDXDevice.h"
#include "HDXDeviceQueries.h"
#include "HDXVirtualDeviceConfig.h"
#include "ZLDebug.h"

#include <chrono>
#include <exception>

using namespace platform::concurrency;

namespace {

constexpr const char* kOperation = "activateVAD(visible:)";
constexpr double kVisibilityPatience = 5.0;
constexpr double kVisibilityStep = 0.1;
constexpr double kConnectStep = 0.5;
// A device the daemon made is listed within a creation's own limit, or never.
constexpr double kConnectPatience = std::chrono::duration<double>(DeviceMutationCoordinator::creationPatience).count();

} // namespace

const RLYActivationEnvironment& RLYActivationEnvironment::system()
{
    static const auto* environment = new RLYActivationEnvironment {
        RLYVirtualDeviceHost::system(),
        [](AudioObjectID deviceID) { return HDXDeviceQueries::shared()._deviceHidden(deviceID); },
        [](std::shared_ptr<HDXVirtualDeviceConfig> config) { return KSCreateVirtualDevice(std::move(config)); },
        [](std::string uid) { return KSDeleteVirtualDevice(std::move(uid)); },
        [](std::shared_ptr<HDXDevice> device) { return RLYActivityMonitorCoordinator::shared().startMonitor(std::move(device)); },
        [](std::shared_ptr<HDXDevice> device) { return RLYActivityMonitorCoordinator::shared().stopMonitor(std::move(device)); },
        nullptr,
        nullptr,
    };
    return *environment;
}

bool applyVirtualDeviceConfig(const HDXVirtualDeviceConfig& config, const RLYActivationEnvironment& environment)
{
    return environment.host->updateVirtualDevice(config).ok();
}

Async<void> activateVAD(std::shared_ptr<HDXDevice> device, bool visible, const RLYActivationEnvironment& environment)
{
    if (device->isInput())
        co_return;
    if (!device->isConnected())
        co_await environment.stopMonitor(device);
    const bool hidden = visible ? isSystemOutputOnlyAirPlay(*device, environment.settings) : true;
    if (device->isConnected() && environment.isDeviceHidden(device->deviceID()) == hidden) {
        co_await environment.startMonitor(device);
        co_return;
    }

    const std::string uid = device->deviceUID().value_or("");
    std::shared_ptr<HDXVirtualDeviceConfig> config = environment.host->virtualDeviceForUID(uid);
    if (!config)
        config = makeVirtualDeviceConfig(*device, visible, environment.manager);
    config->setHidden(hidden);
    environment.host->allowHiddenDevice(uid);

    bool seed = false;
    if (!(device->isConnected() && applyVirtualDeviceConfig(*config, environment))) {
        std::exception_ptr failure;
        try {
            co_await environment.createDevice(config);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const RLYDaemonRequestError& refusal) {
                // The daemon holds the device already: as good as made.
                if (refusal.error.message != "UID already exists")
                    throw;
            }
        }
        seed = true;
    }

    if (!hidden) {
        auto stillHidden = [&environment, device] { return environment.isDeviceHidden(device->deviceID()); };
        co_await awaitWhileCondition(kVisibilityPatience, kVisibilityStep, kOperation, stillHidden);
    }
    // Bounded: a device that never connects ends the activation instead of holding it for good.
    bool firstLook = true;
    auto notConnected = [device, &firstLook] {
        const bool waiting = !device->isConnected();
        if (waiting && !firstLook)
            ZLLog(ZLLogLevelInfo, "[Relaydock] Waiting for device to connect\n");
        firstLook = false;
        return waiting;
    };
    co_await awaitWhileCondition(kConnectPatience, kConnectStep, kOperation, notConnected);

    if (seed) {
        if (auto volume = rlyLastVolume(*device)) {
            RLYDebugLog(0, "Seeding new VAD with last volume=" + RLYValueText(*volume) + " [" + device->description() + "]");
            (void)device->setVolume(*volume);
        }
    }
    if (device->sampleRate() != RLYManager::renderSampleRate)
        (void)device->setSampleRate(RLYManager::renderSampleRate);
    co_await environment.startMonitor(device);
}

Async<void> deactiveVAD(std::shared_ptr<HDXDevice> device, const RLYActivationEnvironment& environment)
{
    co_await environment.stopMonitor(device);
    co_await environment.deleteDevice(device->deviceUID().value_or(""));
}
