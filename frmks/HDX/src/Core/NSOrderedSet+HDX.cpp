// NSOrderedSet+HDX: the non-template ordered-set helpers.
#include "NSOrderedSet+HDX.h"

using namespace platform::foundation;

std::string componentsJoinedByString(const OrderedSet& set, std::string_view separator)
{
    return hdx::detail::joinDescriptions(set, separator);
}

const Value* hdx_member(const OrderedSet& set, const Value& object)
{
    return set.member(object);
}

const Value* hdx_safeFirstObject(const OrderedSet& set)
{
    return set.at(0);
}

const Value* hdx_safeObjectAtIndex(const OrderedSet& set, size_t index)
{
    return set.at(index);
}

void hdx_safeAddObject(OrderedSet& set, const Value* object)
{
    if (object)
        set.append(*object);
}

std::optional<Value> hdx_safePopFirst(OrderedSet& set)
{
    if (set.empty())
        return std::nullopt;
    Value first = *set.at(0);
    set.removeAt(0);
    return first;
}

void sortUsingSelector(
    OrderedSet& set, const std::function<std::weak_ordering(const Value&, const Value&)>& comparison)
{
    set.sort([&](const Value& a, const Value& b) { return comparison(a, b) < 0; });
}

void sortUsingSelector(OrderedSet& set)
{
    sortUsingSelector(set, [](const Value& a, const Value& b) { return a.compare(b); });
}
