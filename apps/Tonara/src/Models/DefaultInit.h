// DefaultInit: the types generic storage code may ask for their empty value, when nothing is stored.
#pragma once

// A type conforms by its own declaration (DefaultInitConformance), not by
// merely having a default constructor: an empty value must mean "nothing
// stored" for it. The standard and system types below conform here; the
// models conform beside their own classes. Empty values: "", false, the zero
// rectangle, an empty map, empty bytes, and for a dictionary class a new,
// empty instance of that very class (held by value or by shared pointer).
// Any thread.
//
//     template<DefaultInit T> T storedOrEmpty(const std::optional<T>& stored) { return stored ? *stored : makeDefault<T>(); }

#include <concepts>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"

template<typename T>
struct DefaultInitConformance : std::false_type { };

template<> struct DefaultInitConformance<std::string> : std::true_type { };
template<> struct DefaultInitConformance<bool> : std::true_type { };
template<> struct DefaultInitConformance<CGRect> : std::true_type { };
template<> struct DefaultInitConformance<platform::foundation::Data> : std::true_type { };
template<typename K, typename V, typename C, typename A>
struct DefaultInitConformance<std::map<K, V, C, A>> : std::true_type { };
template<typename K, typename V, typename H, typename E, typename A>
struct DefaultInitConformance<std::unordered_map<K, V, H, E, A>> : std::true_type { };
template<std::derived_from<platform::foundation::Dictionary> T>
struct DefaultInitConformance<T> : std::true_type { };
template<std::derived_from<platform::foundation::Dictionary> T>
struct DefaultInitConformance<std::shared_ptr<T>> : std::true_type { };

template<typename T>
concept DefaultInit = DefaultInitConformance<T>::value;

template<DefaultInit T>
T makeDefault()
{
    if constexpr (requires { typename T::element_type; })
        return std::make_shared<typename T::element_type>();
    else
        return T{};
}
