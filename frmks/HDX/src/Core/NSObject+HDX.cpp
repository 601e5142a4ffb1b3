// NSObject+HDX: kind tests.
#include "NSObject+HDX.h"

using platform::foundation::Value;
using platform::foundation::ValueKind;

bool hdx_isKindOf(const Value* object, ValueKind kind)
{
    if (!object)
        return false;
    if (kind == ValueKind::Number)
        return object->isNumber() || object->isBoolean();
    return object->kind() == kind;
}

bool hdx_isKindOfArray(const Value* object)
{
    return hdx_isKindOf(object, ValueKind::Array);
}

bool hdx_isKindOfData(const Value* object)
{
    return hdx_isKindOf(object, ValueKind::Data);
}

bool hdx_isKindOfDictionary(const Value* object)
{
    return hdx_isKindOf(object, ValueKind::Dictionary);
}

bool hdx_isKindOfNumber(const Value* object)
{
    return hdx_isKindOf(object, ValueKind::Number);
}

bool hdx_isKindOfSet(const Value* object)
{
    return hdx_isKindOf(object, ValueKind::Set);
}

bool hdx_isKindOfString(const Value* object)
{
    return hdx_isKindOf(object, ValueKind::String);
}
