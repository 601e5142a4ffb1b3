#include "SourceOptionsRegistry.h"

#include <optional>

#include "MWDebugCenter.h"

using platform::defaults::UserDefaults;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

struct Registry {
    std::mutex lock;
    // Guarded by the lock: the options as loaded and written since, and the suite they were loaded from (a new
    // suite object, as a changed settings folder gives, is read afresh).
    std::optional<Dictionary> options;
    std::weak_ptr<UserDefaults> loadedFrom;
};

Registry& registry()
{
    static auto& shared = *new Registry;   // Never destroyed: graph control may read while the process exits.
    return shared;
}

// Under the registry's lock.
Dictionary& loadedOptions(Registry& state, const std::shared_ptr<UserDefaults>& defaults)
{
    if (state.options && state.loadedFrom.lock() == defaults)
        return *state.options;
    Dictionary kept;
    const std::optional<Value> stored = defaults->objectForKey(SourceOptionsRegistry::kDefaultsKey);
    if (const Dictionary* all = stored ? stored->dictionary() : nullptr) {
        for (const Dictionary::Entry& entry : *all)
            if (entry.key.string() && entry.value.dictionary())
                kept.set(entry.key, entry.value);
    }
    state.options = std::move(kept);
    state.loadedFrom = defaults;
    return *state.options;
}

} // namespace

std::shared_ptr<UserDefaults> SourceOptionsRegistry::defaults()
{
    return UserDefaults::suite(kSuiteName);
}

bool SourceOptionsRegistry::fallbackCaptureMode(const std::string& sourceUID, bool defaultValue)
{
    Registry& state = registry();
    std::lock_guard guard(state.lock);
    const Dictionary& options = loadedOptions(state, defaults());
    const Value* perSource = options.find(std::string_view(sourceUID));
    const Dictionary* sourceOptions = perSource ? perSource->dictionary() : nullptr;
    const Value* value = sourceOptions ? sourceOptions->find(kFallbackCaptureMode) : nullptr;
    // Only a Boolean is the option: a number or a text stored there reads as not set.
    const std::optional<bool> flag = value ? value->boolean() : std::nullopt;
    return flag.value_or(defaultValue);
}

void SourceOptionsRegistry::store(bool value, const std::string& sourceUID, bool onlyWhenAbsent)
{
    Registry& state = registry();
    std::lock_guard guard(state.lock);
    const std::shared_ptr<UserDefaults> suite = defaults();
    Dictionary& options = loadedOptions(state, suite);
    const Value* perSource = options.find(std::string_view(sourceUID));
    Dictionary sourceOptions = perSource && perSource->dictionary() ? *perSource->dictionary() : Dictionary();
    if (onlyWhenAbsent && sourceOptions.find(kFallbackCaptureMode))
        return;
    sourceOptions.set(kFallbackCaptureMode, Value(value));
    options.set(sourceUID, Value(std::move(sourceOptions)));
    if (platform::Result<void> written = suite->setObject(kDefaultsKey, Value(options)); !written)
        MWLogDebuggerMessage("Tonara", "source options could not be stored: " + written.error().message);
}

void SourceOptionsRegistry::setFallbackCaptureMode(bool value, const std::string& sourceUID)
{
    store(value, sourceUID, false);
}

void SourceOptionsRegistry::setFallbackCaptureModeIfAbsent(bool value, const std::string& sourceUID)
{
    store(value, sourceUID, true);
}
