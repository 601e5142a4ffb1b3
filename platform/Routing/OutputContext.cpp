// platform::routing: output devices, output contexts and their notices, and the class that hands the contexts out.
#include "platform/Routing/OutputContext.h"

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/UUID.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>

namespace platform::routing {

using foundation::Value;

// Simulates the system's routing of sound to network receivers: devices that compare by ID,
// contexts that hold a route, and a class that makes the contexts. The class keeps five shared
// contexts alive, makes fresh ones on request or from an archive, and remembers what it handed out
// weakly so that it can be found by ID. A context's mutable state changes under its own mutex,
// which is released before a notice is posted. For archiving and for the audio device ID, a
// context first asks its class for a replacement method and falls back to plain behaviour.
Value airPlayPropertiesWithTXTRecord(std::span<const uint8_t> txtRecord)
{
    foundation::Dictionary properties;
    properties.set(Value(std::string(kAirPlayTXTRecordKey)), Value(foundation::Data(txtRecord)));
    return Value(std::move(properties));
}

// m_volume is read from m_description, not from the moved-from parameter. This relies on
// m_description being declared before m_volume, since members are initialised in declaration
// order.
OutputDevice::OutputDevice(OutputDeviceDescription description)
    : m_description(std::move(description))
    , m_volume(m_description.volume)
{
}

float OutputDevice::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

void OutputDevice::setVolume(float volume)
{
    std::lock_guard lock(m_mutex);
    m_volume = volume;
}

// Without an ID the context gets a random UUID as text, so two contexts made this way can be told
// apart by outputContextForID. A given ID is kept as it is, which lets an archived context come
// back under its old one.
OutputContext::OutputContext(std::shared_ptr<runtime::RuntimeClass> cls, std::string type, std::optional<Value> ID)
    : RuntimeObject(std::move(cls))
    , m_type(std::move(type))
    , m_ID(ID ? std::move(*ID) : Value(foundation::UUID::random().uuidString()))
{
}

// Gives null when the class is gone or is not an OutputContextClass. The callers below then take
// their plain path instead of failing.
std::shared_ptr<OutputContextClass> OutputContext::contextClass() const
{
    return std::dynamic_pointer_cast<OutputContextClass>(objectClass());
}

std::shared_ptr<runtime::RuntimeClass> OutputContext::classForCoder() const
{
    if (auto cls = contextClass()) {
        if (auto method = cls->method(&OutputContextMethods::classForCoder))
            return method(*this);
    }
    return objectClass();
}

// Falls back in steps: the class's classForKeyedArchiver, then its classForCoder, then the
// object's own class. A class that replaces only classForCoder therefore also changes the name
// written by archive().
std::shared_ptr<runtime::RuntimeClass> OutputContext::classForKeyedArchiver() const
{
    if (auto cls = contextClass()) {
        if (auto method = cls->method(&OutputContextMethods::classForKeyedArchiver))
            return method(*this);
    }
    return classForCoder();
}

void OutputContext::encodeWithCoder(OutputContextCoder& coder) const
{
    if (auto cls = contextClass()) {
        // A replacement takes over the whole encoding; the two default objects are not added after
        // it. If it leaves out the type, contextWithArchive cannot rebuild a context from the
        // result.
        if (auto method = cls->method(&OutputContextMethods::encodeWithCoder)) {
            method(*this, coder);
            return;
        }
    }
    coder.encodeObject(m_ID, kContextIDSerializationKey);
    coder.encodeObject(Value(m_type), kContextTypeSerializationKey);
}

OutputContextArchive OutputContext::archive() const
{
    OutputContextCoder coder;
    encodeWithCoder(coder);
    auto cls = classForKeyedArchiver();
    // A missing class leaves the name empty, which contextWithArchive turns down for a class that
    // has a name.
    return OutputContextArchive {cls ? cls->name() : std::string(), coder.objects()};
}

std::shared_ptr<OutputDevice> OutputContext::outputDevice() const
{
    std::lock_guard lock(m_mutex);
    return m_outputDevice;
}

std::vector<std::shared_ptr<OutputDevice>> OutputContext::outputDevices() const
{
    std::lock_guard lock(m_mutex);
    return m_outputDevices;
}

void OutputContext::setApplicationProcessID(int32_t pid)
{
    std::lock_guard lock(m_mutex);
    m_applicationProcessID = pid;
}

int64_t OutputContext::applicationProcessID() const
{
    std::lock_guard lock(m_mutex);
    return m_applicationProcessID;
}

std::optional<std::string> OutputContext::associatedAudioDeviceID() const
{
    if (auto cls = contextClass()) {
        // The method's answer is final even when it is empty: the stored ID is then not consulted.
        // It runs before m_mutex is taken, so it may call the context's other getters.
        if (auto method = cls->method(&OutputContextMethods::associatedAudioDeviceID))
            return method(*this);
    }
    std::lock_guard lock(m_mutex);
    return m_associatedAudioDeviceID;
}

bool OutputContext::canSetVolume() const
{
    std::lock_guard lock(m_mutex);
    return m_canSetVolume;
}

Value OutputContext::deviceName() const
{
    std::lock_guard lock(m_mutex);
    return m_deviceName;
}

uint64_t OutputContext::outputDeviceFeatures() const
{
    std::lock_guard lock(m_mutex);
    return m_outputDeviceFeatures;
}

float OutputContext::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

bool OutputContext::supportsMultipleOutputDevices() const
{
    std::lock_guard lock(m_mutex);
    return m_supportsMultipleOutputDevices;
}

void OutputContext::setVolume(float volume)
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the current volume again is silent. A new context starts at 1.0, so
        // setVolume(1.0f) on it posts nothing, while setVolume(0.5f) posts once.
        if (m_volume == volume)
            return;
        m_volume = volume;
    }
    // Posted after the inner scope has released m_mutex. The mutex is not recursive, so an
    // observer run on this thread that reads volume() would otherwise deadlock.
    post(kVolumeDidChangeNotification);
}

namespace {

// Compares position by position, so the same receivers in another order count as a change: [A, B]
// differs from [B, A]. Two null entries are equal, and a null never equals a device.
bool sameDevices(const std::vector<std::shared_ptr<OutputDevice>>& a, const std::vector<std::shared_ptr<OutputDevice>>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x && y ? x->isEqual(*y) : x == y;
    });
}

} // namespace

// The objects are replaced in any case (a receiver's properties may have
// changed); the notice tells of other receivers only.
void OutputContext::setOutputDevice(std::shared_ptr<OutputDevice> device)
{
    bool changed;
    {
        std::lock_guard lock(m_mutex);
        // Both sides become one-element lists, so null to null is no change, while null to a
        // device or back is one. The comparison has to come before the move, which empties
        // `device`.
        changed = !sameDevices({m_outputDevice}, {device});
        m_outputDevice = std::move(device);
    }
    if (changed)
        post(kOutputDevicesDidChangeNotification);
}

// Independent of setOutputDevice: neither setter touches the other's field, though both post the
// same notice.
void OutputContext::setOutputDevices(std::vector<std::shared_ptr<OutputDevice>> devices)
{
    bool changed;
    {
        std::lock_guard lock(m_mutex);
        changed = !sameDevices(m_outputDevices, devices);
        m_outputDevices = std::move(devices);
    }
    if (changed)
        post(kOutputDevicesDidChangeNotification);
}

void OutputContext::setAssociatedAudioDeviceID(std::optional<std::string> uid)
{
    std::lock_guard lock(m_mutex);
    m_associatedAudioDeviceID = std::move(uid);
}

void OutputContext::setCanSetVolume(bool canSetVolume)
{
    std::lock_guard lock(m_mutex);
    m_canSetVolume = canSetVolume;
}

void OutputContext::setDeviceName(Value name)
{
    std::lock_guard lock(m_mutex);
    m_deviceName = std::move(name);
}

void OutputContext::setOutputDeviceFeatures(uint64_t features)
{
    std::lock_guard lock(m_mutex);
    m_outputDeviceFeatures = features;
}

void OutputContext::setSupportsMultipleOutputDevices(bool supports)
{
    std::lock_guard lock(m_mutex);
    m_supportsMultipleOutputDevices = supports;
}

void OutputContext::post(const char* name)
{
    // shared_from_this needs the context to be owned by a shared_ptr, as those made by
    // OutputContextClass are.
    observation::NotificationCenter::defaultCenter().post(name, shared_from_this());
}

namespace {

// The shared contexts, in the order of the class's members.
enum SharedContext : size_t {
    kAudioPresentation,
    kAuxiliary,
    kDefaultShared,
    kSharedSystemAudio,
    kITunesAudio,
    kSharedContextCount,
};

// Indexed by SharedContext, so the order must follow the enum. Three entries have the same type,
// yet they become separate contexts with IDs of their own.
const char* const kSharedContextTypes[kSharedContextCount] = {
    "AVOutputContextTypeSharedAudioPresentation",
    "AVOutputContextTypeAuxiliary",
    "AVOutputContextTypeSharedAudioPresentation",
    "AVOutputContextTypeSharedSystemAudio",
    "AVOutputContextTypeSharedAudioPresentation",
};

std::shared_ptr<OutputContextClass>& sharedClass()
{
    // Kept for the process: contexts handed out hold it weakly, and
    // observers on queues may still read them at exit.
    static auto* cls = new std::shared_ptr<OutputContextClass>();
    return *cls;
}

} // namespace

OutputContextClass::OutputContextClass()
    : RuntimeClass(std::string(kOutputContextClassName))
{
}

OutputContextClass::OutputContextClass(std::string name, std::shared_ptr<OutputContextClass> superclass)
    : RuntimeClass(std::move(name))
    , m_superclass(std::move(superclass))
{
}

// Uses make_shared because contextWithArchive and the other makers call shared_from_this on the
// class. The new class holds its superclass strongly, so the chain that method() walks stays
// alive.
std::shared_ptr<OutputContextClass> OutputContextClass::allocateClassPair(std::shared_ptr<OutputContextClass> superclass,
    std::string name)
{
    if (!superclass || name.empty())
        return nullptr;
    return std::make_shared<OutputContextClass>(std::move(name), std::move(superclass));
}

// Merges member by member: adding only classForCoder leaves an earlier encodeWithCoder in place.
// An empty function means "not given", so this call cannot take a method away again.
void OutputContextClass::addMethods(OutputContextMethods methods)
{
    std::lock_guard lock(m_methodsMutex);
    if (methods.encodeWithCoder)
        m_methods.encodeWithCoder = std::move(methods.encodeWithCoder);
    if (methods.classForCoder)
        m_methods.classForCoder = std::move(methods.classForCoder);
    if (methods.classForKeyedArchiver)
        m_methods.classForKeyedArchiver = std::move(methods.classForKeyedArchiver);
    if (methods.associatedAudioDeviceID)
        m_methods.associatedAudioDeviceID = std::move(methods.associatedAudioDeviceID);
}

std::shared_ptr<OutputContext> OutputContextClass::contextWithArchive(const OutputContextArchive& archive)
{
    // Only the exact class name matches; an archive made under a superclass's or subclass's name
    // gives null.
    if (archive.className != name())
        return nullptr;
    auto type = archive.objects.find(kContextTypeSerializationKey);
    if (type == archive.objects.end() || !type->second.isString())
        return nullptr;
    auto ID = archive.objects.find(kContextIDSerializationKey);
    std::optional<Value> archivedID;
    // A missing or non-text ID does not reject the archive. archivedID stays empty and the new
    // context gets a fresh UUID.
    if (ID != archive.objects.end() && ID->second.isString())
        archivedID = ID->second;
    std::lock_guard lock(m_contextsMutex);
    return remember(std::make_shared<OutputContext>(shared_from_this(), *type->second.string(), std::move(archivedID)));
}

OutputContextClass& OutputContextClass::shared()
{
    static std::once_flag made;
    std::call_once(made, [] {
        auto cls = std::make_shared<OutputContextClass>();
        // Stored before registration, so the process-long reference exists by the time the class
        // can be found by name.
        sharedClass() = cls;
        const std::pair<const char*, std::shared_ptr<OutputContext> (OutputContextClass::*)()> messages[] = {
            {"sharedAudioPresentationOutputContext", &OutputContextClass::sharedAudioPresentationOutputContext},
            {"auxiliaryOutputContext", &OutputContextClass::auxiliaryOutputContext},
            {"defaultSharedOutputContext", &OutputContextClass::defaultSharedOutputContext},
            {"sharedSystemAudioContext", &OutputContextClass::sharedSystemAudioContext},
            {"iTunesAudioContext", &OutputContextClass::iTunesAudioContext},
            {"outputContext", &OutputContextClass::outputContext},
        };
        // The class owns these closures, so a strong reference in them would form a cycle and keep
        // the class alive for good.
        std::weak_ptr<OutputContextClass> weak = cls;
        for (const auto& [selector, member] : messages) {
            cls->addClassMethod(selector, [weak, member = member]() -> std::shared_ptr<runtime::RuntimeObject> {
                auto self = weak.lock();
                return self ? ((*self).*member)() : nullptr;
            });
        }
        runtime::ClassRegistry::registerClass(cls);
    });
    return *sharedClass();
}

void OutputContextClass::setRegistered(bool registered)
{
    auto& cls = shared();
    if (registered)
        runtime::ClassRegistry::registerClass(sharedClass());
    else if (runtime::ClassRegistry::lookUpClass(kOutputContextClassName).get() == &cls)
        runtime::ClassRegistry::unregisterClass(kOutputContextClassName);
}

// The caller must hold m_contextsMutex. Dropping expired entries at each addition keeps the list
// from growing with contexts long gone.
std::shared_ptr<OutputContext> OutputContextClass::remember(std::shared_ptr<OutputContext> context)
{
    std::erase_if(m_handedOut, [](const auto& weak) { return weak.expired(); });
    m_handedOut.push_back(context);
    return context;
}

std::shared_ptr<OutputContext> OutputContextClass::sharedContext(size_t index)
{
    std::lock_guard lock(m_contextsMutex);
    // The first request makes all five at once, and so does the first one after reset(). The index
    // must be below kSharedContextCount.
    if (m_shared.empty()) {
        for (size_t made = 0; made < kSharedContextCount; ++made)
            m_shared.push_back(remember(std::make_shared<OutputContext>(shared_from_this(), kSharedContextTypes[made])));
    }
    return m_shared[index];
}

std::shared_ptr<OutputContext> OutputContextClass::sharedAudioPresentationOutputContext()
{
    return sharedContext(kAudioPresentation);
}

std::shared_ptr<OutputContext> OutputContextClass::auxiliaryOutputContext()
{
    return sharedContext(kAuxiliary);
}

std::shared_ptr<OutputContext> OutputContextClass::defaultSharedOutputContext()
{
    return sharedContext(kDefaultShared);
}

std::shared_ptr<OutputContext> OutputContextClass::sharedSystemAudioContext()
{
    return sharedContext(kSharedSystemAudio);
}

std::shared_ptr<OutputContext> OutputContextClass::iTunesAudioContext()
{
    return sharedContext(kITunesAudio);
}

// The class keeps only a weak reference, so the caller decides how long the context lives. Once it
// is released, outputContextForID no longer finds it.
std::shared_ptr<OutputContext> OutputContextClass::outputContext()
{
    std::lock_guard lock(m_contextsMutex);
    return remember(std::make_shared<OutputContext>(shared_from_this(), kSharedAudioPresentationContextType));
}

std::shared_ptr<OutputContext> OutputContextClass::outputContextForID(const Value& ID)
{
    std::lock_guard lock(m_contextsMutex);
    // Searches from the oldest entry. If a context and its copy made from an archive share an ID
    // and both are alive, the one handed out first is returned.
    for (const auto& weak : m_handedOut) {
        if (auto context = weak.lock(); context && context->ID() == ID)
            return context;
    }
    return nullptr;
}

std::shared_ptr<OutputContext> OutputContextClass::outputContextForControllingOutputDeviceGroupWithID(const Value&)
{
    // No device groups are simulated.
    return nullptr;
}

// Contexts still held elsewhere live on but can no longer be found by ID. Methods and registration
// are left as they are.
void OutputContextClass::reset()
{
    std::lock_guard lock(m_contextsMutex);
    m_shared.clear();
    m_handedOut.clear();
}

} // namespace platform::routing
