// SystemDeviceSelections: the three system-role selections, their push and pull rules, and the recorded picks.
#include "SystemDeviceSelections.h"

#include <map>
#include <mutex>
#include <vector>

#include "DeviceList.h"
#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDevicePicks.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "SystemDevicePicks.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"

using platform::combine::AnyCancellable;
using platform::combine::cancelAll;
using platform::observation::AnyValue;
using platform::observation::Observable;
using DevicePtr = std::shared_ptr<HDXDevice>;

namespace {

// How a controller reaches the device manager's current device of its role.
struct Role {
    // The manager's property that bindRules() observes; it has to be the one `current` reads, or
    // pull() would select a different device from the one push() compares with.
    const char* currentKey;
    DevicePtr (*current)(HDXDeviceManager&);
    void (*setCurrent)(HDXDeviceManager&, const DevicePtr&);
    // Selects the separate default lookup in defaultDeviceOf() and the pick's key in
    // recordSystemDevicePick().
    bool soundEffects;
};

// The controllers' closures keep references to these three objects, so a role must have static
// storage; a temporary would leave them dangling.
const Role kOutput{"currentSystemOutput", currentSystemOutput, setCurrentSystemOutput, false};
const Role kInput{"currentSystemInput", currentSystemInput, setCurrentSystemInput, false};
const Role kSoundEffects{"currentSystemEffects", currentSystemEffects, setCurrentSystemEffects, true};

const Role& roleOf(const std::shared_ptr<DeviceList>& list)
{
    if (list == DeviceList::systemInput())
        return kInput;
    if (list == DeviceList::systemEffects())
        return kSoundEffects;
    // Any list that is neither the input's nor the effects' counts as the output's.
    return kOutput;
}

// Made once and never destroyed, like the controllers it keeps.
struct Registry {
    // Recursive because systemSelectionController() holds it while makeSystemSelectionController()
    // locks it again on the same thread.
    std::recursive_mutex mutex;
    std::map<const DeviceList*, std::shared_ptr<DeviceSelectionController>> controllers;  // Guarded by mutex.
    // Holds the bindings of the controllers in the map only, so that
    // rebindSystemDeviceSelections() can cancel them together; those of a controller made directly
    // belong to its caller.
    std::vector<AnyCancellable> systemSelectionBindings;                                   // Guarded by mutex.
    // Every system-role controller made, the registry's and tests' own. Guarded by mutex.
    std::vector<std::weak_ptr<DeviceSelectionController>> made;
};

Registry& registry()
{
    static auto& shared = *new Registry;
    return shared;
}

DevicePtr defaultDeviceOf(const Role& role)
{
    HDXDeviceManager& manager = *HDXDeviceManager::sharedDeviceManager();
    if (role.soundEffects) {
        // A missing sound-effects default is not final: the manager's current effects device is
        // used instead.
        if (DevicePtr fallback = soundEffectsDeviceDefault(manager))
            return fallback;
    }
    return role.current(manager);
}

// A new selection switches the system device, unless the manager is on it already.
void push(const std::weak_ptr<DeviceSelectionController>& weak, const Role& role, const DevicePtr& device)
{
    std::shared_ptr<DeviceSelectionController> controller = weak.lock();
    // Two or more selected devices cannot map to one system device, so the system stays as it is.
    // An empty selection does not clear it either.
    if (!controller || !device || controller->selectedDevices().size() >= 2)
        return;
    // The placeholder device may be pushed although it is hidden; other hidden devices may not.
    if (device->isHidden() && !isDummyDevice(*device))
        return;
    HDXDeviceManager& manager = *HDXDeviceManager::sharedDeviceManager();
    // This check ends the loop between the two rules: a push changes the manager, its announcement
    // makes pull() set the selection, and the push that follows finds the device current and
    // stops.
    if (role.current(manager) == device)
        return;
    role.setCurrent(manager, device);
    notifyChanged(device);
}

// The manager's new device becomes the selection. The selection is main-thread
// state, and the manager announces its devices wherever its refresh ran.
void pull(const std::weak_ptr<DeviceSelectionController>& weak, const DevicePtr& device)
{
    // Captures the controller weakly, so a queued update neither prolongs its life nor touches it
    // once it is gone.
    auto apply = [weak, device] {
        std::shared_ptr<DeviceSelectionController> controller = weak.lock();
        if (!controller)
            return;
        controller->setSelectedDevices({device});
        if (device)
            notifyChanged(device);
    };
    if (platform::dispatch::isMainThread())
        apply();
    else
        platform::dispatch::Queue::main()->async(std::move(apply));
}

// The push and pull rules of one controller, against the current device manager.
std::vector<AnyCancellable> bindRules(const std::shared_ptr<DeviceSelectionController>& controller, const Role& role)
{
    std::vector<AnyCancellable> bindings;
    std::weak_ptr<DeviceSelectionController> weak = controller;
    // The sinks hold the controller weakly, because a strong reference would let a stored binding
    // keep alive the controller it serves. `role` is captured by reference and must outlive the
    // bindings.
    controller->selectedDevicePublisher()
        .sink([weak, &role](const DevicePtr& device) { push(weak, role, device); })
        .store(bindings);
    platform::combine::keyValuePublisher(HDXDeviceManager::sharedDeviceManager(), role.currentKey, Observable::New)
        .sink([weak](const AnyValue& value) {
            const DevicePtr* device = value.get<DevicePtr>();
            // A value that holds no device pointer is passed on as no device.
            pull(weak, device ? *device : nullptr);
        })
        .store(bindings);
    return bindings;
}

} // namespace

SystemSelectionBinding makeSystemSelectionController(const std::shared_ptr<DeviceList>& list)
{
    const Role& role = roleOf(list);
    SystemSelectionBinding made;
    // The default is looked up each time the closure is called, so it follows the shared manager
    // of that moment.
    made.controller = DeviceSelectionController::create(list, false, [&role] { return defaultDeviceOf(role); });
    made.bindings = bindRules(made.controller, role);
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    // Drops the entries of controllers that are gone, so the list does not grow with every
    // controller ever made.
    std::erase_if(shared.made, [](const auto& controller) { return controller.expired(); });
    shared.made.push_back(made.controller);
    return made;
}

std::shared_ptr<DeviceSelectionController> systemSelectionController(const std::shared_ptr<DeviceList>& list)
{
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (auto found = shared.controllers.find(list.get()); found != shared.controllers.end())
        return found->second;
    // Made with the lock still held, so two threads asking for the same list at once cannot each
    // create a controller and bind it twice.
    SystemSelectionBinding made = makeSystemSelectionController(list);
    for (AnyCancellable& binding : made.bindings)
        shared.systemSelectionBindings.push_back(std::move(binding));
    shared.controllers.emplace(list.get(), made.controller);
    return made.controller;
}

void rebindSystemDeviceSelections()
{
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    // The old bindings go first; otherwise a controller would answer to the previous device
    // manager as well as to the current one.
    cancelAll(shared.systemSelectionBindings);
    for (const auto& [list, controller] : shared.controllers) {
        for (AnyCancellable& binding : bindRules(controller, roleOf(controller->deviceList())))
            shared.systemSelectionBindings.push_back(std::move(binding));
        // Clears what was selected under the old manager. The controllers themselves are kept, so
        // pointers handed out earlier stay valid.
        controller->setSelectedDevices({});
    }
}

bool isSystemSelectionUID(const std::string& uid)
{
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    // Searches `made` and not the map, so a controller created outside the registry is recognised
    // too, for as long as it lives.
    for (const auto& weak : shared.made) {
        if (std::shared_ptr<DeviceSelectionController> controller = weak.lock(); controller && controller->uuid() == uid)
            return true;
    }
    return false;
}

void recordSystemDevicePick(const DeviceSelectionController& controller, const DeviceSelectionController::DeviceSet& devices)
{
    if (devices.empty())
        return;
    // Of several devices only the first in the set's order becomes the pick.
    const DevicePtr& first = *devices.begin();
    // The role comes from the controller's list, since an effects device would otherwise be filed
    // as an output. This pick is recorded but not announced.
    if (roleOf(controller.deviceList()).soundEffects) {
        systemDevicePicks()[PriorityDeviceKey::soundEffects()] = first;
        return;
    }
    // For the other two roles the device's own direction chooses the key, not the controller's
    // list. The pick is stored before it is announced.
    systemDevicePicks()[first->isInput() ? PriorityDeviceKey::input() : PriorityDeviceKey::output()] = first;
    announceSystemDevicePick(first, nullptr);
}

DevicePtr soundEffectsDeviceDefault(HDXDeviceManager& manager)
{
    // While alerts follow the system the answer is the tracking entry, not a concrete device;
    // otherwise it is the device the manager holds for effects.
    return alertsTrackingSystem(manager) ? trackSystemEffectsDevice() : manager.soundEffectsDevice();
}

SystemDevicePicks& systemDevicePicks()
{
    // One table for the whole process, also used by the change handlers and the priority pass. It
    // has no lock, unlike the registry, so it must stay on the main thread.
    static auto& picks = *new SystemDevicePicks;
    return picks;
}

const std::shared_ptr<DeviceSelectionController>& DeviceSelectionController::systemOutput()
{
    // The first call creates and binds the controller through the registry; later calls return the
    // same pointer without taking the registry's lock. It stays right after a rebind, which keeps
    // the controller and replaces only its bindings.
    static const auto& controller = *new std::shared_ptr<DeviceSelectionController>(systemSelectionController(DeviceList::systemOutput()));
    return controller;
}

const std::shared_ptr<DeviceSelectionController>& DeviceSelectionController::systemInput()
{
    static const auto& controller = *new std::shared_ptr<DeviceSelectionController>(systemSelectionController(DeviceList::systemInput()));
    return controller;
}

const std::shared_ptr<DeviceSelectionController>& DeviceSelectionController::soundEffects()
{
    static const auto& controller = *new std::shared_ptr<DeviceSelectionController>(systemSelectionController(DeviceList::systemEffects()));
    return controller;
}
