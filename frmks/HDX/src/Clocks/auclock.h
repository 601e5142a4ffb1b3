/* auclock: an exact rational mapping between host time and sample time, for real-time threads. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A plain value: each owner frees its own. The rate and the host frequency are
   each held as fractions (numerator / denominator, denominators at most 2^48),
   so the conversions are exact integer arithmetic. */
typedef struct auclock {
    uint64_t epoch_abstime;
    int64_t epoch_sampletime;
    double rate;
    uint64_t abs_to_sample_multiplier; /* rate numerator × frequency denominator */
    uint64_t abs_to_sample_divisor;    /* frequency numerator × rate denominator */
    uint64_t abs_to_sample_addend;     /* rate numerator / 2 */
    uint64_t sample_to_abs_addend;     /* frequency numerator / 2 */
} auclock;

/* NULL when the rate is not finite and positive. */
auclock* auclock_create(uint64_t epoch_abstime, int64_t epoch_sampletime, double rate);
auclock* auclock_create_copy(const auclock* clock);
void auclock_destroy(auclock* clock);

uint64_t auclock_epoch_abstime(const auclock* clock);
int64_t auclock_epoch_sampletime(const auclock* clock);
double auclock_rate(const auclock* clock);

/* Real-time safe. Times before the epoch extend the same mapping backwards. */
int64_t auclock_abstime_to_sampletime(const auclock* clock, uint64_t abstime);
uint64_t auclock_sampletime_to_abstime(const auclock* clock, int64_t sampletime);

/* The rational approximation both fractions use: sign on the numerator, the
   denominator positive and at most 2^48. */
typedef struct auclock_fraction {
    int64_t numerator;
    uint64_t denominator;
} auclock_fraction;
auclock_fraction auclock_rational(double value);

#ifdef __cplusplus
}
#endif
