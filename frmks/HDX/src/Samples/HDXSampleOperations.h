// HDXSampleOperations: gain curve, copy, mix, scale, clear and silence tests on float samples.
#pragma once

#include "HDXIOVec.h"
#include "platform/Foundation/Check.h"

#include <cstdint>

// Every function here is real-time safe: no allocation, no locks, no logging.
// A run is a sample pointer and a stride in samples; counts are samples per run.
// Volume scalars are what the user sees (0..1); gains are linear factors.

// Any thread. The volume curve: a square law lifted onto a floor of -64 dB.
// 0 gives 0, 0.5 about 0.2505, and anything above about 0.9995 exactly 1;
// scalars below about 0.019217 give exactly 0.
float HDXConvertScalarToGain(float scalar) noexcept RT_SAFE;

// Real-time. dst = src when scalar is above 0.999, otherwise src scaled by the
// volume curve. Overlapping contiguous runs are allowed.
void HDXCopySamples(const float* src, uint32_t srcStride, float* dst, uint32_t dstStride, uint32_t count,
    float scalar) noexcept RT_SAFE;

// Real-time. dst += src, scaled by the volume curve unless scalar is above 0.999.
// Float sums are not limited.
void HDXMixSamples(const float* src, uint32_t srcStride, float* dst, uint32_t dstStride, uint32_t count,
    float scalar) noexcept RT_SAFE;

// Real-time. samples *= gain in place; the factor is applied as given, without the curve.
void HDXMultiplySamples(float* samples, uint32_t stride, uint32_t count, float gain) noexcept RT_SAFE;

// Real-time.
void HDXZeroSamples(float* samples, uint32_t stride, uint32_t count) noexcept RT_SAFE;

// Real-time. True when no sample's magnitude exceeds `threshold` (so 0 asks for
// exact zeros); true for an empty run. The first, middle and last samples are
// looked at first, so audible audio rarely costs a full scan.
bool HDXCheckSilenceBelowThreshold(const float* samples, uint32_t stride, uint32_t count,
    float threshold) noexcept RT_SAFE;

// I/O vector sets: channelCount records, frameCount samples per channel.

// Real-time. Writes the layout marks: the interleaved mark when interleaved; the
// frame count and the simple mark when frameCount is below 65,536 and the records
// describe one block (checked from the first record's pointer); the head mark on
// record 0. Bits 19-31 keep the owner's values. Does nothing for no set or no channels.
void HDXIOVecAnnotate(HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount, bool interleaved) noexcept RT_SAFE;

// Real-time. True when the set's first record says the set is one block of frameCount frames.
bool HDXIOVecIsSimple(const HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount) noexcept RT_SAFE;

// Real-time. True when both sets are simple with the same layout marks, so one
// block move copies one into the other.
bool HDXIOVecsAreCompatiblySimple(const HDXIOVec* a, const HDXIOVec* b, uint32_t channelCount,
    uint32_t frameCount) noexcept RT_SAFE;

// Real-time. As the run functions, channel by channel; a copy at unity between
// compatibly simple sets is one block move.
void HDXIOVecCopySamples(const HDXIOVec* src, HDXIOVec* dst, uint32_t channelCount, uint32_t frameCount,
    float scalar) noexcept RT_SAFE;
void HDXIOVecMixSamples(const HDXIOVec* src, HDXIOVec* dst, uint32_t channelCount, uint32_t frameCount,
    float scalar) noexcept RT_SAFE;
void HDXIOVecMultiplySamples(HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount, float gain) noexcept RT_SAFE;
void HDXIOVecZeroSamples(HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount) noexcept RT_SAFE;

// Real-time. A simple set is tested as one run; otherwise channel by channel,
// stopping at the first channel that is not silent.
bool HDXIOVecCheckSilenceBelowThreshold(const HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount,
    float threshold) noexcept RT_SAFE;
