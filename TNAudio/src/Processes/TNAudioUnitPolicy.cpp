// TNAudioUnitPolicy: the lists, each built on first read from the loaded dictionary.
#include "TNAudioUnitPolicy.h"

#include <mutex>
#include <optional>

#include "TNAudioResources.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// One lock for every member: replacing a list while another thread reads it
// would otherwise be a data race.
std::mutex s_mutex;
std::optional<Dictionary> s_policy;                 // Guarded by s_mutex.
// Unset means not read yet. An empty list given to a setter counts as read, so the resource is not
// consulted for it again until reset().
std::optional<std::vector<std::string>> s_hidden;   // Guarded by s_mutex.
std::optional<TNAudioUnitPolicy::Set> s_keepAlive, s_dummyOnly, s_appleAllowed, s_forcedGeneric, s_parameterOnly;  // Guarded by s_mutex.

// The caller must hold s_mutex. It is not recursive, so this function and stringsUnder take no
// lock themselves, and the public members that lock call them directly. The reference stays good
// only while the lock is held.
const Dictionary& policyLocked()
{
    if (!s_policy) {
        std::optional<Value> plist = TNAudioResources::propertyList("TNAudioUnitPolicy.plist");
        platform::check(plist.has_value(), "the engine's TNAudioUnitPolicy.plist resource is missing");
        // A resource whose root is no dictionary gives an empty one, so the process stops later,
        // in stringsUnder, when the first list is looked up.
        s_policy = plist->dictionary() ? *plist->dictionary() : Dictionary();
    }
    return *s_policy;
}

// Runs with s_mutex held, as it goes through policyLocked. Order and duplicates are kept, which
// hidden() passes on and setUnder drops.
std::vector<std::string> stringsUnder(const char* key)
{
    const Value* value = policyLocked().find(key);
    const platform::foundation::Array* array = value ? value->array() : nullptr;
    if (!array)
        platform::fail(std::string("TNAudioUnitPolicy.plist has no array under \"") + key + "\"");
    std::vector<std::string> strings;
    for (const Value& element : *array) {
        if (!element.string())
            platform::fail(std::string("TNAudioUnitPolicy.plist has an entry that is not text under \"") + key + "\"");
        strings.push_back(*element.string());
    }
    return strings;
}

// Shared by the five set readers. The copy is made before the lock is released, so a caller can go
// through its set while another thread replaces the member.
TNAudioUnitPolicy::Set setUnder(std::optional<TNAudioUnitPolicy::Set>& member, const char* key)
{
    std::lock_guard lock(s_mutex);
    if (!member) {
        std::vector<std::string> strings = stringsUnder(key);
        member.emplace(strings.begin(), strings.end());
    }
    return *member;
}

void replace(std::optional<TNAudioUnitPolicy::Set>& member, TNAudioUnitPolicy::Set set)
{
    std::lock_guard lock(s_mutex);
    member = std::move(set);
}

} // namespace

Dictionary TNAudioUnitPolicy::AUPolicy()
{
    std::lock_guard lock(s_mutex);
    return policyLocked();
}

// Lists already built stay as they are. After keepAlive() has been read, a new dictionary does not
// change it, while a first read of dummyOnly() afterwards takes its entries from the new one.
void TNAudioUnitPolicy::setAUPolicy(Dictionary policy)
{
    std::lock_guard lock(s_mutex);
    s_policy = std::move(policy);
}

// Locks by itself instead of going through setUnder, because this list is a vector whose order
// matters.
std::vector<std::string> TNAudioUnitPolicy::hidden()
{
    std::lock_guard lock(s_mutex);
    if (!s_hidden)
        s_hidden = stringsUnder("hidden");
    return *s_hidden;
}

void TNAudioUnitPolicy::setHidden(std::vector<std::string> list)
{
    std::lock_guard lock(s_mutex);
    s_hidden = std::move(list);
}

TNAudioUnitPolicy::Set TNAudioUnitPolicy::keepAlive() { return setUnder(s_keepAlive, "keepAlive"); }
void TNAudioUnitPolicy::setKeepAlive(Set set) { replace(s_keepAlive, std::move(set)); }
TNAudioUnitPolicy::Set TNAudioUnitPolicy::dummyOnly() { return setUnder(s_dummyOnly, "dummyOnly"); }
void TNAudioUnitPolicy::setDummyOnly(Set set) { replace(s_dummyOnly, std::move(set)); }
TNAudioUnitPolicy::Set TNAudioUnitPolicy::appleAllowed() { return setUnder(s_appleAllowed, "appleAllowed"); }
void TNAudioUnitPolicy::setAppleAllowed(Set set) { replace(s_appleAllowed, std::move(set)); }
// The key in the resource is "generic", unlike the other lists, whose keys equal their member
// names.
TNAudioUnitPolicy::Set TNAudioUnitPolicy::forcedGeneric() { return setUnder(s_forcedGeneric, "generic"); }
void TNAudioUnitPolicy::setForcedGeneric(Set set) { replace(s_forcedGeneric, std::move(set)); }
TNAudioUnitPolicy::Set TNAudioUnitPolicy::parameterOnly() { return setUnder(s_parameterOnly, "parameterOnly"); }
void TNAudioUnitPolicy::setParameterOnly(Set set) { replace(s_parameterOnly, std::move(set)); }

// Everything is cleared under one hold of the lock, so no reader can rebuild a list from the old
// dictionary between the steps.
void TNAudioUnitPolicy::reset()
{
    std::lock_guard lock(s_mutex);
    s_policy.reset();
    s_hidden.reset();
    // Pointers, because an initializer list would otherwise hold copies and the members themselves
    // would stay set.
    for (auto* member : {&s_keepAlive, &s_dummyOnly, &s_appleAllowed, &s_forcedGeneric, &s_parameterOnly})
        member->reset();
}
