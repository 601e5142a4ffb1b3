// VLAUDescriptor: interning, creation from uids, components and scan records, validity, load errors and coding.
#include "VLAUDescriptor.h"

#include "VLAUComponentUID.h"

#include "platform/AudioToolbox/ComponentBundle.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/SystemRoot.h"

#include <fstream>
#include <iterator>
#include <map>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Process-wide registry and switches behind the static methods. The mutex is recursive because its
// holders call methods that take it again: initWithUid() keeps it while calling
// _cachedDescriptorWithUID(), initWithComponent() and _cacheDescriptor().
struct ClassState {
    std::recursive_mutex lock;
    // The transparent comparator lets find() take a string_view without building a std::string.
    // Entries are added or replaced but not erased, which is what keeps an interned descriptor
    // alive for the rest of the process.
    std::map<std::string, std::shared_ptr<VLAUDescriptor>, std::less<>> descriptorUIDMap;  // Guarded by lock.
    bool enableVersion3Support = true;                                                     // Guarded by lock.
    // Empty until one is installed; unitWithUid() then searches availableUnitsMapUID() instead.
    VLAUDescriptor::AvailableUnitLookup availableUnitLookup;                               // Guarded by lock.
    std::function<bool()> hasCachedAvailableUnits;                                         // Guarded by lock.
    std::once_flag copyURLOnce;
    AudioComponentCopyComponentURLProc copyURLFunc = nullptr;  // Set once, under copyURLOnce.
    std::once_flag cpuTypeOnce;
    int32_t current = 0;  // Set once, under cpuTypeOnce.
};

ClassState& classState()
{
    // Allocated once and deliberately not deleted, so the mutex and the map still exist for code
    // that runs during static destruction at exit.
    static auto& state = *new ClassState;
    return state;
}

// Start-up switches, written before units are used and read without a lock.
std::atomic<bool> s_enableFarunitHosting {false};
std::atomic<bool> s_pluginLoadingEnabled {true};
std::atomic<double> s_instantiationTimeout {80.0};

std::string trimmed(std::string_view text)
{
    // Compares with fixed ASCII characters, so the result does not depend on the locale and the
    // bytes of multi-byte UTF-8 text do not count as spaces.
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Turns an empty text into no value, so that initWithUid() falls back to the "Unknown"
// placeholders and does not blank the vendor or name of an interned descriptor.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text)
{
    if (text && !text->empty())
        return text;
    return std::nullopt;
}

// A missing key, a value that is not a string and an empty string all give the same answer, so
// callers need one test for "not supplied".
std::optional<std::string> nonEmptyString(const Value& record, const char* key)
{
    const Value* value = record.find(key);
    if (value && value->string() && !value->string()->empty())
        return *value->string();
    return std::nullopt;
}

AudioComponent findComponent(const AudioComponentDescription& parsed)
{
    // The zero mask keeps the flags out of the match: a version 3 unit and an older one are found
    // alike by type, subtype and manufacturer. Starting from null asks for the first match.
    AudioComponentDescription search {parsed.componentType, parsed.componentSubType, parsed.componentManufacturer, 0, 0};
    return AudioComponentFindNext(nullptr, &search);
}

// Maps a plain family number to the 64-bit constant: 7 gives kCPUTypeX86_64 and 12 gives
// kCPUTypeARM64. Other values pass through, 0 included, which isSupportedOnCurrentArchitecture()
// tests for afterwards.
int32_t widenedCPUType(int32_t type)
{
    if (type == 7)
        return platform::audiotoolbox::kCPUTypeX86_64;
    if (type == 12)
        return platform::audiotoolbox::kCPUTypeARM64;
    return type;
}

} // namespace

// Public so that make_shared can reach it, but PassKey is private, so only the class's own methods
// can create a descriptor.
VLAUDescriptor::VLAUDescriptor(PassKey)
{
    setRegisteringClass("VLAUDescriptor");
    registerKey("validOnDisk", [this] { return platform::observation::AnyValue(m_validOnDisk); }, nullptr, false);
    // Goes through enabled(), so an observer reads the stored flag combined with the process-wide
    // switch.
    registerKey("enabled", [this] { return platform::observation::AnyValue(enabled()); }, nullptr, false);
    registerKey("lastLoadError", [this] { return platform::observation::AnyValue(lastLoadError()); }, nullptr, false);
}

// Gives a blank descriptor that is not interned yet. It must be owned by a shared_ptr, because
// setIsValidOnDisk() and setLastLoadError() call shared_from_this().
std::shared_ptr<VLAUDescriptor> VLAUDescriptor::make()
{
    return std::make_shared<VLAUDescriptor>(PassKey());
}

std::shared_ptr<VLAUDescriptor> VLAUDescriptor::_cachedDescriptorWithUID(std::string_view uid)
{
    // An empty uid is neither stored nor found, so descriptors whose description could not be read
    // stay separate objects instead of sharing one entry.
    if (uid.empty())
        return nullptr;
    auto& state = classState();
    std::lock_guard lock(state.lock);
    auto found = state.descriptorUIDMap.find(uid);
    return found == state.descriptorUIDMap.end() ? nullptr : found->second;
}

void VLAUDescriptor::_cacheDescriptor(const std::shared_ptr<VLAUDescriptor>& descriptor, std::string_view uid)
{
    if (!descriptor || uid.empty())
        return;
    auto& state = classState();
    std::lock_guard lock(state.lock);
    // Replaces an existing entry. The creation paths therefore look the uid up first and hold the
    // class lock from that look-up to this call; without that, two threads could each intern a
    // descriptor for one uid.
    state.descriptorUIDMap.insert_or_assign(std::string(uid), descriptor);
}

void VLAUDescriptor::setAvailableUnitLookup(AvailableUnitLookup lookup)
{
    auto& state = classState();
    std::lock_guard lock(state.lock);
    state.availableUnitLookup = std::move(lookup);
}

void VLAUDescriptor::setHasCachedAvailableUnits(std::function<bool()> query)
{
    auto& state = classState();
    std::lock_guard lock(state.lock);
    state.hasCachedAvailableUnits = std::move(query);
}

std::shared_ptr<VLAUDescriptor> VLAUDescriptor::unitWithUid(std::string_view uid)
{
    if (uid.empty())
        return nullptr;
    if (auto interned = _cachedDescriptorWithUID(uid))
        return interned;
    // The look-up may run the first scan, which takes a while: the class lock
    // is not held meanwhile, so other lookups go on.
    AvailableUnitLookup lookup;
    {
        auto& state = classState();
        std::lock_guard lock(state.lock);
        // Copied out so that it can be called with no lock held, and so that a concurrent
        // setAvailableUnitLookup() cannot destroy the function while it runs.
        lookup = state.availableUnitLookup;
    }
    if (!lookup)
        lookup = [](std::string_view wanted) -> std::shared_ptr<VLAUDescriptor> {
            auto units = availableUnitsMapUID();
            auto found = units.find(std::string(wanted));
            return found == units.end() ? nullptr : found->second;
        };
    if (auto available = lookup(uid))
        return available;
    // Looks in the registry once more, so a descriptor interned by the look-up above or by another
    // thread in the meantime is returned, not duplicated.
    return initWithUid(uid);
}

std::recursive_mutex& VLAUDescriptor::_classLock()
{
    return classState().lock;
}

// Gives a snapshot in uid order that the caller can walk without the lock. Descriptors with an
// empty uid are not in it.
std::vector<std::shared_ptr<VLAUDescriptor>> VLAUDescriptor::_allDescriptors()
{
    auto& state = classState();
    std::lock_guard lock(state.lock);
    std::vector<std::shared_ptr<VLAUDescriptor>> all;
    for (const auto& [uid, descriptor] : state.descriptorUIDMap)
        all.push_back(descriptor);
    return all;
}

std::shared_ptr<VLAUDescriptor> VLAUDescriptor::initWithUid(std::string_view uid)
{
    if (auto interned = _cachedDescriptorWithUID(uid))
        return interned;
    return initWithUid(uid, std::nullopt, std::nullopt, false, false);
}

std::shared_ptr<VLAUDescriptor> VLAUDescriptor::initWithUid(std::string_view uid, std::optional<std::string> vendor,
    std::optional<std::string> name, bool isV3, bool foundByScanner)
{
    vendor = nonEmpty(vendor);
    name = nonEmpty(name);
    auto& state = classState();
    std::lock_guard lock(state.lock);
    // For an interned descriptor, supplied texts replace the old ones and missing texts leave them
    // alone. Not being found by the scanner is no evidence of absence, so false does not clear the
    // validity.
    if (auto interned = _cachedDescriptorWithUID(uid)) {
        if (vendor)
            interned->setVendor(*vendor);
        if (name)
            interned->setName(*name);
        // The flag can only rise here: a caller that passes false because it does not know does
        // not undo an earlier true. A scan record, in contrast, sets it either way.
        interned->m_isV3 = interned->m_isV3 || isV3;
        if (foundByScanner)
            interned->setIsValidOnDisk(true);
        return interned;
    }
    AudioComponentDescription parsed {};
    if (!VLAUComponentDescriptionFromUID(uid, &parsed))
        return nullptr;

    // The component is registered in this process, so its own description and names are the base
    // and the supplied texts go on top. Validity comes from initWithComponent(), whatever
    // foundByScanner says.
    if (AudioComponent component = findComponent(parsed)) {
        auto result = initWithComponent(component);
        // initWithComponent() leaves the flag of a new descriptor at its default of false.
        result->m_enabled = true;
        if (vendor)
            result->setVendor(*vendor);
        if (name)
            result->setName(*name);
        result->m_isV3 = result->m_isV3 || isV3;
        return result;
    }

    // With no component here, everything comes from the arguments. A scanner hit with isV3 true
    // and no vendor, for example, gets the version 3 flag, "Unknown Vendor" and validity on disk,
    // while m_component stays null.
    auto descriptor = make();
    descriptor->m_enabled = true;
    descriptor->m_desc = parsed;
    descriptor->m_desc.componentFlags = isV3 ? kAudioComponentFlag_IsV3AudioUnit : 0;
    descriptor->m_desc.componentFlagsMask = 0;
    descriptor->m_hasCustomView = true;
    // Written directly and not through setIsValidOnDisk(), so creating a descriptor posts no
    // notice. Without the scanner it starts enabled but not valid on disk.
    descriptor->m_validOnDisk = foundByScanner;
    descriptor->m_isV3 = isV3;
    descriptor->setVendor(vendor.value_or(kVLAUUnknownVendor));
    descriptor->setName(name.value_or(kVLAUUnknownUnit));
    descriptor->setUid(std::string(uid));
    _cacheDescriptor(descriptor, uid);
    return descriptor;
}

// Replaces the vendor and name as well. m_component has to be set before _initNames(), which reads
// the name from it.
void VLAUDescriptor::adoptComponent(AudioComponent component, const AudioComponentDescription& description)
{
    m_component = component;
    m_desc = description;
    _initNames();
    m_isV3 = (description.componentFlags & kAudioComponentFlag_IsV3AudioUnit) != 0;
}

std::shared_ptr<VLAUDescriptor> VLAUDescriptor::initWithComponent(AudioComponent component)
{
    AudioComponentDescription description {};
    // When the description cannot be read the uid stays empty, the registry look-up finds nothing,
    // and each such call makes a new descriptor with a zeroed description.
    bool readable = AudioComponentGetDescription(component, &description) == noErr;
    std::string uid = readable ? VLAUUIDFromComponentDescription(description) : std::string();
    auto& state = classState();
    std::lock_guard lock(state.lock);
    if (auto interned = _cachedDescriptorWithUID(uid)) {
        // A match implies a non-empty uid, so the description was readable on this path and can be
        // adopted as it is.
        interned->adoptComponent(component, description);
        interned->setIsValidOnDisk(true);
        return interned;
    }
    auto descriptor = make();
    descriptor->adoptComponent(component, readable ? description : AudioComponentDescription {});
    descriptor->setUid(uid);
    descriptor->m_hasCustomView = true;
    descriptor->m_validOnDisk = true;
    _cacheDescriptor(descriptor, uid);
    return descriptor;
}

std::shared_ptr<VLAUDescriptor> VLAUDescriptor::initWithScannedComponentInfo(const Value& record)
{
    auto uid = nonEmptyString(record, "uid");
    if (!uid)
        return nullptr;
    auto& state = classState();
    std::lock_guard lock(state.lock);
    // An interned descriptor takes over the record, including an isV3 of false; a new one is made
    // with foundByScanner set.
    if (auto interned = _cachedDescriptorWithUID(*uid)) {
        interned->_updateWithScannedComponentInfo(record);
        return interned;
    }
    const Value* isV3 = record.find("isV3");
    return initWithUid(*uid, nonEmptyString(record, "vendor"), nonEmptyString(record, "name"),
        isV3 && isV3->boolValue().value_or(false), true);
}

bool VLAUDescriptor::_updateWithScannedComponentInfo(const Value& record)
{
    // Under the class lock, as initWithCoder reads these fields on a connection's queue.
    std::lock_guard lock(_classLock());
    auto uid = nonEmptyString(record, "uid");
    if (!uid)
        return false;
    std::string own = this->uid();
    // A descriptor that already has a uid accepts only records of that uid; one without takes the
    // record's. All checks come before the first write, so a false result leaves the descriptor
    // unchanged.
    if (!own.empty() && own != *uid)
        return false;
    AudioComponentDescription parsed {};
    if (!VLAUComponentDescriptionFromUID(*uid, &parsed))
        return false;
    const Value* flag = record.find("isV3");
    bool isV3 = flag && flag->boolValue().value_or(false);
    m_desc = parsed;
    m_desc.componentFlags = isV3 ? kAudioComponentFlag_IsV3AudioUnit : 0;
    m_desc.componentFlagsMask = 0;
    // May become null when the unit is known to the scanner but not registered in this process.
    m_component = findComponent(parsed);
    auto vendor = nonEmptyString(record, "vendor");
    auto name = nonEmptyString(record, "name");
    // _initNames() overwrites both texts, even if only one is missing, and the record's own text
    // is put back below. With vendor "V" in the record, no name, and a component called "A: B",
    // the result is vendor "V" and name "B".
    if (m_component && (!vendor || !name))
        _initNames();
    if (own.empty())
        setUid(*uid);
    // Read after _initNames(), so the order of preference is the record, then the component's or
    // the earlier text, then the placeholder.
    std::string currentVendor = this->vendor();
    std::string currentName = this->name();
    setVendor(vendor ? *vendor : !currentVendor.empty() ? currentVendor : kVLAUUnknownVendor);
    setName(name ? *name : !currentName.empty() ? currentName : kVLAUUnknownUnit);
    m_isV3 = isV3;
    // Comes last because observers are called synchronously from here and should see the updated
    // fields.
    setIsValidOnDisk(true);
    return true;
}

void VLAUDescriptor::_initNames()
{
    std::optional<std::string> componentName;
    if (m_component) {
        platform::coreaudio::ObjectReference reference = nullptr;
        if (AudioComponentCopyName(m_component, &reference) == noErr) {
            auto value = platform::coreaudio::adoptObjectReference(&reference);
            if (value && value->string())
                componentName = *value->string();
        }
    }
    if (!componentName) {
        setVendor(kVLAUUnknownVendor);
        setName(kVLAUUnknownUnit);
        return;
    }
    // Splits at every colon and keeps the first and last parts: "A: B: C" gives vendor "A" and
    // name "C", and "B" is dropped. "C" alone gives "Unknown Vendor" and name "C". The parts are
    // views into componentName, which must outlive them.
    std::vector<std::string_view> parts;
    std::string_view rest = *componentName;
    while (true) {
        size_t colon = rest.find(':');
        // With no colon left, the npos length takes the whole rest. Even an empty name therefore
        // yields one part, and front() below is valid.
        parts.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    if (parts.size() >= 2) {
        setVendor(trimmed(parts.front()));
        setName(trimmed(parts.back()));
    } else {
        setVendor(kVLAUUnknownVendor);
        setName(trimmed(parts.front()));
    }
}

std::string VLAUDescriptor::vendor() const
{
    // Returns a copy made under the lock, so the caller's string is unaffected when another thread
    // sets a new one.
    std::lock_guard lock(m_textLock);
    return m_vendor;
}

void VLAUDescriptor::setVendor(std::string vendor)
{
    std::lock_guard lock(m_textLock);
    m_vendor = std::move(vendor);
}

std::string VLAUDescriptor::name() const
{
    std::lock_guard lock(m_textLock);
    return m_name;
}

void VLAUDescriptor::setName(std::string name)
{
    std::lock_guard lock(m_textLock);
    m_name = std::move(name);
}

std::string VLAUDescriptor::uid() const
{
    std::lock_guard lock(m_textLock);
    return m_uid;
}

void VLAUDescriptor::setUid(std::string uid)
{
    std::lock_guard lock(m_textLock);
    m_uid = std::move(uid);
}

bool VLAUDescriptor::enabled() const
{
    // The switch masks the stored flag without changing it, so turning loading back on restores
    // what each descriptor had.
    return m_enabled && pluginLoadingEnabled();
}

void VLAUDescriptor::setIsValidOnDisk(bool valid)
{
    // Nothing at all happens for an unchanged value: a valid unit that was disabled or has a load
    // error keeps that state when a later scan finds it again.
    if (valid == m_validOnDisk)
        return;
    bool old = m_validOnDisk;
    // The key is excluded from automatic notification, so the change is announced by hand. The
    // enabled flag and load error are updated before didChangeValueForKey(), and observers see all
    // three in step.
    willChangeValueForKey("validOnDisk");
    m_validOnDisk = valid;
    setEnabled(valid);
    // 6000 is the code for which errorTexts() says that the component could not be found.
    setLastLoadError(valid ? 0 : 6000);
    didChangeValueForKey("validOnDisk");
    // Posted on the calling thread, and the creation and scan paths hold the class lock at that
    // point. An observer must not wait for another thread that needs this lock.
    platform::observation::NotificationCenter::defaultCenter().post(VLAUDescriptorDidChangeValidityOnDiskNotification,
        shared_from_this(), Value(Dictionary {{"oldValue", Value(old)}, {"newValue", Value(valid)}}));
}

int32_t VLAUDescriptor::lastLoadError() const
{
    std::lock_guard lock(m_lock);
    return m_lastLoadError;
}

void VLAUDescriptor::setLastLoadError(int32_t code)
{
    int32_t old;
    {
        std::lock_guard lock(m_lock);
        // Reading and replacing in one locked step gives each of several concurrent callers the
        // exact value it replaced, so the comparison below is reliable.
        old = std::exchange(m_lastLoadError, code);
    }
    if (old == code)
        return;
    // The block holds a strong reference until it has run. The notice does not carry the code; an
    // observer that reads lastLoadError() may already get a newer one.
    platform::dispatch::Queue::main()->async([self = shared_from_this()] {
        platform::observation::NotificationCenter::defaultCenter().post(
            VLAUDescriptorLastLoadErrorDidChangeNotification, self);
    });
}

uint32_t VLAUDescriptor::version() const
{
    UInt32 version = 0;
    if (!m_component || AudioComponentGetVersion(m_component, &version) != noErr)
        return 1;
    return version;
}

bool VLAUDescriptor::isSupportedOnCurrentArchitecture()
{
    if (m_isSupportedOnCurrentArchitecture)
        return *m_isSupportedOnCurrentArchitecture;
    auto& state = classState();
    std::call_once(state.copyURLOnce, [&] {
        state.copyURLFunc = reinterpret_cast<AudioComponentCopyComponentURLProc>(
            platform::audiotoolbox::lookUpFunction("AudioComponentCopyComponentURL"));
    });
    // The function is looked up by name at run time. Without it there is no way to locate the
    // binary, and the unit is assumed to be supported.
    if (!state.copyURLFunc) {
        m_isSupportedOnCurrentArchitecture = true;
        return true;
    }
    std::call_once(state.cpuTypeOnce, [&] {
        // The type of the running executable, not of the machine, decides which units can be
        // loaded into this process. If it cannot be read, x86_64 is assumed.
        state.current = widenedCPUType(platform::audiotoolbox::imageCPUType("/proc/self/exe"));
        if (state.current == 0)
            state.current = platform::audiotoolbox::kCPUTypeX86_64;
    });
    // The default for when the component, its URL or its architectures cannot be determined:
    // supported in an x86_64 process, not supported in an ARM64 one.
    bool answer = state.current == platform::audiotoolbox::kCPUTypeX86_64;
    platform::coreaudio::ObjectReference reference = nullptr;
    if (m_component && state.copyURLFunc(m_component, &reference) == noErr) {
        auto url = platform::coreaudio::adoptObjectReference(&reference);
        if (url && url->string()) {
            auto architectures = platform::audiotoolbox::executableArchitectures(*url->string());
            // An empty list means nothing was learned, so the default stands. Otherwise the
            // process's type must be in the list: one holding only x86_64 gives false in an ARM64
            // process.
            if (!architectures.empty())
                answer = std::find(architectures.begin(), architectures.end(), state.current) != architectures.end();
        }
    }
    m_isSupportedOnCurrentArchitecture = answer;
    return answer;
}

std::string VLAUDescriptor::operatingSystemString() const
{
    std::ifstream file(platform::system::SystemRoot::path("/System/Library/CoreServices/SystemVersion.plist"),
        std::ios::binary);
    if (file) {
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto list = platform::foundation::PropertyList::read(std::span<const uint8_t>(bytes));
        if (list.ok()) {
            const Value* version = list.value().find("ProductVersion");
            if (version && version->string())
                return *version->string();
        }
    }
    auto version = platform::system::OperatingSystemVersion::current();
    return platform::foundation::format("%i.%i.%i", version.major, version.minor, version.patch);
}

// Both pointers must be non-null, and both strings are set for every code. The general title is
// assigned first and replaced only in the cases that have their own.
void VLAUDescriptor::errorTexts(int32_t code, std::string* title, std::string* message) const
{
    using platform::foundation::format;
    if (code == 0) {
        *title = "";
        *message = "";
        return;
    }
    std::string unit = name();
    *title = "Audio Unit Error";
    switch (code) {
    case 6000:
        *message = format("The Audio Unit component for \"%@\" could not be found.", unit);
        break;
    case 6001:
        *message = format("The Audio Unit component for \"%@\" could not be opened.", unit);
        break;
    // Only this case and the next ask for the system version, so the other messages cost no file
    // access.
    case 6002:
        *title = "Plugin Disabled - Update May Be Required";
        *message = format("Due to changes made by Apple, an update may be required for \"%@\" to work on MacOS %@.\n\n"
                          "You can attempt to re-enable the plugin by toggling it on manually. If this does not work, "
                          "please check with the plugin developer for updates.",
            unit, operatingSystemString());
        break;
    case 6003:
        *title = "Plugin Disabled - Update Required";
        *message = format("Due to changes made by Apple, an update appears to be required for \"%@\" to work on MacOS "
                          "%@.\n\nPlease check with the plugin developer for updates.",
            unit, operatingSystemString());
        break;
    case 6004:
        *title = "Audio Unit Disabled";
        *message = format("The Audio Unit component for \"%@\" has been disabled to prevent further Audio Unit hosting "
                          "instability.",
            unit);
        break;
    case 6008:
        *message = format("The Audio Unit component for \"%@\" took too long to load.", unit);
        break;
    case 6009:
        *message = format("The Audio Unit component for \"%@\" could not be validated.", unit);
        break;
    // Codes without a text of their own, such as those returned by the system, appear as a number
    // in the message.
    default:
        *message = format("An error occurred while trying to load \"%@\", (Error code: %i).\n\nIf the problem persists, "
                          "please contact the plugin developer",
            unit, code);
    }
}

std::string VLAUDescriptor::errorTitle(int32_t code) const
{
    std::string title, message;
    errorTexts(code, &title, &message);
    return title;
}

std::string VLAUDescriptor::errorMessage(int32_t code) const
{
    std::string title, message;
    errorTexts(code, &title, &message);
    return message;
}

std::optional<Value> VLAUDescriptor::currentError() const
{
    // Read once, so that the code, title and message describe the same error even if another
    // thread sets a new one meanwhile.
    int32_t code = lastLoadError();
    if (code == 0)
        return std::nullopt;
    return Value(platform::foundation::ErrorValue(VLAudioUnitErrorDomain, code,
        Value(Dictionary {
            {platform::foundation::ErrorValue::kLocalizedDescriptionKey, Value(errorTitle(code))},
            {"NSLocalizedRecoverySuggestion", Value(errorMessage(code))},
        })));
}

std::string VLAUDescriptor::description() const
{
    return platform::foundation::format("<%@:%p %@ %@ %@>", "VLAUDescriptor", static_cast<const void*>(this), vendor(),
        name(), uid());
}

// The enabled flag, validity and load error are left out, so the decoding side keeps its own
// values for them.
Value VLAUDescriptor::encodeWithCoder() const
{
    return Value(Dictionary {
        {"uid", Value(uid())},
        {"vendor", Value(vendor())},
        {"name", Value(name())},
        {"isV3", Value(m_isV3)},
    });
}

std::shared_ptr<VLAUDescriptor> VLAUDescriptor::initWithCoder(const Value& archive)
{
    const Value* uid = archive.find("uid");
    if (!uid || !uid->string())
        return nullptr;
    auto vendor = nonEmptyString(archive, "vendor");
    auto name = nonEmptyString(archive, "name");
    const Value* flag = archive.find("isV3");
    bool isV3 = flag && flag->boolean().value_or(false);
    // Must come before the class lock is taken: it may run the first scan, which would otherwise
    // block other look-ups for its whole duration.
    auto descriptor = unitWithUid(*uid->string());
    if (!descriptor)
        return nullptr;
    // A scan adopting the unit's component writes these fields under the class lock, on the main queue,
    // while connections decode registrations on queues of their own.
    std::lock_guard lock(_classLock());
    // A descriptor with a component in this process keeps what it read from it; the archive only
    // fills in one without.
    if (!descriptor->m_component) {
        if (vendor)
            descriptor->setVendor(*vendor);
        if (name)
            descriptor->setName(*name);
        // Unlike the texts, the flag is written even when the archive lacks it, and then becomes
        // false.
        descriptor->m_isV3 = isV3;
    }
    return descriptor;
}

bool VLAUDescriptor::automaticallyNotifiesObserversForKey(std::string_view key)
{
    return !(key == "lastLoadError" || key == "enabled" || key == "validOnDisk");
}

void VLAUDescriptor::setEnableFarunitHosting(bool enable)
{
    s_enableFarunitHosting = enable;
}

bool VLAUDescriptor::enableFarunitHosting()
{
    return s_enableFarunitHosting;
}

void VLAUDescriptor::setEnableVersion3Support(bool enable)
{
    auto& state = classState();
    std::lock_guard lock(state.lock);
    // The query runs under the class lock. It may call class methods on this thread, but must not
    // wait for another thread that needs the lock.
    bool cached = state.hasCachedAvailableUnits ? state.hasCachedAvailableUnits() : _hasCachedAvailableUnits();
    platform::check(!cached, "_cachedAvailableUnits == nil");
    state.enableVersion3Support = enable;
}

bool VLAUDescriptor::enableVersion3Support()
{
    auto& state = classState();
    std::lock_guard lock(state.lock);
    return state.enableVersion3Support;
}

void VLAUDescriptor::setPluginLoadingEnabled(bool enabled)
{
    s_pluginLoadingEnabled = enabled;
}

bool VLAUDescriptor::pluginLoadingEnabled()
{
    return s_pluginLoadingEnabled;
}

// The switch is process-wide, so while the block runs every descriptor reports itself disabled, on
// other threads too.
void VLAUDescriptor::runBlockWithPluginLoadingDisabled(const std::function<void()>& block)
{
    bool remembered = pluginLoadingEnabled();
    setPluginLoadingEnabled(false);
    // The destructor restores the switch even when the block throws. It puts back the remembered
    // value and not simply true, so a nested call leaves loading disabled for the rest of the
    // outer block.
    struct Restore {
        bool value;
        ~Restore() { VLAUDescriptor::setPluginLoadingEnabled(value); }
    } restore {remembered};
    block();
}

void VLAUDescriptor::setInstantiationTimeout(double seconds)
{
    s_instantiationTimeout = seconds;
}

double VLAUDescriptor::instantiationTimeout()
{
    return s_instantiationTimeout;
}

std::optional<Value> VLAUDescriptor::presetsDict() const
{
    std::lock_guard lock(m_lock);
    return m_presetsDict;
}

// Passing no value clears the record.
void VLAUDescriptor::setPresetsDict(std::optional<Value> record)
{
    std::lock_guard lock(m_lock);
    m_presetsDict = std::move(record);
}
