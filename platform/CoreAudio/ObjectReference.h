// ObjectReference: how object-valued HAL properties travel as 8 property bytes.
#pragma once

#include "platform/Foundation/Value.h"

#include <cstring>
#include <optional>

namespace platform::coreaudio {

// An object-valued property (a string, array, dictionary, URL or number
// object) is 8 bytes holding a pointer to a heap Value. A read hands the
// reader a new Value, which the reader owns and must adopt; a write passes
// the writer's own Value, which the HAL copies and the writer keeps.
using ObjectReference = foundation::Value*;
static_assert(sizeof(ObjectReference) == 8);

// A new reference for a read; the receiver adopts it.
inline ObjectReference makeObjectReference(const foundation::Value& value)
{
    return new foundation::Value(value);
}

// Takes ownership of the reference stored in `bytes` (8 bytes) and frees it;
// nothing for a null reference.
inline std::optional<foundation::Value> adoptObjectReference(const void* bytes)
{
    ObjectReference reference = nullptr;
    std::memcpy(&reference, bytes, sizeof reference);
    if (!reference)
        return std::nullopt;
    foundation::Value value = std::move(*reference);
    delete reference;
    return value;
}

// Reads the reference in `bytes` without taking ownership (a write's data).
inline const foundation::Value* borrowObjectReference(const void* bytes)
{
    ObjectReference reference = nullptr;
    std::memcpy(&reference, bytes, sizeof reference);
    return reference;
}

} // namespace platform::coreaudio
