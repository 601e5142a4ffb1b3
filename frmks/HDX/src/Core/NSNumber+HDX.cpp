// NSNumber+HDX: identifier numbers.
#include "NSNumber+HDX.h"

using namespace platform::foundation;

Value initWithAudioObjectID(uint32_t objectID)
{
    return Value(Number::of(objectID));
}

uint32_t hdx_audioObjectIDValue(const Number& number)
{
    return static_cast<uint32_t>(number.uint64Value());
}

Value initWithPID(int32_t pid)
{
    return Value(Number::of(pid));
}

int32_t hdx_pidValue(const Number& number)
{
    return number.intValue();
}
