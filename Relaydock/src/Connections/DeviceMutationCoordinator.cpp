// DeviceMutationCoordinator: creation as delete, request and a wait for the device; deletion as requests repeated until it is gone.
#include "DeviceMutationCoordinator.h"

#include "RLYVirtualDeviceHost.h"

#include "RLYDebugLog.h"
#include "RLYOverrideKeys.h"

#include "HDXVirtualDeviceConfig.h"

#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Clock.h"

using namespace platform::concurrency;
using platform::dispatch::MonotonicClock;

namespace {

const char* describe(KSAudiodClientErrorCode code)
{
    switch (code) {
    case KSAudiodClientErrorCode::timedOutCreatingDevice:
        return "timedOutCreatingDevice";
    case KSAudiodClientErrorCode::failedToCreateDevice:
        return "failedToCreateDevice";
    }
    return "";
}

Async<void> pauseFor(platform::dispatch::Duration duration)
{
    co_await sleep(duration);
}

} // namespace

KSAudiodClientError::KSAudiodClientError(KSAudiodClientErrorCode errorCode)
    : std::runtime_error(describe(errorCode))
    , code(errorCode)
{
}

DeviceMutationCoordinator& DeviceMutationCoordinator::shared()
{
    // Kept for the process: a mutation may still run on its queue at exit.
    static auto* coordinator = new DeviceMutationCoordinator(RLYVirtualDeviceHost::system());
    return *coordinator;
}

DeviceMutationCoordinator::DeviceMutationCoordinator(std::shared_ptr<RLYVirtualDeviceHost> host)
    : Actor("com.velmora.Relaydock.DeviceMutationCoordinator")
    , m_host(std::move(host))
{
}

Async<void> DeviceMutationCoordinator::createDevice(std::shared_ptr<HDXVirtualDeviceConfig> config)
{
    co_await hopTo(*this);
    const std::string uid = config->deviceUID();
    m_host->allowHiddenDevice(uid);
    co_await deleteDevice(uid);
    co_await hopTo(*this);

    auto created = m_host->createVirtualDevice(*config);
    if (!created)
        throw RLYDaemonRequestError(created.error());
    const auto devices = created.value();
    m_host->needsDevicesUpdate();
    RLYDebugLog(1, "Waiting for device " + uid + " to be created...");

    const auto deadline = MonotonicClock::now() + creationPatience;
    bool shown = false;
    try {
        while (MonotonicClock::now() < deadline) {
            for (const auto& device : devices) {
                if (device && device->isConnected()) {
                    shown = true;
                    break;
                }
            }
            checkCancellation();
            if (shown)
                break;
            co_await sleep(creationPollStep);
            co_await hopTo(*this);
        }
        // Decided by what the checks saw, not by the clock afterwards: a
        // device found at the last check before the deadline is a success.
        if (!shown)
            throw OperationTimeout("createDevice(config:)");
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        throw KSAudiodClientError(KSAudiodClientErrorCode::timedOutCreatingDevice);
    }
}

Async<void> DeviceMutationCoordinator::deleteDevice(std::string uid)
{
    co_await hopTo(*this);
    const auto deadline = MonotonicClock::now() + deletionPatience;
    for (;;) {
        auto config = m_host->virtualDeviceForUID(uid);
        if (!config && m_host->deviceIDForDeviceUID(uid) == 0)
            co_return;
        if (MonotonicClock::now() >= deadline) {
            RLYDebugLog(4, "Timed out waiting for virtual device " + uid + " to be destroyed");
            co_return;
        }
        if (config)
            (void)m_host->deleteVirtualDevice(uid);
        // The pause runs in a task of its own, which the caller's
        // cancellation does not reach: a cancelled deletion still waits
        // between its passes instead of asking the daemon without pause.
        co_await runDetached(kUtilityPriority, pauseFor, deletionPollStep);
        co_await hopTo(*this);
    }
}

Async<void> KSCreateVirtualDevice(std::shared_ptr<HDXVirtualDeviceConfig> config)
{
    co_await hopToGlobal();
    co_await DeviceMutationCoordinator::shared().createDevice(std::move(config));
}

Async<void> KSDeleteVirtualDevice(std::string uid)
{
    co_await hopToGlobal();
    co_await DeviceMutationCoordinator::shared().deleteDevice(std::move(uid));
}
