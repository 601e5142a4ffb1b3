// TNOutputGroupMemberConnection: an output group's members connected when the user acts on the group, after a
// restore, and on request: the whole device update and the connection of given devices.
#include "TNOutputGroup.h"

#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice.h"
#include "RLYNetworkDeviceRoute.h"
#include "platform/Concurrency/Actor.h"

using platform::concurrency::Async;
using platform::concurrency::hopTo;
using platform::concurrency::MainActor;

namespace {

platform::Error errorOf(const std::exception& failure)
{
    if (const auto* text = dynamic_cast<const TNTextFailure*>(&failure))
        return text->error;
    return platform::Error {TNErrorDomain, 0, failure.what()};
}

// A pass's failure, thrown as the text failure whose error it is.
[[noreturn]] void fail(const platform::Error& error)
{
    TNTextFailure failure(error.message);
    failure.error = error;
    throw failure;
}

Async<std::vector<std::shared_ptr<HDXDevice>>> connectAll(TNOutputGroup::Members devices, bool userDriven)
{
    // Each member in a task of its own, all at once; the first failure ends the wait.
    if (userDriven) {
        co_return co_await TNOutputGroup::concurrentMap<std::shared_ptr<HDXDevice>>(std::move(devices), std::nullopt,
            [](std::shared_ptr<HDXDevice> device) -> Async<std::shared_ptr<HDXDevice>> { co_return co_await connectIfNeeded(device, true, false); });
    }
    co_return co_await TNOutputGroup::concurrentMap<std::shared_ptr<HDXDevice>>(std::move(devices), std::nullopt,
        [](std::shared_ptr<HDXDevice> device) -> Async<std::shared_ptr<HDXDevice>> { co_return co_await connectIfNeeded(device, false, false); });
}

// The set of what came back: without repeats, in the order it came.
TNOutputGroup::Members distinct(const std::vector<std::shared_ptr<HDXDevice>>& devices)
{
    TNOutputGroup::Members set;
    for (const std::shared_ptr<HDXDevice>& device : devices) {
        if (device && std::find(set.begin(), set.end(), device) == set.end())
            set.push_back(device);
    }
    return set;
}

struct Exposed {
    static Async<void> update(std::weak_ptr<TNOutputGroup> weak, bool userDriven, std::function<void(std::optional<platform::Error>)> completion)
    {
        std::optional<platform::Error> failure;
        try {
            if (std::shared_ptr<TNOutputGroup> group = weak.lock())
                co_await group->requestUpdate(userDriven);
        } catch (const std::exception& error) {
            failure = errorOf(error);
        }
        if (completion)
            completion(failure);
    }
    static Async<void> connect(TNOutputGroup::Members devices, bool userDriven,
        std::function<void(platform::Result<TNOutputGroup::Members>)> completion)
    {
        std::optional<platform::Error> failure;
        TNOutputGroup::Members connected;
        try {
            co_await hopTo(MainActor::shared());
            connected = co_await TNOutputGroup::connectDevices(distinct(devices), userDriven);
        } catch (const std::exception& error) {
            failure = errorOf(error);
        }
        if (!completion)
            co_return;
        if (failure)
            completion(*failure);
        else
            completion(std::move(connected));
    }
};

} // namespace

Async<void> TNOutputGroup::requestUpdate(bool userDriven)
{
    std::shared_ptr<TNOutputGroup> group = self();
    // The virtual device exists before anything waits on it. What this pass fails at, the last one makes good.
    (void)co_await updateVAD();
    co_await hopTo(MainActor::shared());
    const std::shared_ptr<HDXDevice> device = m_device;
    if (userDriven) {
        if (device) {
            endAwaitActivity(device);
            co_await waitForActivityGateToClose(device);
        }
    } else if (device) {
        co_await awaitActivity(device, false);
    }
    co_await hopTo(MainActor::shared());
    const Members previous = m_devices;
    const Members connected = distinct(co_await connectAll(previous, userDriven));
    co_await hopTo(MainActor::shared());
    // A member that came back as another device object (a placeholder become the real device) is replaced by it.
    if (userDriven && connected != previous)
        setDevices(connected);
    const std::optional<platform::Error> failed = co_await updateVAD();
    // The user hears of a device that could not be made or updated by the last pass; automatic passes only log it.
    if (userDriven && failed)
        fail(*failed);
}

Async<TNOutputGroup::Members> TNOutputGroup::connectDevices(Members devices, bool userDriven)
{
    co_return distinct(co_await connectAll(std::move(devices), userDriven));
}

void TNOutputGroup::updateDevices(bool userDriven, bool allowAutomaticRetry, std::function<void(std::optional<platform::Error>)> completion)
{
    // Whether a failure may be retried changes nothing: a pass is never retried by itself.
    (void)allowAutomaticRetry;
    (void)platform::concurrency::runTask(&Exposed::update, weakSelf(), userDriven, std::move(completion));
}

void TNOutputGroup::connectDevices(Members devices, bool userDriven, std::function<void(platform::Result<Members>)> completion)
{
    (void)platform::concurrency::runTask(&Exposed::connect, std::move(devices), userDriven, std::move(completion));
}
