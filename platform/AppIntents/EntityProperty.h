// platform::appintents::EntityProperty: one value of an entity that Shortcuts shows under its title and a shortcut reads.
#pragma once

// An entity lists its properties in a fixed order; the value is a Foundation
// value (number, Boolean, string, or an array of them, or of other entities'
// descriptions), so a shortcut, a test or a tool can read it without knowing
// the entity's type.

#include <string>

#include "platform/Foundation/Value.h"

namespace platform::appintents {

struct EntityProperty {
    std::string title;
    foundation::Value value;
};

} // namespace platform::appintents
