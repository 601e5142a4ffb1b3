// DeviceMutationOutcome: how a creation through the coordinator ended, as text the tests compare.
#pragma once

#include "DeviceMutationCoordinator.h"

#include "HDXVirtualDeviceConfig.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Cancellation.h"

#include <memory>
#include <string>

namespace device_mutation_test {

// "created", the daemon client's error text, "refused: <message>" or "cancelled".
inline platform::concurrency::Async<void> create(
    DeviceMutationCoordinator* coordinator, std::shared_ptr<HDXVirtualDeviceConfig> config, std::string* outcome)
{
    try {
        co_await coordinator->createDevice(config);
        *outcome = "created";
    } catch (const KSAudiodClientError& error) {
        *outcome = error.what();
    } catch (const RLYDaemonRequestError& error) {
        *outcome = "refused: " + error.error.message;
    } catch (const platform::concurrency::CancellationError&) {
        *outcome = "cancelled";
    }
}

} // namespace device_mutation_test
