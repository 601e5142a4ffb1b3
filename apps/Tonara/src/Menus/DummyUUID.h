// DummyUUID: the identity of a menu component that has none of its own.
#pragma once

// A placeholder: a component whose identity holds one keeps no storage.
// Equal and hashed by its UUID, like any identity. A value; any thread.

#include "platform/Foundation/UUID.h"

struct DummyUUID {
    platform::foundation::UUID uuid;

    bool operator==(const DummyUUID&) const = default;
};
