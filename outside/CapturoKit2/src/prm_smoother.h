/* prm_smoother: a gain that glides towards a target across successive buffers, without clicks. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The gain moves in a straight line at `speed` seconds per full-scale step
 * (from 0 to 1): a change of 0.5 at speed 1.5 takes 0.75 s of samples. A
 * speed of 0 or less jumps at once. The smoother remembers the gain it has
 * reached at the end of each buffer, so the next buffer continues from there.
 * One smoother belongs to one thread at a time; applying it takes no lock
 * and allocates nothing. */
typedef struct prm_smoother prm_smoother;

/* Null when the sample rate is not positive or allocation fails. */
prm_smoother* prm_smoother_create(float sample_rate, float start_value, float speed);
/* Null is ignored. */
void prm_smoother_destroy(prm_smoother* smoother);

float prm_smoother_get_speed(const prm_smoother* smoother);
float prm_smoother_get_sr(const prm_smoother* smoother);
/* The gain reached so far. */
float prm_smoother_get_smoothed_value(const prm_smoother* smoother);

/* Multiplies `frames` frames of `channels` interleaved samples by the gain,
 * which moves one step per frame from the value reached towards `target`. */
void prm_smoother_apply_volume_interleaved(prm_smoother* smoother, float* samples, uint32_t channels, uint32_t frames,
    float target);

#ifdef __cplusplus
}
#endif
