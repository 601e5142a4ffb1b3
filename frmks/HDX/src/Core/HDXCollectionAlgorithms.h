// HDXCollectionAlgorithms: the loops behind the functional helpers on arrays, sets and ordered sets.
#pragma once

#include "platform/Foundation/Value.h"

#include <optional>
#include <string>
#include <vector>
#include <string_view>

// NSArray+HDX.h, NSSet+HDX.h and NSOrderedSet+HDX.h name these for their own
// collection; the loops are the same, and each result collection adds members
// in its own way (an array keeps every one, the sets keep the first of equals).
namespace hdx::detail {

inline void addMember(platform::foundation::Array& results, platform::foundation::Value value)
{
    results.append(std::move(value));
}

inline void addMember(platform::foundation::Set& results, platform::foundation::Value value)
{
    (void)results.insert(std::move(value));
}

inline void addMember(platform::foundation::OrderedSet& results, platform::foundation::Value value)
{
    (void)results.append(std::move(value));
}

// The present results of `callable` (which returns std::optional<Value>), in enumeration order.
template<typename Results, typename Collection, typename Callable>
Results mapPresent(const Collection& collection, Callable&& callable)
{
    Results results;
    for (const platform::foundation::Value& member : collection)
        if (std::optional<platform::foundation::Value> result = callable(member))
            addMember(results, std::move(*result));
    return results;
}

// Every result of `callable` (which returns a Value), in enumeration order.
template<typename Results, typename Collection, typename Callable>
Results mapEvery(const Collection& collection, Callable&& callable)
{
    Results results;
    for (const platform::foundation::Value& member : collection)
        addMember(results, callable(member));
    return results;
}

// The first member for which `predicate` holds, or nothing.
template<typename Collection, typename Predicate>
const platform::foundation::Value* firstMatch(const Collection& collection, Predicate&& predicate)
{
    for (const platform::foundation::Value& member : collection)
        if (predicate(member))
            return &member;
    return nullptr;
}

// The members for which `predicate` holds, in a collection of the same kind.
template<typename Collection, typename Predicate>
Collection select(const Collection& collection, Predicate&& predicate)
{
    Collection selected;
    for (const platform::foundation::Value& member : collection)
        if (predicate(member))
            addMember(selected, member);
    return selected;
}

// Each member (as key) to its present result; later equal members replace earlier ones.
template<typename Collection, typename Callable>
platform::foundation::Dictionary relate(const Collection& collection, Callable&& callable)
{
    platform::foundation::Dictionary relation;
    for (const platform::foundation::Value& member : collection)
        if (std::optional<platform::foundation::Value> result = callable(member))
            relation.set(member, std::move(*result));
    return relation;
}

// The members' descriptions joined by `separator`, in enumeration order.
template<typename Collection>
std::string joinDescriptions(const Collection& collection, std::string_view separator)
{
    std::string joined;
    bool first = true;
    for (const platform::foundation::Value& member : collection) {
        if (!first)
            joined.append(separator);
        joined.append(member.description());
        first = false;
    }
    return joined;
}

// The texts joined by `separator`, in order.
inline std::string joinStrings(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i)
            joined.append(separator);
        joined.append(texts[i]);
    }
    return joined;
}

} // namespace hdx::detail
