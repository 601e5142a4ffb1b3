// HDXChannel: one end of a channel mapping, a channel number or a named device channel.
#pragma once

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Value.h"

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view HDXChannelMono = "mono";
inline constexpr std::string_view HDXChannelLeft = "left";
inline constexpr std::string_view HDXChannelRight = "right";

// A channel is a non-negative number (1-based; 0 is a valid channel that
// addresses none in buffer operations) or one of the names "mono", "left" and
// "right", which let a map follow a device's preferred stereo pair. Only valid
// channels can be made: a negative number or another name stops the process,
// so check outside input with fromValue-style readers first. A small value type.
class HDXChannel {
public:
    enum class Name : uint8_t { Number, Mono, Left, Right };

    template<std::integral T>
    HDXChannel(T number) : m_number(static_cast<uint64_t>(number))
    {
        if constexpr (std::is_signed_v<T>)
            platform::check(number >= 0, "a channel number is at least 0");
    }
    // Stops the process unless `name` is "mono", "left" or "right".
    HDXChannel(std::string_view name);
    HDXChannel(const char* name) : HDXChannel(std::string_view(name ? name : "")) { }

    // True for "mono", "left" and "right".
    static bool isName(std::string_view name) noexcept;

    // The channel an archived value names: one of the three names, or a number
    // whose integer value is at least 0 (a real number counts by its integer
    // part, a boolean as 0 or 1). Nothing for anything else, not-a-number and
    // infinities included.
    static std::optional<HDXChannel> fromValue(const platform::foundation::Value& value);
    // The archived form: the name as a string, or the number.
    platform::foundation::Value value() const;

    bool isNumber() const noexcept { return m_name == Name::Number; }
    // The channel number; 0 for a named channel.
    uint64_t number() const noexcept { return m_number; }
    Name name() const noexcept { return m_name; }
    // "mono", "left" or "right"; empty for a number.
    std::string_view nameText() const noexcept;

    // Sort key: "mono" -3 (or `monoKey`), "left" -2, "right" -1, a number its value.
    int64_t orderKey(int64_t monoKey = -3) const noexcept;

    // "M", "L", "R" or the number in decimal.
    std::string description() const;
    size_t hash() const noexcept;

    friend bool operator==(const HDXChannel&, const HDXChannel&) = default;

    // Plain-value order: numbers by value, names by their text, names before numbers.
    static std::strong_ordering comparePlain(const HDXChannel& a, const HDXChannel& b) noexcept;

private:
    Name m_name = Name::Number;
    uint64_t m_number = 0;
};

template<>
struct std::hash<HDXChannel> {
    size_t operator()(const HDXChannel& channel) const noexcept { return channel.hash(); }
};
