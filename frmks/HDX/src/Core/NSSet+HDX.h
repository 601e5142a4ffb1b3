// NSSet+HDX: functional helpers on sets, in the set's own enumeration order.
#pragma once

#include "platform/Foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// An array of the present results (callable returns std::optional<Value>).
template<typename Callable>
platform::foundation::Array hdx_map(const platform::foundation::Set& set, Callable&& callable)
{
    platform::foundation::Array results;
    for (const platform::foundation::Value& member : set)
        if (std::optional<platform::foundation::Value> result = callable(member))
            results.append(std::move(*result));
    return results;
}

// A set of every result (callable returns a Value).
template<typename Callable>
platform::foundation::Set hdx_mapT(const platform::foundation::Set& set, Callable&& callable)
{
    platform::foundation::Set results;
    for (const platform::foundation::Value& member : set)
        results.insert(callable(member));
    return results;
}

// An array of every result, in enumeration order (callable returns a Value).
template<typename Callable>
platform::foundation::Array hdx_arrayMap(const platform::foundation::Set& set, Callable&& callable)
{
    platform::foundation::Array results;
    for (const platform::foundation::Value& member : set)
        results.append(callable(member));
    return results;
}

template<typename Predicate>
const platform::foundation::Value* hdx_match(const platform::foundation::Set& set, Predicate&& predicate)
{
    for (const platform::foundation::Value& member : set)
        if (predicate(member))
            return &member;
    return nullptr;
}

template<typename Predicate>
platform::foundation::Set hdx_select(const platform::foundation::Set& set, Predicate&& predicate)
{
    platform::foundation::Set selected;
    for (const platform::foundation::Value& member : set)
        if (predicate(member))
            selected.insert(member);
    return selected;
}

template<typename Callable>
platform::foundation::Dictionary hdx_relate(const platform::foundation::Set& set, Callable&& callable)
{
    platform::foundation::Dictionary relation;
    for (const platform::foundation::Value& member : set)
        if (std::optional<platform::foundation::Value> result = callable(member))
            relation.set(member, std::move(*result));
    return relation;
}

// The members' descriptions joined by `separator`, in enumeration order.
std::string componentsJoinedByString(const platform::foundation::Set& set, std::string_view separator);

// Inserts `object` when present.
void hdx_safeAddObject(platform::foundation::Set& set, const platform::foundation::Value* object);
