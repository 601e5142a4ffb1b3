/* ausampler: the small cubic-interpolating sample-rate converter's C interface, for real-time threads. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A per-stream sampler: four samples of history and a low-pass state per channel,
   and one fractional phase, so consecutive blocks join seamlessly. Only
   ausampler_create allocates; nothing reports errors; one thread drives a
   sampler at a time. Rates matter only by their ratio.

   Read model: ask for m output frames and supply exactly ausampler_read_frames_in
   input frames. Write model: supply n input frames and receive
   ausampler_write_frames_out output frames. */
typedef struct ausampler ausampler;

/* One channel of an IO vector set: samples and the byte stride between frames. */
typedef struct ausampler_iovec {
    float* samples;
    int64_t stride;
} ausampler_iovec;

ausampler* ausampler_create(uint32_t channels);
void ausampler_reset(ausampler* sampler);
void ausampler_destroy(ausampler* sampler);

uint32_t ausampler_read_frames_in(const ausampler* sampler, uint32_t output_frames, double input_rate, double output_rate);
uint32_t ausampler_read_interleaved(ausampler* sampler, const float* input, float* output, uint32_t output_frames,
    double input_rate, double output_rate);
uint32_t ausampler_read_noninterleaved(ausampler* sampler, const float* const* input, float* const* output,
    uint32_t output_frames, double input_rate, double output_rate);
uint32_t ausampler_read_iovec(ausampler* sampler, const ausampler_iovec* input, const ausampler_iovec* output,
    uint32_t output_frames, double input_rate, double output_rate);

uint32_t ausampler_write_frames_out(const ausampler* sampler, uint32_t input_frames, double input_rate, double output_rate);
uint32_t ausampler_write_interleaved(ausampler* sampler, const float* input, float* output, uint32_t input_frames,
    double input_rate, double output_rate);
uint32_t ausampler_write_noninterleaved(ausampler* sampler, const float* const* input, float* const* output,
    uint32_t input_frames, double input_rate, double output_rate);
uint32_t ausampler_write_iovec(ausampler* sampler, const ausampler_iovec* input, const ausampler_iovec* output,
    uint32_t input_frames, double input_rate, double output_rate);

#ifdef __cplusplus
}
#endif
