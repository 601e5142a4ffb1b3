// TNAudioPlayerRunner: what the buffer player needs of the session runner that drives its device.
#pragma once

#include "HDXDeviceNode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class HDXDevice;
class HDXDispatchQueue;

// The runner runs real-time IO for the devices added to it on its own serial
// queue. addDevice() and removeDevice() work synchronously on that queue and
// must not be called from it; start() starts IO at once (synchronously when
// called elsewhere); stop() stops it (asynchronously when called on the
// queue). The device library's session runner is the production one.
class TNAudioPlayerRunner {
public:
    virtual ~TNAudioPlayerRunner() = default;

    virtual std::shared_ptr<HDXDispatchQueue> queue() const = 0;
    virtual void setFrameCount(uint32_t frameCount) = 0;
    virtual void setSampleRate(double sampleRate) = 0;
    // Nothing for a missing device or block.
    virtual HDXDeviceNodePtr addDevice(const std::shared_ptr<HDXDevice>& device, uint32_t channelCount,
        std::optional<std::vector<HDXChannelMappingPtr>> channelMappings, HDXDeviceNodeIOBlock ioblock) = 0;
    // A node the runner does not hold, or none, is ignored.
    virtual void removeDevice(const HDXDeviceNodePtr& node) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};
