// HDXSessionRunnerLink: what device nodes and IO contexts need of the session runner that holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class HDXAudioContext;
class HDXDispatchQueue;
class HDXUnstableClock;

// The session runner implements it. Nodes hold their runner weakly, contexts
// strongly. Everything here is called on the runner's queue, the processing
// cycle's notice included.
class HDXSessionRunnerLink {
public:
    virtual ~HDXSessionRunnerLink() = default;

    virtual std::shared_ptr<HDXDispatchQueue> queue() const = 0;
    // What log lines name the runner by.
    virtual std::string description() const { return "<HDXSessionRunner>"; }
    // The session clock: present while a context runs.
    virtual std::shared_ptr<HDXUnstableClock> clock() const = 0;
    // The actual value when set, else the requested one.
    virtual uint32_t frameCount() const = 0;
    virtual double sampleRate() const = 0;
    // 0 while unset.
    virtual uint32_t actualFrameCount() const = 0;
    virtual double actualSampleRate() const = 0;

    // IO starts with this session format.
    virtual void audioContextDidStartWithFrameCount(uint32_t frameCount, double sampleRate) = 0;
    // Once per cycle, between the input and the output half. Real-time.
    virtual void audioContextPerformIOCycleWithSampleTime(uint64_t sampleTime) noexcept = 0;
    // The device refused the requested frame count and conversion is off.
    virtual void audioContextDidAdjustFrameCount(HDXAudioContext& context, uint32_t frameCount) = 0;
    // The context stopped delivering IO because the device configuration changed.
    virtual void audioContextDidStopFromConfigChange(HDXAudioContext& context) = 0;

    // A node's state changed (started or stopped).
    virtual void notifyPropertyChanged() = 0;
    // A node's mappings changed: the routing of the running context is rebuilt.
    virtual void updateChannelMap() = 0;
};
