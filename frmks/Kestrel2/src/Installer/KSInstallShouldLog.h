// KSInstallShouldLog: the filter that keeps the installer's repeated diagnostic lines out of the log.
#pragma once

#include "platform/Foundation/Format.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

// True when `key` is new or its last value differs from `value`; the value is
// stored either way (null stands for "no value"). The state is process-wide;
// any thread (access is serialised). Callers log their line only on true.
bool KSInstallShouldLogKey(const platform::foundation::Value& value, const std::string& key);

// Logs `line` at `level` when it differs from the line last logged under `key`.
void KSInstallLogIfChanged(int32_t level, const std::string& key, const std::string& line);

// The key is `keyFormat` filled with `arguments`.
template<typename... Args>
bool KSInstallShouldLog(const platform::foundation::Value& value, std::string_view keyFormat, const Args&... arguments)
{
    return KSInstallShouldLogKey(value, platform::foundation::format(keyFormat, arguments...));
}
