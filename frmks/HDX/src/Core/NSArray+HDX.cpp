// NSArray+HDX: the non-template array helpers.
#include "NSArray+HDX.h"

using namespace platform::foundation;

const Value* hdx_safeFirstObject(const Array& array)
{
    return array.at(0);
}

const Value* hdx_safeObjectAtIndex(const Array& array, size_t index)
{
    return array.at(index);
}

void hdx_safeAddObject(Array& array, const Value* object)
{
    if (object)
        array.append(*object);
}

std::optional<Value> hdx_safePopFirst(Array& array)
{
    if (array.empty())
        return std::nullopt;
    // Copied before the removal, which would leave a reference to the element invalid.
    Value first = array[0];
    array.removeAt(0);
    return first;
}

void hdx_replaceObject(Array& array, const Value& oldObject, Value newObject)
{
    for (size_t index = 0; index < array.size(); ++index) {
        if (array[index] == oldObject) {
            // The new value is moved away here, so the loop must end at once; a second match would
            // receive a moved-from value.
            array.replace(index, std::move(newObject));
            return;
        }
    }
}

void hdx_stackPush(Array& array, const Value* object)
{
    if (object)
        array.insert(0, *object);
}

void hdx_stackPop(Array& array)
{
    if (!array.empty())
        array.removeAt(0);
}

const Value* hdx_stackObjectForKey(const Array& array, const Value& key)
{
    // Walking from index 0 lets newer scopes hide older ones: with {a: 1} pushed over {a: 2, b:
    // 3}, a gives 1 and b gives 3.
    for (const Value& scope : array)
        if (const Value* value = scope.find(key))
            return value;
    return nullptr;
}
