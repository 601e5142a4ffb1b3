// QXKeyValue: model values read and written by key path, as property-list values, for bindings and scripts.
#pragma once

// Reading follows the whole dotted path (Observable::valueForKeyPath).
// Writing steps through every key but the last to the object that owns it,
// which needs the types along the way registered with
// QXRegisterKeyPathOwner<T>(); the value is written in the type the key
// holds now (a double stays a double, a float a float), since a model's
// setter takes its own type. Any thread the model allows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"

// The property-list value an observed value holds, for the kinds bindings carry
// and those registered with QXRegisterPlistConversion.
std::optional<platform::foundation::Value> QXPlistValue(const platform::observation::AnyValue& value);

// How values of one more type read as property-list values (a list's items as
// the values it takes): none for a value of another type. A later conversion
// registered under the same type replaces the earlier.
using QXPlistConversion = std::function<std::optional<platform::foundation::Value>(const platform::observation::AnyValue&)>;
void QXRegisterPlistConversion(std::type_index type, QXPlistConversion conversion);

std::optional<platform::foundation::Value> QXValueForKeyPath(
    const platform::observation::Observable& object, const std::string& keyPath);
// False when a step finds no owner, the key is read-only, or the setter refuses.
bool QXSetValueForKeyPath(platform::observation::Observable& object, const platform::foundation::Value& value,
    const std::string& keyPath);

// The object a value holds, when it holds one of a type registered with QXRegisterKeyPathOwner; none otherwise.
platform::observation::Observable* QXObservableInValue(const platform::observation::AnyValue& value);

using QXKeyPathOwnerCast = platform::observation::Observable* (*)(const platform::observation::AnyValue& value);
void QXRegisterKeyPathOwnerCast(std::type_index type, QXKeyPathOwnerCast cast);

// Lets key-path writes and reads step through values holding a std::shared_ptr<T>.
template<typename T>
void QXRegisterKeyPathOwner()
{
    platform::observation::registerKeyPathsThrough<T>();
    QXRegisterKeyPathOwnerCast(typeid(std::shared_ptr<T>), [](const platform::observation::AnyValue& value) {
        const auto* held = value.get<std::shared_ptr<T>>();
        return held && *held ? static_cast<platform::observation::Observable*>(held->get()) : nullptr;
    });
}
