// NSObject+HDX: kind tests on any value, absent values included.
#pragma once

#include "platform/Foundation/Value.h"

// True when the value is of that kind; mutable and immutable forms are one
// kind here. Booleans are numbers, as the platform makes them. An absent
// value (a null pointer) is of no kind; the null value is of none of these.
bool hdx_isKindOfArray(const platform::foundation::Value* object);
bool hdx_isKindOfData(const platform::foundation::Value* object);
bool hdx_isKindOfDictionary(const platform::foundation::Value* object);
bool hdx_isKindOfNumber(const platform::foundation::Value* object);
bool hdx_isKindOfSet(const platform::foundation::Value* object);
bool hdx_isKindOfString(const platform::foundation::Value* object);

// Whether `object` is of `kind` or, for numbers, a boolean.
bool hdx_isKindOf(const platform::foundation::Value* object, platform::foundation::ValueKind kind);
