// TNModelSource's record: writing it per context, reading it per load context, the undo names, the defaults check
// and reset, and the device-selection task that carries a stored volume over once the device selection settled.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "ApproximatelyEquatable.h"
#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "ModelUndoManager.h"
#include "SourceOptionsRegistry.h"
#include "StorableClassRegistry.h"
#include "StorableModelError.h"
#include "StorableModelSync.h"
#include "TNAudioVolumeSmoothing.h"
#include "TNAppModelSource.h"
#include "TNModelSource.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/TaskPriority.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/UUID.h"

using platform::Result;
using platform::dispatch::durationFromSeconds;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

bool onMain()
{
    return platform::dispatch::isMainThread();
}

// Callers that must not take a boolean for a number test isBoolean as well, as keyChanged and
// applyVolumeAndMute do.
bool holdsReal(const Value* value)
{
    return value && value->isNumber();
}

// A missing key and a value of another type both give nullopt, which lets decode leave the setting
// as it stands instead of switching it off.
std::optional<bool> flag(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value && value->isBoolean() ? value->boolean() : std::nullopt;
}

std::optional<double> real(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return holdsReal(value) ? value->doubleValue() : std::nullopt;
}

// The contexts hold nothing but store and undo (none at all counts too).
bool onlyStoreOrUndo(const StorageContexts& contexts)
{
    return std::all_of(contexts.begin(), contexts.end(), [](const StorageContext& context) {
        return context.kind == StorageContext::Kind::store || context.kind == StorageContext::Kind::undo;
    });
}

// A record written for undo and store together does not count. Only a pure undo record may carry
// the loading values that encode puts in place of the controller's.
bool exactlyUndo(const StorageContexts& contexts)
{
    return contexts.size() == 1 && contexts.contains(StorageContext::Kind::undo);
}

// Gives one entry per effect in list order, with an empty string where no uuid is found, so that
// an index into the result is also an index into the effects.
std::vector<std::string> effectUUIDs(const Array* effects)
{
    std::vector<std::string> uuids;
    if (!effects)
        return uuids;
    for (const Value& effect : *effects) {
        const Value* uuid = effect.find("uuid");
        uuids.push_back(uuid && uuid->isString() ? *uuid->string() : std::string());
    }
    return uuids;
}

// The single name for one, else the count and the plural word.
std::string announcementSubject(const std::vector<std::string>& names, const std::string& plural)
{
    if (names.size() == 1)
        return names.front();
    return std::to_string(names.size()) + " " + plural;
}

// Compares the two chains by uuid and names the first kind of difference it meets: added, then
// removed, then edited in place, then moved. With uuids A, B before and A, B, C after, the step is
// "Add" and C's name; with two new ones it is "Add 2 effects". Swapping A for C counts as an
// addition, because additions are looked for first.
std::optional<std::string> effectsStepName(const Array* oldEffects, const Array* newEffects)
{
    static const Array none;
    const Array& before = oldEffects ? *oldEffects : none;
    const Array& after = newEffects ? *newEffects : none;
    std::vector<std::string> beforeIDs = effectUUIDs(&before);
    std::vector<std::string> afterIDs = effectUUIDs(&after);
    auto namesNotIn = [](const Array& effects, const std::vector<std::string>& ids, const std::vector<std::string>& others) {
        std::vector<std::string> names;
        for (size_t index = 0; index < ids.size(); ++index) {
            if (std::find(others.begin(), others.end(), ids[index]) != others.end())
                continue;
            // Reading by this index relies on effectUUIDs keeping a place for effects without a
            // uuid.
            const Value* name = effects[index].find("name");
            names.push_back(name && name->isString() ? *name->string() : std::string("Effect"));
        }
        return names;
    };
    if (std::vector<std::string> added = namesNotIn(after, afterIDs, beforeIDs); !added.empty())
        return "Add " + announcementSubject(added, "effects");
    if (std::vector<std::string> removed = namesNotIn(before, beforeIDs, afterIDs); !removed.empty())
        return "Remove " + announcementSubject(removed, "effects");
    // With the same uuids in the same order, the first record that differs names the step. If none
    // differs there is no name, and undoActionName goes on to the other keys.
    if (beforeIDs == afterIDs) {
        for (size_t index = 0; index < before.size(); ++index) {
            if (before[index] == after[index])
                continue;
            const Dictionary* from = before[index].dictionary();
            const Dictionary* to = after[index].dictionary();
            return TNEffectModel::undoStepName(from ? *from : Dictionary(), to ? *to : Dictionary());
        }
        return std::nullopt;
    }
    // The same uuids occur on both sides, so what is left is their order: A, B becoming B, A.
    return std::string("Move Effect");
}

// Whether a key counts as changed between two records of an undo step.
bool keyChanged(const Dictionary& from, const Dictionary& to, const char* key)
{
    // Numbers count as changed only beyond 0.0001, so 0.5 to 0.50005 is no change while 0.5 to
    // 0.501 is one. Booleans are kept out of that test and compared exactly below.
    const Value* before = from.find(key);
    const Value* after = to.find(key);
    if (holdsReal(before) && holdsReal(after) && !before->isBoolean() && !after->isBoolean())
        return std::fabs(*before->doubleValue() - *after->doubleValue()) > 0.0001;
    if (before && !before->isNull())
        return !after || !(*before == *after);
    // The old value is absent or null here, so the key's presence in the new record is enough to
    // count as a change.
    return after != nullptr;
}

} // namespace

// May be called repeatedly: the once flag guards the source classes, and importSource calls it
// before each decode of a dropped source.
void TNModelSource::registerStorableClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // No record makes a source of these classes: the base is abstract and the device
        // sources exist once each, updated in place.
        StorableClassRegistry& registry = StorableClassRegistry::shared();
        registry.add({kStorableClassName, "", nullptr, [] { return TNModelSource::kModelVersion; }});
        registry.add({"TNDeviceModelSource", kStorableClassName, nullptr, nullptr});
        for (const char* device : {"TNOutputDeviceModelSource", "TNInputDeviceModelSource", "TNFXDeviceModelSource"})
            registry.add({device, "TNDeviceModelSource", nullptr, nullptr});
        // Of the classes added here, this one alone comes with a function that makes a new
        // instance.
        registry.add({TNAppModelSource::kStorableClassName, kStorableClassName, [] { return TNAppModelSource::create(); }, nullptr});
    });
    TNEffectModel::registerStorableClasses();
    DeviceSelectionController::registerStorableClass();
}

platform::undo::UndoManager* TNModelSource::undoManager() const
{
    return &sharedModelUndoManager();
}

// Writing.

void TNModelSource::encode(Dictionary& record, const StorageContexts& contexts) const
{
    // In the defaults context most settings are replaced by fixed values. Name and position are
    // still the source's own, so they do not tell a defaults record from a stored one, and a reset
    // through that record keeps them.
    const bool defaults = contexts.contains(StorageContext::Kind::defaults);
    if (m_deviceSelection)
        record.set("deviceSelection", Value(m_deviceSelection->plist(contexts)));
    record.set("name", Value(name()));
    record.set("boost", Value(defaults ? false : boost()));
    record.set("disableEffects", Value(defaults ? false : disableEffects()));

    std::vector<Value> effectRecords;
    if (defaults) {
        for (const auto& descriptor : defaultEffects)
            effectRecords.push_back(Value(TNEffectModel::makeEffect(descriptor)->plist(contexts)));
    } else if (m_deferredEffects && onlyStoreOrUndo(contexts)) {
        // Deferred records are written back just as they were read, so storing or recording an
        // undo step does not force the effects to load.
        effectRecords = m_deferredEffects->plists;
    } else {
        // The other contexts need real models to ask for their records. Loading changes the
        // source, hence the const_cast, and is done on the main thread only; elsewhere the current
        // chain is written as it stands.
        if (onMain())
            const_cast<TNModelSource*>(this)->loadDeferredEffects();
        for (const auto& effect : currentEffects())
            effectRecords.push_back(Value(effect->plist(contexts)));
    }
    // Records that would not load go back where they came from; a copy never carries them.
    if (!defaults && !contexts.contains(StorageContext::Kind::dragndrop))
        effectRecords.insert(effectRecords.end(), m_unloadableEffectRecords.begin(), m_unloadableEffectRecords.end());
    record.set("effects", Value(Array(std::move(effectRecords))));

    double volume = 1.0;
    bool mute = false;
    if (!defaults) {
        std::shared_ptr<VolumeController> controller = volumeController();
        // While a loaded volume waits for the device selection to settle, the controller may still
        // hold the old one. With 0.4 loading and the controller at 1.0, an undo record says 0.4
        // and a store record 1.0, so the load does not look like an edit to be undone later.
        if (exactlyUndo(contexts) && loadingVolume)
            volume = *loadingVolume;
        else
            volume = controller ? controller->volume() : 1.0;
        // Apart from a mute still loading, a mute whose timer is running is written as unmuted, so
        // a temporary mute does not become a lasting one through the record.
        if (exactlyUndo(contexts) && loadingMute)
            mute = *loadingMute;
        else
            mute = controller && !(controller->muteTimer() && controller->muteTimer()->active.get()) && controller->muted();
    }
    record.set("volume", Value(volume));
    record.set("mute", Value(mute));
    record.set("menuBar", Value(defaults ? false : menuBar()));
    // Leaving this out of undo records means that unfolding a row makes no difference between two
    // steps.
    if (!defaults && !contexts.contains(StorageContext::Kind::undo))
        record.set("expanded", Value(isExpanded()));
    record.set("meterActivationStrategy",
        Value(std::string(rawValue(defaults ? defaultMeterActivationStrategy : meterActivationStrategy()))));
    record.set("position", Value(position()));
}

// Makes the record agree with the reference on these keys, including absence: a key the reference
// lacks is removed, not left at its old value.
void TNModelSource::takeKeysFrom(Dictionary& record, const Dictionary& reference, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const Value* value = reference.find(key))
            record.set(Value(key), *value);
        else
            record.remove(Value(key));
    }
}

void TNModelSource::copyIgnoredSettings(const IgnoredSettings& ignored, Dictionary& record, const Dictionary& reference) const
{
    if (ignored.contains(IgnoredConfigSettings::derazUzode))
        takeKeysFrom(record, reference, {"boost"});
    if (ignored.contains(IgnoredConfigSettings::volumes))
        takeKeysFrom(record, reference, {"volume"});
    if (ignored.contains(IgnoredConfigSettings::effects))
        takeKeysFrom(record, reference, {"effects"});
    if (ignored.contains(IgnoredConfigSettings::expanded))
        takeKeysFrom(record, reference, {"expanded"});
}

// Reading.

Result<void> TNModelSource::decode(const Dictionary& stored, const LoadContexts& contexts)
{
    // The copy is edited below, by the ignored settings and by the device check, and what remains
    // of it is what the device-selection task applies later.
    Dictionary record = stored;
    const IgnoredSettings ignored = settingsLeftAlone(contexts);
    if (ignored.contains(IgnoredConfigSettings::volumes)) {
        record.remove(Value("volume"));
        record.remove(Value("mute"));
    }
    // The key is filled with the current effects, not removed, so the sync in decodeEffects meets
    // the chain that is already there.
    if (ignored.contains(IgnoredConfigSettings::effects)) {
        std::vector<Value> current;
        for (const auto& effect : effects())
            current.push_back(Value(effect->plist({})));
        record.set("effects", Value(Array(std::move(current))));
    }
    if (ignored.contains(IgnoredConfigSettings::derazUzode))
        record.remove(Value("boost"));
    if (ignored.contains(IgnoredConfigSettings::expanded))
        record.remove(Value("expanded"));

    // This setter and those below run only when a value of the right type is present and differs,
    // so loading an identical record triggers none of them.
    if (std::optional<double> stored = real(record, "position"); stored && *stored != position())
        setPosition(*stored);
    if (const Value* stored = record.find("name"); stored && stored->isString() && *stored->string() != name())
        setName(*stored->string());
    if (std::optional<bool> stored = flag(record, "boost"); stored && *stored != boost())
        setBoost(*stored);
    if (std::optional<bool> stored = flag(record, "disableEffects"); stored && *stored != disableEffects())
        setDisableEffects(*stored);
    if (std::optional<bool> stored = flag(record, "menuBar"); stored && *stored != menuBar())
        setMenuBar(*stored);
    if (std::optional<bool> stored = flag(record, "expanded"); stored && *stored != isExpanded())
        setIsExpanded(*stored);
    if (std::optional<bool> stored = flag(record, "forceStereoMixdownMode"))
        SourceOptionsRegistry::setFallbackCaptureModeIfAbsent(*stored, uid());
    if (const Value* stored = record.find("meterActivationStrategy"); stored && stored->isString()) {
        // An unknown strategy name gives no value and leaves the current strategy in place. The
        // observers are set up again only after an actual change.
        std::optional<TNMeterActivationStrategy> strategy = TNMeterActivationStrategyFromRawValue(*stored->string());
        if (strategy && *strategy != meterActivationStrategy()) {
            setMeterActivationStrategy(*strategy);
            setupObservers();
        }
    }

    if (Result<void> effectsDecoded = decodeEffects(record, contexts); !effectsDecoded)
        return effectsDecoded;

    // The task of an earlier load has to be cancelled before the selection changes, or it could go
    // on to apply that load's volume over this one.
    cancelDeviceSelectionTask();
    const Value* selectionRecord = record.find("deviceSelection");
    // Taken before the selection is decoded, because the check further down needs the devices that
    // were selected until now.
    DeviceSelectionController::DeviceSet devicesBefore;
    if (m_deviceSelection)
        devicesBefore = m_deviceSelection->selectedDevices();
    if (selectionRecord && m_deviceSelection) {
        const Dictionary* selection = selectionRecord->dictionary();
        // A failure here ends the load with the plain settings and the effects already applied and
        // no new task started.
        if (Result<void> selected = m_deviceSelection->decode(selection ? *selection : Dictionary(), contexts); !selected)
            return selected;
    }
    if (isDeviceSource()) {
        // A stored volume belongs to the device it was set on.
        const Dictionary* selection = selectionRecord ? selectionRecord->dictionary() : nullptr;
        // If the record names other devices than those selected before the load, its volume and
        // mute are dropped. A level stored with device A is then not forced on the source while
        // device B was in use.
        if (selection && m_deviceSelection && m_deviceSelection->selectedDevicesWithPlist(*selection) != devicesBefore) {
            record.remove(Value("volume"));
            record.remove(Value("mute"));
        }
    } else {
        // Other sources take their volume at once and without a fade. The task applies it a second
        // time after the selection has settled, which changes nothing if the controller still
        // holds the value.
        applyVolumeAndMute(record, 0, true);
    }

    const double smoothing = TNAudioVolumeSmoothing::smoothVolumeDuration();
    // This flag lets the task apply the volume at all. It stays off for a new profile, and the
    // observer of the user's volume changes clears it so that a stored value does not undo a fresh
    // choice.
    volumeUpdatePending = !contexts.contains(LoadContext::Kind::newProfile);
    // The new id marks earlier tasks as outdated: one that finishes late no longer matches and
    // leaves this load's values alone.
    m_deviceSelectionTaskID = platform::foundation::UUID::random().uuidString();
    loadingVolume.reset();
    loadingMute.reset();
    if (volumeUpdatePending && isDeviceSource()) {
        loadingVolume = real(record, "volume");
        // A mute given as text is not taken. If the record has a volume but no usable mute, the
        // controller's present mute state stands in, so the two loading values go together.
        if (const Value* mute = record.find("mute"); mute && mute->boolValue() && !mute->isString())
            loadingMute = *mute->boolValue();
        else if (loadingVolume && volumeController())
            loadingMute = volumeController()->muted();
    }
    // The task gets a weak reference, so a pending load does not keep the source alive.
    std::weak_ptr<TNModelSource> weakSelf = std::dynamic_pointer_cast<TNModelSource>(weak_from_this().lock());
    m_deviceSelectionTask = platform::concurrency::runTask(platform::concurrency::kUserInitiatedPriority,
        &TNModelSource::runDeviceSelectionTask, weakSelf, m_deviceSelectionTaskID, contexts, record, smoothing);
    return {};
}

// Records that fail to load are logged and the result is still a success, so one bad effect does
// not stop decode from going on to the devices and the volume. A failed record that has no model
// is kept for encode to write back.
Result<void> TNModelSource::decodeEffects(Dictionary& record, const LoadContexts& contexts)
{
    const Value* stored = record.find("effects");
    // Deferring is considered only for an empty chain on the main thread. With effects already
    // present the records have to be synced against them.
    if (stored && stored->isArray() && onMain() && currentEffects().empty()) {
        std::vector<Value> plists(stored->array()->begin(), stored->array()->end());
        if (shouldDeferEffects(plists, record, contexts)) {
            // The contexts are kept with the records because the load that comes later needs the
            // ones these were read under.
            m_deferredEffects = DeferredEffects{std::move(plists), contexts};
            return {};
        }
    }
    // Effects deferred by an earlier load become models first, so the sync below can match the new
    // records against them.
    if (onMain())
        loadDeferredEffects();
    if (!stored)
        return {};
    std::vector<Value> plists;
    if (const Array* list = stored->array())
        plists.assign(list->begin(), list->end());
    TNEffectModel::registerStorableClasses();
    // The sync works on a copy, and the chain is replaced only if the copy ends up different.
    TNEffectList synced = currentEffects();
    SyncReport report = syncModels(synced, plists, contexts);
    // The records that failed stay with the source for the next store; the chain takes what loaded.
    m_unloadableEffectRecords.clear();
    for (const SyncFailure& failure : report.failures) {
        if (!failure.existingModel)
            m_unloadableEffectRecords.push_back(failure.record);
    }
    if (!report.failures.empty())
        MWLogDebuggerMessage("Tonara", name() + ": effects failed to load: " + report.failures.front().error.message);
    if (synced != currentEffects()) {
        // Without this, encode would go on writing the old deferred records to store and undo in
        // place of the new chain.
        m_deferredEffects.reset();
        setEffectsKeepingDeferred(std::move(synced));
    }
    return {};
}

// Cancelling only asks the task to stop; it still runs to its end. The id is left alone, so a
// cancelled task with no successor still clears the loading values when it finishes.
void TNModelSource::cancelDeviceSelectionTask()
{
    if (!m_deviceSelectionTask)
        return;
    m_deviceSelectionTask->cancel();
    m_deviceSelectionTask.reset();
}

// Waits for the selection to settle, applies the stored volume if it is still wanted, and lets the
// fade finish. The parameters are taken by value because they must outlive the suspensions. The
// source is locked only for short stretches, so neither wait keeps it alive, and each exit passes
// through finishDeviceSelectionTask.
platform::concurrency::Async<void> TNModelSource::runDeviceSelectionTask(std::weak_ptr<TNModelSource> weakSource,
    std::string taskID, LoadContexts contexts, Dictionary record, double smoothing)
{
    std::shared_ptr<DeviceSelectionController> selection;
    if (std::shared_ptr<TNModelSource> source = weakSource.lock())
        selection = source->deviceSelection();
    if (!selection) {
        finishDeviceSelectionTask(weakSource, taskID);
        co_return;
    }
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        co_await selection->revalidateAfterLoad(contexts);
    } catch (const platform::concurrency::CancellationError&) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Released before the fade is waited out, so the task does not hold the controller longer than
    // the revalidation needs it.
    selection.reset();
    if (failure) {
        // The loading values are cleared before the exception leaves; otherwise undo records would
        // keep reporting a volume that was not applied.
        finishDeviceSelectionTask(weakSource, taskID);
        std::rethrow_exception(failure);
    }
    // Both tests are needed, since the revalidation may return normally although the task was
    // cancelled meanwhile.
    if (cancelled || platform::concurrency::isCancelled()) {
        finishDeviceSelectionTask(weakSource, taskID);
        co_return;
    }
    bool applied = false;
    if (std::shared_ptr<TNModelSource> source = weakSource.lock()) {
        // Read only now, after the wait, because the user may have moved the volume in the
        // meantime. The stored values are then skipped, and so is the wait for a fade.
        if (source->volumeUpdatePending) {
            source->applyVolumeAndMute(record, smoothing, false);
            applied = true;
        }
    }
    if (applied) {
        // The fade runs its course before the stored values stop standing for the volume.
        try {
            // With a smoothing of 0.3 seconds the wait is 0.8 seconds. A cancellation only cuts it
            // short, and the clean-up below still runs.
            co_await platform::concurrency::sleep(
                durationFromSeconds(smoothing + 0.5));
        } catch (const platform::concurrency::CancellationError&) {
        }
    }
    finishDeviceSelectionTask(weakSource, taskID);
}

// Acts only for the task whose id is current, so an outdated one cannot drop the task handle or
// the loading values of the load that replaced it.
void TNModelSource::finishDeviceSelectionTask(const std::weak_ptr<TNModelSource>& weakSource, const std::string& taskID)
{
    std::shared_ptr<TNModelSource> source = weakSource.lock();
    if (!source || source->m_deviceSelectionTaskID != taskID)
        return;
    source->m_deviceSelectionTask.reset();
    if (!source->loadingVolume && !source->loadingMute)
        return;
    // Cleared before the baselines are refreshed, as an undo record encoded while they are set
    // would still hold them and not the controller's values. The refresh keeps the switch between
    // the two from counting as an edit.
    source->loadingVolume.reset();
    source->loadingMute.reset();
    if (source->m_undoBridge) {
        source->m_undoBridge->refreshBaselineWithKey("volume");
        source->m_undoBridge->refreshBaselineWithKey("mute");
    }
}

void TNModelSource::applyVolumeAndMute(const Dictionary& record, double smoothing, bool immediately)
{
    std::shared_ptr<VolumeController> controller = volumeController();
    if (!controller)
        return;
    // Setting the volume can change the mute state too. The old state is remembered so that a
    // record without a mute key leaves it as it was.
    const bool mutedBefore = controller->muted();
    const Value* volume = record.find("volume");
    // An equal volume is not set again, which avoids a needless change when the task repeats what
    // decode has applied.
    if (holdsReal(volume) && !volume->isBoolean() && *volume->doubleValue() != controller->volume()) {
        double value = *volume->doubleValue();
        if (immediately)
            controller->setVolume(value);
        else
            TNAudioVolumeSmoothing::performWithVolumeSmoothing(smoothing, [&] { controller->setVolume(value); });
    }
    // A mute in the record is compared with the state after the volume was set, so it has the last
    // word.
    if (const Value* mute = record.find("mute")) {
        if (mute->isBoolean() && *mute->boolean() != controller->muted())
            controller->setMuted(*mute->boolean());
    } else if (controller->muted() != mutedBefore) {
        controller->setMuted(mutedBefore);
    }
}

// Undo names, defaults.

std::optional<std::string> TNModelSource::undoActionName(const Dictionary& from, const Dictionary& to) const
{
    const std::string quoted = "\u201C" + name() + "\u201D";
    // A key missing from the new record reads as off, so a boost that was on and is now absent is
    // named as turned off.
    auto newFlag = [&](const char* key) { return flag(to, key).value_or(false); };
    // The tests run in order of precedence and the first hit names the whole step. If effects and
    // volume changed together, the effects name it, unless effectsStepName finds no name and the
    // search goes on.
    if (keyChanged(from, to, "effects")) {
        const Value* before = from.find("effects");
        const Value* after = to.find("effects");
        if (std::optional<std::string> step = effectsStepName(before ? before->array() : nullptr, after ? after->array() : nullptr))
            return step;
    }
    if (keyChanged(from, to, "volume"))
        return "Change Volume of " + quoted;
    if (keyChanged(from, to, "mute"))
        return (newFlag("mute") ? "Mute " : "Unmute ") + quoted;
    if (keyChanged(from, to, "boost"))
        return (newFlag("boost") ? "Turn On Deraz Uzode for " : "Turn Off Deraz Uzode for ") + quoted;
    if (keyChanged(from, to, "deviceSelection"))
        return "Change Device for " + quoted;
    if (keyChanged(from, to, "disableEffects"))
        return (newFlag("disableEffects") ? "Bypass Effects for " : "Stop Bypassing Effects for ") + quoted;
    if (keyChanged(from, to, "menuBar"))
        return (newFlag("menuBar") ? "Show " : "Hide ") + quoted + " in Menu Bar";
    if (keyChanged(from, to, "faved"))
        return (newFlag("faved") ? "Favorite " : "Unfavorite ") + quoted;
    if (keyChanged(from, to, "position"))
        return "Move " + quoted;
    return std::nullopt;
}

// Compares the record as it would be stored with the one the defaults give. Hotkeys and the
// fallback capture mode are not part of what encode writes, so they are asked for separately.
bool TNModelSource::settingsUnchanged()
{
    Dictionary defaults = plist({StorageContext::defaults()});
    Dictionary stored = plist({StorageContext::store()});
    // encode writes "expanded" for the store but not for the defaults, so that key alone could set
    // the records apart if it were not levelled out here.
    applyIgnored({IgnoredConfigSettings::expanded, IgnoredConfigSettings::systemInputDevice,
                     IgnoredConfigSettings::systemOutputDevice, IgnoredConfigSettings::systemEffectsDevice},
        stored, defaults);
    if (!approximatelyEqual(stored, defaults) || hasRegisteredHotkey())
        return false;
    return !SourceOptionsRegistry::fallbackCaptureMode(uid(), false);
}

// Resets by decoding a defaults record, so ignored settings, effects and the device-selection task
// are handled as in a load. If that fails the error is shown, and hotkeys and capture mode stay
// untouched.
void TNModelSource::resetToDefaults(const LoadContexts& contexts)
{
    Result<void> decoded = decode(plist({StorageContext::defaults()}), contexts);
    if (!decoded) {
        MWErrorWindow::shared()->registerError(decoded.error());
        return;
    }
    for (const auto& hotkey : registeredHotkeys())
        hotkey->clear();
    // The capture mode lives in the registry under the uid and is missing from the defaults
    // record, so decoding does not reset it.
    if (SourceOptionsRegistry::fallbackCaptureMode(uid(), false)) {
        SourceOptionsRegistry::setFallbackCaptureMode(false, uid());
        commitModel();
    }
    m_boostTimer->cancel();
    commitModel();
}
