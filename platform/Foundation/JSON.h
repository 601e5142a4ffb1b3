// platform::foundation::JSON: compact JSON text of values, and values of JSON text.
#pragma once

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <string>
#include <string_view>

namespace platform::foundation {

enum class JSONWriteOptions : unsigned {
    None = 0,
    // Object keys in the platform's sorted order: numeric, case-insensitive,
    // then by code units where that leaves a tie ("a2" < "a10", "a" < "B").
    SortedKeys = 1,
};

class JSON {
public:
    // Compact text, no white space. Writes null, booleans (true, false),
    // numbers (integers in decimal, whole doubles without a fraction, others
    // in their shortest exact form), strings (with "/" written as "\/"),
    // arrays and dictionaries with string keys. Any other kind, a non-string
    // key, or a NaN or infinite number is an error (kCocoaErrorDomain,
    // kPropertyListWriteInvalidError) and nothing is written.
    [[nodiscard]] static Result<std::string> write(const Value& value, JSONWriteOptions options = JSONWriteOptions::None);

    // Any JSON value at the top. Integers become SInt64 numbers (unsigned ones
    // above INT64_MAX keep their value), others Float64, true and false
    // booleans; a repeated key keeps its last value. Malformed text, invalid
    // UTF-8 or nesting beyond kMaxNestingDepth is an error
    // (kCocoaErrorDomain, kPropertyListReadCorruptError) naming the offset.
    [[nodiscard]] static Result<Value> read(std::string_view text);
};

} // namespace platform::foundation
