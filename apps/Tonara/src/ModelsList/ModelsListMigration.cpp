// The oldest settings files: read bounded, their records converted into today's records, written once.
#include "ModelsListMigration.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "AUPresetFiles.h"
#include "CPKAudioSourceMenu.h"
#include "HDXDeviceManager.h"
#include "HDXDevice+TNAudioClassification.h"
#include "MWApplicationReference+TNAudio.h"
#include "MWErrorWindow.h"
#include "ModelsFiles.h"
#include "ModelsList.h"
#include "TNAudioExclusions.h"
#include "TNAudioPolicy.h"
#include "TNAudioStandardDefaults.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNPresetGroupList.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Foundation/UUID.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::PropertyList;
using platform::foundation::Value;

namespace {

// The old key that names an old record's class, the old class name and the record type it becomes.
struct ClassRename {
    // Compared whole and case-sensitively with the record's "nsClass"; a class that matches no
    // entry leaves the record's "type" as it was.
    const char* oldName;
    const char* type;
};

// The table decides the record type alone. What else differs by class (menu bar, metering, dropped
// device, volume) is decided by separate comparisons in migrateLegacySource(), so a change to a
// class name here must be made there too.
constexpr ClassRename kSourceClasses[] = {
    {"Tonara.JDOutputDeviceModel", "TNOutputDeviceModelSource"},
    {"Tonara.JDInputDeviceModel", "TNInputDeviceModelSource"},
    {"Tonara.JDEffectsDeviceModel", "TNFXDeviceModelSource"},
    {"Tonara.JDAppSourceModel", "TNAppModelSource"},
};

// These three old strategies all become "alwaysActive" on output devices; another value stays in
// the record as it was, because the record is changed in place.
constexpr const char* kMeterStrategiesTurnedOn[] = {"passive", "alwaysActive", "enforcedActive"};

// Stamped on converted records. A source gets its version unconditionally, while an effect gets
// one only when it has "effectInfoKey" and a group only when it has "presetsGroupKey"; the presets
// of a group are stamped either way.
constexpr int64_t kSourceRecordVersion = 2;
constexpr int64_t kEffectRecordVersion = 1;
constexpr int64_t kPresetGroupRecordVersion = 2;
constexpr int64_t kPresetRecordVersion = 1;

// Serves as both the type given to presets and the mark by which migrateLegacyPreset() recognises
// a profile, so the two functions must go on sharing this constant.
constexpr const char* kHeadphoneEQPresetType = "HPEQProfile";

// The messages end up in the middle of a sentence ("cannot be used: <message>."), so they are
// written as fragments without a capital or a full stop.
Error migrationError(std::string message)
{
    return Error{kModelsFileErrorDomain, 0, std::move(message)};
}

// The dictionaries of an old list; each element that is none, and a list that is no list, is counted
// against `place` in what the conversion left out.
std::vector<Dictionary> recordsOf(const Value* value, const char* place, LegacyLeftOut* leftOut)
{
    std::vector<Dictionary> records;
    // An absent list is normal and counts as nothing lost; only a value of the wrong kind, here or
    // inside the list, is counted.
    if (!value)
        return records;
    const Array* array = value->array();
    if (!array) {
        // A value that is no list counts as one lost element, whatever it held.
        if (leftOut)
            ++leftOut->counts[place];
        return records;
    }
    records.reserve(array->size());
    // Of three elements where the second is a string, the first and third are returned in order
    // and counts[place] grows by one. The records are copies, so callers may change them while the
    // parsed file stays as read.
    for (const Value& element : *array) {
        if (const Dictionary* record = element.dictionary())
            records.push_back(*record);
        else if (leftOut)
            ++leftOut->counts[place];
    }
    return records;
}

Array arrayOf(const std::vector<Dictionary>& records)
{
    Array array;
    for (const Dictionary& record : records)
        array.append(Value(record));
    return array;
}

const Dictionary* dictionaryAt(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value ? value->dictionary() : nullptr;
}

const std::string* stringAt(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value ? value->string() : nullptr;
}

// A missing key and a value that is no boolean both come back as no value, so each caller picks
// its own default with value_or() or compares against false.
std::optional<bool> booleanAt(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value ? value->boolean() : std::nullopt;
}

// Takes a pointer so that a missing dictionary can be passed straight in and reads as a missing
// number.
const Value* numberAt(const Dictionary* record, const char* key)
{
    const Value* value = record ? record->find(key) : nullptr;
    return value && value->isNumber() ? value : nullptr;
}

// Stores `value` under `key`, or removes the key when there is no value.
void setOrRemove(Dictionary& record, const char* key, const Value* value)
{
    // `value` must not point into `record` itself, since a change to the record moves its values;
    // callers take it from their copy of the old record.
    if (value)
        record.set(Value(key), *value);
    else
        record.remove(Value(key));
}

std::string withoutNodePrefix(std::string key)
{
    static constexpr std::string_view prefix = "node.";
    // Removes each match found, not just a leading one, and searches on from the place of the
    // erasure: "node.node.gain" becomes "node.gain", then "gain", and "a.node.b" becomes "a.b".
    for (size_t at = key.find(prefix); at != std::string::npos; at = key.find(prefix, at))
        key.erase(at, prefix.size());
    return key;
}

// The platform's point text, "{x, y}".
std::optional<CGPoint> pointFromText(const std::string* text)
{
    if (!text)
        return std::nullopt;
    double x = 0, y = 0;
    char close = 0;
    // All three conversions must succeed. "{12, 34}" gives x = 12, y = 34 and close = '}', whereas
    // "{12, 34" stops at two and is refused. The closing character is read as a conversion because
    // sscanf does not report whether trailing literal text matched.
    if (std::sscanf(text->c_str(), " {%lf ,%lf %c", &x, &y, &close) != 3 || close != '}')
        return std::nullopt;
    return CGPoint{x, y};
}

// The old reference's application, a special source taken as the menu offers it today.
std::shared_ptr<MWApplicationReference> applicationReferenceUpdatingSpecialSources(const Value& plist)
{
    std::shared_ptr<MWApplicationReference> reference = MWApplicationReference::objectWithPlistRepresentation(plist);
    // The custom name is dereferenced without a check, which relies on isSpecialSource() accepting
    // only references that have one.
    if (reference && isSpecialSource(*reference)) {
        if (std::shared_ptr<MWApplicationReference> current = CPKAudioSourceMenu::appRefForSpecialApp(*reference->customName()))
            return current;
    }
    // Reached also with a null reference, when the plist describes no application, and with a
    // special source the menu does not offer; callers must check for null.
    return reference;
}

// The old device data as the device manager's archive text.
std::optional<std::string> archiveText(const Value& archive)
{
    // The archive may have been stored as text or as raw bytes. Bytes are taken over one for one,
    // without an encoding check; another kind of value gives no text.
    if (const std::string* text = archive.string())
        return *text;
    if (const platform::foundation::Data* data = archive.data())
        return std::string(data->begin(), data->end());
    return std::nullopt;
}

// An old file as read: counts as empty when it is missing or cannot be used (then `damaged`, and said).
struct LegacyFile {
    fs::path path;
    Dictionary root;
    // Tells an unusable file from a missing one, since `root` is empty in both cases; `why` is
    // filled only together with it.
    bool damaged = false;
    std::string why;
};

LegacyFile readLegacyFile(const fs::path& path)
{
    LegacyFile file{path, {}, false, {}};
    // Only a file known to be missing returns early; another state goes on to the read, so that a
    // failure there is reported as damage instead of passing for absence.
    if (fileState(path) == FileState::missing)
        return file;
    Result<std::vector<uint8_t>> bytes = readFileBounded(path, kMaxModelsFileSize);
    // A failed read and a failed decode are merged into one result, so both end in the same
    // `damaged` branch with their own reason.
    Result<Dictionary> root = bytes ? decodeLegacySettingsFile(*bytes) : Result<Dictionary>(bytes.error());
    if (!root) {
        file.damaged = true;
        file.why = root.error().message;
        return file;
    }
    file.root = std::move(*root);
    return file;
}

// A file the migration will not read again, once it is done with it: a damaged one, or one whose lists lost
// elements, is set aside under a dated name, and said once.
void setAsideIfDamaged(const LegacyFile& file, const LegacyLeftOut& leftOut)
{
    // An intact file whose elements were all taken over is left in place under its own name.
    if (!file.damaged && leftOut.empty())
        return;
    Result<fs::path> aside = setFileAside(file.path);
    const std::string kept = aside ? "it was kept as " + aside->string()
                                   : "it could not be set aside (" + aside.error().message + ") and was left as it was";
    // A file that is wholly unusable goes to the error window, because nothing of it was taken
    // over; one that merely lost elements is a log line, as the rest was converted.
    if (file.damaged) {
        MWErrorWindow::shared()->registerError(migrationError("The old settings file " + file.path.string()
            + " cannot be used: " + file.why + ". What it held was not taken over; " + kept + "."));
        return;
    }
    platform::foundation::systemLog("Tonara: the old settings file " + file.path.string() + " held " + leftOut.description()
        + "; the rest was taken over, and " + kept + ".");
}

std::vector<std::string> menuAdditions()
{
    std::optional<Value> stored = TNAudioStandardDefaults()->objectForKey("menuAdditions");
    const Array* array = stored ? stored->array() : nullptr;
    std::vector<std::string> additions;
    if (!array)
        return additions;
    for (const Value& element : *array) {
        const std::string* text = element.string();
        // One element that is no text discards the whole list, including additions already
        // collected, so no source gets a menu bar entry from it.
        if (!text)
            return {};
        additions.push_back(*text);
    }
    return additions;
}

bool holds(const std::vector<std::string>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Whether the presets would be read from a file that is there (or might be).
bool presetsFileIsThere()
{
    // Compares with `missing` instead of asking for presence, so a state that is uncertain also
    // keeps the migration from writing over presets.
    return fileState(presetsFileURL()) != FileState::missing
        || fileState(TNPresetGroupList::settingsFolder() / "Presets.plist") != FileState::missing;
}

std::optional<std::pair<fs::path, Error>>& writeFailure()
{
    // A function-local static, created at first use, so setLegacyWriteFailure() and
    // writeMigrated() share one value without depending on initialisation order.
    static std::optional<std::pair<fs::path, Error>> failure;
    return failure;
}

Result<void> writeMigrated(const fs::path& path, const Value& plist)
{
    // The paths are compared as written, without resolving them, so the path set must be spelled
    // as modelsFileURL() or presetsFileURL() gives it.
    if (writeFailure() && writeFailure()->first == path)
        return writeFailure()->second;
    return writeSettingsFile(path, plist);
}

} // namespace

Result<Dictionary> decodeLegacySettingsFile(std::span<const uint8_t> bytes)
{
    // Checked again although readLegacyFile() reads with the same bound, because this function
    // takes bytes from any caller.
    if (bytes.size() > kMaxModelsFileSize)
        return migrationError("larger than " + std::to_string(kMaxModelsFileSize) + " bytes");
    Result<Value> plist = PropertyList::read(bytes);
    if (!plist)
        return migrationError("not a property list (" + plist.error().message + ")");
    const Dictionary* root = plist->dictionary();
    if (!root)
        return migrationError("the root is not a dictionary");
    const Value* items = root->find("modelItems");
    // A root without "modelItems", or with one that is no list, passes here; recordsOf() later
    // treats it as empty or counts it as lost.
    if (items && items->array()) {
        if (items->count() > kMaxLegacyRecords)
            return migrationError("holds " + std::to_string(items->count()) + " records, more than "
                + std::to_string(kMaxLegacyRecords));
        // The limit applies to each list separately: the outer one and the "modelItems" directly
        // inside each record. Deeper lists, and lists under other keys such as "effects", are not
        // counted.
        for (const Value& item : *items->array()) {
            const Value* inner = item.find("modelItems");
            if (inner && inner->array() && inner->count() > kMaxLegacyRecords)
                return migrationError("a record holds " + std::to_string(inner->count()) + " records, more than "
                    + std::to_string(kMaxLegacyRecords));
        }
    }
    return *root;
}

void migrateLegacyPresetGroup(Dictionary& group, LegacyLeftOut* leftOut)
{
    const Dictionary old = group;  // Read from here: a change to the record moves its values.
    // The type for presets of an ordinary group, and of a group without "presetsGroupKey"; the two
    // built-in equalizer groups replace it below.
    std::string presetType = TNPreset::kStorableClassName;
    if (const Value* key = old.find("presetsGroupKey")) {
        group.set(Value("type"), Value("TNPresetGroup"));
        group.set(Value("version"), Value(kPresetGroupRecordVersion));
        const std::string* name = key->string();
        if (name && *name == "Equalizer10Presets") {
            // Built-in groups swap their old name for the node's uid, the same constant that
            // migrateLegacyEffect() writes as "nodeDescriptor" for the matching effect. Other
            // groups keep their key as uuid.
            group.set(Value("uuid"), Value(kEqualizer10NodeUID));
            presetType = "TN10BandEQPreset";
        } else if (name && *name == "HeadphoneEQPresets") {
            group.set(Value("uuid"), Value(kHeadphoneEQNodeUID));
            presetType = kHeadphoneEQPresetType;
        } else {
            group.set(Value("uuid"), *key);
        }
    }
    if (const Value* items = old.find("modelItems")) {
        std::vector<Dictionary> presets = recordsOf(items, "the presets of a group", leftOut);
        group.remove(Value("modelItems"));
        for (Dictionary& preset : presets) {
            // The type must be set before migrateLegacyPreset() is called, because that function
            // reads it to tell a headphone profile from other presets.
            preset.set(Value("type"), Value(presetType));
            preset.set(Value("version"), Value(kPresetRecordVersion));
            migrateLegacyPreset(preset);
        }
        // Written even when no element was usable, so a group that had "modelItems" ends up with a
        // "presets" list, possibly empty.
        group.set(Value("presets"), Value(arrayOf(presets)));
    }
}

void migrateLegacyPreset(Dictionary& preset)
{
    const Dictionary old = preset;  // Read from here: a change to the record moves its values.
    if (const Value* name = old.find("presetName")) {
        preset.remove(Value("presetName"));
        preset.set(Value("name"), *name);
    }
    if (const Value* values = old.find("presetValues")) {
        const Dictionary* old = values->dictionary();
        // Values that are no dictionary give an empty "settings", so the new key exists whenever
        // the old one did.
        Dictionary entries = old ? *old : Dictionary();
        preset.remove(Value("presetValues"));
        const std::string* type = stringAt(preset, "type");
        const bool profile = type && *type == kHeadphoneEQPresetType;
        Dictionary settings;
        if (profile) {
            // The profile's own settings come first; the other entries join them where they name something else.
            const Dictionary* own = dictionaryAt(entries, "node.profileSettings");
            // These settings keep their keys as they are; the "node." prefix is removed only from
            // the entries around them.
            settings = own ? *own : Dictionary();
        }
        for (const auto& [key, value] : entries) {
            const std::string* text = key.string();
            if (profile && text && *text == "node.profileSettings")
                continue;
            Value renamed = text ? Value(withoutNodePrefix(*text)) : key;
            // For a profile the first value under a name wins: with "gain" = 3 in its own settings
            // and "node.gain" = 5 beside them, 3 stays. For other presets there is no such check,
            // and a later entry replaces an earlier one of the same stripped name.
            if (profile && settings.contains(renamed))
                continue;
            settings.set(renamed, value);
        }
        preset.set(Value("settings"), Value(settings));
    }
}

void migrateLegacySource(Dictionary& source, const std::vector<std::string>& additions, LegacyLeftOut* leftOut)
{
    const Dictionary old = source;  // Read from here: a change to the record moves its values.
    source.set(Value("version"), Value(kSourceRecordVersion));

    const std::string* oldClass = stringAt(old, "nsClass");
    const bool appSource = oldClass && *oldClass == "Tonara.JDAppSourceModel";
    bool menuBarDue = false;
    bool soundEffectsDevice = false;
    if (oldClass) {
        for (const ClassRename& rename : kSourceClasses) {
            if (*oldClass == rename.oldName)
                source.set(Value("type"), Value(rename.type));
        }
        if (*oldClass == "Tonara.JDOutputDeviceModel") {
            menuBarDue = holds(additions, "output");
            const std::string* strategy = stringAt(old, "meterActivationStrategy");
            if (strategy && std::find_if(std::begin(kMeterStrategiesTurnedOn), std::end(kMeterStrategiesTurnedOn),
                                [&](const char* name) { return *strategy == name; }) != std::end(kMeterStrategiesTurnedOn))
                source.set(Value("meterActivationStrategy"), Value("alwaysActive"));
        } else if (*oldClass == "Tonara.JDInputDeviceModel") {
            menuBarDue = holds(additions, "input");
        } else if (*oldClass == "Tonara.JDEffectsDeviceModel") {
            soundEffectsDevice = true;
        } else if (appSource) {
            // Applications need both the menu addition and their own favourite mark, whereas a
            // device needs just the addition for its direction.
            menuBarDue = holds(additions, "applications") && booleanAt(old, "favourite").value_or(false);
        }
    }

    if (const Value* favourite = old.find("favourite"))
        source.set(Value("faved"), *favourite);
    // Nothing is written when no menu bar entry is due, so a "menuBar" value already in the record
    // stays.
    if (menuBarDue)
        source.set(Value("menuBar"), Value(true));

    bool voiceOver = false;
    if (const Value* reference = old.find("applicationRef")) {
        // The reference is stored as the old file held it; the refreshed one below serves only to
        // find the uuid and to recognise VoiceOver.
        source.set(Value("appReference"), *reference);
        std::shared_ptr<MWApplicationReference> application = applicationReferenceUpdatingSpecialSources(*reference);
        if (application && isSpecialSource(*application)) {
            const auto& special = TNAudioPolicy::specialSources();
            // Special sources take the fixed uuid from the policy's table, replacing one the
            // record had; a special source the table lacks keeps its own.
            if (auto entry = special.find(*application->customName()); entry != special.end())
                source.set(Value("uuid"), Value(entry->second));
            voiceOver = isVO(*application);
        }
    }

    if (const Value* name = old.find("sourceName"))
        source.set(Value("name"), *name);
    // The meaning is inverted: collapsed = false becomes expanded = true. A "collapsed" that is no
    // boolean counts as true and gives expanded = false.
    if (old.contains("collapsed"))
        source.set(Value("expanded"), Value(!booleanAt(old, "collapsed").value_or(true)));

    bool dualDevice = false;
    if (const Value* history = old.find("deviceHistory")) {
        // The history is reduced to its last entry that holds a device archive; later entries
        // without one do not clear it. With archives A, B and then an entry without a device, B is
        // selected.
        std::optional<Value> last;
        for (const Dictionary& entry : recordsOf(history, "the device history of a source", leftOut)) {
            const Dictionary* device = dictionaryAt(entry, "device");
            if (const Value* archive = device ? device->find("device") : nullptr)
                last = *archive;
        }
        if (last) {
            source.set(Value("deviceSelection"), Value(Dictionary{{"selectedDevices", Value(Array{*last})}}));
            std::optional<std::string> text = archiveText(*last);
            // The device must be found by the device manager for its counterpart to be asked for.
            // An archive that yields no device leaves dualDevice false, while the selection above
            // is still written.
            std::shared_ptr<HDXDevice> device = text ? HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(*text) : nullptr;
            dualDevice = device && counterpart(device) != nullptr;
        }
    }

    if (const Dictionary* volume = appSource ? dictionaryAt(old, "volumeProperties") : nullptr) {
        const Value* level = numberAt(volume, "volume");
        // The level is the old volume, else the old overdrive, else 1.0; numbers are copied as
        // they are, without a range check. A source without "volumeProperties" gets neither volume
        // nor mute here.
        if (!level)
            level = numberAt(volume, "overdrive");
        source.set(Value("volume"), level ? *level : Value(1.0));
        source.set(Value("mute"), Value(booleanAt(*volume, "mute").value_or(false)));
    }

    if (const Value* effects = old.find("effects")) {
        std::vector<Dictionary> converted = recordsOf(effects, "the effects of a source", leftOut);
        for (Dictionary& effect : converted)
            migrateLegacyEffect(effect);
        source.set(Value("effects"), Value(arrayOf(converted)));
    }

    // Must come after the history was converted, since that step has just written
    // "deviceSelection"; run earlier, it would leave the selection in the record.
    if (soundEffectsDevice) {
        source.remove(Value("deviceHistory"));
        source.remove(Value("deviceSelection"));
    }

    if (voiceOver) {
        // Read from the converted record, not the old one, so this has to follow the volume step
        // that sets "volume" and "mute".
        const Value* volume = source.find("volume");
        const bool fullVolume = volume && volume->isNumber() && volume->doubleValue() == 1.0;
        const bool unmuted = booleanAt(source, "mute") == false;
        // The comparison is with an optional, so a missing "boost" is not equal to false and fails
        // the test; the record must state false outright. The same holds for "mute".
        const bool noBoost = booleanAt(source, "boost") == false;
        // A VoiceOver source left at these plain settings is excluded instead of favoured. If one
        // differs, say volume 0.8, its "faved" keeps the old favourite value and no exclusion is
        // added.
        if (fullVolume && unmuted && noBoost && !dualDevice) {
            source.set(Value("faved"), Value(false));
            // Changes the shared exclusions during the conversion itself, before
            // migrateLegacyFiles() writes the models file.
            if (auto voiceOverApp = CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppVoiceOver))
                TNAudioExclusions::shared().insert(voiceOverApp);
        }
    }
}

void migrateLegacyEffect(Dictionary& effect)
{
    const Dictionary old = effect;  // Read from here: a change to the record moves its values.
    const Dictionary* properties = dictionaryAt(old, "nodeProperties");
    auto property = [&](const char* key) { return properties ? properties->find(key) : nullptr; };
    // An effect of an unknown kind gets the version but no type or descriptor of its own; without
    // the key not even the version is set.
    if (const Value* kind = old.find("effectInfoKey")) {
        effect.set(Value("version"), Value(kEffectRecordVersion));
        const std::string* name = kind->string();
        const std::string oldName = name ? *name : std::string();
        if (oldName == "JDBalanceMarkup") {
            effect.set(Value("type"), Value("TNBalanceOrTNPanEffectModel"));
            effect.set(Value("nodeDescriptor"), Value(kBalanceNodeUID));
            // When the old properties hold no balance, a "balance" key already in the record is
            // removed too, so that no stale value stands in for it.
            setOrRemove(effect, "balance", property("balance"));
        } else if (oldName == "JD10BandEQMarkup") {
            effect.set(Value("type"), Value("TNEqualizerEffectModel"));
            effect.set(Value("nodeDescriptor"), Value(kEqualizer10NodeUID));
        } else if (oldName == "JDHeadphoneEQMarkup") {
            effect.set(Value("type"), Value("TNHeadphoneEQModel"));
            effect.set(Value("nodeDescriptor"), Value(kHeadphoneEQNodeUID));
        } else if (oldName == "JDAudioUnitModelMarkup") {
            effect.set(Value("type"), Value("TNAudioUnitEffectModel"));
            // An audio unit has no fixed descriptor: its uid comes from the old properties, and
            // without one the descriptor is removed.
            setOrRemove(effect, "nodeDescriptor", property("audioUnitUid"));
        } else if (oldName == "JDVolumeOverdriveMarkup") {
            effect.set(Value("type"), Value("TNVolumeOverdriveEffectModel"));
            effect.set(Value("nodeDescriptor"), Value(kVolumeNodeUID));
            setOrRemove(effect, "overdrive", property("overdrive"));
        }
    }
    // Copied whole and with its keys unchanged, unlike preset values, which lose their "node."
    // prefix.
    if (const Value* nodeProperties = old.find("nodeProperties"))
        effect.set(Value("nodeSettings"), *nodeProperties);
    if (const Value* interface = old.find("uiState")) {
        const Dictionary* uiState = interface->dictionary();
        const Dictionary* popover = uiState ? dictionaryAt(*uiState, "popoverState") : nullptr;
        const Dictionary state = popover ? *popover : Dictionary();
        const Value* mode = state.find("state");
        // Only state 2 counts as pinned, and a popover is shown only if pinned. State 2 with
        // isShown true and position "{120, 340}" gives pinned, shown and a frame at X 120, Y 340;
        // state 1 gives neither flag but the same frame.
        const bool pinned = mode && mode->isNumber() && mode->doubleValue() == 2.0;
        const bool shown = pinned && booleanAt(state, "isShown").value_or(false);
        // A missing or unreadable position falls back to the zero point instead of failing the
        // effect.
        const CGPoint origin = pointFromText(stringAt(state, "position")).value_or(CGPointZero);
        effect.set(Value("popoverState"),
            Value(Dictionary{{"type", Value(TNEffectModel::kPopoverStateType)},
                {"uuid", Value(platform::foundation::UUID::random().uuidString())}, {"version", Value(int64_t(1))},
                {"frame", Value(Dictionary{{"X", Value(origin.x)}, {"Y", Value(origin.y)}, {"Width", Value(0.0)},
                              {"Height", Value(0.0)}})},
                {"contentSize", Value(Dictionary{{"Width", Value(0.0)}, {"Height", Value(0.0)}})},
                {"isPinned", Value(pinned)}, {"isShown", Value(shown)}}));
    }
}

fs::path ModelsList::legacySourcesURL()
{
    return TNPresetGroupList::settingsFolder() / "Sources.plist";
}

fs::path ModelsList::legacyCustomPresetsURL()
{
    return TNPresetGroupList::settingsFolder() / "CustomPresets.plist";
}

void ModelsList::setLegacyWriteFailure(std::optional<std::pair<fs::path, Error>> failure)
{
    // Stays in force for later migrations until it is called again; passing no value lifts it.
    writeFailure() = std::move(failure);
}

void keepOutUnstorable(std::vector<Dictionary>& records, const char* place, LegacyLeftOut* leftOut)
{
    // The whole record goes when anything in it cannot be stored, so one such value in an effect
    // costs the source that holds it. An empty reason means the record is storable.
    std::erase_if(records, [&](const Dictionary& record) {
        std::string why = whyNotStorable(Value(record));
        if (why.empty())
            return false;
        if (leftOut) {
            ++leftOut->counts[place];
            // The reasons are a set, so records refused for the same reason raise the count but
            // name the reason once.
            leftOut->reasons.insert(std::move(why));
        }
        return true;
    });
}

std::string LegacyLeftOut::description() const
{
    size_t total = 0;
    std::string places;
    for (const auto& [place, count] : counts) {
        total += count;
        places += (places.empty() ? "" : ", ") + std::to_string(count) + " in " + place;
    }
    std::string reasons;
    for (const std::string& reason : this->reasons)
        reasons += (reasons.empty() ? ", for " : "; ") + reason;
    // Two lost sources read "2 elements that could not be read (2 in the sources)"; reasons, when
    // there are any, follow as ", for <first>; <second>".
    return std::to_string(total) + (total == 1 ? " element" : " elements") + " that could not be read (" + places + ")" + reasons;
}

Result<LegacyMigration> ModelsList::migrateLegacyFiles()
{
    LegacyMigration done;
    // This makes the migration happen once: as soon as a models file is there, the old files are
    // not even read.
    if (fileState(modelsLoadURL()) != FileState::missing)
        return done;
    const LegacyFile sourcesFile = readLegacyFile(legacySourcesURL());
    const Dictionary& sources = sourcesFile.root;
    // Empty covers a missing file, a damaged one and an empty dictionary; only the damaged one is
    // set aside. The presets are not looked at either, and `converted` stays false.
    if (sources.empty()) {
        setAsideIfDamaged(sourcesFile, {});
        return done;
    }
    done.converted = true;

    const LegacyFile presetsFile = readLegacyFile(legacyCustomPresetsURL());
    LegacyLeftOut presetsLeftOut;
    // A missing or damaged presets file has an empty root, so this gives no groups and the sources
    // are still converted.
    std::vector<Dictionary> groups = recordsOf(presetsFile.root.find("modelItems"), "the preset groups", &presetsLeftOut);
    for (Dictionary& group : groups)
        migrateLegacyPresetGroup(group, &presetsLeftOut);
    keepOutUnstorable(groups, "the preset groups", &presetsLeftOut);
    if (presetsFileIsThere()) {
        done.presetsKept = true;
        platform::foundation::systemLog("Tonara: the presets file " + TNPresetGroupList::loadURL().string()
            + " was there already and was kept; the " + std::to_string(groups.size())
            + " preset groups of " + legacyCustomPresetsURL().string() + " were not taken over.");
    } else {
        // The presets are written before the models, and a failure returns before any models file
        // exists, so the next start tries again. If only the models write fails, the next start
        // finds these presets and keeps them.
        if (Result<void> written = writeMigrated(presetsFileURL(), Value(arrayOf(groups))); !written)
            return written.error();
        done.presetsWritten = true;
    }

    const std::vector<std::string> additions = menuAdditions();
    LegacyLeftOut sourcesLeftOut;
    std::vector<Dictionary> records = recordsOf(sources.find("modelItems"), "the sources", &sourcesLeftOut);
    for (Dictionary& record : records)
        migrateLegacySource(record, additions, &sourcesLeftOut);
    keepOutUnstorable(records, "the sources", &sourcesLeftOut);
    // Counted after unreadable and unstorable records are out: four elements with one of each
    // leave two, and no models file is written. That is not an error; `modelsWritten` just stays
    // false.
    if (records.size() >= 3) {
        if (Result<void> written = writeMigrated(modelsFileURL(), Value(Dictionary{{"models", Value(arrayOf(records))}}));
            !written)
            return written.error();
        done.modelsWritten = true;
    }
    // Only now: a migration that failed leaves both files to be read again at the next start.
    setAsideIfDamaged(presetsFile, presetsLeftOut);
    setAsideIfDamaged(sourcesFile, sourcesLeftOut);
    return done;
}
