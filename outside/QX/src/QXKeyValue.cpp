// QXKeyValue: conversions and stepping through key paths.
#include "QXKeyValue.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

using platform::foundation::Value;
using platform::observation::AnyValue;
using platform::observation::Observable;

namespace {

struct OwnerCasts {
    std::mutex mutex;
    std::map<std::type_index, QXKeyPathOwnerCast> casts;  // Guarded by mutex.
};

OwnerCasts& ownerCasts()
{
    // Made on first use and never deleted, so registrations from static initialisers find it ready
    // and late calls during shutdown still find it alive.
    static auto& table = *new OwnerCasts;
    return table;
}

struct PlistConversions {
    std::mutex mutex;
    std::map<std::type_index, QXPlistConversion> conversions;  // Guarded by mutex.
};

PlistConversions& plistConversions()
{
    static auto& table = *new PlistConversions;
    return table;
}

// `value` in the type `current` holds, or as a property-list value when it holds none of these.
AnyValue inTheTypeOf(const AnyValue& current, const Value& value)
{
    // The type held now picks the conversion. When the value does not convert to it, or nothing is
    // held, every test falls through and the setter receives the plain Value to accept or refuse.
    if (current.get<double>())
        if (auto number = value.doubleValue())
            return AnyValue(*number);
    if (current.get<float>())
        if (auto number = value.floatValue())
            return AnyValue(*number);
    if (current.get<int>())
        if (auto number = value.intValue())
            return AnyValue(static_cast<int>(*number));
    if (current.get<int64_t>())
        if (auto number = value.integerValue())
            return AnyValue(*number);
    if (current.get<bool>())
        if (auto flag = value.boolValue())
            return AnyValue(*flag);
    if (current.get<std::string>())
        if (const auto* text = value.string())
            return AnyValue(*text);
    return AnyValue(value);
}

} // namespace

std::optional<Value> QXPlistValue(const AnyValue& value)
{
    // The built-in kinds are tried before the registered conversions, so a conversion registered
    // for one of them, such as std::string, is never asked.
    if (const auto* plist = value.get<Value>())
        return *plist;
    if (const auto* text = value.get<std::string>())
        return Value(*text);
    if (const auto* real = value.get<double>())
        return Value(*real);
    if (const auto* single = value.get<float>())
        return Value(*single);
    if (const auto* integer = value.get<int>())
        return Value(*integer);
    if (const auto* wide = value.get<int64_t>())
        return Value(*wide);
    if (const auto* flag = value.get<bool>())
        return Value(*flag);
    if (!value.isPresent())
        return std::nullopt;
    std::vector<QXPlistConversion> conversions;
    {
        auto& table = plistConversions();
        std::lock_guard lock(table.mutex);
        // The type keys are not passed on: each conversion is asked in turn and the first answer
        // wins, so a conversion must itself answer none for values of other types.
        for (const auto& [type, conversion] : table.conversions)
            conversions.push_back(conversion);
    }
    // Outside the lock: a conversion may read values in turn.
    for (const auto& conversion : conversions)
        if (auto converted = conversion(value))
            return converted;
    return std::nullopt;
}

void QXRegisterPlistConversion(std::type_index type, QXPlistConversion conversion)
{
    // The table is locked only for the replacement; a QXPlistValue() call already under way keeps
    // using the copies it took.
    auto& table = plistConversions();
    std::lock_guard lock(table.mutex);
    table.conversions[type] = std::move(conversion);
}

std::optional<Value> QXValueForKeyPath(const Observable& object, const std::string& keyPath)
{
    if (keyPath.empty())
        return std::nullopt;
    return QXPlistValue(object.valueForKeyPath(keyPath));
}

void QXRegisterKeyPathOwnerCast(std::type_index type, QXKeyPathOwnerCast cast)
{
    auto& table = ownerCasts();
    std::lock_guard lock(table.mutex);
    table.casts[type] = cast;
}

platform::observation::Observable* QXObservableInValue(const AnyValue& value)
{
    if (!value.isPresent())
        return nullptr;
    // The casts run with the mutex held, and it is not recursive, so a cast must not register
    // another or call back into this function. The pointer returned is borrowed and does not keep
    // the object alive.
    auto& table = ownerCasts();
    std::lock_guard lock(table.mutex);
    for (const auto& [type, cast] : table.casts)
        if (auto* object = cast(value))
            return object;
    return nullptr;
}

bool QXSetValueForKeyPath(Observable& object, const Value& value, const std::string& keyPath)
{
    // For "player.track.title" the first pass moves `owner` to the player's object and leaves
    // "track.title", the second moves it to the track's and leaves "title", which is then set on
    // that last owner.
    Observable* owner = &object;
    std::string rest = keyPath;
    // Each step is a key of the object before it, so the walk is bounded by the path's length.
    for (auto dot = rest.find('.'); dot != std::string::npos; dot = rest.find('.')) {
        AnyValue step = owner->valueForKey(rest.substr(0, dot));
        QXKeyPathOwnerCast cast = nullptr;
        if (step.isPresent()) {
            auto& table = ownerCasts();
            // The lock covers just the search. The cast found is a plain function pointer, so it
            // can be called again below once the lock is released.
            std::lock_guard lock(table.mutex);
            for (const auto& [type, candidate] : table.casts)
                if (candidate(step)) {
                    cast = candidate;
                    break;
                }
        }
        // An absent step, or one whose type has no registered cast, ends the write here with
        // nothing changed.
        owner = cast ? cast(step) : nullptr;
        if (!owner)
            return false;
        rest = rest.substr(dot + 1);
    }
    // Reached with an empty path, or with one that ends in a dot such as "player.".
    if (rest.empty())
        return false;
    // The current value is read only for its type: a key holding a float is handed a float even
    // when the new value was stored as another kind of number.
    return owner->setValueForKey(inTheTypeOf(owner->valueForKey(rest), value), rest);
}
