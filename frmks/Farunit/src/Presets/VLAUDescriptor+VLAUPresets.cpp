// VLAUDescriptor+VLAUPresets: factory presets through a cache, user preset files and the per-unit policy.
#include "VLAUDescriptor+VLAUPresets.h"

#include "MWFileName.h"

#include "NSUserDefaults+VLAU.h"
#include "VLAUHelpers.h"
#include "VLAUInstance.h"

#include "platform/Foundation/PropertyList.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#ifndef FARUNIT_POLICY_RESOURCE
// Serves three kinds of per-unit data: factory presets, user preset files and policy entries. A
// factory preset request looks for a record on the descriptor, then in the settings suite, and
// loads the unit when no matching record may be used; the load's callback writes the fresh record
// back to both places. User presets are read from disk at each call, while the policy is merged
// once into process-wide state and kept until the resource paths are set again.
#define FARUNIT_POLICY_RESOURCE ""
#endif

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;

namespace {

// Preset and policy files are the user's and the bundles'; none is larger.
constexpr std::uintmax_t kMaximumFileBytes = 16u << 20;

// The size is checked before any byte is read, so an oversized file is never pulled into memory. A
// missing file already fails in file_size, and one that does not parse gives none too, so callers
// see a single kind of failure.
std::optional<Value> readPropertyListFile(const std::filesystem::path& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaximumFileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto value = platform::foundation::PropertyList::read(bytes);
    if (!value.ok())
        return std::nullopt;
    return value.value();
}

// An unset policy means not read yet; an empty dictionary means read, with nothing found.
// policyDictionary fills it on first use.
struct PolicyState {
    std::mutex mutex;
    std::optional<std::string> frameworkPath = std::string(FARUNIT_POLICY_RESOURCE);  // Guarded by mutex.
    std::optional<std::string> mainBundlePath;                                       // Guarded by mutex.
    std::optional<Dictionary> policy;                                                // Guarded by mutex.
};

PolicyState& policyState()
{
    // Allocated once and never deleted, so no destructor takes the state away at process exit
    // while other code may still ask for it.
    static auto& state = *new PolicyState;
    return state;
}

const Dictionary& policyDictionary()
{
    auto& state = policyState();
    std::lock_guard lock(state.mutex);
    if (!state.policy) {
        Dictionary policy;
        // Later calls win key by key: a first list {a: 1, b: 2} and a second {b: 3} give {a: 1, b:
        // 3}. Whole entries are replaced; the fields inside them are not merged.
        auto add = [&](const std::optional<std::string>& path) {
            if (!path || path->empty())
                return;
            auto contents = readPropertyListFile(*path);
            if (!contents || !contents->dictionary())
                return;
            for (const auto& entry : *contents->dictionary())
                policy.set(entry.key, entry.value);
        };
        add(state.frameworkPath);
        std::error_code error;
        // When both paths name one file it is read once. On an error equivalent returns false, so
        // a path that cannot be compared is still tried.
        if (state.mainBundlePath && !(state.frameworkPath
                && std::filesystem::equivalent(*state.mainBundlePath, *state.frameworkPath, error)))
            add(state.mainBundlePath);
        // Stored even when neither list could be read, so a failed read is not repeated until the
        // paths are set again.
        state.policy = std::move(policy);
    }
    return *state.policy;
}

Value presetEntry(const platform::audiotoolbox::AUAudioUnitPreset& preset)
{
    return Value(Dictionary {{"name", preset.name},
        {"preset", Value(Dictionary {{"name", preset.name}, {"presetNumber", preset.number}})}});
}

} // namespace

// With a usable record the completion runs before this returns, otherwise from the load's
// callback. An empty completion is allowed; the call then only updates the records.
void VLAUDescriptor_builtInPresetsPreferCached(const std::shared_ptr<VLAUDescriptor>& descriptor, bool preferCached,
    VLAUPresetsCompletion completion)
{
    const std::string uid = descriptor->uid();
    std::optional<Value> record = descriptor->presetsDict();
    if (!record) {
        if (auto all = NSUserDefaults_audioUnitSuite()->objectForKey(kVLAUPresetsKey))
            if (const Value* stored = all->find(std::string_view(uid)))
                record = *stored;
    }
    if (preferCached && record) {
        const Value* version = record->find("version");
        const Value* cacheVersion = record->find("cacheVersion");
        const Value* presets = record->find("presets");
        // A stored number of the wrong type yields no integer and compares unequal, so a damaged
        // record leads to a reload, not to an answer.
        if (version && version->integerValue() == int64_t(descriptor->version()) && cacheVersion
            && cacheVersion->integerValue() == kVLAUPresetsCacheVersion && presets && presets->array()) {
            descriptor->setPresetsDict(record);
            if (completion)
                completion(*presets);
            return;
        }
    }

    auto config = VLAUInstanceConfig::initWithDescriptor(descriptor, std::nullopt, false);
    auto instance = VLAUInstance::initWithConfig(config);
    // The instance lives until its load reports; the completion then lets it go.
    auto keep = std::make_shared<std::shared_ptr<VLAUInstance>>(instance);
    instance->instantiateAudioUnitWithSettings(std::nullopt, 44100.0, 2, false,
        [descriptor, completion, keep, uid](AudioUnit, int32_t status) {
            // Moving the pointer out empties the holder that the callback shares, so the callback
            // no longer keeps the instance alive; it is let go when this function returns.
            std::shared_ptr<VLAUInstance> loaded = std::move(*keep);
            // A failed load stores nothing, so an earlier record stays as it was and a later call
            // tries again.
            if (status != 0 || !loaded) {
                if (completion)
                    completion(std::nullopt);
                return;
            }
            Array presets;
            for (const auto& preset : loaded->factoryPresets())
                presets.append(presetEntry(preset));
            Value fresh(Dictionary {{"version", descriptor->version()}, {"cacheVersion", kVLAUPresetsCacheVersion},
                {"presets", Value(presets)}});
            VLAUDescriptor::syncDefaultsForKey(kVLAUPresetsKey, [&](Dictionary& all) { all.set(uid, fresh); });
            descriptor->setPresetsDict(fresh);
            if (completion)
                completion(Value(std::move(presets)));
        });
}

URL VLAUDescriptor_userPresetsURL(const VLAUDescriptor& descriptor)
{
    // Vendor and unit names come from the plug-in's own description: each is
    // one folder name inside the presets folder, never a path of its own
    // ("/", "..", an absolute name), so presets are read, written and deleted there only.
    auto component = [](const std::string& text) { return MWSanitizeFileName(text).value_or("-"); };
    std::filesystem::path folder = std::filesystem::path(VLAUHomeDirectory()) / "Library" / "Audio" / "Presets";
    // Appending an absolute path with /= would replace the folder built so far, so each name has
    // to pass through component first.
    folder /= component(descriptor.vendor());
    folder /= component(descriptor.name());
    return URL::fileURL(folder.string());
}

std::optional<Value> VLAUDescriptor_userPresets(const VLAUDescriptor& descriptor)
{
    std::filesystem::path folder = VLAUDescriptor_userPresetsURL(descriptor).path();
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
        return Value(Array {});
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return std::nullopt;
    Array records;
    for (std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return std::nullopt;
        const std::filesystem::path& path = it->path();
        std::string fileName = path.filename().string();
        std::string stem = path.stem().string();
        // The stem drops the last extension only: "Warm.v2.aupreset" is listed as "Warm.v2", while
        // the hidden ".Warm.aupreset" is left out. The extension's case must match.
        if (fileName.empty() || fileName[0] == '.' || stem.empty() || path.extension() != ".aupreset")
            continue;
        auto contents = readPropertyListFile(path);
        // One unreadable or empty preset is passed over and the others are still listed.
        if (!contents || !contents->dictionary() || contents->dictionary()->empty())
            continue;
        const Value* name = contents->find("name");
        records.append(Value(Dictionary {{"fileURL", Value(URL::fileURL(path.string()))},
            {"name", name && name->string() ? *name : Value(stem)}, {"preset", *contents}}));
    }
    return Value(std::move(records));
}

std::optional<Value> VLAUDescriptor_policy(const VLAUDescriptor& descriptor)
{
    const Dictionary& policy = policyDictionary();
    const std::string uid = descriptor.uid();
    const std::string vendor = descriptor.vendor();
    const Value* entry = policy.find(std::string_view(uid));
    if (!entry)
        entry = policy.find(std::string_view(vendor));
    if (!entry)
        return std::nullopt;
    // The bound is exclusive: with maxVersion 5, version 4 gets the entry and version 5 gets none.
    // A uid entry ruled out here does not fall back to the vendor's, and a maxVersion that is no
    // integer sets no bound.
    if (const Value* maxVersion = entry->find("maxVersion"); maxVersion && maxVersion->integerValue()
        && *maxVersion->integerValue() <= int64_t(descriptor.version()))
        return std::nullopt;
    return *entry;
}

// False unless an entry applies to this version and holds a true flag, so a unit without a policy
// is not kept loaded.
bool VLAUDescriptor_keepUILoaded(const VLAUDescriptor& descriptor)
{
    auto policy = VLAUDescriptor_policy(descriptor);
    if (!policy)
        return false;
    const Value* keep = policy->find("keepUILoaded");
    return keep && keep->boolValue().value_or(false);
}

// Replaces both paths together: passing none for one removes it. No file is read here; the next
// policy query does that.
void VLAUSetPolicyResourcePaths(std::optional<std::string> framework, std::optional<std::string> mainBundle)
{
    auto& state = policyState();
    std::lock_guard lock(state.mutex);
    state.frameworkPath = std::move(framework);
    state.mainBundlePath = std::move(mainBundle);
    state.policy.reset();
}
