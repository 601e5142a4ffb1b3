// Approximate equality for values and property-list-shaped settings, with differences explained in the debug log.
#pragma once

// Doubles and floats are equal when they differ by less than 0.0001;
// integers, Booleans and strings exactly; rectangles and sizes (anything with
// x, y, width and height, or width and height) when each dimension differs by
// at most 0.5; byte data when it holds the same bytes, names the same device
// or reads as equal property-list dictionaries; containers element by
// element, numbers inside them all as doubles (Booleans as 1 and 0), the keys
// "uuid", "uid", "signature" and "audioUnitUUID" left out of every
// dictionary. Every comparison stops at its first difference.
//
// While ApproximatelyEquatablePrintDifferences is on, each difference goes to
// TNAudioDebugLog, prefixed with the path of keys and indices that leads to
// it ("effects.[2].gain Double values differ: 1.0 vs 2.0"). The path belongs
// to the calling thread, so comparisons on other threads never mix into it.
//
//     bool same = approximatelyEqual(storedPreset, currentSettings);   // two Values
//     bool alike = isApproximatelyEqual(2.0, Value(2));                  // numerically

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

extern std::atomic<bool> ApproximatelyEquatablePrintDifferences;

bool approximatelyEqual(double a, double b);
bool approximatelyEqual(float a, float b);
bool approximatelyEqual(int64_t a, int64_t b);
bool approximatelyEqual(bool a, bool b);
bool approximatelyEqual(const std::string& a, const std::string& b);
bool approximatelyEqual(const platform::foundation::Data& a, const platform::foundation::Data& b);
bool approximatelyEqual(const platform::foundation::Array& a, const platform::foundation::Array& b);
bool approximatelyEqual(const platform::foundation::Dictionary& a, const platform::foundation::Dictionary& b);
// The object rule: numbers, data, arrays, dictionaries and strings by their rules, anything else by equality.
bool approximatelyEqual(const platform::foundation::Value& a, const platform::foundation::Value& b);

template<typename T>
concept RectLike = requires(const T& r) {
    { r.x } -> std::convertible_to<double>;
    { r.y } -> std::convertible_to<double>;
    { r.width } -> std::convertible_to<double>;
    { r.height } -> std::convertible_to<double>;
};
template<typename T>
concept SizeLike = !RectLike<T> && requires(const T& s) {
    { s.width } -> std::convertible_to<double>;
    { s.height } -> std::convertible_to<double>;
};

namespace tnaudio_detail {
inline bool withinHalfPoint(double a, double b)
{
    double difference = a - b;
    return difference <= 0.5 && difference >= -0.5;  // NaN fails both.
}
} // namespace tnaudio_detail

template<RectLike R>
bool approximatelyEqual(const R& a, const R& b)
{
    using tnaudio_detail::withinHalfPoint;
    return withinHalfPoint(a.x, b.x) && withinHalfPoint(a.y, b.y) && withinHalfPoint(a.width, b.width)
        && withinHalfPoint(a.height, b.height);
}

template<SizeLike S>
bool approximatelyEqual(const S& a, const S& b)
{
    using tnaudio_detail::withinHalfPoint;
    return withinHalfPoint(a.width, b.width) && withinHalfPoint(a.height, b.height);
}

template<std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, int64_t>)
bool approximatelyEqual(T a, T b)
{
    return approximatelyEqual(static_cast<int64_t>(a), static_cast<int64_t>(b));
}

// A receiver against a value of any type: by the receiver's rule when the
// other is of its type, by the object rule when both convert to untyped
// Values (so 2.0 and 2 compare as numbers), otherwise false.
template<typename T, typename U>
bool isApproximatelyEqual(const T& receiver, const U& other)
{
    if constexpr (std::is_same_v<T, U>)
        return approximatelyEqual(receiver, other);
    else if constexpr (std::is_constructible_v<platform::foundation::Value, const T&>
        && std::is_constructible_v<platform::foundation::Value, const U&>)
        return approximatelyEqual(platform::foundation::Value(receiver), platform::foundation::Value(other));
    else
        return false;
}

// Both dictionaries without the entry under `key` (and without the four identifier keys).
bool isApproximatelyEqual(const platform::foundation::Dictionary& receiver, const platform::foundation::Dictionary& other,
    const std::string& ignoring);
