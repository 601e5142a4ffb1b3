// RecordArchiveInput: fuzz bytes as the archive of a record, bare or nested under "config" as requests and replies carry it.
#pragma once

#include "NSData+HDX.h"
#include "ZLLogCapture.h"

#include "platform/Foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Nothing when the bytes are no archived dictionary. Rejections log: the
// capture keeps them off the machine's trace ring.
inline std::optional<platform::foundation::Value> recordArchiveInput(const uint8_t* data, size_t size)
{
    static ZLLogCapture capture;
    capture.clear();
    auto dictionary = hdx_unarchiveDictionary(std::span<const uint8_t>(data, size));
    if (!dictionary)
        return std::nullopt;
    if (const platform::foundation::Value* nested = dictionary->find("config"))
        return *nested;
    return platform::foundation::Value(*dictionary);
}
