// TNPresetGroup's class migration and its mirroring of an Audio Unit's ".aupreset" files.
#include "TNPresetGroup.h"

#include <algorithm>

#include "AUPresetFiles.h"
#include "MWDebugCenter.h"
#include "PresetHotkeys.h"
#include "StorableClassRegistry.h"
#include "TNPresetSubclasses.h"
#include "WLAudioUnitNodeKeys.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/AtomicFile.h"

namespace fs = std::filesystem;
using platform::Result;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;

namespace {

// Keeps a group's presets in one class and in step with the ".aupreset" files of its Audio Unit. A
// sync works on a copy of the list: it imports files no preset points to, drops empty "Manual"
// placeholders and presets whose file is gone, and has a file written where name and file differ.
// Only then does the finished list go to replacePresets(). The link between a preset and its file
// is the file URL, which writeAUPresetFile() updates after a successful write and the next sync
// matches against.
bool isManualPlaceholder(const Dictionary& unitState)
{
    const Value* name = unitState.find("name");
    return unitState.size() == 1 && name && name->isString() && *name->string() == "Manual";
}

// Both the preset's name and its unit state must say "Manual", and the state must hold nothing
// else. One more key in the state makes it a real preset that is kept.
bool isManualPlaceholder(const TNPreset& preset)
{
    const Value* state = preset.settings().find(WLAudioUnitNodeSettingsKey);
    return preset.name() == "Manual" && state && state->dictionary() && isManualPlaceholder(*state->dictionary());
}

// Gives "Bright" for ".../Bright.aupreset" and an empty string without a file, so a named preset
// that has no file yet always differs from it.
std::string fileStem(const std::optional<URL>& url)
{
    return url ? fs::path(url->path()).stem().string() : std::string();
}

} // namespace

void TNPresetGroup::migratePresetClasses()
{
    if (!StorableClassRegistry::shared().isKindOf(m_presetType, TNPreset::kStorableClassName)) {
        MWLogDebuggerMessage("Tonara", "Not migrating the presets of " + uid() + ": " + m_presetType + " is no preset class");
        return;
    }
    // Gathered first, because each round below changes the group's list. The class must match
    // exactly, so a preset of a class derived from presetType is made again too.
    TNPresetList old;
    for (const auto& preset : presets()) {
        if (preset->storableClassName() != m_presetType)
            old.push_back(preset);
    }
    for (const auto& preset : old) {
        MWLogDebuggerMessage("Tonara", "migrating " + preset->description() + " from " + preset->className() + " -> "
                + m_presetType);
        TNPresetList remaining = presets();
        std::erase(remaining, preset);
        // Taken out without the discard: the preset lives on under its new
        // class, so its file and its hot keys stay.
        replace(std::move(remaining), false);
        // The old preset has to be out of the list by now, or this lookup would find it by its
        // uuid instead of making a new one.
        std::shared_ptr<TNPreset> renewed = presetWithUUID(preset->uuid(), true);
        // A preset made here and never read from a record is carried over from its own record.
        const Dictionary record = preset->launchPlist().empty() ? preset->plist({}) : preset->launchPlist();
        (void)renewed->decode(record, {});
    }
}

void TNPresetGroup::syncWithUserPresets(bool commit)
{
    const std::optional<PresetUnit> unit = presetUnitWithUid(uid());
    if (!unit)
        return;
    // Imports and removals happen in this copy; the group's own list stays as it is until
    // replacePresets().
    TNPresetList working = presets();

    Result<std::vector<UserPresetEntry>> entries = listUserPresets(unit->userPresetsFolder);
    if (!entries)
        MWLogDebuggerMessage("Tonara", "Cannot list the presets of " + uid() + ": " + entries.error().message);
    // A failed listing imports nothing, yet drops nothing either: whether a preset goes is decided
    // below from its own file.
    for (const UserPresetEntry& entry : entries ? *entries : std::vector<UserPresetEntry>()) {
        if (std::any_of(working.begin(), working.end(), [&](const auto& preset) { return preset->fileURL() == entry.fileURL; }))
            continue;
        auto imported = std::make_shared<TNAUPreset>();
        imported->setSettings(Dictionary{{WLAudioUnitNodeSettingsKey, Value(entry.preset)}});
        imported->setName(fs::path(entry.fileURL.path()).stem().string());
        imported->setFileURL(entry.fileURL);
        // A file named "Manual" that holds real unit state is imported like any other; only the
        // bare placeholder is deleted.
        if (imported->name() == "Manual" && isManualPlaceholder(entry.preset)) {
            deleteAUPresetFile(entry.fileURL, unit->userPresetsFolder);
            continue;
        }
        working.push_back(std::move(imported));
    }

    // A snapshot to walk over, since the loop erases from `working`.
    const TNPresetList candidates = working;
    for (const auto& preset : candidates) {
        if (std::find(working.begin(), working.end(), preset) == working.end())
            continue;
        const std::optional<URL> file = preset->fileURL();
        if (isManualPlaceholder(*preset)) {
            removeHotkeys(*preset);
            if (file)
                deleteAUPresetFile(*file, unit->userPresetsFolder);
            std::erase(working, preset);
            continue;
        }
        // Only a file known to be gone takes its preset along; one that
        // cannot be checked now keeps it until a later sync can tell.
        if (file && fileState(file->path()) == FileState::missing) {
            removeHotkeys(*preset);
            std::erase(working, preset);
            continue;
        }
        // Only names are compared. A preset renamed from "Bright" to "Brighter" gets
        // Brighter.aupreset and loses Bright.aupreset; a new preset has an empty stem and gets its
        // first file.
        if (preset->name() != fileStem(file)) {
            if (Result<void> written = writeAUPresetFile(*preset, *unit); !written)
                MWLogDebuggerMessage("Tonara", "Cannot write the preset file of " + preset->description() + ": "
                        + written.error().message);
        }
    }
    // The order matters: the list is replaced whatever `commit` says, and the commit follows only
    // if that changed something.
    if (replacePresets(std::move(working)) && commit)
        commitModel();
}

// Until the new file is written, the preset and its previous file are left alone, so an early
// return or an error keeps the old link intact.
Result<void> writeAUPresetFile(TNPreset& preset, const PresetUnit& unit)
{
    const std::string name = preset.name();
    if (name.empty())
        return {};
    const fs::path& folder = unit.userPresetsFolder;
    if (fileState(folder) == FileState::missing) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            return platform::Error{AUPresetFileErrorDomain, error.value(), folder.string() + ": " + error.message()};
    }
    const std::optional<fs::path> target = auPresetFileFor(name, folder);
    if (!target)
        return {};
    // An existing file may belong to another preset, so it is not overwritten. A preset renamed
    // from "A" to "B" while B.aupreset exists keeps A.aupreset and its URL, and the call still
    // succeeds.
    if (fileState(*target) == FileState::present) {
        MWLogDebuggerMessage("Tonara", "Trying to save a .aupreset file that already exists. Skipping");
        return {};
    }
    const Value* state = preset.settings().find(WLAudioUnitNodeSettingsKey);
    Dictionary content = state && state->dictionary() ? *state->dictionary() : Dictionary();
    // Replaces the name inside the unit state, so the file's content agrees with its file name
    // after a rename. The preset's own settings are not touched, as `content` is a copy.
    content.set("name", Value(name));
    Result<platform::foundation::Data> bytes
        = platform::foundation::PropertyList::write(Value(std::move(content)), platform::foundation::PropertyListFormat::XML);
    if (!bytes)
        return bytes.error();
    if (Result<void> written = platform::system::writeFileAtomically(*target, bytes->bytes(), 0644); !written)
        return written.error();
    // The previous file goes only once the new one is in place, so a failed
    // write never leaves the preset without a file.
    const URL targetURL = URL::fileURL(target->string());
    // The URLs are equal when the preset's own file had vanished and was just written again;
    // deleting it then would remove the new file.
    if (std::optional<URL> previous = preset.fileURL(); previous && *previous != targetURL)
        deleteAUPresetFile(*previous, folder);
    // Without this the next sync would not recognise the file as this preset's and would import it
    // as a second one.
    preset.setFileURL(targetURL);
    return {};
}
