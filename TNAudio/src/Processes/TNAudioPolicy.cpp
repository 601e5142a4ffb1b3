// TNAudioPolicy: the compiled-in tables, the policy resource and the groups.
#include "TNAudioPolicy.h"

#include <mutex>

#include "CPKAudioSourceMenu.h"
#include "HDXProcessReferenceWith.h"
#include "MWOperatingSystem.h"
#include "TNAudioResources.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Serves the source rules from literals in the code, from a policy property list parsed once and
// kept, and from a second list read on each call. The groups load from the policy on first use and
// then live beside the hidden applications in a table guarded by a mutex. Readers of that table
// receive copies, so they walk them with no lock held. The group lookups build on one another:
// references need the priority member, which needs the map from member to group.
const Dictionary& policyDictionary()
{
    static const Dictionary* policy = [] {
        std::optional<Value> plist = TNAudioResources::propertyList("TNAudioPolicy.plist");
        if (!plist || !plist->dictionary())
            platform::fail("the engine's TNAudioPolicy.plist resource is missing or not a dictionary");
        return new Dictionary(*plist->dictionary());
    }();
    return *policy;
}

// The strings of an array value, or nothing when it is not all strings.
std::optional<std::vector<std::string>> strings(const Value* value)
{
    const platform::foundation::Array* array = value ? value->array() : nullptr;
    if (!array)
        return std::nullopt;
    std::vector<std::string> result;
    for (const Value& element : *array) {
        // One element that is not text voids the whole array, so callers never work with a partial
        // list. An empty array is valid and gives an empty list.
        if (!element.string())
            return std::nullopt;
        result.push_back(*element.string());
    }
    return result;
}

// An absent key or a malformed list stops the process; an empty array is accepted, and repeated
// entries collapse into one.
TNAudioPolicy::Set stringSetUnder(const char* key)
{
    std::optional<std::vector<std::string>> list = strings(policyDictionary().find(key));
    if (!list)
        platform::fail(std::string("TNAudioPolicy.plist has no array of strings under \"") + key + "\"");
    return TNAudioPolicy::Set(list->begin(), list->end());
}

TNAudioPolicy::Groups groupsFromResource()
{
    const Value* value = policyDictionary().find("groups");
    const Dictionary* groups = value ? value->dictionary() : nullptr;
    if (!groups)
        platform::fail("TNAudioPolicy.plist has no dictionary under \"groups\"");
    TNAudioPolicy::Groups result;
    for (const auto& [key, members] : *groups) {
        std::optional<std::vector<std::string>> list = strings(&members);
        if (!key.string() || !list)
            return {};  // One malformed entry: no groups at all.
        result[*key.string()] = std::move(*list);
    }
    return result;
}

// Pieces of `text` between dots; empty pieces kept or dropped.
size_t pieceCount(const std::string& text, bool keepEmpty)
{
    size_t count = 0;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        // "a..b" has pieces of length 1, 0 and 1: three when empty pieces are kept, two otherwise.
        // Empty text counts as one or none.
        size_t length = (dot == std::string::npos ? text.size() : dot) - start;
        if (keepEmpty || length > 0)
            ++count;
        if (dot == std::string::npos)
            return count;
        // After a trailing dot, start equals the text's size; find then reports no dot, the last
        // piece has length 0 and the loop ends.
        start = dot + 1;
    }
}

// The guarded, changeable tables.
struct Mutable {
    std::mutex mutex;
    std::optional<TNAudioPolicy::Groups> groups;                 // Guarded by mutex.
    std::vector<std::string> hiddenApps{"/Applications/Home.app"}; // Guarded by mutex.

    // The caller holds the mutex, and may use the returned reference only while it does. An empty
    // result from a malformed resource still counts as loaded, so the resource is not read again.
    TNAudioPolicy::Groups& groupsLocked()
    {
        if (!groups)
            groups = groupsFromResource();
        return *groups;
    }
};

// Allocated once and never freed, so the mutex and tables outlive static destruction for threads
// still running at exit.
Mutable& changeable()
{
    static Mutable* tables = new Mutable;
    return *tables;
}

} // namespace

const TNAudioPolicy::Set& TNAudioPolicy::ignoredBundleIDs()
{
    static const Set ids{"com.velmora.RLYRouteService", "com.apple.AVKit.RoutePickerViewService", "com.apple.WebKit.WebContent",
        "com.velmora.FarunitHost", "com.velmora.FarunitHostLauncher", "com.velmora.FarunitHostLauncher.x86"};
    return ids;
}

const TNAudioPolicy::Set& TNAudioPolicy::ignoredApps()
{
    static const Set* apps = new Set(stringSetUnder("ignored"));
    return *apps;
}

const TNAudioPolicy::Set& TNAudioPolicy::neverCapture()
{
    static const Set* apps = new Set(stringSetUnder("neverCapture"));
    return *apps;
}

const std::unordered_set<HDXProcessReference>& TNAudioPolicy::neverCaptureRefs()
{
    static const auto* references = [] {
        auto* set = new std::unordered_set<HDXProcessReference>;
        for (const std::string& entry : neverCapture()) {
            // An entry without a dot is taken as a name, anything else as an identifier: "Player"
            // has one piece, "a.b" has two. Empty pieces count, so "a." is an identifier. The
            // group lookup below draws this line elsewhere.
            bool isName = pieceCount(entry, true) < 2;
            set->insert(HDXProcessReferenceWith(isName ? std::nullopt : std::optional(entry),
                isName ? std::optional(entry) : std::nullopt, true));
        }
        return set;
    }();
    return *references;
}

const std::map<std::string, std::string>& TNAudioPolicy::SpecialSourceNameMap()
{
    // Never destroyed: background queues may still read it while the process exits.
    static const auto* names = new std::map<std::string, std::string>{{std::string(CPKSpecialAppAirPlay), "AirPlay Receiver"}};
    return *names;
}

const std::vector<std::string>& TNAudioPolicy::windowsCompatibilityHostBundleIDs()
{
    // The process scans of a background queue read it, which may still run while the process exits.
    static const auto* hosts = new std::vector<std::string>{"org.winehq.wine", "org.winehq.wine-stable.wine",
        "org.winehq.wine-devel.wine", "org.winehq.wine-staging.wine", "com.codeweavers.CrossOver", "org.whiskyapp.Whisky"};
    return *hosts;
}

const std::map<std::string, std::string>& TNAudioPolicy::specialSources()
{
    // The system check runs once, when the map is built. Either key gets the same UUID, so that
    // source's UUID does not depend on which name the system calls for.
    static const auto* sources = new std::map<std::string, std::string>{
        {std::string(CPKSpecialAppFinder), "8C234441-F1D1-4110-93CD-92FE1B3DAE9D"},
        {std::string(MWOperatingSystemSupports2700() ? CPKSpecialAppControlCenter : CPKSpecialAppAirPlay),
            "25A44F4F-F504-476E-98B2-6F778445C479"},
        {std::string(CPKSpecialAppBackgroundSounds), "A0A6D5A7-D439-4532-901B-3C8EA300151A"},
        {std::string(CPKSpecialAppSiri), "FDBA6889-2073-414D-8FB9-B74687B33A5D"},
        {std::string(CPKSpecialAppVoiceOver), "994BF881-79D6-4BE6-94AB-830FE0726911"},
        {std::string(CPKSpecialAppSpokenContent), "449A231C-3C8C-4B0F-8FCA-19A8583AF94F"},
    };
    return *sources;
}

std::vector<std::string> TNAudioPolicy::hiddenApps()
{
    std::lock_guard lock(changeable().mutex);
    // The copy is made before the lock is released, so a concurrent setHiddenApps cannot change
    // what the caller holds.
    return changeable().hiddenApps;
}

void TNAudioPolicy::setHiddenApps(std::vector<std::string> apps)
{
    std::lock_guard lock(changeable().mutex);
    changeable().hiddenApps = std::move(apps);
}

TNAudioPolicy::Groups TNAudioPolicy::appGroups()
{
    // The first call may read the resource while holding the lock, so other callers wait for it.
    // The result is a snapshot: groups added later do not appear in it.
    std::lock_guard lock(changeable().mutex);
    return changeable().groupsLocked();
}

void TNAudioPolicy::addAppGroup(const std::string& groupName, std::vector<std::string> ids)
{
    std::lock_guard lock(changeable().mutex);
    // Goes through groupsLocked so that the resource's groups are loaded before the addition. An
    // existing group of that name has its member list replaced, not extended.
    changeable().groupsLocked()[groupName] = std::move(ids);
}

std::unordered_map<std::string, std::string> TNAudioPolicy::appGroupByBundleID()
{
    std::unordered_map<std::string, std::string> byMember;
    // Groups come in key order and later ones overwrite, so a member of both "a" and "b" maps to
    // "b".
    for (const auto& [group, members] : appGroups()) {
        for (const std::string& member : members)
            byMember[member] = group;
    }
    return byMember;
}

// Accepts a member or a group identifier, trying the member first. With group "g" holding "x" and
// "y", both "y" and "g" give "x"; an unknown identifier gives nothing.
std::optional<std::string> TNAudioPolicy::priorityBundleIDForGroup(const std::string& identifier)
{
    Groups groups = appGroups();
    auto byMember = appGroupByBundleID();
    if (auto member = byMember.find(identifier); member != byMember.end()) {
        // The two snapshots are taken separately, so a group added in between can be in the map
        // but not in this copy. The subscript then inserts an empty list locally, and the
        // emptiness test skips it.
        const auto& list = groups[member->second];
        if (!list.empty())
            return list.front();
    }
    if (auto group = groups.find(identifier); group != groups.end() && !group->second.empty())
        return group->second.front();
    return std::nullopt;
}

std::optional<std::vector<HDXProcessReference>> TNAudioPolicy::referencesForGroup(const std::string& identifier)
{
    std::optional<std::string> priority = priorityBundleIDForGroup(identifier);
    if (!priority)
        return std::nullopt;
    // The priority member is mapped back to a group, so the caller may pass a group identifier as
    // well as a member.
    auto byMember = appGroupByBundleID();
    auto group = byMember.find(*priority);
    if (group == byMember.end())
        return std::nullopt;
    Groups groups = appGroups();
    auto list = groups.find(group->second);
    if (list == groups.end())
        return std::nullopt;
    std::vector<HDXProcessReference> references;
    for (const std::string& member : list->second) {
        // Members that must not be captured are dropped silently, so the result can be an empty
        // list, which is distinct from nullopt for an unknown group.
        if (neverCapture().count(member))
            continue;
        // Here fewer than three non-empty pieces make a name: "Player.app" has two and is a name,
        // "org.example.player" has three and is an identifier.
        bool isName = pieceCount(member, false) < 3;
        references.push_back(HDXProcessReferenceWith(isName ? std::nullopt : std::optional(member),
            isName ? std::optional(member) : std::nullopt, true));
    }
    return references;
}

std::vector<std::string> TNAudioPolicy::defaultApps()
{
    std::optional<Value> plist = TNAudioResources::applicationPropertyList("DefaultApps.plist");
    if (!plist)
        return {};
    // A malformed list counts as empty instead of stopping the process, unlike the policy
    // resource.
    return strings(&*plist).value_or(std::vector<std::string>{});
}
