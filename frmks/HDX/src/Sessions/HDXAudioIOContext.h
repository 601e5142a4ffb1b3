// HDXAudioIOContext: one device's IO procedure: its format negotiation, the per-cycle format check and the cycle's sample and host time.
#pragma once

#include "HDXIOVec.h"

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class HDXAudioIOContext;

// Called on the device's IO thread, except the frame-count notice, which
// comes from startWithFrameCount() on the caller's thread.
class HDXAudioIOContextDelegate {
public:
    virtual ~HDXAudioIOContextDelegate() = default;
    virtual void audioIOContextDidAdjustFrameCount(HDXAudioIOContext& context, uint32_t frameCount) = 0;
    // The context went passive, or its owner found the formats differ at start.
    virtual void audioIOContextDidChangeConfig(HDXAudioIOContext& context) = 0;
    // One hardware cycle: one descriptor per device channel and direction (index 0 input).
    virtual void audioIOContextPerformIO(HDXAudioIOContext& context, uint64_t cycleID, uint64_t hostTime, uint64_t sampleTime,
        uint32_t frameCount, double sampleRate, const std::array<std::span<const HDXIOVec>, 2>& samples) noexcept = 0;
};

// Runs the device at the frame count and rate it is asked for (or as it is)
// and checks every cycle: a change of channel count, or of frame count or
// rate that conversion cannot follow, makes it passive (it does nothing from
// then on) and tells the delegate once. Must be invalidated before it goes.
class HDXAudioIOContext : public std::enable_shared_from_this<HDXAudioIOContext> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Nothing when the device refuses the procedure.
    static std::shared_ptr<HDXAudioIOContext> initWithDeviceID(AudioObjectID deviceID);
    HDXAudioIOContext(PassKey, AudioObjectID deviceID);
    ~HDXAudioIOContext();
    HDXAudioIOContext(const HDXAudioIOContext&) = delete;
    HDXAudioIOContext& operator=(const HDXAudioIOContext&) = delete;

    // 0 asks for nothing. False when a property read or the start fails.
    bool startWithFrameCount(uint32_t& frameCount, double& sampleRate);
    void stop();
    // Once; destroys the procedure.
    void invalidate();

    uint32_t channelCount(bool input) const { return m_channelCount[input ? 0 : 1]; }
    // "<HDXAudioIOContext: 0x…, in 2ch, out 2ch, 512@48kHz>"
    std::string description() const;

    AudioObjectID deviceID() const { return m_deviceID; }
    AudioDeviceIOProcID deviceIOProcID() const { return m_procID; }
    void setDelegate(std::weak_ptr<HDXAudioIOContextDelegate> delegate) { m_delegate = std::move(delegate); }
    bool isConverterAllowed() const { return m_converterAllowed; }
    void setConverterAllowed(bool allowed) { m_converterAllowed = allowed; }
    uint32_t minimumFrameCount() const { return m_minimumFrameCount; }
    void setMinimumFrameCount(uint32_t frames) { m_minimumFrameCount = frames; }
    uint32_t maximumFrameCount() const { return m_maximumFrameCount; }
    void setMaximumFrameCount(uint32_t frames) { m_maximumFrameCount = frames; }
    bool isPassivated() const { return m_passivated.load(); }

    // The IO thread. True when the cycle found a change it cannot follow.
    bool _deviceIO(const AudioTimeStamp& inputTime, const AudioTimeStamp& outputTime, const AudioBufferList* input,
        AudioBufferList* output) noexcept;

private:
    bool create();
    void passivate(const char* reason) noexcept;

    bool m_invalidated = false;
    std::atomic<bool> m_passivated {false};
    std::array<uint32_t, 2> m_channelCount {};
    std::array<uint32_t, 2> m_safetyOffset {};
    uint32_t m_frameCount = 0;
    double m_sampleRate = 0;
    uint64_t m_cycleID = 0;
    uint64_t m_lastSampleTime = ~uint64_t(0);
    bool m_converterAllowed = false;
    const AudioObjectID m_deviceID;
    uint32_t m_minimumFrameCount = 32;
    uint32_t m_maximumFrameCount = 0;
    AudioDeviceIOProcID m_procID = nullptr;
    std::weak_ptr<HDXAudioIOContextDelegate> m_delegate;
    // One descriptor per device channel and direction, sized at start: a cycle
    // whose channel counts differ passivates before it describes anything, so
    // the IO thread fills these without allocating, however wide the device.
    std::array<std::vector<HDXIOVec>, 2> m_descriptors;
};
