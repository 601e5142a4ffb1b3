// VLAUScratchBuffer: float audio for a fixed number of frames and channels, interleaved and per channel.
#pragma once

// Read-only once made; memory is not cleared. Per-channel arrays are made
// here only when asked; otherwise the channel pointers stay null for the
// user to point at buffers of their own (setChannel). Frees what it made.

#include <cstdint>
#include <memory>
#include <vector>

class VLAUScratchBuffer {
public:
    VLAUScratchBuffer(int64_t frames, int64_t channels, double rate, bool allocateChannelSamples);
    VLAUScratchBuffer(const VLAUScratchBuffer&) = delete;
    VLAUScratchBuffer& operator=(const VLAUScratchBuffer&) = delete;

    bool allocateChannelSamples() const { return m_allocateChannelSamples; }
    int64_t frames() const { return m_frames; }
    int64_t channels() const { return m_channels; }
    double rate() const { return m_rate; }
    float* interleavedSamples() { return m_interleaved.get(); }
    float** deinterleavedSamples() { return m_channelPointers.get(); }
    // For a buffer made without per-channel storage.
    void setChannel(int64_t channel, float* samples) { m_channelPointers[size_t(channel)] = samples; }

private:
    const bool m_allocateChannelSamples;
    const int64_t m_frames;
    const int64_t m_channels;
    const double m_rate;
    std::unique_ptr<float[]> m_interleaved;
    std::unique_ptr<float*[]> m_channelPointers;
    std::vector<std::unique_ptr<float[]>> m_channelStorage;
};
