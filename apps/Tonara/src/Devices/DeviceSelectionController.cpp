// DeviceSelectionController: normalising the selection, connecting chosen devices, the history and its fallbacks.
#include "DeviceSelectionController.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "DeviceList.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDeviceNotices.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MWDebugCenter.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "StorableClassRegistry.h"
#include "SystemDeviceSelections.h"
#include "TNFailureReporting.h"
#include "TNNotificationID.h"
#include "TNUserNotificationCenter.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/SequenceOperations.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/UUID.h"

using platform::combine::AnyCancellable;
using platform::combine::cancelAll;
using platform::combine::keyValuePublisher;
using platform::concurrency::Async;
using platform::concurrency::CancellationError;
using platform::concurrency::MainActor;
using platform::concurrency::hopTo;
using platform::observation::AnyValue;
using platform::observation::Observable;
using DevicePtr = DeviceSelectionController::DevicePtr;
using DeviceSet = DeviceSelectionController::DeviceSet;

namespace {

// Compares the exact connection state, and historyDevice() and revalidateAfterLoad() use it to
// leave a device alone while its connection is under way. The connecting flag is computed from
// tnConnecting() instead, so a change here doesn't reach it.
bool isConnecting(const HDXDevice& device)
{
    return connectionState(device) == RLYDeviceConnectionState::connecting;
}

std::string describe(const DevicePtr& device)
{
    return device ? device->description() : "(none)";
}

// The opening bracket makes the text one character long, so a longer text means an entry already
// precedes and a comma is due. Two devices a and b give "[a, b]", an empty list "[]", and a null
// entry reads "(none)".
std::string describe(const std::vector<DevicePtr>& devices)
{
    std::string text = "[";
    for (const DevicePtr& device : devices)
        text += (text.size() > 1 ? ", " : "") + describe(device);
    return text + "]";
}

} // namespace

void DeviceSelectionController::registerStorableClass()
{
    // Every constructor comes through here, so the flag keeps the registration to one run per
    // process. The factory below itself builds a controller and must therefore not run inside this
    // block, where it would enter the same flag again.
    static std::once_flag once;
    std::call_once(once, [] {
        // The fall-backs read every device's connection state and reachability by key.
        RLYRegisterConnectionStateKeys();
        RLYRegisterDeviceKeys();
        // A fresh controller is the system output's; selections of sources are decoded in place.
        StorableClassRegistry::shared().add({kStorableClassName, "", [] { return DeviceSelectionController::create(); },
            [] { return kModelVersion; }});
    });
}

std::shared_ptr<DeviceSelectionController> DeviceSelectionController::create(std::shared_ptr<DeviceList> list,
    bool usesDeviceHistory, DefaultDevice defaultDevice)
{
    // Construction and start() are separate steps because weak_from_this() is empty until
    // make_shared has finished. Subscriptions made in the constructor would hold an empty pointer
    // and do nothing.
    auto controller = std::make_shared<DeviceSelectionController>(PassKey(), std::move(list), usesDeviceHistory, std::move(defaultDevice));
    controller->start();
    return controller;
}

std::shared_ptr<DeviceSelectionController> DeviceSelectionController::create(std::shared_ptr<DeviceList> list, bool usesDeviceHistory)
{
    return create(std::move(list), usesDeviceHistory, [] { return noRedirectDevice(); });
}

std::shared_ptr<DeviceSelectionController> DeviceSelectionController::create()
{
    // The function is stored, not its answer: each call of defaultDevice() looks up the system
    // output of that moment, so a later fallback doesn't return to the device that was current at
    // creation.
    return create(DeviceList::systemOutput(), false, [] { return currentSystemOutput(*HDXDeviceManager::sharedDeviceManager()); });
}

// The body has to write this->defaultDevice(), because the plain name means the parameter, which
// has already been moved from.
DeviceSelectionController::DeviceSelectionController(PassKey, std::shared_ptr<DeviceList> list, bool usesDeviceHistory,
    DefaultDevice defaultDevice)
    : m_usesDeviceHistory(usesDeviceHistory)
    , m_deviceList(std::move(list))
    , m_defaultDevice(std::move(defaultDevice))
    , m_uid(platform::foundation::UUID::random().uuidString())
{
    registerStorableClass();
    // Stored directly: the selection handling runs from the first assignment on.
    if (DevicePtr initial = this->defaultDevice()) {
        // setSelectedDevices() can't be used here: it goes on to watchConnectionStates(), whose
        // weak_from_this() is still empty during construction.
        m_selectedDevice.set(initial);
        m_selectedDevices = {initial};
    }
}

DeviceSelectionController::~DeviceSelectionController()
{
    cancelAll(m_cancellable);
    cancelAll(m_deviceCancellable);
}

void DeviceSelectionController::start()
{
    // Without a list there is nothing to observe, and matches then come only from the history's
    // reachability observers or from direct calls.
    if (!m_deviceList)
        return;
    using Devices = std::vector<DevicePtr>;
    std::weak_ptr<DeviceSelectionController> weak = weak_from_this();
    keyValuePublisher<Devices>(m_deviceList, "devices")
        .map([](const Devices& devices) {
            // Filtering before removeDuplicates() means that changes among hidden devices start no
            // match. If H and H2 are hidden, going from [A, H] to [A, H, H2] yields [A] twice and
            // the second is dropped. There is no dropFirst() as in the history observers, so the
            // first list delivered also starts a match.
            Devices shown;
            for (const DevicePtr& device : devices) {
                if (device && !device->isHidden() && !hiddenFromUI(*device))
                    shown.push_back(device);
            }
            return shown;
        })
        .removeDuplicates()
        .sink([weak](const Devices&) { platform::concurrency::runTask(runMatchDeviceHistory, weak, true); })
        .store(m_cancellable);
}

// The answer follows m_uid, which setUuid() can replace, so it can change during the controller's
// life and must not be cached.
bool DeviceSelectionController::isSystemSelection() const
{
    return isSystemSelectionUID(m_uid);
}

void DeviceSelectionController::setSelectedDevices(DeviceSet devices)
{
    // Loops over m_selectedDevices dereference their entries without a check, so null must never
    // get into the set.
    devices.erase(nullptr);
    // The new set is in place before any task is cancelled, so code that runs because of a
    // cancellation already sees the new selection.
    const DeviceSet old = std::exchange(m_selectedDevices, devices);
    TNConnectionTasks& tasks = connectionTasks();
    for (const DevicePtr& device : old) {
        // A device that stays selected keeps its running connection task. This lets
        // selectedDevicesChanged() assign the same set again without breaking off its own work.
        if (devices.contains(device))
            continue;
        if (auto task = tasks.find(device); task != tasks.end()) {
            // Copied out first: cancelling may end the task, whose end removes its own entry.
            auto running = task->second;
            tasks.erase(task);
            running.cancel();
        }
    }
    // The set is ordered by pointer, so the device kept is the one with the lowest address, not
    // the first picked. The nested call does the rest, including cancelling tasks of the devices
    // cut: going from {A} to {B, C} cancels A's task in this pass and C's in the nested one, if B
    // is kept.
    if (devices.size() >= 2) {
        setSelectedDevices({*devices.begin()});
        return;
    }
    if (devices.empty()) {
        if (DevicePtr fallback = defaultDevice()) {
            setSelectedDevices({fallback});
            return;
        }
    }
    // An empty set gets this far only when the default function gave no device, and the selected
    // device then becomes null. The order of the next steps matters: setSelectedDevice() clears
    // the display device, which watchedDevices() would otherwise still include in the new
    // subscriptions.
    setSelectedDevice(devices.empty() ? defaultDevice() : *devices.begin());
    watchConnectionStates();
    updateConnecting();
}

void DeviceSelectionController::setSelectedDevice(DevicePtr device)
{
    // Cleared directly rather than through setDisplayDevice(), so observers get one model change
    // for both values and don't see the old display device beside the new selection.
    m_displayDevice = nullptr;
    m_selectedDevice.set(std::move(device));
    modelChanged();
}

// The result can differ from the selection even when no display device was set, because an
// output-only input is replaced by its fallback. historyDevice() reacts to that difference. With
// no fallback the input itself is shown.
DevicePtr DeviceSelectionController::displayDevice() const
{
    DevicePtr shown = m_displayDevice ? m_displayDevice : selectedDevice();
    if (shown && shown->isInput() && outputOnly(*shown)) {
        if (DevicePtr fallback = outputOnlyFallbackInput(shown))
            return fallback;
    }
    return shown;
}

// Passing null returns the display to the selected device.
void DeviceSelectionController::setDisplayDevice(DevicePtr device)
{
    m_displayDevice = std::move(device);
    modelChanged();
    updateConnecting();
}

std::vector<DevicePtr> DeviceSelectionController::watchedDevices() const
{
    std::vector<DevicePtr> candidates(m_selectedDevices.begin(), m_selectedDevices.end());
    if (m_displayDevice)
        candidates.push_back(m_displayDevice);
    const DevicePtr noRedirect = noRedirectDevice();
    const DevicePtr trackSystem = trackSystemEffectsDevice();
    std::vector<DevicePtr> watched;
    for (const DevicePtr& candidate : candidates) {
        // The placeholders are compared by identity before resolving, since they stand for no
        // device of their own whose connection could be followed.
        if (!candidate || candidate == noRedirect || candidate == trackSystem)
            continue;
        // Resolving may give null, or the same device for two candidates. The search keeps each
        // device once, so that watchConnectionStates() doesn't subscribe to it twice.
        DevicePtr device = resolved(candidate);
        if (device && std::find(watched.begin(), watched.end(), device) == watched.end())
            watched.push_back(std::move(device));
    }
    return watched;
}

void DeviceSelectionController::watchConnectionStates()
{
    // The earlier subscriptions go first, otherwise a device that stays watched would report each
    // change once per past assignment.
    cancelAll(m_deviceCancellable);
    std::weak_ptr<DeviceSelectionController> weak = weak_from_this();
    for (const DevicePtr& device : watchedDevices()) {
        keyValuePublisher(device, "connectionState", Observable::New)
            .receiveOn(platform::dispatch::Queue::main())
            .sink([weak](const AnyValue&) {
                // The delivered value is ignored and the flag recomputed over all watched devices,
                // because one device finishing doesn't mean that another isn't still connecting.
                if (auto self = weak.lock())
                    self->updateConnecting();
            })
            .store(m_deviceCancellable);
    }
}

void DeviceSelectionController::updateConnecting()
{
    const std::vector<DevicePtr> watched = watchedDevices();
    const bool now = std::any_of(watched.begin(), watched.end(), [](const DevicePtr& device) { return tnConnecting(*device); });
    if (now == m_connecting.get())
        return;
    m_connecting.set(now);
    modelChanged();
}

void DeviceSelectionController::setDeviceSelectionHistory(std::vector<DevicePtr> history)
{
    std::erase(history, nullptr);
    // An equal history stops here, which avoids needless work on the observers. Order and repeats
    // count in the comparison, so [A, B] and [B, A] are different histories.
    if (history == m_deviceSelectionHistory)
        return;
    const std::vector<DevicePtr> old = std::exchange(m_deviceSelectionHistory, std::move(history));
    deviceHistoryChangedWithOldValue(old);
}

void DeviceSelectionController::deviceHistoryChangedWithOldValue(const std::vector<DevicePtr>& old)
{
    const std::vector<DevicePtr>& history = m_deviceSelectionHistory;
    // Their subscriptions end with their tokens.
    std::erase_if(m_deviceHistoryObservers,
        [&](const auto& entry) { return std::find(history.begin(), history.end(), entry.first) == history.end(); });
    std::weak_ptr<DeviceSelectionController> weak = weak_from_this();
    for (const DevicePtr& device : history) {
        // A device may stand in the history twice, as in [A, B, A], but gets one observer, which
        // lasts until its last entry is gone.
        if (m_deviceHistoryObservers.contains(device))
            continue;
        // A missing or non-boolean value counts as unreachable. Repeats are removed before the
        // first value is dropped, so adding a device starts no match by itself: false, false, true
        // becomes false, true and then just true. In the reverse order the second false would
        // start one. Later changes in either direction do, since both a loss and a return can
        // change the best choice.
        keyValuePublisher(device, "isReachable")
            .map([](const AnyValue& value) {
                const bool* reachable = value.get<bool>();
                return reachable && *reachable;
            })
            .removeDuplicates()
            .dropFirst()
            .sink([weak](const bool&) { platform::concurrency::runTask(runMatchDeviceHistory, weak, false); })
            .store(m_deviceHistoryObservers[device]);
    }
    if (history.size() >= 4) {
        // Adding D to [A, B, C] gives four entries, cut to [B, C, D]. The nested call comes back
        // into this method with three entries, drops A's observer and ends there.
        std::vector<DevicePtr> cut(history.end() - 3, history.end());
        debugLine(description() + " Updating device history old=" + describe(old) + " new=" + describe(cut));
        setDeviceSelectionHistory(std::move(cut));
    }
}

Async<void> DeviceSelectionController::selectedDevicesChanged(DeviceSet devices, bool userDriven)
{
    co_await hopTo(MainActor::shared());
    // Holds the controller across the suspension below, as the caller's own reference may go away
    // while a device connects.
    const std::shared_ptr<DeviceSelectionController> self = shared_from_this();
    devices.erase(nullptr);
    if (userDriven && isSystemSelection())
        recordSystemDevicePick(*this, devices);
    // Taken before the assignment, since a failed connection falls back to this earlier selection.
    const DeviceSet old = m_selectedDevices;
    if (devices != m_selectedDevices)
        setSelectedDevices(devices);
    const bool visible = m_deviceList != DeviceList::applications() && m_deviceList != DeviceList::systemInput();
    const std::vector<DevicePtr> given(devices.begin(), devices.end());
    std::exception_ptr failure;
    std::vector<DevicePtr> yielded;
    try {
        yielded = co_await platform::concurrency::concurrentMap(given, std::nullopt,
            [userDriven, visible](DevicePtr device) { return connectIfNeeded(std::move(device), userDriven, visible); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // What connectIfNeeded() returned becomes the selection, not what was asked for, so a
        // device handed back in place of a placeholder replaces it here.
        setSelectedDevices(DeviceSet(yielded.begin(), yielded.end()));
        co_return;
    }
    // A cancellation can come from setSelectedDevices() when a newer choice drops the device being
    // connected, and restoring the old selection would overwrite that choice. For other failures
    // the old devices still connected return: if A was connected and picking B fails, the
    // selection is {A} again. If none is connected, the empty set leads to the default device.
    if (!isCancellation(failure)) {
        DeviceSet connected;
        for (const DevicePtr& device : old) {
            if (device->isConnected())
                connected.insert(device);
        }
        setSelectedDevices(std::move(connected));
    }
    std::rethrow_exception(failure);
}

Async<void> DeviceSelectionController::userSetSelectedDevices(DeviceSet devices)
{
    co_await hopTo(MainActor::shared());
    const std::shared_ptr<DeviceSelectionController> self = shared_from_this();
    devices.erase(nullptr);
    if (m_deviceList) {
        for (const DevicePtr& unsupported : m_deviceList->unsupported())
            devices.erase(unsupported);
    }
    if (devices.size() >= 2)
        devices = {*devices.begin()};
    else
        devices.erase(noRedirectDevice());
    // A lone pick of the no-redirect placeholder was just removed, so it ends up as a pick of the
    // default device. Where that placeholder is itself the default, it comes straight back.
    if (devices.empty()) {
        if (DevicePtr fallback = defaultDevice())
            devices.insert(fallback);
    }
    // Emptied before the await, so that a match started while the change is running finds no
    // earlier pick to move to.
    if (!devices.empty() && isDummyDevice(**devices.begin()))
        setDeviceSelectionHistory({});
    co_await selectedDevicesChanged(devices, true);
    // Reached only if the change succeeded, so a failed pick doesn't enter the history. The
    // selection is read again because connecting may have put another device in place of the one
    // picked.
    if (DevicePtr selected = selectedDevice(); selected && !isDummyDevice(*selected)) {
        std::vector<DevicePtr> history = m_deviceSelectionHistory;
        history.push_back(selected);
        setDeviceSelectionHistory(std::move(history));
    }
    // A controller without a list counts as an output here.
    const bool inputs = m_deviceList && m_deviceList->inputList();
    TNUserNotificationCenter::shared()->suspend({inputs ? TNNotificationID::inputDeviceChanged : TNNotificationID::outputDeviceChanged});
}

DevicePtr DeviceSelectionController::historyDevice(const DevicePtr& excluding, const LoadContexts& contexts) const
{
    const DevicePtr selected = selectedDevice();
    const DevicePtr shown = displayDevice();
    // A display device that differs from the selection wins over everything below.
    // matchDeviceHistory() then finds that the answer is already displayed and changes nothing.
    if (shown != selected)
        return shown;
    if (!selected)
        return nullptr;
    if (contexts.contains(LoadContext::Kind::load) && isRLYDevice(*selected))
        return selected;
    if (isConnecting(*selected))
        return selected;
    // Newest pick first, and the current selection gets no preference. With history [A, B] and B
    // out of reach the answer is A; once B is reachable again it is B, because automatic moves
    // don't add to the history and the order of the picks is kept.
    for (auto entry = m_deviceSelectionHistory.rbegin(); entry != m_deviceSelectionHistory.rend(); ++entry) {
        const DevicePtr& device = *entry;
        if (device == excluding || autoConnectionDisabled(*device))
            continue;
        if (tnIsReachable(*device) || isDummyDevice(*device))
            return device;
    }
    // With no usable pick, only a real device that is disconnected gives way to the default.
    // Otherwise the selection stays, even if it is the excluded device, since the exclusion
    // applies to the history entries alone.
    if (!isDummyDevice(*selected) && connectionState(*selected) == RLYDeviceConnectionState::disconnected)
        return defaultDevice();
    return selected;
}

Async<void> DeviceSelectionController::matchDeviceHistory(bool force)
{
    co_await hopTo(MainActor::shared());
    const std::shared_ptr<DeviceSelectionController> self = shared_from_this();
    const DevicePtr device = historyDevice(nullptr, {});
    if (!(m_usesDeviceHistory || force) || !device || m_selectedDevices.contains(device) || device == displayDevice())
        co_return;
    debugLine(description() + " updating to " + device->description() + " from history");
    // A named set: GCC 12 cannot keep a braced temporary across the suspension.
    DeviceSet next{device};
    co_await selectedDevicesChanged(std::move(next), false);
}

Async<void> DeviceSelectionController::runMatchDeviceHistory(std::weak_ptr<DeviceSelectionController> weak, bool reportFailures)
{
    co_await hopTo(MainActor::shared());
    // Locked after the hop, so a controller released while the task waited for the main actor is
    // noticed. From here the strong pointer keeps it alive for the match.
    std::shared_ptr<DeviceSelectionController> self = weak.lock();
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        // Called without force, so the list subscription has no effect on a controller whose
        // history is off.
        co_await self->matchDeviceHistory(false);
    } catch (...) {
        failure = std::current_exception();
    }
    // List changes ask for failures to be shown, while reachability changes pass false and their
    // failures end here silently.
    if (failure && reportFailures)
        reportToErrorWindow(failure);
}

Async<void> DeviceSelectionController::revalidateAfterLoad(LoadContexts contexts)
{
    co_await hopTo(MainActor::shared());
    std::weak_ptr<DeviceSelectionController> weak = weak_from_this();
    for (const DevicePtr& device : m_selectedDevices) {
        // A single device that is present, connecting or still expected ends the check for the
        // whole selection.
        if (isDummyDevice(*device) || device->isConnected() || isConnecting(*device) || tnIsReachable(*device) || isRLYDevice(*device)
            || awaitingConnection(*device))
            co_return;
    }
    DeviceSet next;
    // The selection has just proved unusable, so its own history entries are skipped. If no device
    // is found the set stays empty and the default is chosen.
    if (DevicePtr device = historyDevice(selectedDevice(), contexts))
        next.insert(device);
    const bool userDriven = !contexts.contains(LoadContext::Kind::load);
    std::exception_ptr failure;
    try {
        co_await selectedDevicesChanged(std::move(next), userDriven);
    } catch (...) {
        failure = std::current_exception();
    }
    // The operation's own hold on the controller ended with the await, so this may be gone by now.
    // Members are reached through the newly locked pointer from here on.
    std::shared_ptr<DeviceSelectionController> self = weak.lock();
    if (!failure || !self)
        co_return;
    DeviceSet kept;
    for (const DevicePtr& device : self->m_selectedDevices) {
        if (isDummyDevice(*device) || device->isConnected())
            kept.insert(device);
    }
    // If neither a placeholder nor a connected device was left, the empty set brings in the
    // default device.
    self->setSelectedDevices(std::move(kept));
    reportToErrorWindow(failure);
}

namespace {

// A free function with parameters by value, because these are copied into the coroutine's frame
// and outlive the call that started the task, whereas a lambda's captures would die with the
// lambda. The completion is called even if the controller is gone, and then without an error.
Async<void> selectedDevicesChangedTask(std::weak_ptr<DeviceSelectionController> weak, DeviceSet devices, bool userDriven,
    DeviceSelectionController::Completion completion)
{
    co_await hopTo(MainActor::shared());
    std::optional<platform::Error> error;
    if (std::shared_ptr<DeviceSelectionController> self = weak.lock()) {
        try {
            co_await self->selectedDevicesChanged(std::move(devices), userDriven);
        } catch (...) {
            error = errorOf(std::current_exception());
        }
    }
    if (completion)
        completion(std::move(error));
}

// An exception becomes an error object here, since the completion is the one way the caller learns
// of a failed pick.
Async<void> userSetSelectedDevicesTask(std::weak_ptr<DeviceSelectionController> weak, DeviceSet devices,
    DeviceSelectionController::Completion completion)
{
    co_await hopTo(MainActor::shared());
    std::optional<platform::Error> error;
    if (std::shared_ptr<DeviceSelectionController> self = weak.lock()) {
        try {
            co_await self->userSetSelectedDevices(std::move(devices));
        } catch (...) {
            error = errorOf(std::current_exception());
        }
    }
    if (completion)
        completion(std::move(error));
}

// The completion reports no error both when the selection moved and when there was nothing to
// change, so success doesn't imply a new device.
Async<void> matchDeviceHistoryTask(std::weak_ptr<DeviceSelectionController> weak, bool force,
    DeviceSelectionController::Completion completion)
{
    co_await hopTo(MainActor::shared());
    std::optional<platform::Error> error;
    if (std::shared_ptr<DeviceSelectionController> self = weak.lock()) {
        try {
            co_await self->matchDeviceHistory(force);
        } catch (...) {
            error = errorOf(std::current_exception());
        }
    }
    if (completion)
        completion(std::move(error));
}

} // namespace

// Returns without waiting for the task, so callers must use the completion, not the next
// statement, to read the resulting selection.
void DeviceSelectionController::selectedDevicesChangedWithDevices(DeviceSet devices, bool userDriven, Completion completion)
{
    platform::concurrency::runTask(selectedDevicesChangedTask, weak_from_this(), std::move(devices), userDriven, std::move(completion));
}

void DeviceSelectionController::userSetSelectedDevices(DeviceSet devices, Completion completion)
{
    platform::concurrency::runTask(userSetSelectedDevicesTask, weak_from_this(), std::move(devices), std::move(completion));
}

void DeviceSelectionController::matchDeviceHistoryWithForce(bool force, Completion completion)
{
    platform::concurrency::runTask(matchDeviceHistoryTask, weak_from_this(), force, std::move(completion));
}

std::string DeviceSelectionController::description() const
{
    return std::string("<DeviceSelectionController ") + m_uid + ">";
}
