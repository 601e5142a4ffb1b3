// TNPresetGroupList: the registry, the presets file as read and written back, and the Vedid Uvazod group.
#include "TNPresetGroupList.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "AUPresetFiles.h"
#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "StorableModelError.h"
#include "platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Holds the process's table of preset groups, and turns the presets file into groups and the
// groups back into records. A lookup that misses reads the file once into stored records, makes
// groups from those that decode, and only then falls back to an empty group. Saving walks the
// registered groups and then adds the stored records no group came from, which is why those stay
// in memory after decoding. The move of the older application presets is built on the same
// lookups. The shared state is one Registry, so each step relies on what earlier calls read or
// registered.
struct StoredRecord {
    Value record;
    bool used = false;      // A registered group was made from it.
    bool reported = false;  // Its failure went to the error window.
};

// groups and byUID hold the same groups: the vector gives the order for saving and searching, the
// map the lookup by uid.
struct Registry {
    std::vector<std::pair<std::string, std::shared_ptr<TNPresetGroup>>> groups;  // In registration order.
    std::map<std::string, std::shared_ptr<TNPresetGroup>, std::less<>> byUID;
    bool fileRead = false;
    std::vector<StoredRecord> stored;
    std::optional<Error> fileError;
    bool fileHeld = false;  // The damaged file is still in its place.
    std::optional<fs::path> folder;
    std::shared_ptr<TNPresetGroup> quickConfigs;
};

Registry& registry()
{
    // Groups live until the process ends; they are never destroyed at exit either.
    static Registry* const shared = new Registry();
    return *shared;
}

void reportError(const std::string& message)
{
    MWLogDebuggerMessage("Tonara", message);
    MWErrorWindow::shared()->registerError(Error{TNTextErrorDomain, 0, message});
}

// The uid must not be registered yet: emplace() would keep the old map entry while the vector
// gained a second one. The map takes its copy first, because the move into the vector empties
// `group`.
void registerGroup(const std::string& uid, std::shared_ptr<TNPresetGroup> group)
{
    Registry& state = registry();
    state.byUID.emplace(uid, group);
    state.groups.emplace_back(uid, std::move(group));
}

void refuseStoredRecords(const fs::path& path, const std::string& why)
{
    Registry& state = registry();
    state.fileError = Error{TNTextErrorDomain, 0, "The presets file " + path.string() + " could not be read: " + why};
    // The outcome of setting the file aside is added to this copy only; fileError keeps just the
    // reason.
    std::string message = state.fileError->message;
    // The next store would write the groups of this process over it; the older file is never changed at all.
    if (path == TNPresetGroupList::settingsFolder() / "Presets.v2.plist") {
        if (Result<fs::path> aside = setFileAside(path)) {
            message += "; it was kept as " + aside->string() + ", and Tonara goes on without the presets it held.";
        } else {
            state.fileHeld = true;
            message += "; it could not be set aside (" + aside.error().message
                + "), so the presets will not be saved until it is moved.";
        }
    }
    reportError(message);
}

void readStoredRecords()
{
    Registry& state = registry();
    if (state.fileRead)
        return;
    const fs::path path = TNPresetGroupList::loadURL();
    // A missing file counts as read, so one that appears later in the process is not picked up.
    if (fileState(path) == FileState::missing) {
        state.fileRead = true;
        return;
    }
    Result<std::vector<uint8_t>> bytes = readFileBounded(path, kMaxPresetsFileSize);
    if (!bytes) {
        // Marked as read before reporting, so a file that failed once is neither read nor reported
        // again at the next miss.
        state.fileRead = true;
        refuseStoredRecords(path, bytes.error().message);
        return;
    }
    // fileRead is still false here on purpose: takeStoredRecords() sets it itself and refuses the
    // bytes when it is already set.
    TNPresetGroupList::takeStoredRecords(*bytes, path);
}

std::string normalisedUID(std::string uid)
{
    // Compared before the spaces go, since "com.velmora.10-Band EQ" would otherwise be
    // "com.velmora.10-BandEQ" and no longer match. Any other uid only loses its spaces: "a b c"
    // becomes "abc".
    if (uid == "com.velmora.10-Band EQ")
        uid = "com.velmora.Equalizer10";
    std::erase(uid, ' ');
    return uid;
}

// Makes the groups of the stored records that are not registered yet; a
// record that fails stays unused, to be tried at the next miss and written back.
void decodeStoredRecords()
{
    Registry& state = registry();
    for (StoredRecord& stored : state.stored) {
        if (stored.used)
            continue;
        const Value* uuid = stored.record.find("uuid");
        if (!stored.record.dictionary() || !uuid || !uuid->isString())
            continue;
        const std::string uid = normalisedUID(*uuid->string());
        // A repeated uid stays unused and is written back after the groups. The same holds when
        // group() made an empty group after this record failed: from then on the record is no
        // longer tried, only kept.
        if (state.byUID.contains(uid))
            continue;
        // The uid is changed in a copy, so a record that fails to decode is still written back
        // with the uid it came with.
        Dictionary copy = *stored.record.dictionary();
        copy.set("uuid", Value(uid));
        Result<std::shared_ptr<TNPresetGroup>> group = StorableModel::make<TNPresetGroup>(Value(std::move(copy)), {});
        if (!group) {
            // The record is tried again at later misses, but its failure reaches the user once.
            if (!stored.reported) {
                stored.reported = true;
                reportError("The presets file: the group “" + uid + "” could not be read (" + group.error().message
                    + "); it is kept as it was.");
            }
            continue;
        }
        stored.used = true;
        registerGroup(uid, std::move(*group));
    }
}

} // namespace

// A registered uid is answered without touching the file. A miss decodes whatever is still unused,
// so one miss can register many groups besides the one asked for.
std::shared_ptr<TNPresetGroup> TNPresetGroupList::group(const std::string& uid)
{
    TNPresetGroup::registerStorableClasses();
    Registry& state = registry();
    if (auto found = state.byUID.find(uid); found != state.byUID.end())
        return found->second;
    readStoredRecords();
    decodeStoredRecords();
    if (auto found = state.byUID.find(uid); found != state.byUID.end())
        return found->second;
    // An empty group leaves no trace in the presets file: presetsFileRecords() passes it over
    // until it has a preset.
    std::shared_ptr<TNPresetGroup> group = TNPresetGroup::make();
    group->adoptUID(uid);
    registerGroup(uid, group);
    return group;
}

// Stored groups are registered on the way, but an unknown uid gives null and leaves the registry
// without an entry for it.
std::shared_ptr<TNPresetGroup> TNPresetGroupList::registeredGroup(const std::string& uid)
{
    TNPresetGroup::registerStorableClasses();
    Registry& state = registry();
    readStoredRecords();
    decodeStoredRecords();
    if (auto found = state.byUID.find(uid); found != state.byUID.end())
        return found->second;
    return nullptr;
}

Array TNPresetGroupList::presetsFileRecords()
{
    TNPresetGroup::registerStorableClasses();
    readStoredRecords();
    decodeStoredRecords();
    Registry& state = registry();
    // The groups are gathered before any is synchronised, so nothing a sync sets off can disturb
    // the walk over the registry. A group without presets at this point is not synchronised here.
    std::vector<std::shared_ptr<TNPresetGroup>> written;
    for (const auto& [uid, group] : state.groups) {
        if (uid != kNoPresetGroupUID && !group->presets().empty())
            written.push_back(group);
    }
    Array records;
    for (const auto& group : written) {
        group->syncWithUserPresets(true);
        records.append(Value(group->plist({})));
    }
    for (const StoredRecord& stored : state.stored) {
        if (!stored.used)
            records.append(stored.record);
    }
    return records;
}

// Looks through the groups registered so far and does not itself read the presets file; null when
// none has the uuid.
std::shared_ptr<TNPreset> TNPresetGroupList::preset(const std::string& uuid)
{
    for (const auto& [uid, group] : registry().groups) {
        if (auto found = group->presetWithUUID(uuid, false))
            return found;
    }
    return nullptr;
}

std::shared_ptr<TNPresetGroup> TNPresetGroupList::noPresetGroup()
{
    return group(kNoPresetGroupUID);
}

std::shared_ptr<TNPresetGroup> TNPresetGroupList::quickConfigs()
{
    Registry& state = registry();
    if (state.quickConfigs)
        return state.quickConfigs;
    std::shared_ptr<TNPresetGroup> older = group(kAppPresetsGroupUID);
    // The class is set first because migratePresetClasses() makes the presets again as presetType.
    // A group already of that class is left alone.
    auto adopt = [](TNPresetGroup& group) {
        if (group.presetType() == kQuickConfigClassName)
            return;
        group.setPresetType(kQuickConfigClassName);
        group.migratePresetClasses();
        group.loadBuiltInPresets(true);
    };
    // The older group changes class before its records are taken, so they describe presets of the
    // class they are decoded as below.
    adopt(*older);
    std::vector<Value> records;
    for (const auto& preset : older->presets()) {
        // Left out of the move, this preset goes when the older group is emptied; if the move
        // fails, it stays there with the others.
        if (preset->uuid() != kDroppedAppPresetUUID)
            records.push_back(Value(preset->plist({})));
    }
    std::shared_ptr<TNPresetGroup> configs = group(kQuickConfigsGroupUID);

    // Every record is decoded before the older group lets go of its presets:
    // one that fails keeps them all where they were.
    TNPresetList moved;
    std::optional<Error> failed;
    for (const Value& record : records) {
        Result<std::shared_ptr<StorableModel>> model = StorableModel::makeModel(record, {}, kQuickConfigClassName);
        std::shared_ptr<TNPreset> preset = model ? std::dynamic_pointer_cast<TNPreset>(*model) : nullptr;
        if (!preset) {
            failed = model ? Error{TNTextErrorDomain, 0, "not a preset"} : model.error();
            break;
        }
        moved.push_back(std::move(preset));
    }
    if (failed) {
        reportError("The older application presets could not be moved to the Vedid Uvazods (" + failed->message
            + "); they are kept as they were.");
    } else {
        // Once empty, the older group is no longer written, and its stored record counts as used,
        // so the next presets file holds the moved presets once, under the new group.
        older->setManuallyOrderedPresets({});
        for (const auto& preset : moved)
            configs->addPresetAndSave(preset);
    }
    adopt(*configs);
    // Kept even when the move failed, so the move is tried at most once per process.
    state.quickConfigs = configs;
    return configs;
}

// Worked out anew at each call. A relative or empty variable is passed over:
// TONARA_SETTINGS_DIR=tmp/x has no effect, while XDG_DATA_HOME=/data gives /data/tonara/settings.
// TONARA_SETTINGS_DIR is taken as the folder itself, with nothing appended.
fs::path TNPresetGroupList::settingsFolder()
{
    const Registry& state = registry();
    if (state.folder)
        return *state.folder;
    // The user's own settings files, in the data home (docs/files.md); the
    // variable moves them, for tests and for a second set-up.
    if (const char* moved = std::getenv("TONARA_SETTINGS_DIR"); moved && *moved == '/')
        return moved;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return fs::path(data) / "tonara" / "settings";
    return fs::path(userHomeFolder()) / ".local" / "share" / "tonara" / "settings";
}

// Call it before the first lookup: records already read stay those of the former folder. Without a
// value the environment decides again.
void TNPresetGroupList::setSettingsFolder(std::optional<fs::path> folder)
{
    registry().folder = std::move(folder);
}

fs::path TNPresetGroupList::loadURL()
{
    const fs::path versioned = settingsFolder() / "Presets.v2.plist";
    // Falls back only when the newer file is known to be missing; one that merely cannot be
    // checked is still chosen, so older presets do not silently take its place.
    return fileState(versioned) == FileState::missing ? settingsFolder() / "Presets.plist" : versioned;
}

std::optional<Error> TNPresetGroupList::presetsFileError()
{
    return registry().fileError;
}

bool TNPresetGroupList::presetsFileHeld()
{
    return registry().fileHeld;
}

bool TNPresetGroupList::takeStoredRecords(std::span<const uint8_t> bytes, const fs::path& path)
{
    Registry& state = registry();
    if (state.fileRead)
        return false;
    state.fileRead = true;
    // Checked here as well because a caller may hand over bytes that never went through
    // readFileBounded(). Exactly 67108864 bytes still pass.
    if (bytes.size() > kMaxPresetsFileSize) {
        refuseStoredRecords(path, "larger than " + std::to_string(kMaxPresetsFileSize) + " bytes");
        return false;
    }
    Result<Value> plist = platform::foundation::PropertyList::read(bytes);
    if (!plist) {
        refuseStoredRecords(path, plist.error().message);
        return false;
    }
    if (!plist->array()) {
        refuseStoredRecords(path, "it holds no list of preset groups");
        return false;
    }
    // Entries of any type are taken, even ones that are no dictionary; decoding skips those and
    // saving writes them back.
    for (const Value& record : *plist->array())
        state.stored.push_back({record});
    return true;
}

std::vector<std::string> TNPresetGroupList::registeredUIDs()
{
    std::vector<std::string> uids;
    for (const auto& [uid, group] : registry().groups)
        uids.push_back(uid);
    return uids;
}

// The folder is carried across the reset, so a test that set one does not fall back to the user's
// own settings.
void TNPresetGroupList::reset()
{
    Registry& state = registry();
    std::optional<fs::path> folder = state.folder;
    state = Registry();
    state.folder = std::move(folder);
}
