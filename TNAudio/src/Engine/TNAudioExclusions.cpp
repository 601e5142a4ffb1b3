// TNAudioExclusions: the applications the user has excluded, kept in the user's defaults and applied to the daemon.
#include "TNAudioExclusions.h"

#include "MWApplicationReference+TNAudio.h"
#include "TNAudioDaemon.h"
#include "TNAudioStandardDefaults.h"
#include "TNAudioStoredApplicationList.h"

#include "CPKAudioSourceMenu.h"
#include "MWOperatingSystem.h"

#include <algorithm>
#include <mutex>

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Keeps the set of excluded applications in step with the user's defaults and the daemon. Start-up
// loads the two automatic lists, then the user's set, and reconciles them with the built-in list.
// Every change of the set goes through setExclusions(), which stores it and then runs
// exclusionsDidChange() to save it, send the daemon the process references and drop automatic
// entries that have left the set. The process look-up is shared by all instances and has its own
// lock; the lists have none.
std::mutex gLookupLock;
TNAudioExclusions::ProcessReferencesOf& processReferencesOf()
{
    static auto* lookup = new TNAudioExclusions::ProcessReferencesOf();   // Never destroyed: read until the process ends.
    return *lookup;
}

std::vector<HDXProcessReference> referencesOf(MWApplicationReference& application)
{
    // Copied under the lock and called after its release: the mutex is not recursive, so a look-up
    // that called setProcessReferencesOf() would otherwise deadlock.
    TNAudioExclusions::ProcessReferencesOf lookup;
    {
        std::lock_guard lock(gLookupLock);
        lookup = processReferencesOf();
    }
    return lookup ? lookup(application) : hdxReferences(application);
}

bool contains(const std::vector<TNAudioApplicationReference>& list, const TNAudioApplicationReference& reference)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& element) { return MWApplicationReference::Equal()(element, reference); });
}

void removeEvery(std::vector<TNAudioApplicationReference>& list, const TNAudioApplicationReference& reference)
{
    std::erase_if(list, [&](const auto& element) { return MWApplicationReference::Equal()(element, reference); });
}

std::optional<std::vector<TNAudioApplicationReference>> readList(const char* key)
{
    auto stored = TNAudioStandardDefaults()->objectForKey(key);
    // A missing key is passed on as null, so that startUp() can tell "never stored" from "stored
    // but empty".
    return TNAudioReferencesFromStoredList(stored ? &*stored : nullptr);
}

template<typename Range>
void writeList(const char* key, const Range& references)
{
    TNAudioDefaultsSet(key, TNAudioStoredListOf(std::vector<TNAudioApplicationReference>(references.begin(), references.end())));
}

} // namespace

void TNAudioExclusions::setProcessReferencesOf(ProcessReferencesOf lookup)
{
    std::lock_guard lock(gLookupLock);
    processReferencesOf() = std::move(lookup);
}

const std::vector<TNAudioApplicationReference>& TNAudioExclusions::builtInTahoeAutoExclusions()
{
    // Asked so the list can differ by system; today it is empty on every one.
    static const auto* builtIn = [] {
        (void)MWOperatingSystemSupports2600();
        return new std::vector<TNAudioApplicationReference>();
    }();
    return *builtIn;
}

TNAudioExclusions& TNAudioExclusions::shared()
{
    // The start-up runs inside this static's initialisation, so nothing it calls synchronously may
    // call shared() again.
    static auto* instance = create(builtInTahoeAutoExclusions()).release();   // Never destroyed: lives for the process.
    return *instance;
}

std::unique_ptr<TNAudioExclusions> TNAudioExclusions::create(std::vector<TNAudioApplicationReference> builtInAutoExclusions)
{
    std::unique_ptr<TNAudioExclusions> exclusions(new TNAudioExclusions(std::move(builtInAutoExclusions)));
    // Runs only once the object is complete, since it already writes defaults and calls the
    // daemon.
    exclusions->startUp();
    return exclusions;
}

TNAudioExclusions::TNAudioExclusions(std::vector<TNAudioApplicationReference> builtInAutoExclusions)
    : m_builtInAutoExclusions(std::move(builtInAutoExclusions))
{
}

TNAudioExclusions::~TNAudioExclusions() = default;

void TNAudioExclusions::startUp()
{
    // Both lists must be loaded before the first setExclusions() below, whose change handling
    // compares the automatic list with the set. That comparison also drops an automatic entry
    // missing from the stored set.
    m_tahoeAutoExclusions = readList(TNAudioTahoeAutoExclusionsKey).value_or(std::vector<TNAudioApplicationReference>{});
    m_tahoeAutoExclusionsAdded = readList(TNAudioTahoeAutoExclusionsAddedKey).value_or(std::vector<TNAudioApplicationReference>{});

    // A user with nothing stored starts with VoiceOver excluded; a stored empty list stays empty.
    auto stored = readList(TNAudioExclusionsDefaultsKey);
    if (!stored) {
        stored.emplace();
        if (auto voiceOver = CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppVoiceOver))
            stored->push_back(std::move(voiceOver));
    }
    setExclusions(TNAudioApplicationSet(stored->begin(), stored->end()));

    // Automatic exclusions a later release no longer makes are withdrawn,
    // unless the user already took them out (then they stay recorded as made).
    const auto added = m_tahoeAutoExclusionsAdded;
    for (const auto& reference : added) {
        // With nothing built in and A in both lists, A is withdrawn from the lists and the set.
        // With A only in the added list, the user took it out: the record stays, and A is not
        // excluded again should it return to the built-in list.
        if (contains(m_builtInAutoExclusions, reference) || !contains(m_tahoeAutoExclusions, reference))
            continue;
        // Taken off the automatic list before remove(), so the change handling does not count this
        // withdrawal as one made by the user.
        removeEvery(m_tahoeAutoExclusions, reference);
        writeAutoExclusions();
        removeEvery(m_tahoeAutoExclusionsAdded, reference);
        writeAutoExclusionsAdded();
        remove(reference);
    }

    for (const auto& reference : m_builtInAutoExclusions) {
        // An application the user had already excluded is not recorded as automatic, so a later
        // withdrawal leaves it alone.
        if (exclusions().contains(reference) || contains(m_tahoeAutoExclusionsAdded, reference))
            continue;
        insert(reference);
        m_tahoeAutoExclusions.push_back(reference);
        writeAutoExclusions();
        m_tahoeAutoExclusionsAdded.push_back(reference);
        writeAutoExclusionsAdded();
    }
}

void TNAudioExclusions::setExclusions(TNAudioApplicationSet exclusions)
{
    // The set is stored first because the change handling reads it back from m_exclusions.
    m_exclusions.set(std::move(exclusions));
    exclusionsDidChange();
}

void TNAudioExclusions::insert(const TNAudioApplicationReference& reference)
{
    auto exclusions = m_exclusions.get();
    exclusions.insert(reference);
    setExclusions(std::move(exclusions));
}

void TNAudioExclusions::remove(const TNAudioApplicationReference& reference)
{
    // Removing an absent reference still saves the set and sends it to the daemon.
    auto exclusions = m_exclusions.get();
    exclusions.erase(reference);
    setExclusions(std::move(exclusions));
}

void TNAudioExclusions::exclusionsDidChange()
{
    const auto exclusions = m_exclusions.get();
    // Collected first and erased at the end, as removeEvery() would invalidate the loop over the
    // member list. The added list is left as it is, which is what keeps a removed application from
    // coming back.
    std::vector<TNAudioApplicationReference> removedByUser;
    for (const auto& reference : m_tahoeAutoExclusions) {
        if (!exclusions.contains(reference))
            removedByUser.push_back(reference);
    }
    writeList(TNAudioExclusionsDefaultsKey, exclusions);

    // The whole set every time: the daemon keeps only the last list it was sent.
    Array references;
    // An application without process references adds nothing to the array but stays in the saved
    // set.
    for (const auto& application : exclusions) {
        for (const auto& reference : referencesOf(*application))
            references.append(reference.value());
    }
    TNAudioDaemon::shared()->excludeProcessesFromMonitoring(Value(std::move(references)));

    for (const auto& reference : removedByUser) {
        removeEvery(m_tahoeAutoExclusions, reference);
        writeAutoExclusions();
    }
}

void TNAudioExclusions::writeAutoExclusions()
{
    writeList(TNAudioTahoeAutoExclusionsKey, m_tahoeAutoExclusions);
}

void TNAudioExclusions::writeAutoExclusionsAdded()
{
    writeList(TNAudioTahoeAutoExclusionsAddedKey, m_tahoeAutoExclusionsAdded);
}
