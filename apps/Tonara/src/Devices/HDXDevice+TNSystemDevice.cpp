// HDXDevice+TNSystemDevice: the system-device switch through the role's shared selection.
#include "HDXDevice+TNSystemDevice.h"

#include <exception>
#include <mutex>

#include "DeviceSelectionController.h"
#include "HDXDevice.h"
#include "RLYDeviceConnectionState.h"
#include "RLYNetworkDevice.h"
#include "RLYVirtualDeviceActivation.h"
#include "TNFailureReporting.h"
#include "TNNotificationID.h"
#include "TNUserNotificationCenter.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

using platform::concurrency::Async;
using platform::concurrency::MainActor;
using platform::concurrency::hopTo;
using DevicePtr = std::shared_ptr<HDXDevice>;

namespace {

// How long after a quiet switch its device-changed notice is dismissed.
constexpr double kNoticeDismissalDelay = 0.1;

// Both activate() and setSystemDeviceActivation() take the mutex, so the function is not replaced
// while a switch is copying it.
struct ActivationSlot {
    std::mutex mutex;
    TNSystemDeviceActivation activation;  // Guarded by mutex.
};

ActivationSlot& activationSlot()
{
    // Never freed, so a switch still running while the process exits finds a live mutex.
    static auto& slot = *new ActivationSlot;
    return slot;
}

Async<void> activate(DevicePtr device)
{
    TNSystemDeviceActivation activation;
    {
        ActivationSlot& slot = activationSlot();
        // The function is copied under the lock and the lock released before the co_await below. A
        // mutex must be unlocked by the thread that locked it, and a coroutine may resume on
        // another one. A replacement installed meanwhile takes effect from the next switch.
        std::lock_guard lock(slot.mutex);
        activation = slot.activation;
    }
    if (activation)
        co_await activation(std::move(device));
    else
        co_await activateVAD(std::move(device), true);
}

// The parameters are taken by value so that the coroutine owns them across its suspensions, when
// makeSystemDevice() may long have returned.
Async<void> switchSystemDevice(DevicePtr device, std::shared_ptr<DeviceSelectionController> selection, bool notify, bool userDriven,
    std::function<void()> completion)
{
    co_await hopTo(MainActor::shared());
    // An exception from either stage is kept here, so that one branch below deals with both. A
    // failed activation also skips the selection.
    std::exception_ptr failure;
    try {
        co_await activate(device);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            // A named set: GCC 12 cannot keep a braced temporary across the suspension.
            DeviceSelectionController::DeviceSet devices{device};
            co_await selection->selectedDevicesChanged(std::move(devices), userDriven);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // The mark is cleared before the error is reported, and the return keeps a failed switch
        // from dismissing a notice or calling `completion`.
        setActivating(*device, false);
        reportToErrorWindow(failure);
        co_return;
    }
    if (!notify) {
        // Direction alone picks the notice, so a switch of the sound-effects device dismisses the
        // output one.
        const TNNotificationID notice = device->isInput() ? TNNotificationID::inputDeviceChanged : TNNotificationID::outputDeviceChanged;
        // The block captures only the notice's identifier and runs on its own, so neither
        // `completion` nor the clearing of the mark waits the 0.1 s.
        platform::dispatch::Queue::main()->after(platform::dispatch::durationFromSeconds(kNoticeDismissalDelay),
            [notice] { TNUserNotificationCenter::shared()->dismiss({notice}); });
    }
    if (completion)
        completion();
    // Cleared last: while `completion` runs, a device marked by makeSystemDevice() still counts as
    // activating.
    setActivating(*device, false);
}

} // namespace

void makeSystemDevice(const DevicePtr& device, bool notify, bool userDriven, bool soundEffects, std::function<void()> completion)
{
    if (!device)
        return;
    const std::shared_ptr<DeviceSelectionController>& selection = device->isInput() ? DeviceSelectionController::systemInput()
        : soundEffects                                                               ? DeviceSelectionController::soundEffects()
                                                                                     : DeviceSelectionController::systemOutput();
    // Marked here, before the task starts, so the state is visible as soon as this function
    // returns. A Bluetooth device that is already connected, or a device of another kind, is not
    // marked, and the clearing at the end of the switch covers both cases.
    if ((isRLYDevice(*device) || device->isBluetooth()) && !device->isConnected())
        setActivating(*device, true);
    selection->setDisplayDevice(device);
    debugLine(device->description() + " makeSystemDevice notify=" + (notify ? "true" : "false"));
    platform::concurrency::runTask(switchSystemDevice, device, selection, notify, userDriven, std::move(completion));
}

void setSystemDeviceActivation(TNSystemDeviceActivation activation)
{
    ActivationSlot& slot = activationSlot();
    std::lock_guard lock(slot.mutex);
    slot.activation = std::move(activation);
}
