// HDXTTYMeter: live level bars on one line of a terminal, from a daemon meter or from audio handed to it.
#pragma once

#include "HDXSynchronization.h"

#include "platform/Foundation/Check.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class HDXBuffer;
class HDXDispatchQueue;
class HDXDispatchTimer;
class HDXMeter;

// Thirty times a second the line is rewritten with one bar per channel: the
// daemon meter's metered peaks, or the peaks this meter measured itself in
// the blocks given to processIO() with a falloff of 50 dB/s. processIO() runs
// on an audio thread without a lock and the drawing reads on the meter's
// queue, so every level is an atomic (relaxed: a drawing may mix channels of
// two blocks, never tear a value). Nothing is written unless standard output
// is a terminal and no debugger is attached.
class HDXTTYMeter : public std::enable_shared_from_this<HDXTTYMeter> {
public:
    static constexpr double kFalloff = 50.0; // dB per second
    static constexpr int kBarWidth = 10;

    // Local levels for `channelCount` channels; drawing started.
    static std::shared_ptr<HDXTTYMeter> initWithChannelCount(uint32_t channelCount);
    // Shows `meter`; drawing started.
    static std::shared_ptr<HDXTTYMeter> initWithMeter(std::shared_ptr<HDXMeter> meter);
    // Local levels only without a meter; drawing not started.
    static std::shared_ptr<HDXTTYMeter> initWithChannelCount(uint32_t channelCount, std::shared_ptr<HDXMeter> meter);

    HDXTTYMeter(uint32_t channelCount, std::shared_ptr<HDXMeter> meter);
    ~HDXTTYMeter();
    HDXTTYMeter(const HDXTTYMeter&) = delete;
    HDXTTYMeter& operator=(const HDXTTYMeter&) = delete;

    // Measures one block: interleaved, of the meter's channel count. Audio thread.
    void processIO(int64_t sampleTime, const HDXBuffer& buffer) noexcept RT_SAFE;

    uint32_t channelCount() const { return m_channelCount.load(std::memory_order_relaxed); }
    const std::shared_ptr<HDXMeter>& meter() const { return m_meter; }

    // The stored linear levels and the published ones (clip linear, peak and RMS in dB) of a 0-based channel.
    struct Levels {
        float clip, peak, rms;
    };
    Levels storedLevels(uint32_t channel) const;
    Levels publishedLevels(uint32_t channel) const;

    // One bar of `width` cells for a level of 0 to 1, in eighths of a cell.
    static std::string stringForLevel(float level, int width);
    // The line a drawing writes now ("[bars] [bars]" + ESC "[K" + CR), or empty when there are no bars.
    std::string line();

    // Where drawings go; standard output, written only when it is a terminal and no debugger is attached.
    void setOutput(FILE* output, bool writes);
    void start();
    void stop();

private:
    enum Field { kClip = 0, kPeak = 1, kRMS = 2 };

    float decay(float level, double dt) const noexcept;
    std::atomic<float>& stored(uint32_t channel, Field field) const noexcept { return m_levels[channel * 3 + field]; }
    std::atomic<float>& published(uint32_t channel, Field field) const noexcept { return m_published[channel * 3 + field]; }
    void draw();

    HDXLock m_lock;
    std::shared_ptr<HDXDispatchQueue> m_queue;
    std::shared_ptr<HDXDispatchTimer> m_timer; // Guarded by m_lock.
    FILE* m_output = stdout;                   // Guarded by m_lock.
    bool m_writes;                             // Guarded by m_lock.
    std::atomic<uint32_t> m_channelCount;
    const std::shared_ptr<HDXMeter> m_meter;

    // Local level state, present only without a daemon meter; the two time
    // fields belong to the audio thread.
    const uint32_t m_localChannels;
    std::unique_ptr<std::atomic<float>[]> m_levels;
    std::unique_ptr<std::atomic<float>[]> m_published;
    double m_dt = 0;
    double m_lastSampleTime = 0;
};
