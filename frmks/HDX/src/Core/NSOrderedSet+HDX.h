// NSOrderedSet+HDX: functional helpers, tolerant access and sorting on ordered sets.
#pragma once

#include "platform/Foundation/Value.h"

#include "HDXCollectionAlgorithms.h"

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

template<typename Callable>
void hdx_iterate(const platform::foundation::OrderedSet& set, Callable&& callable)
{
    const size_t count = set.size();
    for (size_t index = 0; index < count; ++index)
        callable(index, *set.at(index));
}

// An array of the present results (callable returns std::optional<Value>).
template<typename Callable>
platform::foundation::Array hdx_map(const platform::foundation::OrderedSet& set, Callable&& callable)
{
    return hdx::detail::mapPresent<platform::foundation::Array>(set, std::forward<Callable>(callable));
}

// An ordered set of every result (callable returns a Value); equal results are kept once.
template<typename Callable>
platform::foundation::OrderedSet hdx_mapT(const platform::foundation::OrderedSet& set, Callable&& callable)
{
    return hdx::detail::mapEvery<platform::foundation::OrderedSet>(set, std::forward<Callable>(callable));
}

template<typename Predicate>
const platform::foundation::Value* hdx_match(const platform::foundation::OrderedSet& set, Predicate&& predicate)
{
    return hdx::detail::firstMatch(set, std::forward<Predicate>(predicate));
}

template<typename Predicate>
platform::foundation::OrderedSet hdx_select(const platform::foundation::OrderedSet& set, Predicate&& predicate)
{
    return hdx::detail::select(set, std::forward<Predicate>(predicate));
}

std::string componentsJoinedByString(const platform::foundation::OrderedSet& set, std::string_view separator);

// The ordered set's own member equal to `object`, or nothing.
const platform::foundation::Value* hdx_member(
    const platform::foundation::OrderedSet& set, const platform::foundation::Value& object);
const platform::foundation::Value* hdx_safeFirstObject(const platform::foundation::OrderedSet& set);
const platform::foundation::Value* hdx_safeObjectAtIndex(const platform::foundation::OrderedSet& set, size_t index);

void hdx_safeAddObject(platform::foundation::OrderedSet& set, const platform::foundation::Value* object);
std::optional<platform::foundation::Value> hdx_safePopFirst(platform::foundation::OrderedSet& set);

// Sorts in place by `comparison(first, second)`, the ordering of the first
// against the second (Value::compare by default).
void sortUsingSelector(platform::foundation::OrderedSet& set,
    const std::function<std::weak_ordering(const platform::foundation::Value&, const platform::foundation::Value&)>&
        comparison);
void sortUsingSelector(platform::foundation::OrderedSet& set);
