// VLAUDescriptor+VLAUSettings: stored and lasting values per unit, configuration info and what follows from it.
#include "VLAUDescriptor.h"

#include "NSObject+VLAU.h"
#include "NSUserDefaults+VLAU.h"
#include "VLAUHelpers.h"

#include <algorithm>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Read-modify-writes of one process run one at a time; between processes
// the suite's file lock keeps each one whole.
std::mutex& suiteWriteLock()
{
    static auto& lock = *new std::mutex;
    return lock;
}

// A missing value and one of the wrong kind both count as empty, so a malformed setting is built
// anew by the next write.
Dictionary dictionaryOrEmpty(const Value* value)
{
    return value && value->dictionary() ? *value->dictionary() : Dictionary();
}

// Reads the first element of a list: [2, 1] gives 2. A missing key, a value that isn't a list and
// an empty list give none.
std::optional<int64_t> firstNumber(const Value& info, const char* key)
{
    const Value* list = info.find(key);
    if (!list || !list->array() || list->array()->empty())
        return std::nullopt;
    return (*list->array())[0].integerValue();
}

// The configurations as (input, output) with the output absent for a one-element configuration.
std::vector<std::pair<int64_t, std::optional<int64_t>>> configurationsOf(const Value& info)
{
    // [[1, 2], [2]] becomes (1, 2) and (2, none). Empty configurations are skipped, and an element
    // that isn't a number counts as 0.
    std::vector<std::pair<int64_t, std::optional<int64_t>>> list;
    const Value* configurations = info.find("ChannelConfigurations");
    if (!configurations || !configurations->array())
        return list;
    for (const Value& configuration : *configurations->array()) {
        if (!configuration.array() || configuration.array()->empty())
            continue;
        const Array& pair = *configuration.array();
        std::optional<int64_t> output;
        if (pair.size() >= 2)
            output = pair[1].integerValue().value_or(0);
        list.emplace_back(pair[0].integerValue().value_or(0), output);
    }
    return list;
}

// Prefers two channels wherever the unit can do them. Initial count 1 with configurations [[1, 1],
// [2, 2]] gives 2; with [[1, 1]] alone it gives 1. Without any info the answer is 2.
uint32_t preferredCount(const std::optional<Value>& info, const char* initialKey, bool output)
{
    if (!info)
        return 2;
    int64_t count = firstNumber(*info, initialKey).value_or(0);
    if (count == 2)
        return 2;
    for (const auto& [in, out] : configurationsOf(*info)) {
        if (output && !out)
            continue;
        int64_t value = output ? *out : in;
        // In Core Audio's channel configurations -1 stands for any number of channels, so two are
        // possible.
        if (value == 2 || value == -1)
            return 2;
    }
    // A missing or negative initial count gives 0; the upper clamp keeps the conversion from
    // wrapping.
    return count < 1 ? 0 : uint32_t(std::min<int64_t>(count, UINT32_MAX));
}

// [[1, 2], [2, 6]] gives 2 inputs and 6 outputs. Without info the maximum is 0, whereas
// preferredCount then says 2.
uint32_t maximumCount(const std::optional<Value>& info, bool output)
{
    if (!info)
        return 0;
    int64_t largest = 0;
    for (const auto& [in, out] : configurationsOf(*info)) {
        if (output && !out)
            continue;
        int64_t value = output ? *out : in;
        // A negative count names no fixed number, so 16 is reported, even if another configuration
        // lists more.
        if (value < 0)
            return 16;
        largest = std::max(largest, value);
    }
    return uint32_t(std::min<int64_t>(largest, UINT32_MAX));
}

} // namespace

void VLAUDescriptor::syncDefaultsForKey(const std::string& key, const std::function<void(Dictionary& contents)>& block)
{
    // Held while the block runs, and not recursive, so the block must not call back into this
    // function or performFactoryReset.
    std::lock_guard serial(suiteWriteLock());
    auto suite = NSUserDefaults_audioUnitSuite();
    // What the caller's change does to what the suite holds now; nothing when it changes nothing.
    auto changed = [&](const Value* current) -> std::optional<Dictionary> {
        // The block may run twice, on different contents, so it must work from the contents it is
        // given and have no other lasting effects.
        Dictionary contents = dictionaryOrEmpty(current);
        block(contents);
        // Without a current value the result always counts as a change, even when it is empty.
        if (current && vlauIsEqual(Value(contents), *current))
            return std::nullopt;
        return contents;
    };
    // A first try on a snapshot, so that a write that would change nothing ends here without
    // touching the file.
    auto snapshot = suite->objectForKey(key);
    if (!changed(snapshot ? &*snapshot : nullptr))
        return;
    // The same change again, on the file's contents under its lock, so that
    // what another process wrote a moment ago is built on rather than lost.
    (void)suite->updateObject(key, [&](const Value* current) -> std::optional<Value> {
        if (auto contents = changed(current))
            return Value(*contents);
        // The other process may already have written the same change; the value is then handed
        // back as it is.
        return current ? std::optional<Value>(*current) : std::nullopt;
    });
    suite->synchronize();
}

void VLAUDescriptor::performFactoryReset()
{
    // Takes the same lock, so that the reset can't fall in the middle of a change made by
    // syncDefaultsForKey.
    std::lock_guard serial(suiteWriteLock());
    auto suite = NSUserDefaults_audioUnitSuite();
    (void)suite->setDictionary(Dictionary());
    suite->synchronize();
}

// Gives none for an empty uid, a unit without an entry or an entry that isn't a dictionary, so
// callers can search the result directly.
std::optional<Value> VLAUDescriptor::_storedEntryForUID(std::string_view uid)
{
    if (uid.empty())
        return std::nullopt;
    auto stored = NSUserDefaults_audioUnitSuite()->objectForKey(kVLAUStoredValuesKey);
    if (!stored)
        return std::nullopt;
    const Value* entry = stored->find(uid);
    if (!entry || !entry->dictionary())
        return std::nullopt;
    return *entry;
}

// An entry holds "version" with "values", which belong to that version, and "lasting", which
// outlives version changes. A given version writes to values, none writes to lasting, and an
// absent value removes the key.
void VLAUDescriptor::_setStoredValue(std::optional<Value> value, const std::string& key, std::string_view uid,
    std::optional<uint32_t> version)
{
    if (uid.empty())
        return;
    syncDefaultsForKey(kVLAUStoredValuesKey, [&](Dictionary& all) {
        Dictionary entry = dictionaryOrEmpty(all.find(uid));
        std::optional<uint32_t> entryVersion;
        if (const Value* stored = entry.find("version"))
            entryVersion = uint32_t(stored->integerValue().value_or(0));
        Dictionary values;
        // Values stored for another version are dropped: writing for version 2 over an entry of
        // version 1 starts from empty values, while lasting is kept. A lasting write leaves the
        // values alone.
        if (!version || version == entryVersion.value_or(0))
            values = dictionaryOrEmpty(entry.find("values"));
        Dictionary lasting = dictionaryOrEmpty(entry.find("lasting"));
        Dictionary& target = version ? values : lasting;
        if (value)
            target.set(Value(key), *value);
        else
            target.remove(Value(key));

        Dictionary updated;
        // Empty parts are left out, and an entry with neither part is removed, so clearing the
        // last value leaves nothing behind for the unit.
        if (!values.empty()) {
            // A lasting write passes no version and must keep the one its values were stored
            // under.
            updated.set(Value("version"), Value(version ? *version : entryVersion.value_or(0)));
            updated.set(Value("values"), Value(values));
        }
        if (!lasting.empty())
            updated.set(Value("lasting"), Value(lasting));
        if (updated.empty())
            all.remove(Value(std::string(uid)));
        else
            all.set(Value(std::string(uid)), Value(updated));
    });
}

std::optional<Value> VLAUDescriptor::_lastingValueForKey(const std::string& key, std::string_view uid)
{
    auto entry = _storedEntryForUID(uid);
    if (!entry)
        return std::nullopt;
    const Value* lasting = entry->find("lasting");
    if (!lasting || !lasting->dictionary())
        return std::nullopt;
    const Value* value = lasting->find(std::string_view(key));
    return value ? std::optional<Value>(*value) : std::nullopt;
}

void VLAUDescriptor::_setLastingValue(std::optional<Value> value, const std::string& key, std::string_view uid)
{
    _setStoredValue(std::move(value), key, uid, std::nullopt);
}

std::optional<Value> VLAUDescriptor::storedValueForKey(const std::string& key) const
{
    auto entry = _storedEntryForUID(uid());
    if (!entry)
        return std::nullopt;
    const Value* stored = entry->find("version");
    uint32_t entryVersion = stored ? uint32_t(stored->integerValue().value_or(0)) : 0;
    // Values of another version are hidden, not deleted; they stay in the suite until the next
    // versioned write replaces them.
    if (entryVersion != version())
        return std::nullopt;
    const Value* values = entry->find("values");
    if (!values || !values->dictionary())
        return std::nullopt;
    const Value* value = values->find(std::string_view(key));
    return value ? std::optional<Value>(*value) : std::nullopt;
}

void VLAUDescriptor::setStoredValue(std::optional<Value> value, const std::string& key)
{
    _setStoredValue(std::move(value), key, uid(), version());
}

std::optional<Value> VLAUDescriptor::lastingValueForKey(const std::string& key) const
{
    return _lastingValueForKey(key, uid());
}

void VLAUDescriptor::setLastingValue(std::optional<Value> value, const std::string& key)
{
    _setLastingValue(std::move(value), key, uid());
}

// When false, configurationInfo answers from memory and the suite alone and doesn't ask the
// component.
bool VLAUDescriptor::_looksUpConfigurationLocally() const
{
    return VLAUIsRemoteHost() || !enableFarunitHosting() || m_isV3;
}

std::optional<Value> VLAUDescriptor::configurationInfo()
{
    {
        std::lock_guard lock(m_lock);
        // Tries the cheapest source first: this object's copy, then the suite, then the component
        // itself.
        if (m_configurationInfo && m_configurationInfo->dictionary())
            return m_configurationInfo;
    }
    if (auto configs = NSUserDefaults_audioUnitSuite()->objectForKey(kVLAUConfigsKey)) {
        const Value* entry = configs->find(std::string_view(uid()));
        if (entry && entry->dictionary()) {
            std::lock_guard lock(m_lock);
            // Found in the suite, perhaps written by another process; kept here so that later
            // calls don't read the suite again.
            m_configurationInfo = *entry;
            return m_configurationInfo;
        }
    }
    if (m_validOnDisk && _looksUpConfigurationLocally()) {
        platform::coreaudio::ObjectReference reference = nullptr;
        std::optional<Value> info;
        if (m_component && AudioComponentCopyConfigurationInfo(m_component, &reference) == noErr)
            info = platform::coreaudio::adoptObjectReference(&reference);
        if (info && info->dictionary()) {
            // Stores the info in this object and in the suite, so that other processes need not
            // ask the component.
            adoptConfigurationInfo(*info);
            return info;
        }
        // A unit that can't give its configuration is marked as not valid, as is one without a
        // component.
        setIsValidOnDisk(false);
    }
    return std::nullopt;
}

void VLAUDescriptor::adoptConfigurationInfo(const Value& info)
{
    // Empty info is ignored, so it can't replace something useful.
    if (!info.dictionary() || info.dictionary()->empty())
        return;
    {
        std::lock_guard lock(m_lock);
        // Info that is already known ends here and spares the suite a write.
        if (m_configurationInfo && *m_configurationInfo == info)
            return;
        m_configurationInfo = info;
    }
    // The suite is written after m_lock has been released, so readers of this descriptor don't
    // wait for the file.
    std::string key = uid();
    syncDefaultsForKey(kVLAUConfigsKey, [&](Dictionary& configs) { configs.set(Value(key), info); });
}

uint32_t VLAUDescriptor::inputChannels()
{
    return preferredCount(configurationInfo(), "InitialInputs", false);
}

uint32_t VLAUDescriptor::outputChannels()
{
    return preferredCount(configurationInfo(), "InitialOutputs", true);
}

uint32_t VLAUDescriptor::maxInputChannels()
{
    return maximumCount(configurationInfo(), false);
}

uint32_t VLAUDescriptor::maxOutputChannels()
{
    return maximumCount(configurationInfo(), true);
}

bool VLAUDescriptor::requiresMultiMonoProcessing()
{
    // Without configuration info both counts are 2, so the answer is then false.
    return inputChannels() == 1 || outputChannels() == 1;
}

bool VLAUDescriptor::hasCustomView()
{
    if (auto info = configurationInfo()) {
        const Value* flag = info->find("HasCustomView");
        bool answer = flag && flag->boolValue().value_or(false);
        std::string id = uid();
        // A true flag is final. A false or missing one is final only for uids with ".appl" right
        // after the first four characters, such as those starting "aufx.appl"; other units fall
        // back to m_hasCustomView.
        if (answer || (id.size() >= 9 && id.compare(4, 5, ".appl") == 0))
            return answer;
    }
    return m_hasCustomView;
}
