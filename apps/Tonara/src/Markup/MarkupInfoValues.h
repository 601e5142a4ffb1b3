// MarkupInfoValues: the typed numbers markup writes, and the dictionary form of its attributes.
#pragma once

// Info values are platform values, whose numbers keep the type they were made
// in. The layout reads treat every number alike, but the dictionaries handed
// to the runtime, and the printer that compares them, tell the types apart:
// sizes and offsets are CGFloat, stretch entries and the zero size basis are
// integers, a Boolean is never a number. These makers say which one a writer means.

#include <cstdint>
#include <string_view>

#include "platform/Foundation/Value.h"

using MarkupDictionary = platform::foundation::Dictionary;
using MarkupValue = platform::foundation::Value;

inline MarkupValue markupCGFloat(double value)
{
    return MarkupValue(platform::foundation::Number(platform::foundation::NumberType::CGFloat, value));
}
inline MarkupValue markupInteger(int64_t value)
{
    return MarkupValue(platform::foundation::Number(platform::foundation::NumberType::SInt64, value));
}
// Foundation numbers keep an unsigned reading only above the signed range, so
// a small unsigned value reads (and prints) as an integer.
inline MarkupValue markupUnsigned(uint64_t value)
{
    return MarkupValue(platform::foundation::Number::unsignedInteger(value));
}

// The dictionary under `key`, or an empty one when the key is missing or holds
// another kind: every nested edit starts from this.
MarkupDictionary markupDictionary(const MarkupDictionary& dictionary, std::string_view key);
