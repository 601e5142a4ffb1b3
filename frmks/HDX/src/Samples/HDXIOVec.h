// HDXIOVec: one channel's strided run of float samples within an I/O vector set.
#pragma once

#include <cstdint>

// A set is an array of one record per channel, in channel order. The layout
// marks in `flags` let whole multichannel operations run as one contiguous
// operation when the channels lie in one block (see HDXIOVecAnnotate).
struct HDXIOVec {
    float* samples;
    uint32_t stride; // distance between successive samples, in samples
    uint32_t flags;  // layout marks below; bits 19-31 belong to the set's owner
};
static_assert(sizeof(HDXIOVec) == 16);

// The frame count, when below 65,536; written together with the simple mark.
inline constexpr uint32_t kHDXIOVecFrameCountMask = 0xFFFF;
// The channels share one block, sample by sample.
inline constexpr uint32_t kHDXIOVecInterleaved = 0x10000;
// Set on the first record of a set only.
inline constexpr uint32_t kHDXIOVecHead = 0x20000;
// The whole set is one contiguous block in its layout.
inline constexpr uint32_t kHDXIOVecSimple = 0x40000;
// Everything annotation writes; the bits above are the owner's.
inline constexpr uint32_t kHDXIOVecLayoutMask = 0x7FFFF;
inline constexpr uint32_t kHDXIOVecOwnerMask = ~kHDXIOVecLayoutMask;
