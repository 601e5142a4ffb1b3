// MediaErrors: the media stand-in's error domain and codes.
#pragma once

// Callers log an error's code as the status of the call that failed
// ("… (" + status + ")"), so each code names one kind of refusal.

#include "platform/Foundation/Error.h"

#include <cstdint>
#include <string>

namespace platform::media {

inline constexpr const char* kMediaErrorDomain = "MediaErrorDomain";

enum MediaErrorCode : int32_t {
    kMediaErrorInvalidParameter = -16701,    // a missing object, a bad size, count or time
    kMediaErrorUnsupportedFormat = -16702,   // a format the call cannot take
    kMediaErrorOutOfRange = -16703,          // an offset or length outside the data
    kMediaErrorNotReady = -16704,            // a buffer without its data
    kMediaErrorRendererFailed = -16705,      // a renderer that failed and takes nothing more
    kMediaErrorOutputFailed = -16706,        // the output a renderer plays to failed
    kMediaErrorFileWrite = -16707,           // a recording that could not be written
};

inline Error mediaError(MediaErrorCode code, std::string message)
{
    return Error {kMediaErrorDomain, code, std::move(message)};
}

} // namespace platform::media
