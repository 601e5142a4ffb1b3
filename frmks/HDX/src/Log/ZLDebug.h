// ZLDebug: the HDX library's leveled logging entry points.
#pragma once

#include "platform/Foundation/Format.h"

#include <cstdint>
#include <span>
#include <string_view>

// Levels of ZLLogf; a level outside 0..5 writes an empty level word.
enum ZLLogLevel : int32_t {
    ZLLogLevelDebug = 0,
    ZLLogLevelInfo = 1,
    ZLLogLevelNotice = 2,
    ZLLogLevelWarning = 3,
    ZLLogLevelError = 4,
    ZLLogLevelTest = 5,
};

// Any thread. Formats `format` (printf conversions and %@) and logs it at `level`.
void vZLLogf(int32_t level, std::string_view format, std::span<const platform::foundation::FormatArgument> arguments);

template<typename... Args>
void ZLLogf(int32_t level, std::string_view format, const Args&... arguments)
{
    const platform::foundation::FormatArgument converted[] = {
        platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
    vZLLogf(level, format, std::span<const platform::foundation::FormatArgument>(converted, sizeof...(Args)));
}

// ZLLogf with the format "%s".
void ZLLog(int32_t level, const char* text);
