// HDXDevice+TNDeviceConnection: connecting a chosen device on demand.
#include "HDXDevice+TNDeviceConnection.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "IOBluetoothConnectionManager.h"
#include "RLYDeviceConnectionState.h"
#include "RLYNetworkDevice.h"
#include "RLYNetworkDeviceRoute.h"
#include "TNBluetooth.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Value.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using namespace std::chrono_literals;
using platform::concurrency::Async;
using platform::concurrency::CancellationError;
using platform::concurrency::MainActor;
using platform::concurrency::Task;
using platform::concurrency::hopTo;
using platform::concurrency::isCancelled;
using platform::dispatch::MonotonicClock;
using platform::dispatch::TimePoint;
using platform::iobluetooth::IOBluetoothDevice;
using DevicePtr = std::shared_ptr<HDXDevice>;

namespace {

// An attempt closes and re-opens a link that was up at its start no earlier than this.
constexpr auto kReopenMark = 1s;
// Paces two waits: for another attempt to drop the connecting flag, and for a closed link to be
// reported down.
constexpr auto kLinkWait = 100ms;
// Pause between two look-ups for the audio device that a link brings.
constexpr auto kPollInterval = 150ms;

void removeAll(std::string& text, std::string_view part)
{
    // The search goes on from the place of the erasure, so repeated parts all go: "x:input:input"
    // without ":input" becomes "x".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

std::string upper(std::string text)
{
    // The parameter is unsigned char because toupper() has no defined result for a negative char,
    // which a byte above 0x7f can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The UID the placeholder's audio device has once its paired device is connected.
std::string audioUID(const IOBluetoothDevice& device, const HDXDevice& placeholder)
{
    // Only the address is put in capitals; the direction stays in small letters. An output
    // placeholder with the address "aa-bb-cc-dd-ee-ff" gives "AA-BB-CC-DD-EE-FF:output".
    return upper(device.addressString()) + (placeholder.isInput() ? ":input" : ":output");
}

DevicePtr deviceWithUID(const std::string& uid, bool input)
{
    return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, input);
}

bool passed(TimePoint time)
{
    return MonotonicClock::now() >= time;
}

// Whole seconds left, as IOBluetooth takes them; none left (or a time-out
// below zero) is 0, and more than it can take is cut to its largest.
uint16_t pageTimeout(TimePoint deadline)
{
    // With 9.7 s left the result is 9, with 0.4 s left it is 0. The clamp comes before the cast
    // because converting a double outside the range of uint16_t is undefined.
    const double left = std::chrono::duration<double>(deadline - MonotonicClock::now()).count();
    return static_cast<uint16_t>(std::clamp(std::trunc(left), 0.0, double(std::numeric_limits<uint16_t>::max())));
}

// The attempt notices its cancellation at its next check, not inside a wait.
Async<void> waitThroughCancellation(platform::dispatch::Duration duration)
{
    // Swallowing the error lets connectBluetoothAudio() reach its own isCancelled() checks and
    // close the link; thrown from here, it would skip that.
    try {
        co_await platform::concurrency::sleep(duration);
    } catch (const CancellationError&) {
    }
}

// Wraps the await in a function, the form in which awaitOwnTask() hands its operation to
// withTaskCancellationHandler().
Async<DevicePtr> valueOf(Task<DevicePtr> task)
{
    co_return co_await task;
}

// Awaits a task started for the caller, which goes down with the caller.
// The handler is a named local: GCC 12 destroys a temporary of a co_await's
// full expression twice, and a closure holding the task then let it go early.
Async<DevicePtr> awaitOwnTask(Task<DevicePtr> task)
{
    std::function<void()> onCancel = [task] { task.cancel(); };
    co_return co_await platform::concurrency::withTaskCancellationHandler(valueOf, std::move(onCancel), task);
}

Async<DevicePtr> bluetoothConnection(DevicePtr device)
{
    co_return co_await connectBluetooth(std::move(device), TNBluetoothConnectionTimeout);
}

Async<DevicePtr> routeConnection(DevicePtr device, bool userDriven, bool visible, RLYRouteProcessConnectionManager* routes)
{
    // A route does not replace the device, so the one passed in is handed back; a failure leaves
    // as the exception thrown here.
    co_await establishAirPlayRoute(device, userDriven, visible, !userDriven, true, routes);
    co_return device;
}

// The task's own entry only: a newer task may have taken its place.
void forgetTask(const DevicePtr& device, const Task<DevicePtr>& task)
{
    // The entry is looked up afresh, since the map may have changed while the caller was
    // suspended. Comparing the task keeps a late finisher from erasing its successor's entry.
    TNConnectionTasks& tasks = connectionTasks();
    if (auto entry = tasks.find(device); entry != tasks.end() && entry->second == task)
        tasks.erase(entry);
}

} // namespace

TNTextFailure::TNTextFailure(const std::string& text)
    : std::runtime_error(text)
    , error {TNErrorDomain, TNTextHash(text), text}
{
}

int64_t TNTextHash(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char byte : text) {
        // The cast keeps bytes above 0x7f from being sign-extended: 0xE2, the first byte of the
        // curly quotes in the messages below, would otherwise flip the upper 56 bits as well.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    // The bits are kept as they are, so a hash with its top bit set comes out as a negative code.
    return static_cast<int64_t>(hash);
}

TNConnectionTasks& connectionTasks()
{
    static auto* tasks = new TNConnectionTasks;  // Lives until the process ends.
    return *tasks;
}

std::shared_ptr<IOBluetoothDevice> pairedBluetoothDevice(const std::string& bluetoothKey)
{
    if (bluetoothKey.find(":input") == std::string::npos && bluetoothKey.find(":output") == std::string::npos)
        return nullptr;
    // Four dashes are the least accepted: "aa-bb-cc-dd-ee-ff:output" has five and passes,
    // "aa-bb:output" has one and yields no device.
    if (std::count(bluetoothKey.begin(), bluetoothKey.end(), '-') < 4)
        return nullptr;
    std::string address = bluetoothKey;
    removeAll(address, ":input");
    removeAll(address, ":output");
    return IOBluetoothDevice::deviceWithAddressString(address);
}

Async<DevicePtr> connectIfNeeded(DevicePtr device, bool userDriven, bool visible, RLYRouteProcessConnectionManager* routes)
{
    // From here to the insertion into the task map nothing suspends, except where a running task
    // is joined. Two calls on the main actor therefore cannot both find the map empty and start an
    // attempt each.
    co_await hopTo(MainActor::shared());
    // Comes before the state is looked at, so the wait ends even for a device that turns out to be
    // connected.
    if (userDriven)
        endAwaitActivity(device, routes);
    const RLYDeviceConnectionState state = connectionState(*device);
    if (state == RLYDeviceConnectionState::connected)
        co_return device;
    const bool bluetooth = device->isBluetooth();
    // A device that is neither Bluetooth nor an RLY device has no way of being connected here and
    // is used as it is.
    if (!bluetooth && !isRLYDevice(*device))
        co_return device;

    TNConnectionTasks& tasks = connectionTasks();
    if (state != RLYDeviceConnectionState::connecting) {
        // Nothing runs for it any more, whatever its task is doing.
        if (auto stale = tasks.find(device); stale != tasks.end()) {
            stale->second.cancel();
            tasks.erase(stale);
        }
    }
    if (auto running = tasks.find(device); running != tasks.end()) {
        // The task is copied because its entry may be erased while this call is suspended. It is
        // awaited directly and not through awaitOwnTask(), so no handler set here cancels an
        // attempt that belongs to another caller.
        const Task<DevicePtr> task = running->second;
        co_return co_await task;
    }

    // Bluetooth is decided first, so a device that is both kinds takes that way. For a route, the
    // default device counts as visible even when the caller passed false.
    const Task<DevicePtr> task = bluetooth ? platform::concurrency::runTask(bluetoothConnection, device)
                                           : platform::concurrency::runTask(routeConnection, device, userDriven,
                                               visible || device->isDefault(), routes);
    // Entered before the first suspension, so that a call arriving during the attempt finds the
    // task and joins it.
    tasks.insert_or_assign(device, task);
    DevicePtr connected;
    try {
        connected = co_await awaitOwnTask(task);
    } catch (...) {
        // The entry goes on failure too; left behind, the finished task could be joined by a later
        // call, which would get the old error.
        forgetTask(device, task);
        throw;
    }
    forgetTask(device, task);
    co_return connected;
}

Async<DevicePtr> connectBluetooth(DevicePtr device, double timeout)
{
    co_await hopTo(MainActor::shared());
    if (!awaitingConnection(*device))
        co_return device;
    const std::optional<std::string> key = bluetoothKey(*device);
    if (!key)
        co_return device;
    const std::shared_ptr<IOBluetoothDevice> paired = pairedBluetoothDevice(*key);
    if (!paired)
        co_return device;
    std::string uid = device->deviceUID().value_or("");
    // The UID behind the prefix may already name a connected device; that one is returned without
    // opening a link.
    if (uid.starts_with(TNDisconnectedBluetoothUIDPrefix)) {
        removeAll(uid, TNDisconnectedBluetoothUIDPrefix);
        if (DevicePtr real = deviceWithUID(uid, false); real && real->isConnected())
            co_return real;
    }
    if (!TNBluetooth::shared()->isPoweredOn())
        co_return device;

    // Another call's attempt is under way. Its task is not at hand here, so the flag is polled
    // until that attempt clears it.
    if (connecting(*device)) {
        while (connecting(*device)) {
            co_await platform::concurrency::sleep(kLinkWait);
            platform::concurrency::checkCancellation();
        }
        if (DevicePtr found = deviceWithUID(audioUID(*paired, *device), device->isInput()); found && found->isConnected())
            co_return found;
        // The awaited attempt ended without a connected device. Its own error is not known here,
        // so this caller ends as cancelled.
        throw CancellationError();
    }

    // Nothing suspends between the test of the flag and this line, which keeps it to one attempt
    // per device.
    setConnecting(*device, true);
    const Task<DevicePtr> attempt = platform::concurrency::runTask(connectBluetoothAudio, paired, device, timeout);
    DevicePtr connected;
    try {
        connected = co_await awaitOwnTask(attempt);
    } catch (...) {
        // Cleared on failure as on success: a flag left set would keep later calls in the polling
        // loop above.
        setConnecting(*device, false);
        throw;
    }
    setConnecting(*device, false);
    co_return connected;
}

Async<DevicePtr> connectBluetoothAudio(std::shared_ptr<IOBluetoothDevice> device, DevicePtr placeholder, double timeout)
{
    co_await hopTo(MainActor::shared());
    const auto manager = std::make_shared<IOBluetoothConnectionManager>();
    const TimePoint start = MonotonicClock::now();
    const TimePoint deadline = start + std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(timeout));
    const TimePoint reopenMark = start + kReopenMark;
    // Read before the link is opened, as afterwards it could no longer tell an old link from a new
    // one.
    const bool wasConnected = device->isConnected();
    const std::string uid = audioUID(*device, *placeholder);
    const bool input = placeholder->isInput();

    DevicePtr found;
    // The time-out is cut to whole seconds: once any of a 10 s allowance has gone, 9 is passed.
    int32_t result = device->openConnection(manager, pageTimeout(deadline), false);
    if (!isCancelled() && result == platform::iobluetooth::kIOReturnSuccess) {
        // A link that comes up now brings its audio device; only one that was up already may need a second try.
        bool reopened = !wasConnected;
        // A nonzero status from the manager ends the wait early, before the deadline.
        while (!isCancelled() && !(found && found->isConnected()) && manager->status() == 0 && !passed(deadline)) {
            found = deviceWithUID(uid, input);
            // Polling goes on unless the one reopening is still unused and due. For a link that
            // was already up, with look-ups about every 150 ms, the one near 1050 ms is the first
            // past the mark and leads to the reopening.
            if (reopened || (found && found->isConnected()) || !passed(reopenMark)) {
                co_await waitThroughCancellation(kPollInterval);
                continue;
            }
            device->closeConnection();
            // The link is given time to be reported down before it is opened again; the deadline
            // and a cancellation bound this wait as well.
            while (!isCancelled() && device->isConnected() && !passed(deadline))
                co_await waitThroughCancellation(kLinkWait);
            result = device->openConnection(manager, pageTimeout(deadline), false);
            if (isCancelled())
                break;
            reopened = true;
            if (result != platform::iobluetooth::kIOReturnSuccess)
                break;
        }
    }

    // Every way out of the loop arrives here, so a cancelled attempt closes its link in this one
    // place.
    if (isCancelled()) {
        device->closeConnection();
        throw CancellationError();
    }
    if (passed(deadline))
        throw TNTextFailure("Timed out waiting for Bluetooth device “" + placeholder->displayName() + "” to connect");
    // With the application's members a look-up by identifier finds the placeholder itself while its link is down:
    // only a connected device is one the attempt brought.
    if (found && found->isConnected())
        co_return found;
    // Reached before the deadline when an opening was refused or the manager reported a nonzero
    // status.
    throw TNTextFailure("Failed to connect to Bluetooth device “" + placeholder->displayName() + "”");
}

platform::foundation::Date lastConnectionDate(const HDXDevice& device)
{
    const std::optional<platform::foundation::Value> stored = device.overrideForKey(TNLastConnectionDateKey);
    const std::optional<double> seconds = stored && stored->isNumber() ? stored->doubleValue() : std::nullopt;
    return platform::foundation::Date::fromUnixSeconds(seconds.value_or(0));
}

void setLastConnectionDate(HDXDevice& device, platform::foundation::Date date)
{
    // With the device replacements installed, this write also queues a change announcement, as
    // other override writes do.
    device.setOverride(platform::foundation::Value(date.unixSeconds()), TNLastConnectionDateKey);
}
