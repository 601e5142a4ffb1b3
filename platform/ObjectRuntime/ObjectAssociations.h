// platform::runtime::ObjectAssociations: values attached to any shared object under a key, as a runtime keeps them
// beside objects that have no storage of their own for them (layers, painters).
#pragma once

// Values are held strongly under the key's identity; a null value removes
// the key. An object's values are released after the object is gone, when
// values are next attached to a new object and the table has grown to twice
// what it held at its last sweep (so each attachment costs a constant share
// of a sweep). Objects that carry their own
// storage (platform/Observation's AssociatedObjects, as views do) keep using
// it. Any thread.
//
//     static const char kAppliedStyle = 0;
//     ObjectAssociations::set(layer, &kAppliedStyle, std::make_shared<bool>(true));
//     bool applied = ObjectAssociations::get(layer, &kAppliedStyle) != nullptr;

#include <memory>

namespace platform::runtime {

class ObjectAssociations {
public:
    static void set(const std::shared_ptr<const void>& object, const void* key, std::shared_ptr<void> value);
    // None when nothing is attached under `key`, or for no object.
    static std::shared_ptr<void> get(const std::shared_ptr<const void>& object, const void* key);
};

} // namespace platform::runtime
