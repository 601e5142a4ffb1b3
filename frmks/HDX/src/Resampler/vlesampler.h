/* vlesampler: the polyphase sample-rate converter's C interface, for real-time threads. */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A cascade of up to 33 filter stages converting 32-bit float (or, for custom
   cascades, double) audio between two rates. Created and destroyed off the audio
   thread; after creation nothing allocates, so resample, advance_silence and
   set_drift_ratio may run on a real-time thread. One thread drives a cascade at
   a time. */
typedef struct vlesampler vlesampler;

enum {
    VLESAMPLER_QUALITY_MASK = 0x0F,   /* quality 0 (real-time table) to 4 */
    VLESAMPLER_DRIFT = 0x100,         /* add the drift-correction stage */
    VLESAMPLER_TABLE_ONLY = 0x200,    /* use table rows only, never a generated structure */
    VLESAMPLER_NO_DRIFT_A = 0x800,    /* suppress the drift stage that drift_allowed would add */
    VLESAMPLER_NO_DRIFT_B = 0x1000,
};

enum {
    VLESAMPLER_MAX_STAGES = 33,
    VLESAMPLER_MAX_CHANNELS = 1024,
};

/* Stage types: 0 decimator 1/M, 1 filter only (M = 1), 2 rational polyphase L/M,
   3 integer interpolator L/1, 4 variable-ratio windowed sinc. */
typedef struct vlesampler_stage_spec {
    int32_t type;
    int32_t L;
    int32_t M;
    int32_t taps;          /* filter length; for type 4 the zero crossings spanned */
    int32_t phase;         /* 0 = linear phase, the only kind */
    double rate_factor;    /* L / M; for type 4 the nominal ratio */
    double gain;           /* L for interpolating stages, else 1 */
    double cutoff;         /* (passband + stopband) / 2, of the stage's Nyquist */
    int32_t window;        /* 0 Hamming, 1 Blackman, 2 Kaiser */
    double beta;           /* Kaiser β */
    double passband;
    double stopband;
    const double* prototype; /* optional designed prototype of `taps` values, or NULL */
} vlesampler_stage_spec;

typedef struct vlesampler_chain {
    uint32_t count;
    vlesampler_stage_spec stages[VLESAMPLER_MAX_STAGES];
} vlesampler_chain;

/* Creates a float cascade from `input_rate` to `output_rate`; NULL on bad arguments
   (a rate <= 0, a ratio beyond 256, channels outside 1..1024), on a failed design,
   or when VLESAMPLER_TABLE_ONLY is set and no table row fits. The realised ratio
   (output / input) goes to `ratio` when given. A non-zero `tolerance` lets a close
   rational ratio stand in for the exact one. */
vlesampler* vlesampler_create(uint32_t flags, uint32_t channels, double* ratio, int drift_allowed,
    double input_rate, double output_rate, double tolerance);

/* A cascade built from the caller's chain, in float (sample_size 4) or double (8). */
vlesampler* vlesampler_create_custom(uint32_t flags, uint32_t channels, uint32_t sample_size,
    const vlesampler_chain* chain);

void vlesampler_destroy(vlesampler* sampler);

/* Every stage reset so that its first output is aligned with the first input. */
void vlesampler_reset(vlesampler* sampler);
/* Every stage reset with its delay line full of silence. */
void vlesampler_preroll(vlesampler* sampler);

/* The cascade's delay, in input frames. */
int32_t vlesampler_padding(const vlesampler* sampler);
/* Output frames that `input_frames` will yield now, pending output included. */
int32_t vlesampler_output_samples(const vlesampler* sampler, int32_t input_frames);
/* Input frames needed now for `output_frames`; 0 when pending output covers them. */
int32_t vlesampler_input_samples(const vlesampler* sampler, int32_t output_frames);

/* Real-time. Resamples per-channel input (`input_stride` floats between frames) into
   per-channel output. `*input_frames` is the input on entry and the frames consumed
   on return; `output_limit` caps the frames written (0 = none), the excess is kept
   for the next call. Returns the frames written. */
int32_t vlesampler_resample(vlesampler* sampler, const float* const* input, int32_t input_stride,
    float* const* output, int32_t output_stride, int32_t* input_frames, int32_t output_limit);
/* The same in doubles, for double cascades; on a float cascade returns 0 and consumes nothing. */
int32_t vlesampler_resampleD(vlesampler* sampler, const double* const* input, int32_t input_stride,
    double* const* output, int32_t output_stride, int32_t* input_frames, int32_t output_limit);

/* Real-time. Output frames that `input_frames` of silence yield, advancing every stage
   without computing; -1 when output is pending; 0 for no cascade or a count below 1. */
int32_t vlesampler_advance_silence(vlesampler* sampler, int32_t input_frames);

/* Real-time, between blocks. False outside 0.5..1.5 (the ratio in force stays);
   otherwise sets the drift stage's ratio (output / input), if there is one. */
bool vlesampler_set_drift_ratio(vlesampler* sampler, double ratio);

#ifdef __cplusplus
}
#endif
