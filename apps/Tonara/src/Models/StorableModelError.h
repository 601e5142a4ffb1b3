// StorableModelError: why a record could not be decoded.
#pragma once

// invalidType is an error of its own domain; the version failures are text
// errors, whose message is the whole of what they say.

#include <string>

#include "platform/Foundation/Error.h"

inline constexpr const char* StorableModelErrorDomain = "StorableModelError";
inline constexpr const char* TNTextErrorDomain = "TNTextError";

enum class StorableModelError { invalidType = 1 };

inline platform::Error makeStorableModelError(StorableModelError code)
{
    return platform::Error{StorableModelErrorDomain, static_cast<int64_t>(code), "invalidType"};
}

inline platform::Error makeTextError(std::string message)
{
    return platform::Error{TNTextErrorDomain, 0, std::move(message)};
}

inline bool isStorableModelError(const platform::Error& error, StorableModelError code)
{
    return error.domain == StorableModelErrorDomain && error.code == static_cast<int64_t>(code);
}

inline constexpr const char* kMissingModelVersion = "Missing model version";
inline constexpr const char* kUnsupportedModelVersion = "Unsupported model version";
