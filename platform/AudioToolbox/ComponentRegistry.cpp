// ComponentRegistry: building the registry and answering the component functions from it.
#include "platform/AudioToolbox/ComponentRegistry.h"

#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/AudioToolbox/LV2World.h"

#include <algorithm>
#include <set>

namespace platform::audiotoolbox {

namespace {

// Builds component registries and answers the AudioComponent functions from whichever one is
// current. Process-wide state sits here under one mutex, while each registry guards its own record
// list with another. A component handle is simply the address of a record, which is why records
// live in unique_ptrs and replaced registries are kept. The functions fetch the current registry
// on each call; those that answer about one component check the handle first and then, where the
// record has a fault status for that query, return it instead of an answer.
struct Installed {
    std::mutex mutex;
    std::shared_ptr<ComponentRegistry> current;                // Guarded by mutex.
    // Every registry ever installed stays alive: component handles found in it
    // are kept for the process (descriptors intern them).
    std::vector<std::shared_ptr<ComponentRegistry>> everInstalled;  // Guarded by mutex.
    std::set<std::string, std::less<>> hiddenFunctions;             // Guarded by mutex.
};

Installed& installed()
{
    // Allocated once and never deleted, so the state can still be used while other statics are
    // being destroyed at exit.
    static auto& state = *new Installed;
    return state;
}

} // namespace

std::string ComponentRecord::uid() const
{
    return fourCharacterText(description.componentType) + "." + fourCharacterText(description.componentManufacturer)
        + "." + fourCharacterText(description.componentSubType);
}

// Only builds a registry; current or setCurrent makes it the one in use. Built-ins go in before
// LV2 plug-ins, and searches follow that order.
std::shared_ptr<ComponentRegistry> ComponentRegistry::create(const Options& options)
{
    auto registry = std::make_shared<ComponentRegistry>();
    // Made even when the options leave built-ins out, because the reserved test below reads this
    // list either way.
    std::vector<ComponentRecord> builtIns = builtInUnits();
    auto reserved = [&](const AudioComponentDescription& d) {
        if (d.componentManufacturer == kFourCC("appl") || d.componentManufacturer == kBuiltInManufacturer)
            return true;
        if (d.componentSubType == kFourCC("vlCU"))
            return true;
        return std::any_of(builtIns.begin(), builtIns.end(), [&](const ComponentRecord& r) {
            return r.description.componentType == d.componentType
                && r.description.componentSubType == d.componentSubType
                && r.description.componentManufacturer == d.componentManufacturer;
        });
    };
    if (options.builtInUnits) {
        for (auto& record : builtIns)
            registry->m_records.push_back(std::make_unique<ComponentRecord>(record));
    }
    if (options.lv2Plugins) {
        std::optional<std::string> path = options.lv2Path;
        auto world = LV2World::load(path);
        for (auto& record : world->records(reserved, registry->m_skipped)) {
            // Has to come before the record is moved from on the next line.
            attachLV2Factory(record, world);
            registry->m_records.push_back(std::make_unique<ComponentRecord>(std::move(record)));
        }
        registry->m_lv2World = world;
    }
    return registry;
}

std::shared_ptr<ComponentRegistry> ComponentRegistry::current()
{
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    if (!state.current) {
        // Runs under the lock, so threads that arrive together wait and share one registry. The
        // mutex isn't recursive: nothing that create calls may come back to current, setCurrent or
        // lookUpFunction, or it would deadlock.
        state.current = create(Options());
        state.everInstalled.push_back(state.current);
    }
    return state.current;
}

// Null drops the current registry, and the next current() builds a new one. Components registered
// at run time and changes made through mutableRecord don't carry over.
void ComponentRegistry::setCurrent(std::shared_ptr<ComponentRegistry> registry)
{
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    state.current = std::move(registry);
    // Tests the member because the argument has just been moved from.
    if (state.current)
        state.everInstalled.push_back(state.current);
}

// Returns a snapshot. Later registrations don't appear in it, but its pointers stay good because
// growing the list moves the unique_ptrs and not the records.
std::vector<AudioComponent> ComponentRegistry::components() const
{
    std::lock_guard lock(m_mutex);
    std::vector<AudioComponent> list;
    list.reserve(m_records.size());
    for (const auto& record : m_records)
        list.push_back(record.get());
    return list;
}

// Compares addresses and never reads through the argument, so any pointer value may be asked
// about.
bool ComponentRegistry::contains(AudioComponent component) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_records.begin(), m_records.end(), [&](const auto& r) { return r.get() == component; });
}

// The origin is overwritten whatever the caller set. Identities aren't compared with existing
// records, so with two equal ones a search meets the earlier first.
AudioComponent ComponentRegistry::registerComponent(ComponentRecord record)
{
    record.origin = ComponentOrigin::Runtime;
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::make_unique<ComponentRecord>(std::move(record)));
    return m_records.back().get();
}

// The lock covers only the search. The component functions read records without it, so a caller
// must not change one while another thread may be querying it.
ComponentRecord* ComponentRegistry::mutableRecord(AudioComponent component)
{
    std::lock_guard lock(m_mutex);
    for (auto& record : m_records) {
        if (record.get() == component)
            return record.get();
    }
    return nullptr;
}

// Stands in for a symbol lookup: one name is known, and any other gives null, as does a hidden
// one. Hiding is checked first so that it wins.
void* lookUpFunction(std::string_view name)
{
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    if (state.hiddenFunctions.contains(name))
        return nullptr;
    if (name == "AudioComponentCopyComponentURL")
        return reinterpret_cast<void*>(&AudioComponentCopyComponentURL);
    return nullptr;
}

// Hiding a name twice, or showing one that isn't hidden, changes nothing. The transparent
// comparator lets find take the string_view without building a string.
void setFunctionHidden(std::string_view name, bool hidden)
{
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    if (hidden)
        state.hiddenFunctions.emplace(name);
    else if (auto found = state.hiddenFunctions.find(name); found != state.hiddenFunctions.end())
        state.hiddenFunctions.erase(found);
}

// Reads from the high byte down: 0x6761696E gives "gain". It stops at the first zero byte, so code
// 0 gives an empty string and uid() leaves that part blank between its dots.
std::string fourCharacterText(OSType code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((code >> shift) & 0xFF);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

} // namespace platform::audiotoolbox

using platform::audiotoolbox::ComponentRegistry;

namespace {

// A zero type, subtype or manufacturer in `want` matches anything. Flags count only where the mask
// has bits: mask 0 ignores them, while flag 4 with mask 4 picks just the version-3 gain among the
// built-ins.
bool matches(const AudioComponentDescription& have, const AudioComponentDescription& want)
{
    return (!want.componentType || want.componentType == have.componentType)
        && (!want.componentSubType || want.componentSubType == have.componentSubType)
        && (!want.componentManufacturer || want.componentManufacturer == have.componentManufacturer)
        && ((have.componentFlags & want.componentFlagsMask) == (want.componentFlags & want.componentFlagsMask));
}

// Asks the current registry only, so a handle from a dropped one is refused even though its record
// is still in memory.
bool known(AudioComponent component)
{
    return component && ComponentRegistry::current()->contains(component);
}

} // namespace

// Start with null and pass each result back in to walk the list. A handle that isn't in the
// current registry gives null, just like the end of the list, so a walk stops if the registry is
// replaced midway.
AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc)
{
    auto list = ComponentRegistry::current()->components();
    auto start = list.begin();
    if (inComponent) {
        start = std::find(list.begin(), list.end(), inComponent);
        if (start == list.end())
            return nullptr;
        ++start;
    }
    for (auto it = start; it != list.end(); ++it) {
        if (!inDesc || matches((*it)->description, *inDesc))
            return *it;
    }
    return nullptr;
}

UInt32 AudioComponentCount(const AudioComponentDescription* inDesc)
{
    UInt32 count = 0;
    // The bool adds 0 or 1; without a description every component counts.
    for (AudioComponent c : ComponentRegistry::current()->components())
        count += !inDesc || matches(c->description, *inDesc);
    return count;
}

// Bad arguments are reported before any planned fault, and the output is left untouched on
// failure. The other queries below keep to this order too.
OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc)
{
    if (!known(inComponent) || !outDesc)
        return kAudio_ParamError;
    if (inComponent->faults.description)
        return inComponent->faults.description;
    *outDesc = inComponent->description;
    return noErr;
}

OSStatus AudioComponentCopyName(AudioComponent inComponent, platform::coreaudio::ObjectReference* outName)
{
    if (!known(inComponent) || !outName)
        return kAudio_ParamError;
    if (inComponent->faults.name)
        return inComponent->faults.name;
    // A missing name counts as a bad component, whereas a missing configuration or path below
    // counts as an invalid property. Callers can tell them apart by status.
    if (!inComponent->name)
        return kAudioComponentErr_BadComponent;
    *outName = platform::coreaudio::makeObjectReference(platform::foundation::Value(*inComponent->name));
    return noErr;
}

// There is no fault status for the version, so a known component with a valid output pointer
// always answers.
OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion)
{
    if (!known(inComponent) || !outVersion)
        return kAudio_ParamError;
    *outVersion = inComponent->version;
    return noErr;
}

// Each success makes a new reference, which the caller releases under the platform's Copy
// convention.
OSStatus AudioComponentCopyConfigurationInfo(AudioComponent inComponent, platform::coreaudio::ObjectReference* outInfo)
{
    if (!known(inComponent) || !outInfo)
        return kAudio_ParamError;
    if (inComponent->faults.configurationInfo)
        return inComponent->faults.configurationInfo;
    if (!inComponent->configurationInfo)
        return kAudioUnitErr_InvalidProperty;
    *outInfo = platform::coreaudio::makeObjectReference(*inComponent->configurationInfo);
    return noErr;
}

// The answer holds the bundle's path as a plain string value, not a URL object. lookUpFunction
// hands out this function's address, and hiding it there doesn't affect direct calls.
OSStatus AudioComponentCopyComponentURL(AudioComponent inComponent, platform::coreaudio::ObjectReference* outURL)
{
    if (!known(inComponent) || !outURL)
        return kAudio_ParamError;
    if (inComponent->faults.componentURL)
        return inComponent->faults.componentURL;
    if (!inComponent->bundlePath)
        return kAudioUnitErr_InvalidProperty;
    *outURL = platform::coreaudio::makeObjectReference(platform::foundation::Value(*inComponent->bundlePath));
    return noErr;
}
