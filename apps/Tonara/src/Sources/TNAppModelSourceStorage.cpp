// TNAppModelSource's record: the application reference and the favourite flag beside the source keys, matching a
// record by its application, and keeping the effects of applications that are not running unbuilt until they run.
#include <algorithm>
#include <set>

#include "CPKAudioSourceMenu.h"
#include "MWApplicationReference+TNAudio.h"
#include "ModelTreeHelpers.h"
#include "SourceList.h"
#include "StorableModelError.h"
#include "TNAppModelSource.h"
#include "TNAudioPolicy.h"
#include "TNAudioSourceOwners.h"
#include "TNAudioUnitPolicy.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/System/RunningApplications.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The bundle identifiers of the running applications, asked of the workspace at most once a second. Main thread.
struct RunningBundleIDs {
    // Empty until the first lookup, so that one reads the workspace whatever the clock says.
    std::optional<platform::dispatch::TimePoint> refreshed;
    std::set<std::string> bundleIDs;
    // Counts reads of the workspace, not lookups: ten lookups within one second add at most one
    // here.
    int queries = 0;
};

RunningBundleIDs& runningBundleIDs()
{
    // Allocated once and never deleted, so no destructor takes the cache away from code that still
    // runs while the process exits.
    static auto* cache = new RunningBundleIDs;
    return *cache;
}

const std::set<std::string>& currentRunningBundleIDs()
{
    RunningBundleIDs& cache = runningBundleIDs();
    platform::dispatch::TimePoint now = platform::dispatch::MonotonicClock::now();
    // A read at 10.0 s serves the lookups up to and including 11.0 s; one at 11.2 s reads again. A
    // time earlier than the stamp also reads again, so the cache cannot stay fresh on a stamp from
    // the future.
    if (!cache.refreshed || now < *cache.refreshed || now - *cache.refreshed > std::chrono::seconds(1)) {
        cache.refreshed = now;
        ++cache.queries;
        // Emptied before refilling, or applications that have quit would still count as running.
        cache.bundleIDs.clear();
        for (const auto& application : platform::system::RunningApplications::shared()->applications()) {
            if (!application.bundleIdentifier.empty())
                cache.bundleIDs.insert(application.bundleIdentifier);
        }
    }
    // This refers to the cache itself: a later call may clear and refill it, so look up what is
    // needed at once and keep no iterators.
    return cache.bundleIDs;
}

// Once deferred effects exist, every new list of running applications builds those of the applications now running.
void followRunningApplications()
{
    // The subscription lives as long as the process. Its presence also marks that the work is
    // done, so later calls return without adding a second sink.
    static auto* subscription = new std::optional<platform::combine::AnyCancellable>;
    if (*subscription)
        return;
    *subscription = TNAudioSourceOwners::runningApplicationsClean().sink(
        [](const std::vector<platform::system::RunningApplication>& applications) {
            std::set<std::string> running;
            for (const auto& application : applications)
                running.insert(application.bundleIdentifier);
            for (const auto& source : TNAppModelSource::allAppModels()) {
                const auto& bundleID = source->appRef()->bundleID();
                // Sources without deferred effects are passed over, so repeated lists with the
                // same application do not load its effects twice.
                if (source->hasDeferredEffects() && bundleID && running.count(*bundleID))
                    source->loadDeferredEffects();
            }
        });
}

// Tells whether an effect can wait unbuilt, from its record alone. Whatever cannot be read counts
// as not plain, so in doubt the effect is built. An editor that was shown also rules out waiting,
// while a missing "popoverState" counts as closed.
bool isPlainEffectRecord(const Value& plist, const TNAudioUnitPolicy::Set& keepAlive)
{
    const Value* popover = plist.find("popoverState");
    const Value* shown = popover ? popover->find("isShown") : nullptr;
    if (shown && shown->boolValue().value_or(false))
        return false;
    const Value* archive = plist.find("nodeArchive");
    const Value* descriptor = archive ? archive->find("descriptorUID") : nullptr;
    if (!descriptor || !descriptor->isString())
        return false;
    const std::string& uid = *descriptor->string();
    // Searching backwards from position 0 tests the prefix only: "aumu:x" is refused, "x:aumu" is
    // not. The two prefixes are the Audio Unit types for generators and music devices, which can
    // produce sound without any input.
    return !keepAlive.count(uid) && uid.rfind("augn", 0) != 0 && uid.rfind("aumu", 0) != 0;
}

// Two nulls are the same reference; a null and a non-null one are not.
bool sameReference(const MWApplicationReferencePtr& a, const MWApplicationReferencePtr& b)
{
    return a == b || (a && b && a->isEqual(*b));
}

// One pass at a time re-sorts the list after an undo moved or (un)favoured a source.
bool& reorderQueued()
{
    static bool queued = false;
    return queued;
}

void requestReorder()
{
    if (reorderQueued())
        return;
    // Set before the block is queued, so an undo step that decodes many sources asks for a single
    // pass, which runs after the current main-queue work and sees all the new positions.
    reorderQueued() = true;
    platform::dispatch::Queue::main()->async([] {
        // Cleared before the sorting, so that a request made during the pass queues another, and
        // so that the early return below does not block later requests.
        reorderQueued() = false;
        if (!SourceList::mainExists())
            return;
        const std::shared_ptr<SourceList>& list = SourceList::main();
        std::vector<std::shared_ptr<TNModelSource>> apps = list->appSources();
        // Stable, so sources with equal positions keep their present order: A at 2, B at 1 and C
        // at 1 become B, C, A.
        std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a->position() < b->position(); });
        sortSubModels(*list, std::vector<std::shared_ptr<QXModelBase>>(apps.begin(), apps.end()));
        for (const auto& source : apps) {
            if (source->sourceUndoBridge())
                source->sourceUndoBridge()->refreshBaselineWithKey("position");
        }
    });
}

} // namespace

int TNAppModelSource::runningApplicationQueries()
{
    return runningBundleIDs().queries;
}

// Null means that the record names no usable application. decode() then keeps the reference it
// has, and isMatchFor() reports no match.
MWApplicationReferencePtr TNAppModelSource::referenceFromPlist(const Value& plist)
{
    const Dictionary* dictionary = plist.dictionary();
    if (!dictionary || dictionary->empty())
        return nullptr;
    MWApplicationReferencePtr reference = MWApplicationReference::objectWithPlistRepresentation(plist);
    if (!reference)
        return nullptr;
    // A special source's application may have moved since the record was written.
    if (const auto& name = reference->customName(); name && CPKAudioSourceMenu::sourceForSpecialApp(*name)) {
        if (MWApplicationReferencePtr current = CPKAudioSourceMenu::appRefForSpecialApp(*name))
            return current;
    }
    return reference;
}

void TNAppModelSource::encode(Dictionary& record, const StorageContexts& contexts) const
{
    TNModelSource::encode(record, contexts);
    record.set("appReference", plistRepresentationCached(m_appRef));
    bool favourite = faved();
    if (contexts.contains(StorageContext::Kind::defaults)) {
        std::vector<std::string> defaults = TNAudioPolicy::defaultApps();
        const auto& bundleID = m_appRef->bundleID();
        // Under `defaults` the user's own flag is replaced by membership in the default
        // applications; one without a bundle identifier is never a favourite there.
        favourite = bundleID && std::find(defaults.begin(), defaults.end(), *bundleID) != defaults.end();
    }
    record.set("faved", Value(favourite));
}

platform::Result<void> TNAppModelSource::decode(const Dictionary& stored, const LoadContexts& contexts)
{
    // A working copy, since keys are removed below before the base class reads the record.
    Dictionary record = stored;
    MWApplicationReferencePtr reference = m_appRef;
    // A source still holding the placeholder has no application yet, so even a quick configuration
    // may give it one. A source that has an application keeps it under a quick configuration.
    const bool hasApplication = !sameReference(m_appRef, placeholderAppRef());
    if (!(hasApplication && contexts.contains(LoadContext::Kind::quickConfig))) {
        if (const Value* stored = record.find("appReference")) {
            if (MWApplicationReferencePtr read = referenceFromPlist(*stored))
                reference = std::move(read);
        }
    }
    // Tests the application the source is about to have, not the one it had. With the key gone,
    // the base class finds no device choice to apply.
    if (isChromePWA(*reference))
        record.remove(Value("deviceSelection"));
    if (settingsLeftAlone(contexts).contains(IgnoredConfigSettings::applicationRedirects))
        record.remove(Value("deviceSelection"));
    if (!hasApplication || !sameReference(m_appRef, reference)) {
        // Refused before setAppRef() and setFaved(), so the source is still unchanged when this
        // error is returned.
        if (reference->bundleID() == std::optional<std::string>(kOwnBundleID))
            return makeTextError(kInvalidAppRef);
        setAppRef(reference);
    }
    // Both are noted before the flag and the base record are applied; afterwards there would be
    // nothing to compare for the reorder.
    const double positionBefore = position();
    const bool favedBefore = faved();
    if (const Value* favourite = record.find("faved"); favourite && favourite->isBoolean())
        setFaved(*favourite->boolean());
    if (platform::Result<void> decoded = TNModelSource::decode(record, contexts); !decoded)
        return decoded;
    // Only undo and redo ask for sorting here, and only on a real change: a position going from 3
    // to 1 does, a step that changed just the volume does not.
    if (contexts.contains(LoadContext::Kind::undoRedo) && (position() != positionBefore || faved() != favedBefore))
        requestReorder();
    return {};
}

void TNAppModelSource::copyIgnoredSettings(const IgnoredSettings& ignored, Dictionary& record, const Dictionary& reference) const
{
    TNModelSource::copyIgnoredSettings(ignored, record, reference);
    // The counterpart of decode(), which drops the same key when application redirects are left
    // alone.
    if (ignored.contains(IgnoredConfigSettings::applicationRedirects))
        takeKeysFrom(record, reference, {"deviceSelection"});
}

bool TNAppModelSource::isMatchFor(const Dictionary& record) const
{
    if (TNModelSource::isMatchFor(record))
        return true;
    const Value* stored = record.find("appReference");
    MWApplicationReferencePtr reference = stored ? referenceFromPlist(*stored) : nullptr;
    if (!reference)
        return false;
    // A special source is matched by its custom name. If one of that name exists, the answer is
    // whether it is this very object; otherwise the ordinary comparison of applications decides.
    if (isSpecialSource(*reference)) {
        // The special source of that name is the one the record stands for.
        for (const auto& special : specialApps()) {
            if (special->appRef()->customName() == reference->customName())
                return special.get() == this;
        }
    }
    return sameApplication(*m_appRef, *reference);
}

// Effects wait only while a stored source is loading and nothing about it needs them yet. The
// tests on the source and its record come first, then the running applications, and the effect
// records last, so most refusals cost little.
bool TNAppModelSource::shouldDeferEffects(const std::vector<Value>& plists, const Dictionary& record, const LoadContexts& contexts) const
{
    MWApplicationReference& reference = *m_appRef;
    const auto& bundleID = reference.bundleID();
    auto isTrue = [&](const char* key) {
        const Value* value = record.find(key);
        return value && value->isBoolean() && *value->boolean();
    };
    // A volume of 1.5 has the effects built at once, while 1.0 or a missing volume lets them wait.
    // A boolean is not read as a volume.
    const Value* volume = record.find("volume");
    if (!contexts.contains(LoadContext::Kind::load) || isSpecialSource(reference) || isCoreSpeechOrDictation(reference)
        || !bundleID || bundleID->empty() || !processes().empty() || faved() || isTrue("menuBar") || isTrue("expanded")
        || (volume && volume->isNumber() && !volume->isBoolean() && *volume->doubleValue() > 1.0))
        return false;
    if (currentRunningBundleIDs().count(*bundleID))
        return false;
    const TNAudioUnitPolicy::Set keepAlive = TNAudioUnitPolicy::keepAlive();
    // One effect that cannot wait has the whole chain built; chains are not split. An empty list
    // passes.
    if (!std::all_of(plists.begin(), plists.end(), [&](const Value& plist) { return isPlainEffectRecord(plist, keepAlive); }))
        return false;
    // Must be in place before the effects are left unbuilt, because this subscription loads them
    // once their application appears.
    followRunningApplications();
    return true;
}
