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
    // numbers (integers in decimal, unsigned ones above INT64_MAX too, whole
    // doubles without a fraction but for -0.0, others in their shortest exact
    // form), strings (with "/" written as "\/", U+2028 and U+2029 as
    // "\u2028" and "\u2029", so that the text is also an ES5 literal),
    // arrays and dictionaries with string keys. Any other kind, a non-string
    // key, a string that is not UTF-8 (an unpaired surrogate among them), or
    // a NaN or infinite number is an error (kCocoaErrorDomain,
    // kPropertyListWriteInvalidError) and nothing is written.
    [[nodiscard]] static Result<std::string> write(const Value& value, JSONWriteOptions options = JSONWriteOptions::None);

    // Any JSON value at the top. Integers from INT64_MIN to UINT64_MAX become
    // SInt64 numbers, those above INT64_MAX unsigned (Number::isUnsigned()),
    // as property lists keep them; other numbers become Float64, those beyond
    // the double range infinities and those too small for it zeros, with
    // their sign. true and false are booleans; a repeated key keeps its last
    // value. Malformed text, a NUL byte anywhere (one inside a string is
    // written \u0000), invalid UTF-8 or nesting beyond kMaxNestingDepth is an
    // error (kCocoaErrorDomain, kPropertyListReadCorruptError) naming the offset.
    [[nodiscard]] static Result<Value> read(std::string_view text);
};

} // namespace platform::foundation
