// HDXTapIOContextConfig: the audio daemon's description of one stream it delivers to a tap.
#pragma once

#include "HDXChannelMap.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HDXDevice;
class HDXProcess;

// Channel count, frame count and rate of the stream, its input channel map,
// the device and processes it comes from, their muting mode, its uid and
// variety. The daemon sends it in 5000 and the tap IO context rewrites the
// frame count and rate to what its IO block sees. The counts and the rate
// reach allocations and resamplers, so they are bounded, not just non-zero.
// Setters refuse invalid values with an ERROR line. A value; not locked.
class HDXTapIOContextConfig {
public:
    static constexpr uint32_t maximumChannelCount = 1024;
    static constexpr uint32_t maximumFrameCount = 16384;
    static constexpr double minimumSampleRate = 1000;
    static constexpr double maximumSampleRate = 768000;

    // Two channels, 512 frames, rate 0 (not yet valid), an empty input map, no processes, no muting mode.
    HDXTapIOContextConfig(std::string uid, std::shared_ptr<HDXDevice> device, std::string variety);

    // Reads "vn", "channels", "map", "device", "frames", "mute", "processes",
    // "rate", "uid", "variety" in that order, resolving the device and the
    // processes; the error (HDXErrorDomain) is the first key's that failed.
    [[nodiscard]] static platform::Result<HDXTapIOContextConfig> initWithArchive(const platform::foundation::Value* archive);
    // All ten keys; nothing while the device or the muting mode is not set.
    std::optional<platform::foundation::Dictionary> archive() const;
    [[nodiscard]] platform::Result<HDXTapIOContextConfig> copy() const;

    static bool isChannelCountValid(uint32_t channelCount) { return channelCount >= 1 && channelCount <= maximumChannelCount; }
    static bool isFrameCountValid(uint32_t frameCount) { return frameCount >= 1 && frameCount <= maximumFrameCount; }
    static bool isSampleRateValid(double sampleRate) { return sampleRate >= minimumSampleRate && sampleRate <= maximumSampleRate; }
    static bool isUIDValid(const platform::foundation::Value* value);
    static bool isChannelMapValid(const HDXChannelMapPtr& map) { return map && map->isInput() && HDXChannelMap::isMapValid(map); }

    uint32_t channelCount() const { return m_channelCount; }
    void setChannelCount(uint32_t channelCount);
    uint32_t frameCount() const { return m_frameCount; }
    void setFrameCount(uint32_t frameCount);
    double sampleRate() const { return m_sampleRate; }
    void setSampleRate(double sampleRate);
    const HDXChannelMapPtr& channelMap() const { return m_channelMap; }
    void setChannelMap(HDXChannelMapPtr channelMap);
    const std::vector<HDXChannelMappingPtr>& channelMappings() const { return m_channelMap->mappings(); }
    // Builds an input map of the mappings.
    void setChannelMappings(const std::vector<HDXChannelMappingPtr>& mappings);
    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    void setDevice(std::shared_ptr<HDXDevice> device) { m_device = std::move(device); }
    const std::vector<std::shared_ptr<HDXProcess>>& processes() const { return m_processes; }
    // Refuses a missing list or one holding a missing process.
    void setProcesses(const std::vector<std::shared_ptr<HDXProcess>>* processes);
    const std::optional<std::string>& mutingMode() const { return m_mutingMode; }
    void setMutingMode(std::string_view mutingMode);
    const std::string& uid() const { return m_uid; }
    const std::string& variety() const { return m_variety; }

private:
    uint32_t m_channelCount = 2;
    uint32_t m_frameCount = 512;
    double m_sampleRate = 0;
    HDXChannelMapPtr m_channelMap;
    std::shared_ptr<HDXDevice> m_device;
    std::vector<std::shared_ptr<HDXProcess>> m_processes;
    std::optional<std::string> m_mutingMode;
    std::string m_uid;
    std::string m_variety;
};
