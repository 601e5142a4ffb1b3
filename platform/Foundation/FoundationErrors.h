// platform::foundation error domain, codes and the bounds every decoder of outside input keeps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::foundation {

// The platform's own domain and codes, so that callers and logs see the
// numbers they would see there.
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";

enum CocoaErrorCode : int64_t {
    kPropertyListReadCorruptError = 3840,
    kPropertyListWriteInvalidError = 3851,
    kCoderReadCorruptError = 4864,
    kCoderValueNotFoundError = 4865,
    kCoderInvalidValueError = 4866,
};

// Containers inside containers, at most; deeper input is refused, so that no
// decoder's recursion can exhaust the stack.
inline constexpr size_t kMaxNestingDepth = 512;

} // namespace platform::foundation
