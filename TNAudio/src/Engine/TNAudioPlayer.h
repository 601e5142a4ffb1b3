// TNAudioPlayer: plays a stream of buffers on one output device, running the device only while there is sound.
#pragma once

#include "TNAudioPlayerRunner.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HDXAudioBuffer;
class HDXBuffer;
class HDXDevice;
class TNMixQueue;

// The proxy player makes one player per device and hands it every buffer of
// its graph's output through process(); it never starts or stops the player.
// The first audible buffer starts the device, 16384 frames behind the
// writer (the first 16384 frames played are silence); more than 3 s of silent
// output stops it again. On the way out the device's software volume is
// applied, unless the device is the system default (gain 1).
//
// Threads: process() on the producer's thread, one buffer at a time in stream
// order; the IO block on the device's IO thread; start and stop blocks on the
// runner's queue; the gain follows the device's observations wherever they
// are delivered; destruction finishes on the main queue, which removes the
// device from the runner. The flags the IO thread shares (started, the
// silence count, the gain) are atomics; the IO block takes no lock and
// allocates nothing except when it stops the player.
class TNAudioPlayer {
public:
    static constexpr int64_t kWriteOffset = 16384;
    static constexpr double kSilenceLimitSeconds = 3.0;

    // With no runner, a session runner of the player's own; the device does not run yet.
    TNAudioPlayer(std::shared_ptr<HDXDevice> device, uint32_t channels, uint32_t frames, double rate,
        std::shared_ptr<TNAudioPlayerRunner> runner = nullptr);
    ~TNAudioPlayer();
    TNAudioPlayer(const TNAudioPlayer&) = delete;
    TNAudioPlayer& operator=(const TNAudioPlayer&) = delete;

    void process(const HDXAudioBuffer& buffer);
    // Normally called by the player itself.
    void start();
    void stop();

    // "TNAudioPlayer -> <device name>"
    std::string description() const;

    bool isStarted() const;
    int64_t writeSampleTime() const { return m_writeSampleTime; }
    double secondsSilent() const;
    double gain() const;
    const std::shared_ptr<TNMixQueue>& queue() const;
    const HDXDeviceNodePtr& deviceNode() const { return m_deviceNode; }

    // What the IO thread shares with the player; the IO block holds it weakly.
    class State;

private:
    const std::shared_ptr<HDXDevice> m_device;
    const std::shared_ptr<State> m_state;
    HDXDeviceNodePtr m_deviceNode;
    int64_t m_writeSampleTime = 0;   // Producer's thread.
    std::vector<std::shared_ptr<void>> m_cancellable;
};
