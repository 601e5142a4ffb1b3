// TNPresetGroup: replacing and discarding presets, lookups, unique names, built-in presets and the group record.
#include "TNPresetGroup.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>


#include "AUPresetFiles.h"
#include "ApproximatelyEquatable.h"
#include "LocalizedStandardCompare.h"
#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "MWFileName.h"
#include "ModelTreeHelpers.h"
#include "ModelUndoBridge.h"
#include "PresetHotkeys.h"
#include "QXInfo.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "StorableClassRegistry.h"
#include "StorableModelError.h"
#include "StorableModelSync.h"

using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Keeps a group's presets as sub-models of the tree and routes changes of the list through
// replace(), which compares old and new by uuid, takes presets over from other groups, restores
// the selection and sets the order. Presets that leave for good then lose their hot keys and files
// in discardPresets(), which also syncs with the user-preset folder behind a flag that stops it
// from recursing. Replacing does not commit this group; callers do so when told that something
// changed. Built-in and factory presets live in lists of their own beside the tree, and lookups
// search all three. Records that cannot be read are carried from decode() to encode() so that
// saving does not lose them.
std::mutex hotkeyMutex;
PresetHotkeyRemoval hotkeyRemoval;  // Guarded by hotkeyMutex.

std::shared_ptr<TNPreset> firstIn(const TNPresetList& presets, const std::function<bool(const TNPreset&)>& test)
{
    auto found = std::find_if(presets.begin(), presets.end(), [&](const auto& preset) { return test(*preset); });
    return found == presets.end() ? nullptr : *found;
}

} // namespace

void setPresetHotkeyRemoval(PresetHotkeyRemoval removal)
{
    std::lock_guard lock(hotkeyMutex);
    hotkeyRemoval = std::move(removal);
}

void removeHotkeys(TNPreset& preset)
{
    // Copied under the lock and called after it is released, so a removal that itself calls into
    // these functions does not deadlock on the mutex.
    PresetHotkeyRemoval removal;
    {
        std::lock_guard lock(hotkeyMutex);
        removal = hotkeyRemoval;
    }
    if (removal)
        removal(preset);
}

void TNPresetGroup::registerStorableClasses()
{
    // Presets are registered along with the group, since a group's record holds theirs.
    TNPreset::registerStorableClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        // The factory goes through make(), not the bare constructor, so a group made by the
        // registry also has its scope, manual-preset hook and undo tracking.
        StorableClassRegistry::shared().add(
            {kStorableClassName, "", [] { return TNPresetGroup::make(); }, [] { return int64_t(2); }});
    });
}

TNPresetGroup::TNPresetGroup(PassKey) : m_undoManager(std::make_unique<platform::undo::UndoManager>()) { }

TNPresetGroup::~TNPresetGroup()
{
    // A preset keeps its manager row and the row holds its preset: the group's end lets both go.
    for (const auto& preset : presets())
        preset->setCachedPresetManagerFace(nullptr);
}

std::shared_ptr<TNPresetGroup> TNPresetGroup::make()
{
    registerStorableClasses();
    auto group = std::make_shared<TNPresetGroup>(PassKey());
    QXScope::registerScopeForRoot(*group);
    // The group stores this function, so a strong capture would make it own itself and never be
    // freed.
    std::weak_ptr<TNPresetGroup> weak = group;
    group->manualPreset = [weak](std::optional<Dictionary> settings) -> std::shared_ptr<TNPreset> {
        std::shared_ptr<TNPresetGroup> self = weak.lock();
        return self ? self->makeManualPreset(std::move(settings)) : nullptr;
    };
    group->m_undoTracking = startUndoTracking(*group);
    // A new group's presets are where its undo starts, with no wait for the first capture.
    resetUndoBaseline(*group);
    return group;
}

// Without a ModelUndoBridge the answer is a shared empty dictionary, so the returned reference is
// valid either way.
const Dictionary& TNPresetGroup::undoBaseline() const
{
    static const Dictionary none;
    auto* bridge = dynamic_cast<ModelUndoBridge*>(m_undoBridge.get());
    return bridge ? bridge->lastUndoState() : none;
}

// Builds a new list on each call and skips sub-models that are not presets. Callers hold a
// snapshot, so they can change the tree while walking it.
TNPresetList TNPresetGroup::presets() const
{
    TNPresetList presets;
    for (const auto& model : subModels()) {
        if (auto preset = std::dynamic_pointer_cast<TNPreset>(model))
            presets.push_back(std::move(preset));
    }
    return presets;
}

bool TNPresetGroup::replacePresets(TNPresetList presets)
{
    return replace(std::move(presets), true);
}

// Returns false when there was nothing to do, which callers use to decide on a commit. For
// example, with A and B in the group and a new list of A' (A's uuid, another object) and C, both A
// and B are removed from the tree, but only B counts as gone and is discarded.
bool TNPresetGroup::replace(TNPresetList list, bool discard)
{
    TNPresetList newList;
    std::set<std::string> newUUIDs;
    for (auto& preset : list) {
        // Null entries are dropped, and of several presets with one uuid the first wins.
        if (preset && newUUIDs.insert(preset->uuid()).second)
            newList.push_back(std::move(preset));
    }
    const TNPresetList current = presets();
    const bool changed = current != newList;
    // An empty list on an already empty group still goes on when the manual-sort flag is set,
    // because the flag has to be cleared below.
    if (!changed && (!newList.empty() || !hasManuallySorted()))
        return false;

    std::map<std::string, std::shared_ptr<TNPreset>> byUUID;
    for (const auto& preset : newList)
        byUUID.emplace(preset->uuid(), preset);
    TNPresetList removed;
    for (const auto& preset : current) {
        auto found = byUUID.find(preset->uuid());
        // The same uuid in a different object also counts as removed: the old object must leave
        // the tree before its successor enters.
        if (found == byUUID.end() || found->second != preset)
            removed.push_back(preset);
    }

    // Selection and anchor are noted by uid before the tree changes, so a successor with the same
    // uuid can be selected again after the removals.
    std::shared_ptr<QXSelection> selection = this->selection();
    const std::string anchor = selection ? selection->anchorUID() : std::string();
    std::vector<std::string> reselect;
    for (const auto& preset : removed) {
        if (newUUIDs.contains(preset->uuid()) && selection && selection->isSelectedUID(preset->uid()))
            reselect.push_back(preset->uid());
    }
    for (const auto& preset : removed) {
        removeSubModel(preset);
        // Only uids that do not come back are dropped from the selection; a replaced preset keeps
        // its place in it.
        if (!newUUIDs.contains(preset->uuid()) && selection)
            selection->removeUID(preset->uid());
    }

    for (size_t j = 0; j < newList.size(); ++j) {
        const std::shared_ptr<TNPreset>& preset = newList[j];
        // The new group's uid must be set before the old group lets go of the preset:
        // removesForGood() there compares this uid, and with the old one still in place the
        // preset's file would be deleted and its hot keys removed.
        preset->setGroupUUID(uid());
        if (auto other = std::dynamic_pointer_cast<TNPresetGroup>(preset->superModel()); other && other.get() != this) {
            const bool sorted = other->hasManuallySorted();
            TNPresetList remaining = other->presets();
            std::erase(remaining, preset);
            // The old group commits only when its list changed and its manual-sort flag did not.
            // Moving out its last preset clears a set flag, and then no commit is made here.
            if (other->replacePresets(std::move(remaining)) && other->hasManuallySorted() == sorted)
                other->commitModel();
        }
        // The index is held to the current count, since fewer sub-models may be present than the
        // position asks for: position 2 with one sub-model inserts at 1. The final order comes
        // from the sort after the loop.
        if (preset->superModel().get() != this)
            insertSubModel(preset, std::min(j, countOfSubModels()));
    }
    sortSubModels(*this, std::vector<std::shared_ptr<QXModelBase>>(newList.begin(), newList.end()));

    if (selection) {
        for (const std::string& uid : reselect) {
            if (selection->isSelectedUID(uid))
                continue;
            // The former anchor is restored as the anchor; the others are only added to the
            // selection.
            if (uid == anchor)
                selection->selectAsAnchor(uid);
            else
                selection->addUID(uid);
        }
    }
    // An empty group has no order to keep, so presets added later start out unsorted by hand.
    if (newList.empty())
        setHasManuallySorted(false);

    // Narrower than removed: presets whose uuid lives on in a successor are left out, so their
    // files and hot keys stay.
    TNPresetList gone;
    for (const auto& preset : removed) {
        if (!newUUIDs.contains(preset->uuid()))
            gone.push_back(preset);
    }
    // A preset keeps its manager row and the row holds its preset: one that left the group is no manager's row now,
    // and the two would keep each other for good.
    for (const auto& preset : gone)
        preset->setCachedPresetManagerFace(nullptr);
    // Comes after the tree has its final content, because discardPresets() reads presets() to see
    // which files are still in use.
    if (discard)
        discardPresets(gone);
    return true;
}

// The flag is set after the replacement and only for a list that is not empty, as replace() clears
// it for an empty one. As in replace(), the commit here is made only when the flag ended up as it
// began.
void TNPresetGroup::setManuallyOrderedPresets(TNPresetList presets)
{
    const bool sorted = hasManuallySorted();
    // Read before the list is moved away on the next line.
    const bool empty = presets.empty();
    const bool changed = replacePresets(std::move(presets));
    if (!empty)
        setHasManuallySorted(true);
    if (changed && hasManuallySorted() == sorted)
        commitModel();
}

bool TNPresetGroup::removesForGood(const TNPreset& preset) const
{
    // A preset moved into another group carries that group's uid already; its
    // file and hot keys go with it.
    return preset.groupUUID() == uid();
}

void TNPresetGroup::discardPresets(const TNPresetList& presets)
{
    if (presets.empty())
        return;
    // Looked up once for the whole batch; without a unit no file is deleted, though hot keys still
    // go.
    const std::optional<PresetUnit> unit = presetUnitWithUid(uid());
    const TNPresetList staying = this->presets();
    for (const auto& preset : presets) {
        if (!removesForGood(*preset))
            continue;
        // Done before the file checks, so a preset with no file, or one whose file is kept, loses
        // its hot keys too.
        removeHotkeys(*preset);
        const std::optional<platform::foundation::URL> file = preset->fileURL();
        if (!file)
            continue;
        if (!unit) {
            MWLogDebuggerMessage("Tonara", "Keeping the file " + file->absoluteString() + " of " + preset->description()
                    + ": its group " + uid() + " has no preset folder");
            continue;
        }
        // Two presets can name one file. When one of them goes and the other stays, deleting the
        // file would take the survivor's content with it.
        const bool stillNamed = std::any_of(staying.begin(), staying.end(),
            [&](const auto& other) { return other != preset && other->fileURL() == file; });
        if (stillNamed) {
            MWLogDebuggerMessage("Tonara", "Keeping the file " + file->absoluteString() + ": another preset of "
                    + uid() + " lives in it");
            continue;
        }
        deleteAUPresetFile(*file, unit->userPresetsFolder);
    }
    // The sync may replace presets and so lead back here. A nested call still discards its presets
    // but starts no second sync.
    if (!m_isSyncingPresets) {
        m_isSyncingPresets = true;
        syncWithUserPresets(false);
        m_isSyncingPresets = false;
    }
}

std::shared_ptr<TNPreset> TNPresetGroup::makeManualPreset(std::optional<Dictionary> settings)
{
    std::shared_ptr<TNPreset> preset;
    StorableClassRegistry& registry = StorableClassRegistry::shared();
    // The group's own preset type is used only when the registry knows it as a kind of TNPreset;
    // otherwise, or when making it fails, a plain TNPreset stands in.
    if (registry.isKindOf(m_presetType, TNPreset::kStorableClassName))
        preset = std::dynamic_pointer_cast<TNPreset>(registry.make(m_presetType));
    if (!preset)
        preset = std::make_shared<TNPreset>();
    preset->setName("Manual");
    preset->setSettings(settings.value_or(Dictionary()));
    return preset;
}

// Factory presets carry the group's uid but do not become sub-models, so presets() and the group's
// record leave them out. The list must hold no null entry.
void TNPresetGroup::setFactoryPresets(TNPresetList presets)
{
    for (const auto& preset : presets)
        preset->setGroupUUID(uid());
    m_factoryPresets = std::move(presets);
}

void TNPresetGroup::setQxBaseName(std::string name)
{
    // Reloads only when the setter reports a change, so setting the same name again keeps the
    // loaded presets.
    if (m_qxBaseName.set(std::move(name), *this))
        loadBuiltInPresets(true);
}

// With a base name the list is loaded on first use and then reused. The reference points at the
// cache, whose content the next load replaces.
const TNPresetList& TNPresetGroup::builtInPresets()
{
    static const TNPresetList none;
    if (!qxBaseName().empty()) {
        if (!m_builtInCached)
            loadBuiltInPresets(true);
        return *m_builtInCached;
    }
    return m_builtInCached ? *m_builtInCached : none;
}

// Without force this only refreshes a list that was loaded before; one never asked for stays
// unloaded.
void TNPresetGroup::loadBuiltInPresets(bool force)
{
    if (!m_builtInCached && !force)
        return;
    TNPresetList presets;
    std::optional<std::vector<std::shared_ptr<QXInfo>>> children;
    // The key is the base name with "Presets" added, so "Reverb" looks up "ReverbPresets". When
    // nothing is found an empty list is cached, and builtInPresets() does not look again.
    if (std::shared_ptr<QXInfo> info = QXInfo::infoForKey(qxBaseName() + "Presets"))
        children = info->childInfoArrayForKey("qxDefaultPresets");
    for (const std::shared_ptr<QXInfo>& child : children.value_or(std::vector<std::shared_ptr<QXInfo>>())) {
        // Made as manual presets to get the group's preset type; the name "Manual" is overwritten
        // just below, with an empty name if the entry has none.
        std::shared_ptr<TNPreset> preset = makeManualPreset(std::nullopt);
        const Value* name = child->objectForKey("presetName");
        preset->setName(name && name->isString() ? *name->string() : std::string());
        // Values with any key that is not text are refused as a whole, and the preset then has
        // empty settings.
        const Dictionary* values = textKeyedDictionary(child->objectForKey("presetValues"));
        preset->setSettings(values ? *values : Dictionary());
        preset->setGroupUUID(uid());
        presets.push_back(std::move(preset));
    }
    m_builtInCached = std::move(presets);
}

// Searches the group's own presets first, then the built-in and the factory ones. With
// createIfMissing, a miss adds a manual preset under the asked uuid, so the next call finds it.
std::shared_ptr<TNPreset> TNPresetGroup::presetWithUUID(const std::string& uuid, bool createIfMissing)
{
    auto sameUUID = [&](const TNPreset& preset) { return preset.uuid() == uuid; };
    for (const TNPresetList& list : {presets(), builtInPresets(), factoryPresets()}) {
        if (auto found = firstIn(list, sameUUID))
            return found;
    }
    if (!createIfMissing)
        return nullptr;
    std::shared_ptr<TNPreset> manual = manualPreset ? manualPreset(std::nullopt) : makeManualPreset(std::nullopt);
    // Set before the preset joins the list, because replace() compares and drops duplicates by
    // uuid.
    manual->setUuid(uuid);
    TNPresetList list = presets();
    list.push_back(manual);
    if (replacePresets(std::move(list)))
        commitModel();
    return manual;
}

// The match is exact, including case. Pass the preset being renamed as excluding, so that it does
// not find itself.
std::shared_ptr<TNPreset> TNPresetGroup::presetNamed(const std::string& name, const TNPreset* excluding)
{
    auto named = [&](const TNPreset& preset) { return preset.name() == name && &preset != excluding; };
    for (const TNPresetList& list : {presets(), builtInPresets(), factoryPresets()}) {
        if (auto found = firstIn(list, named))
            return found;
    }
    return nullptr;
}

std::shared_ptr<TNPreset> TNPresetGroup::firstPreset(const std::function<bool(const TNPreset&)>& test)
{
    // Unlike the lookups by uuid and name, built-in and factory presets come before the group's
    // own: when a user preset has the same settings as a built-in one, the built-in one is
    // returned.
    for (const TNPresetList& list : {builtInPresets(), factoryPresets(), presets()}) {
        if (auto found = firstIn(list, test))
            return found;
    }
    return nullptr;
}

// The manual preset is passed in and out: the caller's is reused when there is one, else a new one
// is stored in the reference, so repeated calls give the same object.
std::shared_ptr<TNPreset> TNPresetGroup::currentPreset(const Dictionary& settings, std::shared_ptr<TNPreset>& manual)
{
    if (auto matching = firstPreset([&](const TNPreset& preset) { return preset.isEqualToSettings(settings, false); }))
        return matching;
    if (!manual)
        manual = manualPreset ? manualPreset(settings) : makeManualPreset(settings);
    // Differences within the comparison's tolerance are not written: a gain going from 0.5 to
    // 0.50005 leaves the manual preset as it is.
    if (!approximatelyEqual(manual->settings(), settings))
        manual->setSettings(settings);
    return manual;
}

std::string uniqueName(const std::string& base, const std::vector<std::string>& names)
{
    auto taken = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    // An empty base comes back unchanged even when it is taken; numbering it would give " 2".
    if (base.empty() || !taken(base))
        return base;
    // Counts from 2 to the first free number: with "Warm" and "Warm 2" taken, "Warm" becomes "Warm
    // 3". The list is finite, so the loop ends.
    for (size_t n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!taken(candidate))
            return candidate;
    }
}

void TNPresetGroup::makeNameUnique(TNPreset& preset)
{
    // The name names the preset's file, so a name the sanitiser refuses
    // ("..", "/." and the like) is never kept: it becomes the empty name's.
    static constexpr const char* kUntitled = "Untitled Preset";
    std::optional<std::string> safe = MWSanitizeFileName(preset.name().empty() ? kUntitled : preset.name());
    std::string name = safe ? *safe : kUntitled;
    std::vector<std::string> others;
    for (const auto& other : presets()) {
        // The preset itself is left out, so running this again on a member does not number it
        // against its own name. Built-in and factory names are not considered.
        if (other.get() != &preset)
            others.push_back(other->name());
    }
    preset.setName(uniqueName(name, others));
}

void TNPresetGroup::addPresetAndSave(std::shared_ptr<TNPreset> preset)
{
    // The name is settled before the preset joins the list and the folder sync runs, as the file
    // is named after it.
    makeNameUnique(*preset);
    TNPresetList list = presets();
    list.push_back(std::move(preset));
    const bool changed = replacePresets(std::move(list));
    syncWithUserPresets(false);
    // Uses the result from before the sync but commits after it, once the sync has had its turn
    // with the list.
    if (changed)
        commitModel();
}

void TNPresetGroup::sortByName(TNPresetList& presets)
{
    // Stable, so presets with equal names keep their order and repeated sorting does not shuffle
    // them.
    std::stable_sort(presets.begin(), presets.end(),
        [](const auto& a, const auto& b) { return localizedStandardCompare(a->name(), b->name()) < 0; });
}

void TNPresetGroup::encode(Dictionary& record, const StorageContexts& contexts) const
{
    record.set("uuid", Value(uid()));
    Array records;
    std::set<std::string> live;
    for (const auto& preset : presets()) {
        records.append(Value(preset->plist(contexts)));
        live.insert(preset->uuid());
    }
    // Unreadable records go back in after the live presets. One whose uuid a live preset now has
    // is dropped, since two records would otherwise share it; one without a text uuid is always
    // written.
    for (const Value& kept : m_keptPresetRecords) {
        const Value* uuid = kept.find("uuid");
        if (!uuid || !uuid->string() || !live.contains(*uuid->string()))
            records.append(kept);
    }
    record.set("presets", Value(std::move(records)));
    record.set("manualSort", Value(hasManuallySorted()));
}

Result<void> TNPresetGroup::decode(const Dictionary& record, const LoadContexts& contexts)
{
    // The uid comes first, because replace() below stamps it on each preset.
    if (const Value* uuid = record.find("uuid"); uuid && uuid->isString())
        adoptUID(*uuid->string());
    if (const Value* sorted = record.find("manualSort"); sorted && sorted->isBoolean())
        setHasManuallySorted(*sorted->boolean());
    std::vector<Value> records;
    if (const Value* stored = record.find("presets"); stored && stored->array())
        records.assign(stored->array()->begin(), stored->array()->end());

    // Starts from the current presets, so that the sync can match records to objects that already
    // exist.
    TNPresetList list = presets();
    SyncReport report = syncModels(list, records, contexts);
    std::vector<Value> kept;
    for (const SyncFailure& failure : report.failures) {
        // A failure on an existing preset ends the whole read before the group's list is replaced,
        // though the uid and the sort flag are taken by then. A record without a preset is only
        // set aside.
        if (failure.existingModel)
            return failure.error;
        kept.push_back(failure.record);
    }
    for (const Value& failed : kept) {
        // A record kept already was reported when it first failed; reading the
        // group's own record again (an undo, a reload) says nothing new.
        if (std::find(m_keptPresetRecords.begin(), m_keptPresetRecords.end(), failed) != m_keptPresetRecords.end())
            continue;
        const Value* uuid = failed.find("uuid");
        MWErrorWindow::shared()->registerError(platform::Error{TNTextErrorDomain, 0,
            "The presets file: the preset " + (uuid && uuid->isString() ? "“" + *uuid->string() + "”" : "without a uuid")
                + " of the group “" + uid() + "” could not be read; it is kept as it was."});
    }
    // Assigned after the loop, which needs the previous records to tell new failures from known
    // ones.
    m_keptPresetRecords = std::move(kept);

    replacePresets(std::move(list));
    syncWithUserPresets(false);
    // Sorted after the folder sync, so presets it brought in are placed by name too. A list
    // already in order makes replacePresets() return without touching the tree.
    if (!hasManuallySorted()) {
        TNPresetList sorted = presets();
        sortByName(sorted);
        replacePresets(std::move(sorted));
    }
    return {};
}
