// platform::foundation::Number: typed storage, conversions and numeric comparison.
#include "platform/Foundation/Number.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

namespace platform::foundation {
namespace {

// Stores a number as either a 64-bit integer or a double, with a type code that decides which of
// the two is read. The constructors narrow a value to its type once, so the conversions, byte
// output and comparisons can use the stored field directly. Integers above the signed range share
// the signed field and are told apart by a flag that only unsignedInteger sets. Comparison,
// equality and hashing go by numeric value across types, so a change to compare must be matched in
// hash.
int64_t truncateToType(NumberType type, int64_t value)
{
    switch (byteSizeOfType(type)) {
    case 1:
        return static_cast<int8_t>(value);
    case 2:
        return static_cast<int16_t>(value);
    case 4:
        return static_cast<int32_t>(value);
    default:
        return value;
    }
}

// Saturating, since casting an out-of-range double to an integer is undefined.
int64_t saturatingInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // The literal rounds to 2^63 as a double, so this test also catches 2^63 itself, the first
    // value the cast below could not hold.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// Negative values wrap as a signed cast would: -3.0 gives 2^64 - 3, while -0.5 truncates to 0. NaN
// fails the inner test and gives 0 too.
uint64_t saturatingUInt64(double value)
{
    if (std::isnan(value) || value <= 0)
        return value <= -1 ? static_cast<uint64_t>(saturatingInt64(value)) : 0;
    if (value >= 18446744073709551615.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

// Exact comparison of an integer with a double, without the rounding that
// converting the integer to double would bring.
std::weak_ordering compareIntegerWithReal(int64_t integer, bool isUnsigned, double real)
{
    if (std::isnan(real))
        return std::weak_ordering::less;  // NaN sorts above every number.
    // From here on real lies in [-2^63, 2^64), which keeps the casts below defined; the signed
    // branch still needs its own upper bound. Infinities are settled by these two tests.
    if (real >= 18446744073709551616.0)
        return std::weak_ordering::less;
    if (real < -9223372036854775808.0)
        return std::weak_ordering::greater;
    double whole = std::trunc(real);
    if (isUnsigned) {
        if (whole < 0)
            return std::weak_ordering::greater;
        uint64_t u = static_cast<uint64_t>(integer);
        uint64_t w = static_cast<uint64_t>(whole);
        // Whole parts are compared as integers, so 9007199254740993 ranks above 9007199254740992.0
        // although both would be the same double.
        if (u != w)
            return u < w ? std::weak_ordering::less : std::weak_ordering::greater;
    } else {
        if (whole >= 9223372036854775808.0)
            return std::weak_ordering::less;
        int64_t w = static_cast<int64_t>(whole);
        if (integer != w)
            return integer < w ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    // With equal whole parts the fraction decides: 3 is less than 3.5, and -3 is greater than
    // -3.5, since truncation goes toward zero.
    double fraction = real - whole;
    if (fraction > 0)
        return std::weak_ordering::less;
    if (fraction < 0)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

} // namespace

bool isValidNumberType(uint8_t code)
{
    return code >= 1 && code <= 16;
}

bool isFloatingPointType(NumberType type)
{
    switch (type) {
    case NumberType::Float32:
    case NumberType::Float64:
    case NumberType::Float:
    case NumberType::Double:
    case NumberType::CGFloat:
        return true;
    default:
        return false;
    }
}

size_t byteSizeOfType(NumberType type)
{
    switch (type) {
    case NumberType::SInt8:
    case NumberType::Char:
        return 1;
    case NumberType::SInt16:
    case NumberType::Short:
        return 2;
    case NumberType::SInt32:
    case NumberType::Int:
    case NumberType::Float32:
    case NumberType::Float:
        return 4;
    default:
        return 8;
    }
}

// Integers keep only the low bits of their width, sign-extended: 300 as an SInt8 is stored as 44.
// Four-byte floats are rounded through float so that equal inputs store equal doubles.
Number::Number(NumberType type, int64_t value)
    : m_type(type)
{
    if (isFloatingPoint())
        m_real = byteSize() == 4 ? static_cast<double>(static_cast<float>(value)) : static_cast<double>(value);
    else
        m_integer = truncateToType(type, value);
}

// A fraction is dropped toward zero before the value is narrowed, so 3.9 becomes 3 in an integer
// type.
Number::Number(NumberType type, double value)
    : m_type(type)
{
    if (isFloatingPoint())
        m_real = byteSize() == 4 ? static_cast<double>(static_cast<float>(value)) : value;
    else
        m_integer = truncateToType(type, saturatingInt64(value));
}

Number Number::unsignedInteger(uint64_t value)
{
    Number number(NumberType::SInt64, static_cast<int64_t>(value));
    // The flag is set only when the signed reading would be negative. Thus 5 is the same as a
    // plain SInt64, and compare may treat a flagged number as larger than an unflagged one.
    number.m_unsigned = value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return number;
}

std::optional<Number> Number::fromLittleEndian(NumberType type, std::span<const uint8_t> bytes)
{
    size_t width = byteSizeOfType(type);
    if (!isValidNumberType(static_cast<uint8_t>(type)) || bytes.size() < width)
        return std::nullopt;
    uint64_t raw = 0;
    for (size_t i = 0; i < width; ++i)
        raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    if (isFloatingPointType(type)) {
        if (width == 4)
            return Number(type, static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw))));
        return Number(type, std::bit_cast<double>(raw));
    }
    // The constructor restores the sign: the byte 0xFF for an SInt8 arrives here as 255 and is
    // stored as -1.
    return Number(type, static_cast<int64_t>(raw));
}

std::array<uint8_t, 8> Number::littleEndianBytes() const
{
    uint64_t raw;
    if (isFloatingPoint())
        raw = byteSize() == 4 ? std::bit_cast<uint32_t>(static_cast<float>(m_real)) : std::bit_cast<uint64_t>(m_real);
    else
        raw = static_cast<uint64_t>(m_integer);
    // All eight bytes are filled. A negative narrow integer has its sign bits in the upper ones, a
    // four-byte float has zeros there.
    std::array<uint8_t, 8> bytes {};
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(raw >> (8 * i));
    return bytes;
}

bool Number::boolValue() const
{
    return isFloatingPoint() ? m_real != 0 : m_integer != 0;
}

int32_t Number::intValue() const
{
    // Keeps the low 32 bits of the 64-bit value, so 4294967301 gives 5.
    return static_cast<int32_t>(int64Value());
}

int64_t Number::int64Value() const
{
    return isFloatingPoint() ? saturatingInt64(m_real) : m_integer;
}

uint64_t Number::uint64Value() const
{
    return isFloatingPoint() ? saturatingUInt64(m_real) : static_cast<uint64_t>(m_integer);
}

float Number::floatValue() const
{
    return static_cast<float>(doubleValue());
}

double Number::doubleValue() const
{
    if (isFloatingPoint())
        return m_real;
    // Without the unsigned reading, 18446744073709551615 would convert to -1.0.
    return m_unsigned ? static_cast<double>(static_cast<uint64_t>(m_integer)) : static_cast<double>(m_integer);
}

std::string Number::description() const
{
    if (!isFloatingPoint())
        return m_unsigned ? std::to_string(static_cast<uint64_t>(m_integer)) : std::to_string(m_integer);
    // Sixteen significant digits for doubles and seven for floats: enough to
    // show what was stored without the noise of the last binary digit.
    char text[64];
    std::snprintf(text, sizeof text, byteSize() == 4 ? "%.7g" : "%.16g", m_real);
    return text;
}

std::weak_ordering Number::compare(const Number& other) const
{
    if (isFloatingPoint() && other.isFloatingPoint()) {
        // NaN is handled first because < and > are both false for it, which would make it
        // equivalent to every number. Here two NaNs are equivalent and one NaN sorts last.
        if (std::isnan(m_real) || std::isnan(other.m_real)) {
            if (std::isnan(m_real) && std::isnan(other.m_real))
                return std::weak_ordering::equivalent;
            return std::isnan(m_real) ? std::weak_ordering::greater : std::weak_ordering::less;
        }
        if (m_real < other.m_real)
            return std::weak_ordering::less;
        return m_real > other.m_real ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
    if (isFloatingPoint()) {
        // The helper takes the integer first, so its answer is turned round: for 2.5 against 2 it
        // reports 2 as less, and the result is greater.
        auto reversed = compareIntegerWithReal(other.m_integer, other.m_unsigned, m_real);
        return 0 > reversed ? std::weak_ordering::greater
            : 0 < reversed  ? std::weak_ordering::less
                            : std::weak_ordering::equivalent;
    }
    if (other.isFloatingPoint())
        return compareIntegerWithReal(m_integer, m_unsigned, other.m_real);
    // A flagged integer exceeds INT64_MAX, which no unflagged one can, so the flags alone settle a
    // mixed pair.
    if (m_unsigned != other.m_unsigned)
        return m_unsigned ? std::weak_ordering::greater : std::weak_ordering::less;
    if (m_unsigned) {
        auto a = static_cast<uint64_t>(m_integer), b = static_cast<uint64_t>(other.m_integer);
        return a < b ? std::weak_ordering::less : a > b ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
    return m_integer < other.m_integer ? std::weak_ordering::less
        : m_integer > other.m_integer  ? std::weak_ordering::greater
                                       : std::weak_ordering::equivalent;
}

bool Number::isIdenticalTo(const Number& other) const
{
    if (m_type != other.m_type || m_unsigned != other.m_unsigned)
        return false;
    // Comparing bits is stricter than compare: 0.0 and -0.0 differ here, and NaNs match only when
    // their bits do.
    if (isFloatingPoint())
        return std::bit_cast<uint64_t>(m_real) == std::bit_cast<uint64_t>(other.m_real);
    return m_integer == other.m_integer;
}

size_t Number::hash() const
{
    if (!isFloatingPoint())
        return m_unsigned ? std::hash<uint64_t>()(static_cast<uint64_t>(m_integer)) : std::hash<int64_t>()(m_integer);
    // compare treats all NaNs as equivalent, so they must share one hash whatever their bits.
    if (std::isnan(m_real))
        return 0x7ff8;
    double whole = std::trunc(m_real);
    // Integral doubles hash as the integer they equal, so 1.0 matches an SInt32 1, and -0.0
    // matches 0. The range tests come before the casts to keep those defined.
    if (whole == m_real && whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
        return std::hash<int64_t>()(static_cast<int64_t>(whole));
    // Covers 2^63 up to 2^64, where an equal integer is flagged unsigned and hashes as uint64_t.
    // Fractions, infinities and larger values can equal only other floating-point numbers, so the
    // double's own hash suffices.
    if (whole == m_real && whole >= 0 && whole < 18446744073709551616.0)
        return std::hash<uint64_t>()(static_cast<uint64_t>(whole));
    return std::hash<double>()(m_real);
}

} // namespace platform::foundation
