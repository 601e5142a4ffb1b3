// NSSet+HDX: functional helpers on sets, in the set's own enumeration order.
#pragma once

#include "platform/Foundation/Value.h"

#include "HDXCollectionAlgorithms.h"

#include <string>
#include <string_view>

// An array of the present results (callable returns std::optional<Value>).
template<typename Callable>
platform::foundation::Array hdx_map(const platform::foundation::Set& set, Callable&& callable)
{
    return hdx::detail::mapPresent<platform::foundation::Array>(set, std::forward<Callable>(callable));
}

// A set of every result (callable returns a Value).
template<typename Callable>
platform::foundation::Set hdx_mapT(const platform::foundation::Set& set, Callable&& callable)
{
    return hdx::detail::mapEvery<platform::foundation::Set>(set, std::forward<Callable>(callable));
}

// An array of every result, in enumeration order (callable returns a Value).
template<typename Callable>
platform::foundation::Array hdx_arrayMap(const platform::foundation::Set& set, Callable&& callable)
{
    return hdx::detail::mapEvery<platform::foundation::Array>(set, std::forward<Callable>(callable));
}

template<typename Predicate>
const platform::foundation::Value* hdx_match(const platform::foundation::Set& set, Predicate&& predicate)
{
    return hdx::detail::firstMatch(set, std::forward<Predicate>(predicate));
}

template<typename Predicate>
platform::foundation::Set hdx_select(const platform::foundation::Set& set, Predicate&& predicate)
{
    return hdx::detail::select(set, std::forward<Predicate>(predicate));
}

// Each member (as key) to its present result.
template<typename Callable>
platform::foundation::Dictionary hdx_relate(const platform::foundation::Set& set, Callable&& callable)
{
    return hdx::detail::relate(set, std::forward<Callable>(callable));
}

// The members' descriptions joined by `separator`, in enumeration order.
std::string componentsJoinedByString(const platform::foundation::Set& set, std::string_view separator);

// Inserts `object` when present.
void hdx_safeAddObject(platform::foundation::Set& set, const platform::foundation::Value* object);
