// NSData+HDX: the SHA-256 data signature and decoding daemon replies into dictionaries.
#pragma once

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <span>
#include <string>

// "sha256-" and the SHA-256 digest of the bytes in 64 lower-case hexadecimal digits.
std::string HDXSHA256SignatureForData(std::span<const uint8_t> bytes);
std::string hdx_sha256Signature(const platform::foundation::Data& data);

// Decodes a reply of the audio daemon: a store archive when it begins with the
// store magic, otherwise a keyed archive. Anything that does not decode to a
// dictionary fails with HDXErrorDomain "unarchive failed".
[[nodiscard]] platform::Result<platform::foundation::Dictionary> hdx_unarchiveDictionary(
    std::span<const uint8_t> data);

// Received out-of-line bytes: "invalid argument" for no bytes, otherwise
// hdx_unarchiveDictionary() of a copy. The bytes stay the caller's to release.
[[nodiscard]] platform::Result<platform::foundation::Dictionary> hdx_unarchiveDictionaryMIG(
    const void* bytes, uint32_t count);
