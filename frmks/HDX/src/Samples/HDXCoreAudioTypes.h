// HDXCoreAudioTypes: the plain audio buffer records of the audio system, as the HAL lays them out.
#pragma once

#include <cstddef>
#include <cstdint>

// One buffer of a stream's buffer list. The record does not own mData.
struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};
static_assert(sizeof(AudioBuffer) == 16 && offsetof(AudioBuffer, mData) == 8);

// A count followed by that many buffers; the array is declared with one
// element and continues past the record's end.
struct AudioBufferList {
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
};
static_assert(sizeof(AudioBufferList) == 24 && offsetof(AudioBufferList, mBuffers) == 8);
