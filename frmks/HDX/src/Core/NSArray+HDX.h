// NSArray+HDX: functional helpers, tolerant element access and a stack of dictionaries on arrays.
#pragma once

#include "platform/Foundation/Value.h"

#include "HDXCollectionAlgorithms.h"

#include <cstddef>
#include <optional>
#include <type_traits>

// Callables marked "or nothing" return std::optional<Value>; an absent result
// is skipped. Results are new collections owned by the caller.

// Calls `callable(index, element)` for each index below the count read at the start.
template<typename Callable>
void hdx_iterate(const platform::foundation::Array& array, Callable&& callable)
{
    const size_t count = array.size();
    for (size_t index = 0; index < count; ++index)
        callable(index, array[index]);
}

// The present results in array order.
template<typename Callable>
platform::foundation::Array hdx_map(const platform::foundation::Array& array, Callable&& callable)
{
    return hdx::detail::mapPresent<platform::foundation::Array>(array, std::forward<Callable>(callable));
}

template<typename Callable>
platform::foundation::Array hdx_compact_map(const platform::foundation::Array& array, Callable&& callable)
{
    return hdx_map(array, std::forward<Callable>(callable));
}

// A set of the present results.
template<typename Callable>
platform::foundation::Set hdx_mapToSet(const platform::foundation::Array& array, Callable&& callable)
{
    return hdx::detail::mapPresent<platform::foundation::Set>(array, std::forward<Callable>(callable));
}

// The first element for which `predicate` holds, or nothing.
template<typename Predicate>
const platform::foundation::Value* hdx_match(const platform::foundation::Array& array, Predicate&& predicate)
{
    return hdx::detail::firstMatch(array, std::forward<Predicate>(predicate));
}

// The elements for which `predicate` holds, in order.
template<typename Predicate>
platform::foundation::Array hdx_select(const platform::foundation::Array& array, Predicate&& predicate)
{
    return hdx::detail::select(array, std::forward<Predicate>(predicate));
}

// Each element (as key) to its present result; later equal elements replace earlier ones.
template<typename Callable>
platform::foundation::Dictionary hdx_relate(const platform::foundation::Array& array, Callable&& callable)
{
    return hdx::detail::relate(array, std::forward<Callable>(callable));
}

const platform::foundation::Value* hdx_safeFirstObject(const platform::foundation::Array& array);
// Nothing when `index` is not below the count.
const platform::foundation::Value* hdx_safeObjectAtIndex(const platform::foundation::Array& array, size_t index);

// Appends `object` when present.
void hdx_safeAddObject(platform::foundation::Array& array, const platform::foundation::Value* object);
// Removes and returns the first element; nothing when empty.
std::optional<platform::foundation::Value> hdx_safePopFirst(platform::foundation::Array& array);
// Replaces the first element equal to `oldObject`; nothing happens when none is.
void hdx_replaceObject(
    platform::foundation::Array& array, const platform::foundation::Value& oldObject, platform::foundation::Value newObject);

// An array of dictionaries as nested scopes, the newest at index 0.
void hdx_stackPush(platform::foundation::Array& array, const platform::foundation::Value* object);
void hdx_stackPop(platform::foundation::Array& array);
// The innermost scope's value for `key`, or nothing.
const platform::foundation::Value* hdx_stackObjectForKey(
    const platform::foundation::Array& array, const platform::foundation::Value& key);
