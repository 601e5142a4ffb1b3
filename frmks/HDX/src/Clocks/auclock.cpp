// auclock: an exact rational mapping between host time and sample time, for real-time threads.
#include "auclock.h"

#include "autimebase.h"

#include <cmath>
#include <new>

// Converts between host ticks and sample numbers along a straight line through an epoch pair, in
// integer arithmetic, so error does not build up with distance from the epoch. auclock_create
// turns the sample rate and the host clock frequency into fractions with auclock_rational, then
// folds them into one multiplier and one divisor. Both conversions share these two numbers, each
// dividing by what the other multiplies by. They only read the record and allocate nothing.
static_assert(sizeof(auclock) == 7 * 8, "the record is seven 64-bit words");

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr uint64_t kMaxDenominator = (uint64_t(1) << 48) - 1;

// Floor of a signed 128-bit quotient by a positive divisor.
i128 floorDivide(i128 numerator, i128 divisor)
{
    i128 quotient = numerator / divisor;
    // Integer division truncates toward zero, so an inexact negative quotient is one too high:
    // -24000 / 24000000 gives 0, but the floor is -1.
    if ((numerator % divisor != 0) && (numerator < 0))
        --quotient;
    return quotient;
}

} // namespace

extern "C" {

// Expands |value| as a continued fraction until it ends or a limit is met. For 0.75 the terms 0, 1
// and 3 give 0/1, 1/1 and 3/4.
auclock_fraction auclock_rational(double value)
{
    if (!std::isfinite(value) || value == 0.0)
        return {0, 1};
    // Expand |value| exactly as n / 2^k.
    double a = std::fabs(value);
    uint64_t scale = 1;
    // The bound on scale stops very small values early; the cast below drops whatever fraction
    // they have left.
    while (a != std::floor(a) && scale < (uint64_t(1) << 62)) {
        a *= 2.0;
        scale *= 2;
    }
    if (a >= 18446744073709551615.0)
        return {value < 0 ? INT64_MIN : INT64_MAX, 1};
    u128 n = static_cast<uint64_t>(a);
    u128 d = scale;

    u128 p2 = 0, p1 = 1, q2 = 1, q1 = 0;
    for (int accepted = 0; accepted < 64; ++accepted) {
        const u128 t = d == 0 ? 0 : n / d;
        // A zero term is valid only first, for values below 1; later it means the remainder has
        // run out.
        if (t == 0 && accepted > 0)
            break;
        const u128 q = t * q1 + q2;
        if (q > kMaxDenominator) {
            // The largest multiplier that keeps the denominator in range gives a
            // semiconvergent, better than the last convergent when it is at least half the term.
            const u128 o = (u128(kMaxDenominator) + 1 - q2) / q1;
            if (2 * o >= t) {
                p1 = o * p1 + p2;
                q1 = o * q1 + q2;
            }
            break;
        }
        const u128 p = t * p1 + p2;
        if (p > u128(INT64_MAX))
            break;
        p2 = p1;
        p1 = p;
        q2 = q1;
        q1 = q;
        const u128 rest = d == 0 ? 0 : n % d;
        n = d;
        d = rest;
    }
    // No term was accepted, because the whole part alone exceeds INT64_MAX, as with 1e19.
    if (q1 == 0)
        return {value < 0 ? INT64_MIN : INT64_MAX, 1};
    const auto numerator = static_cast<int64_t>(p1);
    return {value < 0 ? -numerator : numerator, static_cast<uint64_t>(q1)};
}

auclock* auclock_create(uint64_t epoch_abstime, int64_t epoch_sampletime, double rate)
{
    if (!std::isfinite(rate) || rate <= 0.0)
        return nullptr;
    const auclock_fraction r = auclock_rational(rate);
    const auclock_fraction f = auclock_rational(autimebase_frequency(autimebase_get_shared()));
    // A tiny positive rate can still become 0/1, and a zero here would later be a divisor in one
    // of the conversions.
    if (r.numerator <= 0 || f.numerator <= 0)
        return nullptr;
    auto* clock = new (std::nothrow) auclock;
    if (!clock)
        return nullptr;
    clock->epoch_abstime = epoch_abstime;
    clock->epoch_sampletime = epoch_sampletime;
    clock->rate = rate;
    clock->abs_to_sample_multiplier = static_cast<uint64_t>(r.numerator) * f.denominator;
    clock->abs_to_sample_divisor = static_cast<uint64_t>(f.numerator) * r.denominator;
    clock->abs_to_sample_addend = static_cast<uint64_t>(r.numerator) / 2;
    clock->sample_to_abs_addend = static_cast<uint64_t>(f.numerator) / 2;
    return clock;
}

auclock* auclock_create_copy(const auclock* clock)
{
    if (!clock)
        return nullptr;
    auto* copy = new (std::nothrow) auclock;
    if (copy)
        *copy = *clock;
    return copy;
}

void auclock_destroy(auclock* clock)
{
    delete clock;
}

uint64_t auclock_epoch_abstime(const auclock* clock)
{
    return clock->epoch_abstime;
}

int64_t auclock_epoch_sampletime(const auclock* clock)
{
    return clock->epoch_sampletime;
}

double auclock_rate(const auclock* clock)
{
    return clock->rate;
}

int64_t auclock_abstime_to_sampletime(const auclock* clock, uint64_t abstime)
{
    // At 24000000 ticks per second and a rate of 48000, tick 499 after the epoch gives sample 0
    // and tick 500 gives sample 1. The product is 128 bits wide because it can outgrow 64.
    if (abstime >= clock->epoch_abstime) {
        const u128 numerator =
            u128(abstime - clock->epoch_abstime) * clock->abs_to_sample_multiplier + clock->abs_to_sample_addend;
        return clock->epoch_sampletime + static_cast<int64_t>(static_cast<uint64_t>(numerator / clock->abs_to_sample_divisor));
    }
    const i128 numerator = -i128(clock->epoch_abstime - abstime) * i128(clock->abs_to_sample_multiplier)
        + i128(clock->abs_to_sample_addend);
    return clock->epoch_sampletime + static_cast<int64_t>(floorDivide(numerator, clock->abs_to_sample_divisor));
}

uint64_t auclock_sampletime_to_abstime(const auclock* clock, int64_t sampletime)
{
    // Widened before subtracting, since the difference of two int64_t values may not fit in 64
    // bits.
    const i128 offset = i128(sampletime) - i128(clock->epoch_sampletime);
    if (offset >= 0) {
        // With the same numbers the addend is worth 250 ticks, so sample 1 gives tick 750, which
        // converts back to sample 1.
        const u128 numerator = u128(offset) * clock->abs_to_sample_divisor + clock->sample_to_abs_addend;
        return clock->epoch_abstime + static_cast<uint64_t>(numerator / clock->abs_to_sample_multiplier);
    }
    const i128 numerator = offset * i128(clock->abs_to_sample_divisor) + i128(clock->sample_to_abs_addend);
    return clock->epoch_abstime + static_cast<uint64_t>(static_cast<int64_t>(floorDivide(numerator, clock->abs_to_sample_multiplier)));
}

} // extern "C"
