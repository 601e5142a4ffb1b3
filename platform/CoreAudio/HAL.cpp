// platform::coreaudio::HAL: property calls, writes with their effects, and the scripting of a world.
#include "platform/CoreAudio/HAL.h"

#include "platform/CoreAudio/AggregateDevice.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HALDeviceBuilder.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/CoreAudio/HALPlayback.h"
#include "platform/CoreAudio/ObjectReference.h"

#include <errno.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#ifndef TONARA_DEFAULT_AUDIO_WORLD
#define TONARA_DEFAULT_AUDIO_WORLD ""
#endif

namespace platform::coreaudio {

namespace {

using foundation::Value;
using Store = HALPropertyStore;

constexpr AudioObjectPropertyScope kGlobal = kAudioObjectPropertyScopeGlobal;

// Queue threads may still deliver changes, and so ask for the current HAL,
// while the process exits: the slot and its lock are never destroyed.
std::mutex& currentLock()
{
    static auto& lock = *new std::mutex;
    return lock;
}
std::shared_ptr<HAL>& currentSlot()
{
    static auto& slot = *new std::shared_ptr<HAL>;
    return slot;
}
bool s_installedByHand = false;   // Guarded by currentLock(): through setCurrent, not loaded on demand.

const char* kPlugInBundleID = "org.tonara.audio.simulated";

// Gives nothing for a missing property, an object-valued one or one of another size, so a 4-byte
// property asked for as Float64 is refused rather than half read. Callers mostly fold those cases
// into a default with value_or. The copy is needed because the byte vector promises no alignment
// for T.
template<typename T>
std::optional<T> scalarOf(const StoredProperty* property)
{
    if (!property || property->object || property->bytes.size() != sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, property->bytes.data(), sizeof(T));
    return value;
}

// The division drops an incomplete last entry: 10 bytes give two values. A missing or
// object-valued property reads as an empty list, which lets callers treat "no such list" and
// "nothing in it" alike.
std::vector<UInt32> uint32sOf(const StoredProperty* property)
{
    if (!property || property->object)
        return {};
    std::vector<UInt32> values(property->bytes.size() / sizeof(UInt32));
    // An empty vector's data() may be null, and memcpy from or to null is
    // undefined even for no bytes.
    if (!values.empty())
        std::memcpy(values.data(), property->bytes.data(), values.size() * sizeof(UInt32));
    return values;
}

// The counterpart of scalarOf for bytes a caller passes in. The size must match exactly, and the
// data may be unaligned, so it is copied rather than cast.
template<typename T>
std::optional<T> readValue(UInt32 size, const void* data)
{
    if (size != sizeof(T) || !data)
        return std::nullopt;
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

// These are the selectors under which the system object stores the three roles. "dIn " needs its
// trailing space to make four characters.
AudioObjectPropertySelector defaultSelector(DefaultDevice role)
{
    switch (role) {
    case DefaultDevice::Input:
        return kFourCC("dIn ");
    case DefaultDevice::Output:
        return kFourCC("dOut");
    case DefaultDevice::SoundEffects:
        return kFourCC("sOut");
    }
    return 0;
}

// Compares values alone, not whether the property is settable or has a write status. An object
// never equals raw bytes. Bytes are compared as bits, so 0.0 and -0.0 count as different floats
// and identical NaNs as the same.
bool sameValue(const StoredProperty& a, const StoredProperty& b)
{
    if (a.object.has_value() != b.object.has_value())
        return false;
    if (a.object)
        return a.object->isIdenticalTo(*b.object);
    return a.bytes == b.bytes;
}

} // namespace

// Folds an address into the notification for its object, keeping the order of first mention.
void HAL::addNotification(Notifications& notifications, AudioObjectID objectID, AudioObjectPropertyAddress address)
{
    // Changes of (7, "volm"), (1, "dev#"), (7, "vold") become one notification for object 7 with
    // two addresses, then one for object 1. An address changed twice in one operation is reported
    // once; since delivery follows the whole operation, the listener then reads the final value.
    for (auto& notification : notifications) {
        if (notification.objectID != objectID)
            continue;
        if (std::find(notification.addresses.begin(), notification.addresses.end(), address) == notification.addresses.end())
            notification.addresses.push_back(address);
        return;
    }
    notifications.push_back({objectID, {address}});
}

std::shared_ptr<HAL> HAL::create()
{
    // make_shared needs a public constructor, so the constructor is public and takes a PassKey to
    // keep others from using it.
    auto hal = std::make_shared<HAL>(PassKey());
    return hal;
}

HAL::HAL(PassKey)
    : m_registry(iokit::IOKitRegistry::create())
    , m_listeners(std::make_unique<HALListenerRegistry>())
    , m_playback(std::make_unique<HALPlayback>(*this))
    , m_io(std::make_unique<HALIOEngine>(*this))
{
    // The system object is already in a new store, so its record is dereferenced unchecked. Its
    // object lists, such as "dev#" and "prs#", are not set here: dynamicProperty() works them out
    // on each read.
    HALObjectRecord& system = *m_store.object(kAudioObjectSystemObject);
    system.properties[{kFourCC("clas"), kGlobal, 0}] = Store::scalar(kAudioSystemObjectClassID);
    system.properties[{kFourCC("bcls"), kGlobal, 0}] = Store::scalar(kAudioObjectClassID);
    system.properties[{kFourCC("stdv"), kGlobal, 0}] = Store::scalar(0);
    system.properties[{kFourCC("lnam"), kGlobal, 0}] = Store::string("Audio System");
    // The three default roles start at 0, meaning no device. create(world) or addDevice() fills
    // them later through storeLocked().
    system.properties[{kFourCC("dIn "), kGlobal, 0}] = Store::scalar(0, true);
    system.properties[{kFourCC("dOut"), kGlobal, 0}] = Store::scalar(0, true);
    system.properties[{kFourCC("sOut"), kGlobal, 0}] = Store::scalar(0, true);
    system.properties[{kFourCC("slep"), kGlobal, 0}] = Store::scalar(1, true);
    system.properties[{kFourCC("srst"), kGlobal, 0}] = Store::scalar(0);
    m_plugIn = HALDeviceBuilder::addPlugIn(m_store, kPlugInBundleID, "Simulated Audio");
}

HAL::~HAL()
{
    // IO threads call back into this object; they end before it does.
    m_io->shutdown();
}

Result<std::shared_ptr<HAL>> HAL::create(const AudioWorldDescription& world)
{
    // Declared outside the locked block on purpose: when an error returns from inside it, the
    // guard releases m_lock before hal, which owns that lock, is destroyed.
    auto hal = create();
    {
        std::lock_guard lock(hal->m_lock);
        std::set<std::string> uids;
        for (const DeviceDescription& device : world.devices) {
            if (!uids.insert(device.uid).second)
                return Error {"HAL", 1, "the world lists the device \"" + device.uid + "\" twice"};
            hal->addDeviceLocked(device);
        }
        // Clocks and taps go straight to the builder, because addClockDevice() and addTap() take
        // m_lock themselves and it is held here.
        for (const ClockDeviceDescription& clock : world.clockDevices)
            HALDeviceBuilder::addClockDevice(hal->m_store, hal->m_plugIn, clock);
        for (const TapDescription& tap : world.taps)
            HALDeviceBuilder::addTap(hal->m_store, tap);
        // Nobody else has this HAL yet, so no listener could want these changes. The refresh waits
        // until every device is in the store, since an aggregate may name a device listed after
        // it.
        Notifications ignored;
        hal->refreshAggregatesLocked(ignored);
    }
    // Processes come after the devices because addProcess() resolves their device UIDs at once. It
    // locks m_lock itself, so the block above has to end first.
    for (const ProcessDescription& process : world.processes)
        hal->addProcess(process);

    struct Role {
        DefaultDevice role;
        const std::string& uid;
        const char* name;
    };
    const Role roles[] = {
        {DefaultDevice::Input, world.defaultInputUID, "default input"},
        {DefaultDevice::Output, world.defaultOutputUID, "default output"},
        {DefaultDevice::SoundEffects, world.soundEffectsUID, "sound-effects"},
    };
    // Roles the world names are set before the open ones are repaired, so that an explicit choice
    // is not preceded by a guess. Each set of the default output also moves the processes added
    // above that follow it.
    for (const Role& role : roles) {
        if (role.uid.empty())
            continue;
        AudioObjectID device = hal->deviceForUID(role.uid);
        if (!device || !hal->setDefaultDevice(role.role, device))
            return Error {"HAL", 2, "the " + std::string(role.name) + " device \"" + role.uid + "\" is not a device that can take that role"};
    }
    {
        // Roles the world leaves open go to the first device that can take them.
        std::lock_guard lock(hal->m_lock);
        Notifications ignored;
        hal->repairDefaultsLocked(ignored);
    }

    // Maps an entry's name to its ID as entries are added, so a parent must appear earlier in the
    // list than its children. An entry without a name is added but cannot be a parent.
    std::map<std::string, iokit::IOKitServiceID> services;
    for (const RegistryServiceDescription& entry : world.registry) {
        iokit::IOKitServiceDescription service = entry.service;
        if (!entry.parent.empty()) {
            auto parent = services.find(entry.parent);
            if (parent == services.end())
                return Error {"HAL", 3, "the registry service \"" + entry.name + "\" names the unknown parent \"" + entry.parent + "\""};
            service.parent = parent->second;
        }
        iokit::IOKitServiceID id = hal->m_registry->add(std::move(service));
        if (!entry.name.empty())
            services[entry.name] = id;
    }
    return hal;
}

Result<std::shared_ptr<HAL>> HAL::createFromFile(const std::string& path)
{
    auto world = AudioWorldReader::readFile(path);
    if (!world)
        return world.error();
    auto hal = create(*world);
    // The building errors speak of devices and services without saying which file they came from,
    // so the path is put in front. A reading error is passed on as readFile() gave it.
    if (!hal)
        return Error {hal.error().domain, hal.error().code, path + ": " + hal.error().message};
    return hal;
}

std::string HAL::defaultWorldPath()
{
    // A variable that is set but empty is returned as the empty string, which loadCurrentLocked()
    // turns into an error.
    const char* path = std::getenv("TONARA_AUDIO_WORLD");
    return path ? path : TONARA_DEFAULT_AUDIO_WORLD;
}

namespace {

// Under currentLock().
Result<std::shared_ptr<HAL>> loadCurrentLocked()
{
    // A HAL already in the slot wins, whether it was loaded or set by hand. When loading fails the
    // slot stays empty, so a later call tries again.
    if (currentSlot())
        return currentSlot();
    // Only an unset variable means the shipped world: a set but empty one is
    // more likely a mistake than a wish for the default.
    const std::string path = HAL::defaultWorldPath();
    if (path.empty())
        return Error {"AudioWorld", 6, "TONARA_AUDIO_WORLD is set but empty (unset it for the default world)"};
    auto loaded = HAL::createFromFile(path);
    if (!loaded)
        return loaded.error();
    currentSlot() = *loaded;
    // The shared registry is changed together with the slot and under the same lock, so that IOKit
    // queries and audio queries answer from one world.
    iokit::IOKitRegistry::setShared(currentSlot()->registry());
    return currentSlot();
}

} // namespace

Result<std::shared_ptr<HAL>> HAL::loadCurrent()
{
    // Unlike current(), this hands a loading failure to the caller and installs nothing in its
    // place.
    std::lock_guard lock(currentLock());
    return loadCurrentLocked();
}

std::shared_ptr<HAL> HAL::current()
{
    std::lock_guard lock(currentLock());
    auto loaded = loadCurrentLocked();
    if (!loaded) {
        // A program that goes on without its world says so once, where its user looks.
        std::fprintf(stderr, "%s: audio world not loaded, running with no devices: %s\n", program_invocation_short_name,
            loaded.error().message.c_str());
        // The empty system is kept in the slot. That is why the message above appears once, and
        // why later calls, loadCurrent() included, get this system without trying the file again.
        currentSlot() = HAL::create();
        iokit::IOKitRegistry::setShared(currentSlot()->registry());
    }
    return currentSlot();
}

std::shared_ptr<HAL> HAL::installed()
{
    std::lock_guard lock(currentLock());
    // A world loaded on demand gives null here, so a caller can tell a deliberately installed
    // system from the default without causing a load.
    return s_installedByHand ? currentSlot() : nullptr;
}

void HAL::setCurrent(std::shared_ptr<HAL> hal)
{
    // Holds the last reference beyond the locked scope. ~HAL ends the IO threads; if one of them
    // were asking for current() while this thread still held currentLock(), each would wait for
    // the other.
    std::shared_ptr<HAL> previous;
    {
        std::lock_guard lock(currentLock());
        previous = std::exchange(currentSlot(), hal);
        // Setting null empties the slot and clears this flag, so the next current() loads the
        // world from its file again.
        s_installedByHand = hal != nullptr;
        iokit::IOKitRegistry::setShared(hal ? hal->registry() : nullptr);
    }
    // The previous system may be destroyed here, outside the lock.
}

// MARK: - Property calls

std::optional<OSStatus> HAL::takeInjection(AudioObjectID objectID, AudioObjectPropertySelector selector, HALCall call)
{
    // The first entry that matches is used, in the order of injection. Object 0 stands for every
    // object and the wildcard selector for every selector; scope and element play no part. An
    // entry for GetSize does not touch a GetData call.
    for (auto it = m_injections.begin(); it != m_injections.end(); ++it) {
        if (it->call != call || (it->objectID && it->objectID != objectID)
            || (it->selector != kAudioObjectPropertySelectorWildcard && it->selector != selector))
            continue;
        // Copied before the entry may be erased. With a count of 3, three matching calls get the
        // status and the fourth is answered normally.
        OSStatus status = it->status;
        if (--it->remaining <= 0)
            m_injections.erase(it);
        return status;
    }
    return std::nullopt;
}

// Properties computed from the object table rather than stored.
std::optional<StoredProperty> HAL::dynamicProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) const
{
    // Only object and selector are looked at, so the lists answer the same in any scope or
    // element. Computing them on each read means that adding or erasing an object needs no list
    // updated, only a notification that it changed.
    const AudioObjectPropertySelector selector = address.mSelector;
    if (objectID == kAudioObjectSystemObject) {
        if (selector == kFourCC("dev#"))
            return Store::uint32Array(m_store.objectsOfClass({kAudioDeviceClassID}));
        if (selector == kFourCC("ownd"))
            return Store::uint32Array(m_store.objectsOwnedBy(kAudioObjectSystemObject));
        if (selector == kFourCC("plg#"))
            return Store::uint32Array(m_store.objectsOfClass({kAudioPlugInClassID}));
        if (selector == kFourCC("clk#"))
            return Store::uint32Array(m_store.objectsOfClass({kAudioClockDeviceClassID}));
        if (selector == kFourCC("prs#"))
            return Store::uint32Array(m_store.objectsOfClass({kAudioProcessClassID}));
        if (selector == kFourCC("tps#"))
            return Store::uint32Array(m_store.objectsOfClass({kAudioTapClassID}));
        return std::nullopt;
    }
    const HALObjectRecord* object = m_store.object(objectID);
    if (object && object->classID == kAudioPlugInClassID) {
        std::vector<AudioObjectID> owned;
        // Zero means no filter and is right for "ownd" alone, which is why any other selector
        // leaves on the next line.
        AudioClassID wanted = selector == kFourCC("dev#") ? kAudioDeviceClassID : selector == kFourCC("clk#") ? kAudioClockDeviceClassID : 0;
        if (!wanted && selector != kFourCC("ownd"))
            return std::nullopt;
        for (AudioObjectID id : m_store.objectsOwnedBy(objectID)) {
            // Not checked for null: the ID has just come from the same store, and the caller holds
            // m_lock throughout.
            const HALObjectRecord* child = m_store.object(id);
            // The base class counts too, so an object of a class derived from the device class,
            // such as an aggregate, is listed among the devices.
            if (!wanted || child->classID == wanted || child->baseClassID == wanted)
                owned.push_back(id);
        }
        return Store::uint32Array(owned);
    }
    return std::nullopt;
}

bool HAL::hasProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address)
{
    bool has = false;
    {
        std::lock_guard lock(m_lock);
        ++m_callCounts[{objectID, address.mSelector, HALCall::HasProperty}];
        // Any injected status makes the property appear absent, even a status of 0, because this
        // call has no status to return.
        if (takeInjection(objectID, address.mSelector, HALCall::HasProperty))
            has = false;
        else if (m_store.object(objectID)) {
            // Some properties are neither stored nor computed by dynamicProperty() but answered
            // specially in readLocked(), and must be named here too: source names exist where the
            // scope has a source list, stream usage where it has a stream list, and the three
            // translations on the system object. A special case added to readLocked() needs its
            // counterpart here.
            has = m_store.find(objectID, address) || dynamicProperty(objectID, address)
                || (address.mSelector == kFourCC("lscn") && m_store.find(objectID, {kFourCC("ssc#"), address.mScope, 0}))
                || (objectID == kAudioObjectSystemObject
                    && (address.mSelector == kFourCC("id2p") || address.mSelector == kFourCC("duid") || address.mSelector == kFourCC("bidp")))
                || (address.mSelector == kFourCC("suse") && m_store.find(objectID, {kFourCC("stm#"), address.mScope, 0}));
        }
    }
    // Called after the lock is released, since finishCall() takes m_lock itself and the observer
    // may call back into this HAL.
    finishCall({objectID, address, HALCall::HasProperty, has ? 0 : kAudioHardwareUnknownPropertyError});
    return has;
}

OSStatus HAL::isPropertySettable(AudioObjectID objectID, const AudioObjectPropertyAddress& address, bool& settable)
{
    // `settable` is written only when the answer is known; after an error it keeps the caller's
    // value. Stored properties are looked up first, then stream usage, which is always settable,
    // then computed lists, which never are.
    OSStatus status = kAudioHardwareNoError;
    {
        std::lock_guard lock(m_lock);
        ++m_callCounts[{objectID, address.mSelector, HALCall::IsSettable}];
        if (auto injected = takeInjection(objectID, address.mSelector, HALCall::IsSettable))
            status = *injected;
        else if (!m_store.object(objectID))
            status = kAudioHardwareBadObjectError;
        else if (const StoredProperty* property = m_store.find(objectID, address))
            settable = property->settable;
        else if (address.mSelector == kFourCC("suse") && m_store.find(objectID, {kFourCC("stm#"), address.mScope, 0}))
            settable = true;
        else if (dynamicProperty(objectID, address))
            settable = false;
        else
            status = kAudioHardwareUnknownPropertyError;
    }
    finishCall({objectID, address, HALCall::IsSettable, status});
    return status;
}

OSStatus HAL::getPropertyDataSize(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
    const void* qualifier, UInt32& size)
{
    // Shares readLocked() with the real read, where null data asks for the size alone, so the two
    // cannot disagree on how large a value is.
    OSStatus status;
    {
        std::lock_guard lock(m_lock);
        ++m_callCounts[{objectID, address.mSelector, HALCall::GetSize}];
        if (auto injected = takeInjection(objectID, address.mSelector, HALCall::GetSize))
            status = *injected;
        else
            status = readLocked(objectID, address, qualifierSize, qualifier, &size, nullptr);
    }
    finishCall({objectID, address, HALCall::GetSize, status});
    return status;
}

OSStatus HAL::getPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
    const void* qualifier, UInt32& size, void* data)
{
    OSStatus status;
    {
        std::lock_guard lock(m_lock);
        ++m_callCounts[{objectID, address.mSelector, HALCall::GetData}];
        // Null data has to be refused before readLocked(), which would take it for a size query
        // and report success with nothing written. An injected status leaves both `size` and
        // `data` as they were.
        if (auto injected = takeInjection(objectID, address.mSelector, HALCall::GetData))
            status = *injected;
        else if (!data)
            status = kAudioHardwareIllegalOperationError;
        else
            status = readLocked(objectID, address, qualifierSize, qualifier, &size, data);
    }
    finishCall({objectID, address, HALCall::GetData, status});
    return status;
}

OSStatus HAL::readProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
    const void* qualifier, UInt32& size, void* data, std::optional<Value>& object)
{
    OSStatus status;
    {
        std::lock_guard lock(m_lock);
        // Counted and injected as GetData, so a script cannot tell this call from
        // getPropertyData(). An object value goes to `object` and leaves `data` untouched, but
        // `data` must still be non-null and `size` large enough for a reference.
        ++m_callCounts[{objectID, address.mSelector, HALCall::GetData}];
        if (auto injected = takeInjection(objectID, address.mSelector, HALCall::GetData))
            status = *injected;
        else if (!data)
            status = kAudioHardwareIllegalOperationError;
        else
            status = readLocked(objectID, address, qualifierSize, qualifier, &size, data, &object);
    }
    finishCall({objectID, address, HALCall::GetData, status});
    return status;
}

bool HAL::isObjectProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) const
{
    std::lock_guard lock(m_lock);
    // Looks at stored properties alone: a computed list or a source name read through a qualifier
    // gives false.
    const StoredProperty* property = m_store.find(objectID, address);
    return property && property->object;
}

uint64_t HAL::addNotificationObserver(std::function<void(AudioObjectID, const std::vector<AudioObjectPropertyAddress>&)> observer)
{
    // Observers have a lock of their own, apart from m_lock, so registering one does not wait for
    // property work.
    std::lock_guard lock(m_observersLock);
    m_observers.emplace(++m_lastObserver, std::move(observer));
    return m_lastObserver;
}

void HAL::removeNotificationObserver(uint64_t token)
{
    std::lock_guard lock(m_observersLock);
    // deliver() calls copies it took earlier, so an observer may still be called by a delivery
    // under way on another thread after this returns. What it captures must outlive that.
    m_observers.erase(token);
}

// With `data` null, only the size is wanted. Reads answer "!siz" when the
// caller's buffer is smaller than the value; a larger buffer gets the value
// and the size is cut to it.
OSStatus HAL::readLocked(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
    const void* qualifier, UInt32* size, void* data, std::optional<Value>* objectAnswer)
{
    // An object-valued answer goes to `objectAnswer` when the caller asks for
    // it so, else into the data as a reference the caller adopts.
    auto answerObject = [&](const Value& value) {
        // Without an answer slot the value leaves as a new reference written into the data. The
        // size check must come before this is called, as the copy takes sizeof(ObjectReference)
        // bytes on trust.
        if (objectAnswer) {
            *objectAnswer = value;
        } else {
            ObjectReference reference = makeObjectReference(value);
            std::memcpy(data, &reference, sizeof reference);
        }
    };
    const HALObjectRecord* object = m_store.object(objectID);
    if (!object)
        return kAudioHardwareBadObjectError;
    const AudioObjectPropertySelector selector = address.mSelector;

    // Translations: the property data is an AudioValueTranslation whose input
    // and output the caller owns.
    const bool translation = (objectID == kAudioObjectSystemObject && (selector == kFourCC("duid") || selector == kFourCC("bidp")))
        || (selector == kFourCC("lscn") && qualifierSize == 0);
    // A source name can be asked for in two ways: with no qualifier the data is a translation
    // record, handled here; with a qualifier the source ID is the qualifier and the name comes
    // back directly, handled further down.
    if (translation) {
        if (selector == kFourCC("lscn") && !m_store.find(objectID, {kFourCC("ssc#"), address.mScope, 0}))
            return kAudioHardwareUnknownPropertyError;
        if (!data) {
            *size = sizeof(AudioValueTranslation);
            return kAudioHardwareNoError;
        }
        if (*size < sizeof(AudioValueTranslation))
            return kAudioHardwareBadPropertySizeError;
        // A local copy, since the caller's data may be unaligned. Results go through the pointers
        // in the record, so the record itself is not written back.
        AudioValueTranslation record;
        std::memcpy(&record, data, sizeof record);
        if (selector == kFourCC("lscn")) {
            if (record.mInputDataSize != sizeof(UInt32) || !record.mInputData || record.mOutputDataSize != sizeof(ObjectReference)
                || !record.mOutputData)
                return kAudioHardwareBadPropertySizeError;
            UInt32 sourceID;
            std::memcpy(&sourceID, record.mInputData, sizeof sourceID);
            // The names are kept under the source ID in place of an element. For an ID that has no
            // name the record is well formed, so the answer is "nope" rather than a size error.
            auto name = object->qualified.find({selector, address.mScope, sourceID});
            if (name == object->qualified.end())
                return kAudioHardwareIllegalOperationError;
            ObjectReference reference = makeObjectReference(name->second);
            std::memcpy(record.mOutputData, &reference, sizeof reference);
        } else {
            if (record.mInputDataSize != sizeof(ObjectReference) || !record.mInputData || record.mOutputDataSize != sizeof(AudioObjectID)
                || !record.mOutputData)
                return kAudioHardwareBadPropertySizeError;
            // Borrowed: the caller keeps its reference to the key. A null key or one that is not a
            // string finds nothing, which is not an error.
            const Value* key = borrowObjectReference(record.mInputData);
            AudioObjectID found = kAudioObjectUnknown;
            if (key && key->string()) {
                const bool byUID = selector == kFourCC("duid");
                for (AudioObjectID id : m_store.objectsOfClass({byUID ? kAudioDeviceClassID : kAudioPlugInClassID})) {
                    const StoredProperty* property = m_store.find(id, {byUID ? kFourCC("uid ") : kFourCC("piid"), kGlobal, 0});
                    if (property && property->object && property->object->string() && *property->object->string() == *key->string()) {
                        found = id;
                        break;
                    }
                }
            }
            // An unknown UID or bundle ID still succeeds and writes kAudioObjectUnknown, so
            // callers must check the ID and not just the status.
            std::memcpy(record.mOutputData, &found, sizeof found);
        }
        *size = sizeof(AudioValueTranslation);
        return kAudioHardwareNoError;
    }

    // Qualified reads.
    if (selector == kFourCC("lscn") || (objectID == kAudioObjectSystemObject && selector == kFourCC("id2p"))) {
        // The qualifier is required even when only the size is asked for.
        if (qualifierSize != sizeof(UInt32) || !qualifier)
            return kAudioHardwareBadPropertySizeError;
        UInt32 key;
        std::memcpy(&key, qualifier, sizeof key);
        if (selector == kFourCC("id2p")) {
            if (!data) {
                *size = sizeof(AudioObjectID);
                return kAudioHardwareNoError;
            }
            if (*size < sizeof(AudioObjectID))
                return kAudioHardwareBadPropertySizeError;
            AudioObjectID found = kAudioObjectUnknown;
            for (AudioObjectID id : m_store.objectsOfClass({kAudioProcessClassID})) {
                // An absent "ppid" gives an empty optional, which equals no number, so such a
                // process is passed over. The key's bits are taken as signed, as process IDs are.
                // No match leaves 0 and still succeeds.
                if (scalarOf<SInt32>(m_store.find(id, {kFourCC("ppid"), kGlobal, 0})) == SInt32(key)) {
                    found = id;
                    break;
                }
            }
            std::memcpy(data, &found, sizeof found);
            *size = sizeof(AudioObjectID);
            return kAudioHardwareNoError;
        }
        auto name = object->qualified.find({selector, address.mScope, key});
        if (name == object->qualified.end()) {
            if (address.mScope != kGlobal)
                return kAudioHardwareUnknownPropertyError;
            return kAudioHardwareUnknownPropertyError;
        }
        if (!data) {
            *size = sizeof(ObjectReference);
            return kAudioHardwareNoError;
        }
        if (*size < sizeof(ObjectReference))
            return kAudioHardwareBadPropertySizeError;
        answerObject(name->second);
        *size = sizeof(ObjectReference);
        return kAudioHardwareNoError;
    }

    // The stream usage of one IO procedure, named in the data's first 8 bytes.
    if (selector == kFourCC("suse") && address.mScope != kGlobal) {
        const std::vector<AudioObjectID> streams = HALDeviceBuilder::streams(m_store, objectID, address.mScope == kAudioObjectPropertyScopeInput);
        if (!m_store.find(objectID, {kFourCC("stm#"), address.mScope, 0}))
            return kAudioHardwareUnknownPropertyError;
        // The header and one flag per stream: two streams need 12 + 4 * 2 = 20 bytes.
        const UInt32 needed = UInt32(kAudioHardwareIOProcStreamUsageHeaderSize + 4 * streams.size());
        if (!data) {
            *size = needed;
            return kAudioHardwareNoError;
        }
        if (*size < needed)
            return kAudioHardwareBadPropertySizeError;
        // The data is input as well as output here: its first 8 bytes name the procedure and must
        // be read before anything is written. They are left in place, so the caller gets a
        // complete record back.
        void* procID = nullptr;
        std::memcpy(&procID, data, sizeof procID);
        std::vector<UInt32> usage;
        if (!m_io->streamUsage(objectID, procID, address.mScope == kAudioObjectPropertyScopeInput, usage))
            return kAudioHardwareIllegalOperationError;
        // The engine may know of fewer flags than there are streams. The missing ones are filled
        // with 1, so a stream is on unless it was turned off.
        usage.resize(streams.size(), 1);
        auto* bytes = static_cast<uint8_t*>(data);
        UInt32 count = UInt32(streams.size());
        std::memcpy(bytes + 8, &count, sizeof count);
        if (!usage.empty())
            std::memcpy(bytes + kAudioHardwareIOProcStreamUsageHeaderSize, usage.data(), 4 * usage.size());
        *size = needed;
        return kAudioHardwareNoError;
    }

    // Lives in the function's scope because `property` points into it for the rest of the read. A
    // stored property is found first and so hides a computed one at the same address.
    std::optional<StoredProperty> computed;
    const StoredProperty* property = m_store.find(objectID, address);
    if (!property) {
        computed = dynamicProperty(objectID, address);
        if (!computed)
            return kAudioHardwareUnknownPropertyError;
        property = &*computed;
    }
    const UInt32 needed = property->size();
    if (!data) {
        *size = needed;
        return kAudioHardwareNoError;
    }
    if (*size < needed)
        return kAudioHardwareBadPropertySizeError;
    // An empty list has needed == 0 and skips the copy, as its bytes may have a null data(); the
    // call still succeeds with size 0.
    if (property->object) {
        answerObject(*property->object);
    } else if (needed) {
        std::memcpy(data, property->bytes.data(), needed);
    }
    *size = needed;
    return kAudioHardwareNoError;
}

OSStatus HAL::setPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32, const void*,
    UInt32 size, const void* data)
{
    OSStatus status;
    // Collected under m_lock and delivered after it is released, because listeners commonly read
    // the changed property straight back and that takes the lock again.
    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        ++m_callCounts[{objectID, address.mSelector, HALCall::SetData}];
        if (auto injected = takeInjection(objectID, address.mSelector, HALCall::SetData))
            status = *injected;
        else
            status = writeLocked(objectID, address, size, data, notifications);
    }
    // The call is recorded before its consequences are announced, so an observer sees the write
    // first and then whatever calls the listeners make.
    finishCall({objectID, address, HALCall::SetData, status});
    deliver(std::move(notifications));
    return status;
}

void HAL::storeLocked(AudioObjectID objectID, const AudioObjectPropertyAddress& address, StoredProperty property,
    Notifications& notifications)
{
    // An object that has gone meanwhile is ignored, which lets callers work from lists of IDs
    // without checking each one.
    HALObjectRecord* object = m_store.object(objectID);
    if (!object)
        return;
    StoredProperty* existing = m_store.find(objectID, address);
    if (existing) {
        // A new value does not change who may write the property: the permission and the scripted
        // write status carry over from the old one. Without this, one write would make a settable
        // property read-only.
        property.settable = existing->settable;
        property.writeStatus = existing->writeStatus;
        // Storing an equal value is silent. This also lets the refresh and repair methods store
        // their results unconditionally and announce just the real changes.
        if (sameValue(*existing, property))
            return;
        *existing = std::move(property);
    } else {
        object->properties[PropertyKey::of(address)] = std::move(property);
    }
    addNotification(notifications, objectID, address);
    // However the default output changed (a write, a script, a repair after an unplug), those who follow it move.
    if (objectID == kAudioObjectSystemObject && address.mSelector == defaultSelector(DefaultDevice::Output))
        followDefaultOutputLocked(notifications);
}

void HAL::followDefaultOutputLocked(Notifications& notifications)
{
    const AudioObjectID output
        = scalarOf<UInt32>(m_store.find(kAudioObjectSystemObject, {defaultSelector(DefaultDevice::Output), kGlobal, 0})).value_or(0);
    const std::vector<UInt32> outputs = output ? std::vector<UInt32> {output} : std::vector<UInt32> {};
    // Rebuilds both lists of each follower. With input device 5 and default output 7, the output
    // list becomes {7} and the global one {5, 7}; a device used both ways is listed once, and with
    // no default output the lists are {} and {5}. These stores go to process objects, so they do
    // not lead back here.
    for (AudioObjectID process : m_followingDefaultOutput) {
        std::vector<UInt32> all = uint32sOf(m_store.find(process, {kFourCC("pdv#"), kAudioObjectPropertyScopeInput, 0}));
        if (output && std::find(all.begin(), all.end(), output) == all.end())
            all.push_back(output);
        storeLocked(process, {kFourCC("pdv#"), kAudioObjectPropertyScopeOutput, 0}, Store::uint32Array(outputs), notifications);
        storeLocked(process, {kFourCC("pdv#"), kGlobal, 0}, Store::uint32Array(all), notifications);
    }
}

bool HAL::canBeDefaultLocked(DefaultDevice role, AudioObjectID device) const
{
    // Decides for property writes, for scripts and for repairs alike, so a role cannot be given to
    // a device by one route that another refuses. An ID with no object is simply refused, which
    // repairDefaultsLocked() relies on for a device that was removed.
    const HALObjectRecord* object = m_store.object(device);
    // An aggregate has its own class with the device class as its base, hence the second test.
    if (!object || (object->classID != kAudioDeviceClassID && object->baseClassID != kAudioDeviceClassID))
        return false;
    // Sound effects are an output role: the device needs an output stream and its "sflt" flag is
    // read in the output scope. A missing flag counts as 0, a refusal.
    const AudioObjectPropertyScope scope = role == DefaultDevice::Input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
    if (HALDeviceBuilder::streams(m_store, device, role == DefaultDevice::Input).empty())
        return false;
    if (scalarOf<UInt32>(m_store.find(device, {kFourCC("hidn"), kGlobal, 0})).value_or(0))
        return false;
    if (role == DefaultDevice::SoundEffects)
        return scalarOf<UInt32>(m_store.find(device, {kFourCC("sflt"), scope, 0})).value_or(0) != 0;
    return scalarOf<UInt32>(m_store.find(device, {kFourCC("dflt"), scope, 0})).value_or(0) != 0;
}

OSStatus HAL::writeLocked(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 size, const void* data,
    Notifications& notifications)
{
    // The checks run in a fixed order that decides which status a doubly wrong write gets: object,
    // existence, permission, scripted status, size, then the value itself. Nothing is stored until
    // the value has passed, so a refused write leaves no trace.
    HALObjectRecord* object = m_store.object(objectID);
    if (!object)
        return kAudioHardwareBadObjectError;
    const AudioObjectPropertySelector selector = address.mSelector;

    // Stream usage belongs to one IO procedure and is kept by the engine, so there is no stored
    // property to find and no notification to make.
    if (selector == kFourCC("suse") && address.mScope != kGlobal) {
        if (!m_store.find(objectID, {kFourCC("stm#"), address.mScope, 0}))
            return kAudioHardwareUnknownPropertyError;
        if (size < kAudioHardwareIOProcStreamUsageHeaderSize || !data)
            return kAudioHardwareBadPropertySizeError;
        const auto* bytes = static_cast<const uint8_t*>(data);
        void* procID = nullptr;
        UInt32 count = 0;
        std::memcpy(&procID, bytes, sizeof procID);
        std::memcpy(&count, bytes + 8, sizeof count);
        const size_t streams = HALDeviceBuilder::streams(m_store, objectID, address.mScope == kAudioObjectPropertyScopeInput).size();
        // The count must equal the streams of that side, while extra bytes at the end are
        // tolerated. The product is computed as size_t so that a large count cannot wrap to a
        // small one.
        if (count != streams || size < kAudioHardwareIOProcStreamUsageHeaderSize + 4 * size_t(count))
            return kAudioHardwareBadPropertySizeError;
        std::vector<UInt32> usage(count);
        if (count)
            std::memcpy(usage.data(), bytes + kAudioHardwareIOProcStreamUsageHeaderSize, 4 * size_t(count));
        if (!m_io->setStreamUsage(objectID, procID, address.mScope == kAudioObjectPropertyScopeInput, std::move(usage)))
            return kAudioHardwareIllegalOperationError;
        return kAudioHardwareNoError;
    }

    StoredProperty* property = m_store.find(objectID, address);
    // A computed list exists but cannot be written, so it gets "nope"; an address that neither
    // lookup knows gets "who?".
    if (!property)
        return dynamicProperty(objectID, address) ? kAudioHardwareIllegalOperationError : kAudioHardwareUnknownPropertyError;
    if (!property->settable)
        return kAudioHardwareIllegalOperationError;
    // A scripted refusal comes before the size and value checks, so it holds for any write to the
    // property. Zero lets the write go on.
    if (property->writeStatus)
        return property->writeStatus;
    // Stricter than a read: the size must match exactly, where a read accepts a larger buffer.
    if (!data || size != property->size())
        return kAudioHardwareBadPropertySizeError;

    if (property->object) {
        // The caller keeps its reference; the store gets a value of its own from it.
        const Value* value = borrowObjectReference(data);
        if (!value)
            return kAudioHardwareIllegalOperationError;
        storeLocked(objectID, address, Store::object(*value), notifications);
        return kAudioHardwareNoError;
    }

    if (objectID == kAudioObjectSystemObject) {
        for (DefaultDevice role : {DefaultDevice::Input, DefaultDevice::Output, DefaultDevice::SoundEffects}) {
            if (selector != defaultSelector(role))
                continue;
            // Writing 0 is refused like any unsuitable device, so a caller cannot clear a role;
            // only a repair that finds no candidate does that.
            AudioObjectID device = *readValue<UInt32>(size, data);
            if (!canBeDefaultLocked(role, device))
                return kAudioHardwareIllegalOperationError;
            storeLocked(objectID, address, Store::scalar(device), notifications);
            return kAudioHardwareNoError;
        }
    }

    const AudioObjectPropertyScope scope = address.mScope;
    const AudioObjectPropertyElement element = address.mElement;
    if (selector == kFourCC("nsrt")) {
        Float64 rate = *readValue<Float64>(size, data);
        const StoredProperty* ranges = m_store.find(objectID, {kFourCC("nsr#"), kGlobal, 0});
        bool supported = false;
        if (ranges && !ranges->object) {
            for (size_t offset = 0; offset + sizeof(AudioValueRange) <= ranges->bytes.size(); offset += sizeof(AudioValueRange)) {
                AudioValueRange range;
                std::memcpy(&range, ranges->bytes.data() + offset, sizeof range);
                // With ranges {44100, 44100} and {48000, 48000}, a rate of 48000 is taken and
                // 46000 is not. A trailing piece shorter than a range is never read.
                supported = supported || (rate >= range.mMinimum && rate <= range.mMaximum);
            }
        }
        // NaN already fails both comparisons above; the finite test is for infinity, which a range
        // without a finite maximum would admit.
        if (!supported || !std::isfinite(rate))
            return kAudioHardwareIllegalOperationError;
        // Stored at the global address whatever scope the caller used. The actual rate "asrt"
        // follows at once, so a reader does not see the two apart.
        storeLocked(objectID, {selector, kGlobal, 0}, Store::float64(rate), notifications);
        storeLocked(objectID, {kFourCC("asrt"), kGlobal, 0}, Store::float64(rate), notifications);
        for (bool input : {true, false}) {
            for (AudioObjectID stream : HALDeviceBuilder::streams(m_store, objectID, input)) {
                // Both the physical and the virtual format of each stream carry the rate, on both
                // sides. Only that member is changed, and each format that changes gives its
                // stream a notification.
                for (AudioObjectPropertySelector format : {kFourCC("pft "), kFourCC("sfmt")}) {
                    if (auto description = scalarOf<AudioStreamBasicDescription>(m_store.find(stream, {format, kGlobal, 0}))) {
                        description->mSampleRate = rate;
                        storeLocked(stream, {format, kGlobal, 0}, Store::record(*description), notifications);
                    }
                }
            }
        }
        return kAudioHardwareNoError;
    }
    if (selector == kFourCC("fsiz")) {
        UInt32 frames = *readValue<UInt32>(size, data);
        auto range = scalarOf<AudioValueRange>(m_store.find(objectID, {kFourCC("fsz#"), kGlobal, 0}));
        // Both ends are allowed. A device without a "fsz#" range refuses every size.
        if (!range || frames < range->mMinimum || frames > range->mMaximum)
            return kAudioHardwareIllegalOperationError;
        storeLocked(objectID, {selector, kGlobal, 0}, Store::scalar(frames), notifications);
        for (bool input : {true, false}) {
            const AudioObjectPropertyScope sideScope = input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
            const StoredProperty* layout = m_store.find(objectID, {kFourCC("slay"), sideScope, 0});
            if (!layout || layout->object)
                continue;
            // Edited as a copy, because storeLocked() compares it with the stored list to see
            // whether anything changed; editing in place would make the two equal and lose the
            // notification.
            StoredProperty resized = *layout;
            std::vector<AudioObjectID> streams = HALDeviceBuilder::streams(m_store, objectID, input);
            for (size_t index = 0; index < streams.size(); ++index) {
                // Buffer 1 starts at 8 + 16 = 24 and its byte size at 28. The bounds test ends the
                // loop when the stored list has fewer buffers than the side has streams.
                size_t offset = kAudioBufferListHeaderSize + index * sizeof(AudioBuffer);
                if (offset + sizeof(AudioBuffer) > resized.bytes.size())
                    break;
                auto format = scalarOf<AudioStreamBasicDescription>(m_store.find(streams[index], {kFourCC("sfmt"), kGlobal, 0}));
                // For example 512 frames of 8 bytes give 4096. A stream without a readable format
                // gets 0.
                UInt32 bytes = frames * (format ? format->mBytesPerFrame : 0);
                std::memcpy(resized.bytes.data() + offset + offsetof(AudioBuffer, mDataByteSize), &bytes, sizeof bytes);
            }
            storeLocked(objectID, {kFourCC("slay"), sideScope, 0}, std::move(resized), notifications);
        }
        return kAudioHardwareNoError;
    }
    if (selector == kFourCC("volm") || selector == kFourCC("vold") || selector == kFourCC("lcsv") || selector == kFourCC("lcdv")) {
        Float32 value = *readValue<Float32>(size, data);
        // Refused here because clamping does not remove a NaN, which would then be stored and
        // spread to the decibel value.
        if (!std::isfinite(value))
            return kAudioHardwareIllegalOperationError;
        // A control and its device property are one value seen from two objects.
        AudioObjectID device = objectID;
        AudioObjectID control = 0;
        AudioObjectPropertyScope controlScope = scope;
        AudioObjectPropertyElement controlElement = element;
        // Whichever object was written, the goal is the same four facts: device, control, scope
        // and element. A control knows its device as its owner and its place from "cscp" and
        // "celm"; a device has to search the controls it owns for the one at its own scope and
        // element, and may have none.
        if (object->classID == kAudioVolumeControlClassID) {
            control = objectID;
            device = object->owner;
            controlScope = scalarOf<UInt32>(m_store.find(objectID, {kFourCC("cscp"), kGlobal, 0})).value_or(0);
            controlElement = scalarOf<UInt32>(m_store.find(objectID, {kFourCC("celm"), kGlobal, 0})).value_or(0);
        } else {
            for (AudioObjectID id : m_store.objectsOwnedBy(objectID)) {
                const HALObjectRecord* candidate = m_store.object(id);
                if (candidate->classID == kAudioVolumeControlClassID
                    && scalarOf<UInt32>(m_store.find(id, {kFourCC("cscp"), kGlobal, 0})) == scope
                    && scalarOf<UInt32>(m_store.find(id, {kFourCC("celm"), kGlobal, 0})) == element)
                    control = id;
            }
        }
        // Used when the device states no range of its own for this scope and element.
        auto range = scalarOf<AudioValueRange>(m_store.find(device, {kFourCC("vdb#"), controlScope, controlElement}))
                         .value_or(AudioValueRange {-64.0, 0.0});
        const bool decibels = selector == kFourCC("vold") || selector == kFourCC("lcdv");
        // Scalars outside 0 to 1 are clamped, not refused: 1.5 is stored as 1.0.
        Float32 scalar = decibels ? HALDeviceBuilder::scalarForDecibels(value, range) : std::clamp(value, 0.0f, 1.0f);
        // Worked out again from the scalar even when decibels were written, so that the stored
        // pair always belongs together and the reading may differ slightly from the value asked
        // for.
        Float32 db = HALDeviceBuilder::decibelsForScalar(scalar, range);
        // Both units are stored on both objects, so a listener hears of the change through
        // whichever property it watches. A device without a volume property at this place is
        // skipped rather than given one.
        if (m_store.find(device, {kFourCC("volm"), controlScope, controlElement})) {
            storeLocked(device, {kFourCC("volm"), controlScope, controlElement}, Store::float32(scalar), notifications);
            storeLocked(device, {kFourCC("vold"), controlScope, controlElement}, Store::float32(db), notifications);
        }
        if (control) {
            storeLocked(control, {kFourCC("lcsv"), kGlobal, 0}, Store::float32(scalar), notifications);
            storeLocked(control, {kFourCC("lcdv"), kGlobal, 0}, Store::float32(db), notifications);
        }
        return kAudioHardwareNoError;
    }
    if (selector == kFourCC("mute") || selector == kFourCC("bcvl") || selector == kFourCC("span") || selector == kFourCC("spcv")) {
        const bool mute = selector == kFourCC("mute") || selector == kFourCC("bcvl");
        StoredProperty value;
        if (mute) {
            // Any nonzero value is stored as 1, so writing 5 to something already muted changes
            // nothing and tells nobody.
            value = Store::scalar(*readValue<UInt32>(size, data) ? 1 : 0);
        } else {
            Float32 pan = *readValue<Float32>(size, data);
            if (!std::isfinite(pan))
                return kAudioHardwareIllegalOperationError;
            // Clamped like a volume, with 0 fully left, 0.5 in the middle and 1 fully right.
            value = Store::float32(std::clamp(pan, 0.0f, 1.0f));
        }
        const AudioObjectPropertySelector deviceSelector = mute ? kFourCC("mute") : kFourCC("span");
        const AudioObjectPropertySelector controlSelector = mute ? kFourCC("bcvl") : kFourCC("spcv");
        const AudioClassID controlClass = mute ? kAudioMuteControlClassID : kAudioStereoPanControlClassID;
        AudioObjectID device = objectID;
        AudioObjectPropertyScope sideScope = scope;
        // A write to the control is turned into one to its owner and side, so both directions
        // share the code below. The element is not carried over: mute and pan are kept on the main
        // element alone.
        if (object->classID == controlClass) {
            device = object->owner;
            sideScope = scalarOf<UInt32>(m_store.find(objectID, {kFourCC("cscp"), kGlobal, 0})).value_or(0);
        }
        if (m_store.find(device, {deviceSelector, sideScope, 0}))
            storeLocked(device, {deviceSelector, sideScope, 0}, value, notifications);
        // Reaches every matching control of that side, including the one that was written, since
        // nothing has been stored on it yet.
        for (AudioObjectID id : m_store.objectsOwnedBy(device)) {
            if (m_store.object(id)->classID == controlClass && scalarOf<UInt32>(m_store.find(id, {kFourCC("cscp"), kGlobal, 0})) == sideScope)
                storeLocked(id, {controlSelector, kGlobal, 0}, value, notifications);
        }
        return kAudioHardwareNoError;
    }
    if (selector == kFourCC("ssrc")) {
        UInt32 source = *readValue<UInt32>(size, data);
        // The source must be one the same scope lists. A valid one falls through to the plain
        // store below.
        std::vector<UInt32> sources = uint32sOf(m_store.find(objectID, {kFourCC("ssc#"), scope, 0}));
        if (std::find(sources.begin(), sources.end(), source) == sources.end())
            return kAudioHardwareIllegalOperationError;
    }

    // Properties without side effects are stored as the bytes given. The size was checked above,
    // and storeLocked() keeps the permission, which this fresh property does not carry.
    StoredProperty replacement;
    replacement.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    storeLocked(objectID, address, std::move(replacement), notifications);
    return kAudioHardwareNoError;
}

OSStatus HAL::addListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
    void* clientData)
{
    if (!objectExists(objectID))
        return kAudioHardwareBadObjectError;
    return m_listeners->add(objectID, address, proc, clientData);
}

OSStatus HAL::removeListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
    void* clientData)
{
    // No check that the object exists, unlike adding: a listener must still be removable after its
    // device has gone.
    return m_listeners->remove(objectID, address, proc, clientData);
}

OSStatus HAL::addListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address, std::shared_ptr<dispatch::Queue> queue,
    AudioObjectPropertyListenerBlock block)
{
    if (!objectExists(objectID))
        return kAudioHardwareBadObjectError;
    return m_listeners->addBlock(objectID, address, std::move(queue), std::move(block));
}

OSStatus HAL::removeListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    const std::shared_ptr<dispatch::Queue>& queue, const AudioObjectPropertyListenerBlock& block)
{
    return m_listeners->removeBlock(objectID, address, queue, block);
}

void HAL::settleNotifications()
{
    m_listeners->settle();
}

OSStatus HAL::createIOProc(AudioObjectID device, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOProcID* procID)
{
    // The IO calls go to the engine without m_lock held here, as the engine has a reference to
    // this HAL and uses its methods, which lock for themselves.
    return m_io->create(device, proc, clientData, procID);
}

OSStatus HAL::createIOBlock(AudioDeviceIOProcID* procID, AudioObjectID device, std::shared_ptr<dispatch::Queue> queue,
    AudioDeviceIOBlock block)
{
    return m_io->createWithBlock(procID, device, std::move(queue), std::move(block));
}

OSStatus HAL::destroyIOProc(AudioObjectID device, AudioDeviceIOProcID procID)
{
    return m_io->destroy(device, procID);
}

OSStatus HAL::startIO(AudioObjectID device, AudioDeviceIOProcID procID)
{
    return m_io->start(device, procID);
}

OSStatus HAL::stopIO(AudioObjectID device, AudioDeviceIOProcID procID)
{
    return m_io->stop(device, procID);
}

OSStatus HAL::createProcessTap(const TapDescription& tap, std::string_view deviceUID, AudioObjectID* tapID)
{
    if (!tapID)
        return kAudioHardwareIllegalOperationError;
    // An empty UID means a tap tied to no device. A UID that is given but not found is an error,
    // so a misspelt one does not quietly give a tap of another kind.
    const AudioObjectID device = deviceUID.empty() ? kAudioObjectUnknown : deviceForUID(deviceUID);
    if (!deviceUID.empty() && !device)
        return kAudioHardwareBadDeviceError;
    // A tap of one output stream carries every channel of that stream, in order; only a mixdown is stereo and a
    // mono tap one channel, as the caller's format says.
    TapDescription made = tap;
    const nlohmann::json* described = tap.description && tap.description->is_object() ? &*tap.description : nullptr;
    // A flag that is missing or not a boolean counts as false. `described` may be null, so it has
    // to be tested before this is called, as the condition below does.
    const auto flag = [&](const char* key) {
        const auto found = described->find(key);
        return found != described->end() && found->is_boolean() && found->get<bool>();
    };
    if (device && described && !flag("isMixdown") && !flag("isMono")) {
        const auto stream = described->find("stream");
        const std::vector<UInt32> streams = streamChannels(device, false);
        // The index must be an unsigned number within the device's output streams, and the stream
        // must have channels; otherwise the tap keeps the format its caller gave.
        if (stream != described->end() && stream->is_number_unsigned() && stream->get<uint64_t>() < streams.size()
            && streams[stream->get<size_t>()] > 0) {
            const UInt32 channels = streams[stream->get<size_t>()];
            made.format.mChannelsPerFrame = channels;
            // Four bytes per 32-bit sample: a stream of six channels makes frames of 24 bytes. The
            // three members are changed together, since a frame size that disagrees with the
            // channel count would misplace every sample after the first frame.
            made.format.mBytesPerFrame = 4 * channels;
            made.format.mBytesPerPacket = 4 * channels;
        }
    }
    *tapID = addTap(made);
    return kAudioHardwareNoError;
}

OSStatus HAL::destroyProcessTap(AudioObjectID tap)
{
    return removeTap(tap) ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

OSStatus HAL::createAggregateDevice(const foundation::Dictionary& description, unsigned channelDelay, AudioObjectID* device)
{
    return makeAggregateDevice(*this, description, channelDelay, device);
}

OSStatus HAL::destroyAggregateDevice(AudioObjectID device)
{
    // Plain devices cannot be destroyed this way. An unknown ID has class 0 and gets the same
    // answer.
    if (objectClass(device) != kAudioAggregateDeviceClassID)
        return kAudioHardwareBadDeviceError;
    return removeDevice(device) ? kAudioHardwareNoError : kAudioHardwareBadDeviceError;
}

void HAL::setRecording(AudioObjectID device, bool recording)
{
    m_io->setRecording(device, recording);
}

std::vector<RecordedCycle> HAL::takeRecording(AudioObjectID device)
{
    return m_io->takeRecording(device);
}

std::vector<Float32> HAL::renderPlayback(AudioObjectID device, std::span<const AudioObjectID> processes, bool leavingOutMuted,
    uint32_t frames, uint64_t firstFrame, double sampleRate)
{
    // Written as !(sampleRate > 0) so that NaN is refused along with zero and negative rates. An
    // empty result means the request was refused; the frame limit bounds the allocation below.
    if (frames > kMaxRenderedFrames || !(sampleRate > 0) || !std::isfinite(sampleRate))
        return {};
    // One sample per frame. It starts as silence, so frames in which nothing plays come back as
    // zeros.
    std::vector<Float32> rendered(frames, 0.0f);
    m_playback->addProcessesOutput(device, processes, leavingOutMuted, rendered.data(), frames, firstFrame, sampleRate);
    return rendered;
}

void HAL::finishCall(const HALCallRecord& record)
{
    // The observer is copied under the lock and called without it, so it may make property calls
    // or replace itself while it runs.
    std::function<void(const HALCallRecord&)> observer;
    {
        std::lock_guard lock(m_lock);
        observer = m_callObserver;
    }
    if (observer)
        observer(record);
}

void HAL::deliver(Notifications notifications)
{
    // Must be called without m_lock: listeners and observers are free to call back into the HAL.
    // The observers are copied first for the same reason, so one of them may add or remove
    // observers while it is being called.
    if (notifications.empty())
        return;
    std::vector<std::function<void(AudioObjectID, const std::vector<AudioObjectPropertyAddress>&)>> observers;
    {
        std::lock_guard lock(m_observersLock);
        for (const auto& [token, observer] : m_observers)
            observers.push_back(observer);
    }
    for (Notification& notification : notifications) {
        m_listeners->notify(notification.objectID, notification.addresses);
        for (const auto& observer : observers)
            observer(notification.objectID, notification.addresses);
    }
}

// MARK: - Scripting

AudioObjectID HAL::addDeviceLocked(const DeviceDescription& device)
{
    // Playback learns which taps an aggregate contains here, so every route that adds a device has
    // to pass through this method and not call the builder itself.
    const AudioObjectID id = HALDeviceBuilder::addDevice(m_store, m_plugIn, device);
    if (device.aggregate && device.aggregate->composition)
        m_playback->setAggregateTaps(id, HALPlayback::tapUIDsOf(*device.aggregate->composition));
    return id;
}

void HAL::notifySystemListsLocked(Notifications& notifications, std::initializer_list<const char*> selectors)
{
    for (const char* selector : selectors) {
        // kFourCC takes an array of five characters, which a pointer from the list is not, so the
        // code is copied into one. Each selector must have at least four characters.
        const char code[5] = {selector[0], selector[1], selector[2], selector[3], 0};
        addNotification(notifications, kAudioObjectSystemObject, {kFourCC(code), kGlobal, 0});
    }
}

void HAL::refreshAggregatesLocked(Notifications& notifications)
{
    // "grup" holds the UIDs an aggregate was made with and does not change here; "agrp" is the
    // list of those present now, as object IDs in the same order. For "grup" of {"a", "b"} with
    // "b" unplugged, "agrp" holds the ID of "a" alone, and gets that of "b" when it returns.
    for (AudioObjectID aggregate : m_store.objectsOfClass({kAudioAggregateDeviceClassID})) {
        const StoredProperty* full = m_store.find(aggregate, {kFourCC("grup"), kGlobal, 0});
        std::vector<UInt32> active;
        if (full && full->object && full->object->array()) {
            for (const Value& uid : *full->object->array()) {
                // An entry that is not a string, or names no present device, gives 0 and is left
                // out.
                if (AudioObjectID id = uid.string() ? [&] {
                        for (AudioObjectID candidate : m_store.objectsOfClass({kAudioDeviceClassID})) {
                            const StoredProperty* property = m_store.find(candidate, {kFourCC("uid "), kGlobal, 0});
                            if (property && property->object && property->object->string() && *property->object->string() == *uid.string())
                                return candidate;
                        }
                        return AudioObjectID(0);
                    }()
                                                    : 0)
                    active.push_back(id);
            }
        }
        storeLocked(aggregate, {kFourCC("agrp"), kGlobal, 0}, Store::uint32Array(active), notifications);
    }
}

void HAL::rejoinChosenDeviceLocked(AudioObjectID device, const std::string& uid, Notifications& notifications)
{
    // A process remembers the UIDs it was given even while the device is away, as a device that
    // returns has a new object. This puts the new ID back into the input and output lists that
    // named the UID, then into the global list once, even if both sides did.
    for (const auto& [process, chosen] : m_chosenDevices) {
        const auto& [inputs, outputs] = chosen;
        std::vector<UInt32> all = uint32sOf(m_store.find(process, {kFourCC("pdv#"), kGlobal, 0}));
        bool joined = false;
        for (const auto& [scope, uids] : {std::pair {kAudioObjectPropertyScopeInput, &inputs}, std::pair {kAudioObjectPropertyScopeOutput, &outputs}}) {
            if (std::find(uids->begin(), uids->end(), uid) == uids->end())
                continue;
            std::vector<UInt32> devices = uint32sOf(m_store.find(process, {kFourCC("pdv#"), scope, 0}));
            if (std::find(devices.begin(), devices.end(), device) != devices.end())
                continue;
            devices.push_back(device);
            storeLocked(process, {kFourCC("pdv#"), scope, 0}, Store::uint32Array(devices), notifications);
            joined = true;
        }
        if (joined && std::find(all.begin(), all.end(), device) == all.end()) {
            all.push_back(device);
            storeLocked(process, {kFourCC("pdv#"), kGlobal, 0}, Store::uint32Array(all), notifications);
        }
    }
}

void HAL::repairDefaultsLocked(Notifications& notifications)
{
    for (DefaultDevice role : {DefaultDevice::Input, DefaultDevice::Output, DefaultDevice::SoundEffects}) {
        const AudioObjectPropertyAddress address {defaultSelector(role), kGlobal, 0};
        AudioObjectID current = scalarOf<UInt32>(m_store.find(kAudioObjectSystemObject, address)).value_or(0);
        // A role that still has a suitable device is left alone, so plugging in another device
        // does not take it over.
        if (canBeDefaultLocked(role, current))
            continue;
        AudioObjectID replacement = 0;
        // The sound-effects role follows the default output when it can.
        if (role == DefaultDevice::SoundEffects) {
            // The output role comes earlier in the loop, so this reads the already repaired
            // default output.
            AudioObjectID output = scalarOf<UInt32>(m_store.find(kAudioObjectSystemObject, {kFourCC("dOut"), kGlobal, 0})).value_or(0);
            if (canBeDefaultLocked(role, output))
                replacement = output;
        }
        for (AudioObjectID device : m_store.objectsOfClass({kAudioDeviceClassID})) {
            // The first suitable device in the store's order is kept, as later ones find
            // `replacement` set. If there is none, the role becomes 0.
            if (!replacement && canBeDefaultLocked(role, device))
                replacement = device;
        }
        storeLocked(kAudioObjectSystemObject, address, Store::scalar(replacement), notifications);
    }
}

AudioObjectID HAL::addDevice(const DeviceDescription& device)
{
    Notifications notifications;
    AudioObjectID id;
    {
        std::lock_guard lock(m_lock);
        id = addDeviceLocked(device);
        // The device must be in the store before any of this. The defaults come last: a role that
        // was empty may now go to the new device, which in turn moves the processes that follow
        // the output.
        refreshAggregatesLocked(notifications);
        rejoinChosenDeviceLocked(id, device.uid, notifications);
        notifySystemListsLocked(notifications, {"dev#", "ownd"});
        // The plug-in answers a "dev#" of its own from the same objects, so its listeners need
        // telling as well as the system object's.
        addNotification(notifications, m_plugIn, {kFourCC("dev#"), kGlobal, 0});
        repairDefaultsLocked(notifications);
    }
    deliver(std::move(notifications));
    return id;
}

Result<AudioObjectID> HAL::addDriverDevice(std::string_view device)
{
    auto world = AudioWorldReader::readDevice(device);
    if (!world)
        return world.error();
    // addDevice() does not compare UIDs, so the check belongs here. Lookups by UID stop at the
    // first match, and a second device of that name would be out of their reach.
    if (deviceForUID(world->uid))
        return Error {"HAL", 4, "a device with the UID \"" + world->uid + "\" is there already"};
    return addDevice(*world);
}

bool HAL::removeDevice(AudioObjectID device)
{
    if (!objectExists(device) || !(objectClass(device) == kAudioDeviceClassID || objectClass(device) == kAudioAggregateDeviceClassID))
        return false;
    // The engine and playback are told first, outside m_lock and while the device's objects still
    // exist.
    m_io->deviceRemoved(device);
    Notifications notifications;
    m_playback->deviceRemoved(device);
    {
        std::lock_guard lock(m_lock);
        // Streams and controls go with their device; otherwise they would remain in the table with
        // an owner that no longer exists.
        for (AudioObjectID owned : m_store.objectsOwnedBy(device))
            m_store.erase(owned);
        m_store.erase(device);
        for (AudioObjectID process : m_store.objectsOfClass({kAudioProcessClassID})) {
            for (AudioObjectPropertyScope scope : {kAudioObjectPropertyScopeInput, kAudioObjectPropertyScopeOutput, kGlobal}) {
                std::vector<UInt32> devices = uint32sOf(m_store.find(process, {kFourCC("pdv#"), scope, 0}));
                // std::erase returns how many entries went, so lists that did not name the device
                // are not stored again. m_chosenDevices is left as it is, which lets the device
                // rejoin when it comes back under the same UID.
                if (std::erase(devices, device))
                    storeLocked(process, {kFourCC("pdv#"), scope, 0}, Store::uint32Array(devices), notifications);
            }
        }
        refreshAggregatesLocked(notifications);
        notifySystemListsLocked(notifications, {"dev#", "ownd"});
        addNotification(notifications, m_plugIn, {kFourCC("dev#"), kGlobal, 0});
        // Runs after the erasure, so canBeDefaultLocked() finds no object for a role the device
        // held and the role moves on.
        repairDefaultsLocked(notifications);
    }
    deliver(std::move(notifications));
    return true;
}

AudioObjectID HAL::addClockDevice(const ClockDeviceDescription& clock)
{
    Notifications notifications;
    AudioObjectID id;
    {
        std::lock_guard lock(m_lock);
        id = HALDeviceBuilder::addClockDevice(m_store, m_plugIn, clock);
        notifySystemListsLocked(notifications, {"clk#", "ownd"});
        addNotification(notifications, m_plugIn, {kFourCC("clk#"), kGlobal, 0});
    }
    deliver(std::move(notifications));
    return id;
}

AudioObjectID HAL::addProcess(const ProcessDescription& process)
{
    Notifications notifications;
    AudioObjectID id;
    {
        std::lock_guard lock(m_lock);
        // A UID with no present device is skipped here without an error; it is still remembered
        // below, and rejoinChosenDeviceLocked() adds the device if it appears.
        auto resolve = [&](const std::vector<std::string>& uids) {
            std::vector<AudioObjectID> ids;
            for (const std::string& uid : uids) {
                for (AudioObjectID device : m_store.objectsOfClass({kAudioDeviceClassID})) {
                    const StoredProperty* property = m_store.find(device, {kFourCC("uid "), kGlobal, 0});
                    if (property && property->object && property->object->string() && *property->object->string() == uid)
                        ids.push_back(device);
                }
            }
            return ids;
        };
        id = HALDeviceBuilder::addProcess(m_store, process, resolve(process.inputDeviceUIDs), resolve(process.outputDeviceUIDs));
        if (!process.inputDeviceUIDs.empty() || !process.outputDeviceUIDs.empty())
            m_chosenDevices[id] = {process.inputDeviceUIDs, process.outputDeviceUIDs};
        m_playback->setSignal(id, process.signal);
        if (process.followsDefaultOutput) {
            // Entered in the set first, because the call below goes through that set. Other
            // followers already have the right lists, so nothing is announced for them.
            m_followingDefaultOutput.insert(id);
            followDefaultOutputLocked(notifications);
        }
        notifySystemListsLocked(notifications, {"prs#", "ownd"});
    }
    deliver(std::move(notifications));
    return id;
}

bool HAL::removeProcess(AudioObjectID process)
{
    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        const HALObjectRecord* object = m_store.object(process);
        if (!object || object->classID != kAudioProcessClassID)
            return false;
        m_store.erase(process);
        // The side tables are keyed by object ID and have to be cleared with the object, or each
        // later device change would go on working for a process that has left.
        m_followingDefaultOutput.erase(process);
        m_chosenDevices.erase(process);
        m_playback->processRemoved(process);
        notifySystemListsLocked(notifications, {"prs#", "ownd"});
    }
    deliver(std::move(notifications));
    return true;
}

void HAL::setProcessRunning(AudioObjectID process, bool runningInput, bool runningOutput)
{
    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        const HALObjectRecord* object = m_store.object(process);
        if (!object || object->classID != kAudioProcessClassID)
            return;
        // Input only, output only and either one: running (false, true) stores 0, 1, 1. Each flag
        // that did not change stays silent.
        storeLocked(process, {kFourCC("piri"), kGlobal, 0}, Store::scalar(runningInput ? 1 : 0), notifications);
        storeLocked(process, {kFourCC("piro"), kGlobal, 0}, Store::scalar(runningOutput ? 1 : 0), notifications);
        storeLocked(process, {kFourCC("pir?"), kGlobal, 0}, Store::scalar(runningInput || runningOutput ? 1 : 0), notifications);
    }
    deliver(std::move(notifications));
}

AudioObjectID HAL::addTap(const TapDescription& tap)
{
    Notifications notifications;
    AudioObjectID id;
    {
        std::lock_guard lock(m_lock);
        id = HALDeviceBuilder::addTap(m_store, tap);
        notifySystemListsLocked(notifications, {"tps#", "ownd"});
    }
    deliver(std::move(notifications));
    return id;
}

bool HAL::removeTap(AudioObjectID tap)
{
    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        const HALObjectRecord* object = m_store.object(tap);
        if (!object || object->classID != kAudioTapClassID)
            return false;
        m_store.erase(tap);
        notifySystemListsLocked(notifications, {"tps#", "ownd"});
    }
    deliver(std::move(notifications));
    return true;
}

bool HAL::setDefaultDevice(DefaultDevice role, AudioObjectID device)
{
    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        // The same test as for a write to the property, but this route is neither counted nor open
        // to injected statuses, so a script can move a default without disturbing what it
        // measures.
        if (!canBeDefaultLocked(role, device))
            return false;
        storeLocked(kAudioObjectSystemObject, {defaultSelector(role), kGlobal, 0}, Store::scalar(device), notifications);
    }
    deliver(std::move(notifications));
    return true;
}

AudioObjectID HAL::defaultDevice(DefaultDevice role) const
{
    std::lock_guard lock(m_lock);
    return scalarOf<UInt32>(m_store.find(kAudioObjectSystemObject, {defaultSelector(role), kGlobal, 0})).value_or(0);
}

void HAL::renameDevice(AudioObjectID device, const std::string& name)
{
    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        if (!m_store.object(device))
            return;
        storeLocked(device, {kFourCC("lnam"), kGlobal, 0}, Store::string(name), notifications);
    }
    deliver(std::move(notifications));
}

void HAL::restartService()
{
    // Announces the property without storing anything. Its value does not change in a restart, and
    // storeLocked() would therefore say nothing.
    propertiesChanged(kAudioObjectSystemObject, {{kFourCC("srst"), kGlobal, 0}});
}

void HAL::setProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address, StoredProperty property)
{
    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        HALObjectRecord* object = m_store.object(objectID);
        if (!object)
            return;
        // Replaces the property as a whole, permission included, where storeLocked() would keep
        // the old permission. It has no linked effects: setting "volm" here leaves "vold" and the
        // volume control as they were. An equal value with equal permission is ignored.
        auto it = object->properties.find(PropertyKey::of(address));
        if (it != object->properties.end() && sameValue(it->second, property) && it->second.settable == property.settable)
            return;
        object->properties[PropertyKey::of(address)] = std::move(property);
        addNotification(notifications, objectID, address);
    }
    deliver(std::move(notifications));
}

void HAL::removeProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address)
{
    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        HALObjectRecord* object = m_store.object(objectID);
        // Erasing gives 0 for an address that is not stored, a computed list among them, and then
        // nothing is announced.
        if (!object || !object->properties.erase(PropertyKey::of(address)))
            return;
        addNotification(notifications, objectID, address);
    }
    deliver(std::move(notifications));
}

void HAL::setWriteStatus(AudioObjectID objectID, const AudioObjectPropertyAddress& address, OSStatus status)
{
    std::lock_guard lock(m_lock);
    // Makes later writes of a settable property fail with this status; 0 lets them through again.
    // An address with no stored property is ignored, and no listener is told.
    if (StoredProperty* property = m_store.find(objectID, address))
        property->writeStatus = status;
}

void HAL::injectStatus(AudioObjectID objectID, AudioObjectPropertySelector selector, HALCall call, OSStatus status, int count)
{
    std::lock_guard lock(m_lock);
    // Entries queue up behind earlier ones for the same call, so injecting "nope" once and then
    // "what" once gives the next two matching calls those statuses in that order.
    m_injections.push_back({objectID, selector, call, status, count});
}

void HAL::setCallObserver(std::function<void(const HALCallRecord&)> observer)
{
    std::lock_guard lock(m_lock);
    m_callObserver = std::move(observer);
}

size_t HAL::callCount(AudioObjectID objectID, AudioObjectPropertySelector selector, HALCall call) const
{
    std::lock_guard lock(m_lock);
    // Calls are counted on entry, so failed and injected ones are included. The key has no scope
    // or element: reads of the input and output volume add up to one number.
    auto it = m_callCounts.find({objectID, selector, call});
    return it == m_callCounts.end() ? 0 : it->second;
}

void HAL::propertiesChanged(AudioObjectID objectID, std::vector<AudioObjectPropertyAddress> addresses)
{
    Notifications notifications;
    // Goes through addNotification() so that a repeated address is announced once. Nothing checks
    // that the object or its properties exist, as this is an announcement and not a store.
    for (const AudioObjectPropertyAddress& address : addresses)
        addNotification(notifications, objectID, address);
    deliver(std::move(notifications));
}

AudioObjectID HAL::deviceForUID(std::string_view uid) const
{
    std::lock_guard lock(m_lock);
    return objectWithStringLocked(kAudioDeviceClassID, kFourCC("uid "), uid);
}

AudioObjectID HAL::processForPID(SInt32 pid) const
{
    std::lock_guard lock(m_lock);
    // Gives 0 when no process has this ID, the same answer the "id2p" read gives.
    for (AudioObjectID process : m_store.objectsOfClass({kAudioProcessClassID})) {
        if (scalarOf<SInt32>(m_store.find(process, {kFourCC("ppid"), kGlobal, 0})) == pid)
            return process;
    }
    return 0;
}

std::vector<AudioObjectID> HAL::devices() const
{
    std::lock_guard lock(m_lock);
    return m_store.objectsOfClass({kAudioDeviceClassID});
}

bool HAL::objectExists(AudioObjectID objectID) const
{
    std::lock_guard lock(m_lock);
    return m_store.object(objectID) != nullptr;
}

AudioClassID HAL::objectClass(AudioObjectID objectID) const
{
    std::lock_guard lock(m_lock);
    const HALObjectRecord* object = m_store.object(objectID);
    return object ? object->classID : 0;
}

std::optional<StoredProperty> HAL::storedProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) const
{
    std::lock_guard lock(m_lock);
    const StoredProperty* property = m_store.find(objectID, address);
    if (!property)
        return std::nullopt;
    // A copy, so the caller may use it after the lock is released and the property has changed.
    // Computed properties are not covered.
    return *property;
}

void HAL::setDeviceRunning(AudioObjectID device, bool running)
{
    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        if (!m_store.object(device))
            return;
        // "goin" and "gone" tell whether the device runs for this process and whether it runs
        // anywhere; they are moved together here.
        storeLocked(device, {kFourCC("goin"), kGlobal, 0}, Store::scalar(running ? 1 : 0), notifications);
        storeLocked(device, {kFourCC("gone"), kGlobal, 0}, Store::scalar(running ? 1 : 0), notifications);
    }
    deliver(std::move(notifications));
}

} // namespace platform::coreaudio
