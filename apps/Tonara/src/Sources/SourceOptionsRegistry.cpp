#include "SourceOptionsRegistry.h"

#include "MWDebugCenter.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

std::shared_ptr<platform::defaults::UserDefaults> SourceOptionsRegistry::defaults()
{
    return platform::defaults::UserDefaults::suite(kSuiteName);
}

std::mutex& SourceOptionsRegistry::lock()
{
    static std::mutex mutex;
    return mutex;
}

bool SourceOptionsRegistry::fallbackCaptureMode(const std::string& sourceUID, bool defaultValue)
{
    std::lock_guard guard(lock());
    std::optional<Value> all = defaults()->objectForKey(kDefaultsKey);
    const Dictionary* options = all ? all->dictionary() : nullptr;
    const Value* perSource = options ? options->find(std::string_view(sourceUID)) : nullptr;
    const Dictionary* sourceOptions = perSource ? perSource->dictionary() : nullptr;
    const Value* value = sourceOptions ? sourceOptions->find(kFallbackCaptureMode) : nullptr;
    if (!value || !value->boolValue())
        return defaultValue;
    return *value->boolValue();
}

static void store(const std::shared_ptr<platform::defaults::UserDefaults>& defaults, bool value,
    const std::string& sourceUID, bool onlyWhenAbsent)
{
    platform::Result<void> written = defaults->updateObject(SourceOptionsRegistry::kDefaultsKey,
        [&](const Value* current) -> std::optional<Value> {
            Dictionary options = current && current->dictionary() ? *current->dictionary() : Dictionary();
            const Value* perSource = options.find(std::string_view(sourceUID));
            Dictionary sourceOptions = perSource && perSource->dictionary() ? *perSource->dictionary() : Dictionary();
            if (onlyWhenAbsent && sourceOptions.find(SourceOptionsRegistry::kFallbackCaptureMode))
                return *current;
            sourceOptions.set(SourceOptionsRegistry::kFallbackCaptureMode, Value(value));
            options.set(sourceUID, Value(std::move(sourceOptions)));
            return Value(std::move(options));
        });
    if (!written)
        MWLogDebuggerMessage("Tonara", "source options could not be stored: " + written.error().message);
}

void SourceOptionsRegistry::setFallbackCaptureMode(bool value, const std::string& sourceUID)
{
    std::lock_guard guard(lock());
    store(defaults(), value, sourceUID, false);
}

void SourceOptionsRegistry::setFallbackCaptureModeIfAbsent(bool value, const std::string& sourceUID)
{
    std::lock_guard guard(lock());
    store(defaults(), value, sourceUID, true);
}
