// VLAUScanArchive: reading the scanner's output, a keyed archive of unit records, and normalising its records.
#pragma once

// The output comes from another process and is checked before it is
// trusted: at most kVLAUScanArchiveMaximumBytes, decoded securely with only
// arrays, dictionaries, strings and numbers allowed, and a root that must be
// an array. Normalising keeps, of each element in order: a non-empty string
// as a record with "uid" only; a dictionary whose "uid" is a non-empty string,
// with "vendor" and "name" when they are non-empty strings and "isV3" when it
// has a boolean value; nothing else.

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kVLAUScanArchiveMaximumBytes = 64u << 20;

// The archive's root array, or why it is not one.
platform::Result<platform::foundation::Value> VLAUDecodeScanArchive(std::span<const uint8_t> bytes);
platform::foundation::Value VLAUNormalizeScanRecords(const platform::foundation::Value& elements);
