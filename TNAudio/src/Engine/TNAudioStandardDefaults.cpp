// TNAudioStandardDefaults: the application's own settings suite, where the engine keeps the user's choices.
#include "TNAudioStandardDefaults.h"

#include "TNAudioDebugLog.h"

std::shared_ptr<platform::defaults::UserDefaults> TNAudioStandardDefaults()
{
    return platform::defaults::UserDefaults::suite(TNAudioStandardDefaultsSuiteName);
}

// A missing key and a value without a Boolean reading both end as false, so a caller cannot tell
// them from a stored false.
bool TNAudioDefaultsBool(std::string_view key)
{
    auto value = TNAudioStandardDefaults()->objectForKey(key);
    return value && value->boolValue().value_or(false);
}

std::optional<std::string> TNAudioDefaultsString(std::string_view key)
{
    auto value = TNAudioStandardDefaults()->objectForKey(key);
    // A value that yields no text is reported just like a missing key.
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

void TNAudioDefaultsSet(std::string_view key, std::optional<platform::foundation::Value> value)
{
    // `value` is moved from here, which is why the failure message names only the key.
    auto written = TNAudioStandardDefaults()->setObject(key, std::move(value));
    if (!written)
        TNAudioDebugLog([&] { return "TNAudio: could not write " + std::string(key) + ": " + written.error().message; });
}
