#pragma once

#include "platform/Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One unit keeps its integer "mode" settings as decimal texts, in its plain settings and inside the JSON held by
// the XML of its state chunk. Its settings are rewritten with integers before they are compared, applied or sent,
// so that the two sides of the host agree on what is equal; every other unit's settings pass unchanged. Whatever
// does not have the expected shape is left exactly as it came.
namespace farunit::host {

inline constexpr std::string_view normalizedUnitUid = "aufx.SoWp.PSTj";

// A non-empty optional sign followed by decimal digits and nothing else, within a signed 64-bit integer.
std::optional<int64_t> integerFromText(std::string_view text);

platform::foundation::Dictionary normalizedSettings(std::string_view unitUid,
    const platform::foundation::Dictionary& settings);

platform::foundation::Value normalizeValue(const platform::foundation::Value& value);
platform::foundation::Data normalizeStateChunk(const platform::foundation::Data& chunk);
std::optional<std::string> normalizePresetsJSON(std::string_view text);
std::optional<std::string> normalizeModeJSON(std::string_view text);

} // namespace farunit::host
