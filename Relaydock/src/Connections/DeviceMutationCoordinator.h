// DeviceMutationCoordinator: every virtual-device creation and deletion of the process, one step at a time, each returning once the system shows it.
#pragma once

#include <chrono>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Async.h"
#include "platform/Foundation/Error.h"

class HDXVirtualDeviceConfig;
class RLYVirtualDeviceHost;

enum class KSAudiodClientErrorCode {
    timedOutCreatingDevice,
    failedToCreateDevice,   // Raised by nothing; kept for its place among the codes.
};

class KSAudiodClientError : public std::runtime_error {
public:
    explicit KSAudiodClientError(KSAudiodClientErrorCode code);
    KSAudiodClientErrorCode code;
};

// The daemon refused a request; `error` is its answer as the client handed it out.
class RLYDaemonRequestError : public std::runtime_error {
public:
    explicit RLYDaemonRequestError(platform::Error refusal) : std::runtime_error(refusal.message), error(std::move(refusal)) { }
    platform::Error error;
};

// The daemon's requests and the checks of two mutations never run at the
// same moment, but a mutation that waits lets the others go on: two
// creations under one UID that overlap each delete what is there first.
class DeviceMutationCoordinator : public platform::concurrency::Actor {
public:
    static constexpr auto creationPatience = std::chrono::seconds(10);
    static constexpr auto creationPollStep = std::chrono::milliseconds(100);
    static constexpr auto deletionPatience = std::chrono::seconds(10);
    static constexpr auto deletionPollStep = std::chrono::milliseconds(250);

    // Over the system's daemon and device manager; made on first use, kept for the process.
    static DeviceMutationCoordinator& shared();
    explicit DeviceMutationCoordinator(std::shared_ptr<RLYVirtualDeviceHost> host);

    // Deletes what is left under the configuration's UID, creates the device
    // and returns once one of its sides is connected. Throws the daemon's
    // refusal (RLYDaemonRequestError), KSAudiodClientError when the device
    // does not show within creationPatience, or CancellationError when the
    // caller's task is cancelled while it waits (the device stays).
    platform::concurrency::Async<void> createDevice(std::shared_ptr<HDXVirtualDeviceConfig> config);
    // Asks the daemon to delete `uid` while it still holds it, and returns
    // once neither the daemon nor the system knows it, or after
    // deletionPatience (logged). A cancelled caller does not end it early.
    platform::concurrency::Async<void> deleteDevice(std::string uid);

private:
    std::shared_ptr<RLYVirtualDeviceHost> m_host;
};

// The application's entries: off the caller's executor onto the shared coordinator.
platform::concurrency::Async<void> KSCreateVirtualDevice(std::shared_ptr<HDXVirtualDeviceConfig> config);
platform::concurrency::Async<void> KSDeleteVirtualDevice(std::string uid);
