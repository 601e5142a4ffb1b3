// platform::foundation::ObjectValue: an object a Value can hold beside the property-list kinds, and where one sits.
#pragma once

// Markup and run-time values hold objects as the platform's collections do:
// class descriptors, actions, script functions and the like. Such a value
// has no property-list, JSON or archive form, so every writer refuses it and
// names the key path where it sits (firstObject). Two objects are equal
// only when they are the same object, unless their own kind compares by
// value (isEqualToObject and objectHash then agree). Objects are shared, not
// copied, when a Value is copied; any thread may read one that is not
// changed after it is put in a value.
//
//     struct Action : ObjectValue { std::string objectTypeName() const override { return "action"; } };
//     Value info = Dictionary{{"qxBuilderAction", Value(std::make_shared<Action>())}};
//     firstObject(info)->path;   // "qxBuilderAction"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::foundation {

class Value;

class ObjectValue {
public:
    virtual ~ObjectValue() = default;

    // What kind of object this is, for descriptions and refusals ("class descriptor").
    virtual std::string objectTypeName() const = 0;
    virtual bool isEqualToObject(const ObjectValue& other) const { return this == &other; }
    virtual size_t objectHash() const { return std::hash<const void*>()(this); }
    virtual std::string objectDescription() const { return "<" + objectTypeName() + ">"; }
};

struct ObjectPlace {
    // The key path ("a.b.2"); empty when the value is the object itself.
    std::string path;
    std::shared_ptr<ObjectValue> object;
};
// The first object inside `value`, depth first, or nothing when it holds none.
std::optional<ObjectPlace> firstObject(const Value& value);
// The writers' refusal: "the value at 'a.b' is an object (class descriptor), which has no <form> form".
std::string objectRefusal(const ObjectPlace& place, const char* form);

} // namespace platform::foundation
