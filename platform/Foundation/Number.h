// platform::foundation::Number: a number that remembers the scalar type it was made in.
#pragma once

#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::foundation {

// The CoreFoundation number-type codes. Archives write the code and the byte
// size, and signatures feed the value's bytes in this type, so a number keeps
// the code it was made with.
enum class NumberType : uint8_t {
    SInt8 = 1,
    SInt16 = 2,
    SInt32 = 3,
    SInt64 = 4,
    Float32 = 5,
    Float64 = 6,
    Char = 7,
    Short = 8,
    Int = 9,
    Long = 10,
    LongLong = 11,
    Float = 12,
    Double = 13,
    CFIndex = 14,
    NSInteger = 15,
    CGFloat = 16,
};

bool isValidNumberType(uint8_t code);
bool isFloatingPointType(NumberType type);
// Width of the type in bytes on a 64-bit system (long, index and graphics float are 8).
size_t byteSizeOfType(NumberType type);

// Value semantics. Integer types hold their value truncated to their width;
// float types hold a value rounded to single precision. Equality and ordering
// go by numeric value across types (1 as an SInt32 equals 1.0 as a Float64).
class Number {
public:
    // Literal construction picks the type the platform picks for that C type:
    // signed types keep their width, unsigned ones move to the next wider
    // signed type, and 64-bit unsigned values stay SInt64 (marked unsigned).
    template<std::integral T>
        requires(!std::same_as<T, bool>)
    static Number of(T value)
    {
        if constexpr (std::is_signed_v<T> || std::same_as<T, char>) {
            if constexpr (sizeof(T) == 1)
                return Number(NumberType::SInt8, static_cast<int64_t>(value));
            else if constexpr (sizeof(T) == 2)
                return Number(NumberType::SInt16, static_cast<int64_t>(value));
            else if constexpr (sizeof(T) == 4)
                return Number(NumberType::SInt32, static_cast<int64_t>(value));
            else
                return Number(NumberType::SInt64, static_cast<int64_t>(value));
        } else {
            if constexpr (sizeof(T) == 1)
                return Number(NumberType::SInt16, static_cast<int64_t>(value));
            else if constexpr (sizeof(T) == 2)
                return Number(NumberType::SInt32, static_cast<int64_t>(value));
            else
                return unsignedInteger(static_cast<uint64_t>(value));
        }
    }
    static Number of(float value) { return Number(NumberType::Float32, static_cast<double>(value)); }
    static Number of(double value) { return Number(NumberType::Float64, value); }

    // A number of `type` holding `value` converted to that type.
    Number(NumberType type, int64_t value);
    Number(NumberType type, double value);
    // An SInt64 number; values above INT64_MAX keep their unsigned reading.
    static Number unsignedInteger(uint64_t value);

    // Builds a number from the little-endian bytes of its type; nothing when
    // fewer bytes than the type's width are given. Extra bytes are ignored.
    static std::optional<Number> fromLittleEndian(NumberType type, std::span<const uint8_t> bytes);

    NumberType type() const { return m_type; }
    size_t byteSize() const { return byteSizeOfType(m_type); }
    bool isFloatingPoint() const { return isFloatingPointType(m_type); }
    // True for integers read as unsigned (only SInt64 values above INT64_MAX).
    bool isUnsigned() const { return m_unsigned; }

    // The value in its own type, little-endian; the first byteSize() bytes count.
    std::array<uint8_t, 8> littleEndianBytes() const;

    // Conversions as C casts would make them (doubles saturate when converted to integers).
    bool boolValue() const;
    int32_t intValue() const;
    int64_t int64Value() const;
    uint64_t uint64Value() const;
    float floatValue() const;
    double doubleValue() const;

    // "1" for 1.0, "0.5", "-3", "18446744073709551615".
    std::string description() const;

    bool operator==(const Number& other) const { return compare(other) == 0; }
    std::weak_ordering compare(const Number& other) const;
    // The same type and the same value.
    bool isIdenticalTo(const Number& other) const;
    // Consistent with ==: integral values hash alike whatever their type.
    size_t hash() const;

private:
    NumberType m_type;
    bool m_unsigned = false;
    int64_t m_integer = 0;  // Integer types.
    double m_real = 0;      // Floating-point types.
};

} // namespace platform::foundation
