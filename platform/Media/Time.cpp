// Time: rational media time arithmetic, exact in 128 bits before it is narrowed.
#include "platform/Media/Time.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace platform::media {

// Sorts each operand into a Rank first, so flags alone settle every case that is not numeric and
// value and scale are read only for numeric times. Both addition and subtraction, and negation
// through them, run into sum, which hands two numeric times to combine. There and in convertScale
// the work is done in 128-bit integers, and narrowed brings the result back to 64 bits or turns it
// into an infinity. TimeAccess gives the free helpers the private constructor, which they need to
// set the rounded flag.
struct TimeAccess {
    static Time make(int64_t value, int32_t scale, uint32_t flags) { return Time(value, scale, flags); }
};

namespace {

using Wide = __int128;

constexpr Wide kInt64Max = std::numeric_limits<int64_t>::max();
constexpr Wide kInt64Min = std::numeric_limits<int64_t>::min();

// numerator / denominator (denominator > 0) by `rounding`; `inexact` is set when anything was dropped.
Wide divide(Wide numerator, Wide denominator, Rounding rounding, bool& inexact)
{
    Wide quotient = numerator / denominator;   // toward zero
    Wide remainder = numerator % denominator;
    if (remainder == 0)
        return quotient;
    // Set but never cleared, so a caller may pass in a flag that is already true and keep it.
    inexact = true;
    // The sign comes from the numerator because the quotient may have lost it: −1 / 3 truncates to
    // 0.
    bool negative = numerator < 0;
    Wide awayFromZero = negative ? quotient - 1 : quotient + 1;
    switch (rounding) {
    case Rounding::TowardZero:
        return quotient;
    case Rounding::AwayFromZero:
        return awayFromZero;
    case Rounding::TowardPositiveInfinity:
        return negative ? quotient : awayFromZero;
    case Rounding::TowardNegativeInfinity:
        return negative ? awayFromZero : quotient;
    case Rounding::HalfAwayFromZero:
        break;
    }
    // The remainder carries the numerator's sign, hence the absolute value. 5 / 2 leaves 1, twice
    // that reaches 2, and the result is 3; −5 / 2 gives −3.
    Wide twice = (remainder < 0 ? -remainder : remainder) * 2;
    return twice >= denominator ? awayFromZero : quotient;
}

// The order of the enumerators is the sort order that compare relies on, so moving one changes how
// times sort.
enum class Rank { Invalid, NegativeInfinity, Numeric, PositiveInfinity, Indefinite };

Rank rankOf(const Time& time)
{
    // Validity is tested first, so an infinity flag without kValid counts for nothing.
    if (!time.isValid())
        return Rank::Invalid;
    if (time.isIndefinite())
        return Rank::Indefinite;
    if (time.isPositiveInfinity())
        return Rank::PositiveInfinity;
    if (time.isNegativeInfinity())
        return Rank::NegativeInfinity;
    return Rank::Numeric;
}

// A numeric time of `value` at `scale`, or the infinity of its sign when it does not fit.
Time narrowed(Wide value, int32_t scale, bool rounded)
{
    if (value > kInt64Max)
        return Time::positiveInfinity();
    if (value < kInt64Min)
        return Time::negativeInfinity();
    return TimeAccess::make(int64_t(value), scale, Time::kValid | (rounded ? Time::kHasBeenRounded : 0u));
}

// a + sign × b for two numeric times.
Time combine(const Time& a, const Time& b, int sign)
{
    // Rounding sticks: an exact sum of a rounded time is still flagged.
    bool rounded = a.hasBeenRounded() || b.hasBeenRounded();
    if (a.scale() == b.scale())
        return narrowed(Wide(a.value()) + sign * Wide(b.value()), a.scale(), rounded);
    // Two positive 32-bit scales have a common multiple below 2^62, so 64 bits hold it before the
    // test against int32.
    int64_t common = std::lcm(int64_t(a.scale()), int64_t(b.scale()));
    if (common <= std::numeric_limits<int32_t>::max()) {
        // 1/2 + 1/3 has the common scale 6 and becomes 1 × 3 + 1 × 2, that is 5/6, with nothing
        // rounded.
        Wide sum = Wide(a.value()) * (common / a.scale()) + sign * Wide(b.value()) * (common / b.scale());
        return narrowed(sum, int32_t(common), rounded);
    }
    // No exact common scale fits: the finer of the two keeps the most.
    int32_t scale = std::max(a.scale(), b.scale());
    // For 8192/44100 plus a nanosecond time the common scale would be 441,000,000,000, so the
    // first becomes 185759637/1000000000 and is flagged. The operand already at the chosen scale
    // divides exactly.
    Wide left = divide(Wide(a.value()) * scale, a.scale(), Rounding::HalfAwayFromZero, rounded);
    Wide right = divide(Wide(b.value()) * scale, b.scale(), Rounding::HalfAwayFromZero, rounded);
    return narrowed(left + sign * right, scale, rounded);
}

Time sum(const Time& a, const Time& b, int sign)
{
    Rank left = rankOf(a);
    Rank right = rankOf(b);
    if (left == Rank::Invalid || right == Rank::Invalid)
        return Time::invalid();
    if (left == Rank::Indefinite || right == Rank::Indefinite)
        return Time::indefinite();
    // Subtracting an infinity adds the opposite one. Indefinite is already dealt with above, so a
    // right side that is not numeric can only be an infinity here; +∞ − +∞ then meets opposite
    // signs below and is indefinite.
    if (sign < 0 && right != Rank::Numeric)
        right = right == Rank::PositiveInfinity ? Rank::NegativeInfinity : Rank::PositiveInfinity;
    if (left == Rank::Numeric && right == Rank::Numeric)
        return combine(a, b, sign);
    if (left != Rank::Numeric && right != Rank::Numeric && left != right)
        return Time::indefinite();
    // If both are infinite they are equal by now, so either one gives the sign.
    Rank infinite = left != Rank::Numeric ? left : right;
    return infinite == Rank::PositiveInfinity ? Time::positiveInfinity() : Time::negativeInfinity();
}

} // namespace

Time Time::make(int64_t value, int32_t scale)
{
    if (scale <= 0)
        return Time();
    return Time(value, scale, kValid);
}

Time Time::withSeconds(double seconds, int32_t scale)
{
    if (scale <= 0 || std::isnan(seconds))
        return Time();
    if (std::isinf(seconds))
        return seconds > 0 ? positiveInfinity() : negativeInfinity();
    long double exact = static_cast<long double>(seconds) * scale;
    // 2^63: beyond it no int64 holds the value.
    if (exact >= 9223372036854775808.0L)
        return positiveInfinity();
    if (exact < -9223372036854775808.0L)
        return negativeInfinity();
    long double rounded = std::round(exact);   // half away from zero
    // Rounding can lift a value just below 2^63 onto it, where the cast would be undefined. The
    // lower bound needs no second test, as −2^63 is itself whole.
    if (rounded >= 9223372036854775808.0L)
        return positiveInfinity();
    return Time(int64_t(rounded), scale, kValid | (rounded != exact ? kHasBeenRounded : 0u));
}

// The value 0 and scale 1 carry no meaning here; the flags do. kValid must be set as well, since
// the predicates ask for it.
Time Time::positiveInfinity() { return Time(0, 1, kValid | kPositiveInfinity); }
Time Time::negativeInfinity() { return Time(0, 1, kValid | kNegativeInfinity); }
Time Time::indefinite() { return Time(0, 1, kValid | kIndefinite); }

double Time::seconds() const
{
    switch (rankOf(*this)) {
    case Rank::Numeric:
        return double(static_cast<long double>(m_value) / m_scale);
    case Rank::PositiveInfinity:
        return std::numeric_limits<double>::infinity();
    case Rank::NegativeInfinity:
        return -std::numeric_limits<double>::infinity();
    case Rank::Invalid:
    case Rank::Indefinite:
        break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

Time Time::convertScale(int32_t scale, Rounding rounding) const
{
    if (scale <= 0 || !isValid())
        return Time();
    // At the same scale the time comes back with its flags untouched.
    if (!isNumeric() || scale == m_scale)
        return *this;
    bool rounded = hasBeenRounded();
    // The product stays below 2^95 and cannot overflow. 8192/44100 at scale 1000 is 185.76, so 186
    // by default and 185 with TowardZero.
    Wide value = divide(Wide(m_value) * scale, m_scale, rounding, rounded);
    return narrowed(value, scale, rounded);
}

Time Time::operator+(const Time& other) const { return sum(*this, other, 1); }
Time Time::operator-(const Time& other) const { return sum(*this, other, -1); }
// Zero has scale 1, so the result keeps this time's scale. Infinities swap, and the lowest int64
// value, whose opposite does not fit, becomes +∞.
Time Time::operator-() const { return zero() - *this; }

int Time::compare(const Time& a, const Time& b)
{
    Rank left = rankOf(a);
    Rank right = rankOf(b);
    if (left != right)
        return left < right ? -1 : 1;
    if (left != Rank::Numeric)
        return 0;
    // Cross-multiplying compares without dividing: 1/2 and 2/4 both give 4. It keeps the order
    // only because numeric scales are positive; the rounded flag plays no part.
    Wide x = Wide(a.m_value) * b.m_scale;
    Wide y = Wide(b.m_value) * a.m_scale;
    return x < y ? -1 : x > y ? 1 : 0;
}

std::string Time::description() const
{
    switch (rankOf(*this)) {
    case Rank::Invalid:
        return "invalid";
    case Rank::PositiveInfinity:
        return "+infinity";
    case Rank::NegativeInfinity:
        return "-infinity";
    case Rank::Indefinite:
        return "indefinite";
    case Rank::Numeric:
        break;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%lld/%d = %.6fs%s", static_cast<long long>(m_value), m_scale, seconds(),
        hasBeenRounded() ? " (rounded)" : "");
    return text;
}

} // namespace platform::media
