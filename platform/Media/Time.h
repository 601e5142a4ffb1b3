// platform::media::Time: a rational media time (value over a time scale) with its flags.
#pragma once

// A time is value / scale seconds. It may be invalid (never set, or made
// from nothing sensible), an infinity, or indefinite; only a valid finite
// time is numeric. Arithmetic never fails: anything with an invalid operand
// is invalid, infinities absorb finite times, +∞ and −∞ together are
// indefinite, and a result that no longer fits 64 bits becomes the infinity
// of its sign. Times of different scales add exactly at their least common
// multiple when that is a 32-bit scale, else at the larger of the two scales,
// rounded half away from zero and flagged as rounded.
//
// Order (compare, <, ==): invalid times equal each other and lie below every
// valid time; then −∞, the numbers by value whatever their scale, +∞ and
// indefinite. 1/2 and 2/4 are equal.
//
//     Time stamp = Time::make(8192, 44100);
//     Time late = stamp + Time::withSeconds(2.0, 1'000'000'000);
//     double s = late.seconds();
//
// A value type; any thread, real-time safe.

#include <compare>
#include <cstdint>
#include <string>

namespace platform::media {

// How a conversion to a coarser scale picks its value.
enum class Rounding {
    HalfAwayFromZero,
    TowardZero,
    AwayFromZero,
    TowardPositiveInfinity,
    TowardNegativeInfinity,
};

class Time {
public:
    enum Flags : uint32_t {
        kValid = 1u << 0,
        kHasBeenRounded = 1u << 1,
        kPositiveInfinity = 1u << 2,
        kNegativeInfinity = 1u << 3,
        kIndefinite = 1u << 4,
    };

    static constexpr int32_t kNanosecondScale = 1'000'000'000;

    // Invalid.
    constexpr Time() = default;

    // Invalid unless `scale` is positive.
    static Time make(int64_t value, int32_t scale);
    // `seconds` at `scale`, rounded half away from zero (and flagged when
    // that changed it); NaN gives invalid, an infinite or too large value an
    // infinity.
    static Time withSeconds(double seconds, int32_t scale);
    static Time invalid() { return Time(); }
    static Time zero() { return make(0, 1); }
    static Time positiveInfinity();
    static Time negativeInfinity();
    static Time indefinite();

    int64_t value() const { return m_value; }
    int32_t scale() const { return m_scale; }
    uint32_t flags() const { return m_flags; }

    bool isValid() const { return m_flags & kValid; }
    // Valid and finite.
    bool isNumeric() const { return (m_flags & (kValid | kPositiveInfinity | kNegativeInfinity | kIndefinite)) == kValid; }
    bool isPositiveInfinity() const { return isValid() && (m_flags & kPositiveInfinity); }
    bool isNegativeInfinity() const { return isValid() && (m_flags & kNegativeInfinity); }
    bool isIndefinite() const { return isValid() && (m_flags & kIndefinite); }
    bool hasBeenRounded() const { return m_flags & kHasBeenRounded; }

    // ±infinity for the infinities, NaN for invalid and indefinite times.
    double seconds() const;

    // The same instant at `scale`; non-numeric times keep what they are
    // (an invalid scale gives invalid).
    Time convertScale(int32_t scale, Rounding rounding = Rounding::HalfAwayFromZero) const;

    Time operator+(const Time& other) const;
    Time operator-(const Time& other) const;
    Time operator-() const;
    Time& operator+=(const Time& other) { return *this = *this + other; }
    Time& operator-=(const Time& other) { return *this = *this - other; }

    // Negative, zero or positive, in the order described above.
    static int compare(const Time& a, const Time& b);
    friend bool operator==(const Time& a, const Time& b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Time& a, const Time& b) { return compare(a, b) <=> 0; }

    // "8192/44100 = 0.185760s", "invalid", "+infinity", … for logs and tests.
    std::string description() const;

private:
    friend struct TimeAccess;
    constexpr Time(int64_t value, int32_t scale, uint32_t flags) : m_value(value), m_scale(scale), m_flags(flags) { }

    int64_t m_value = 0;
    int32_t m_scale = 0;
    uint32_t m_flags = 0;
};

} // namespace platform::media
