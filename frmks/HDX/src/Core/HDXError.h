// HDXError: the one error domain of the device library and the helpers that build its errors.
#pragma once

#include "platform/Foundation/Error.h"
#include "platform/Foundation/Format.h"

#include <string_view>

// Every failure of the library is an error of this domain with code -1; callers
// tell failures apart by the message alone ("device not found", "unarchive failed").
inline constexpr std::string_view HDXErrorDomain = "HDXErrorDomain";
inline constexpr int64_t HDXErrorCode = -1;

// An error of HDXErrorDomain, code -1, whose readable message is `message`.
platform::Error hdx_errorWithString(std::string_view message);

// The formatted text (printf conversions and %@) handed to hdx_errorWithString().
template<typename... Args>
platform::Error hdx_errorWithFormat(std::string_view format, const Args&... arguments)
{
    return hdx_errorWithString(platform::foundation::format(format, arguments...));
}
