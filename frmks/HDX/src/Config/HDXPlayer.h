// HDXPlayer: where audio goes: a device, the channels it plays on, its volume, when it runs and its time shift.
#pragma once

#include "HDXChannelMap.h"
#include "HDXDeviceReference.h"

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <string>
#include <string_view>
#include <vector>

class HDXSignatureCoder;

inline constexpr std::string_view HDXRunModeAlways = "always";
inline constexpr std::string_view HDXRunModeWhenActive = "active";
inline constexpr std::string_view HDXRunModeWhenDefault = "default";

// A mutable value like HDXSource: same player when the uids are equal, setters
// refuse invalid values with an ERROR line, not locked. The run mode and the
// sync offset are carried, signed and compared, not acted on here.
class HDXPlayer {
public:
    // The default output device, no channels mapped, full volume, run while active.
    HDXPlayer();

    [[nodiscard]] static platform::Result<HDXPlayer> initWithArchive(const platform::foundation::Value* archive);
    platform::foundation::Dictionary archive() const;

    static bool isUIDValid(const platform::foundation::Value* value);
    static bool isRunModeValid(const platform::foundation::Value* value);
    static bool isPlayerValid(const HDXPlayer* player) { return player != nullptr; }
    static bool arePlayersValid(const std::vector<HDXPlayer>* players) { return players != nullptr; }

    const std::string& uid() const { return m_uid; }
    void setUID(std::string_view uid);
    const HDXChannelMapPtr& channelMap() const { return m_channelMap; }
    const std::vector<HDXChannelMappingPtr>& channelMappings() const { return m_channelMap->mappings(); }
    void setChannelMappings(std::span<const HDXChannelMappingPtr> mappings);
    const HDXDeviceReference& deviceReference() const { return m_deviceReference; }
    void setDeviceReference(const HDXDeviceReference& reference) { m_deviceReference = reference; }
    void setDeviceReference(const platform::foundation::Value* reference);
    double volume() const { return m_volume; }
    void setVolume(double volume);   // Limited to 0..1.
    const std::string& runMode() const { return m_runMode; }
    void setRunMode(std::string_view mode);
    double syncOffset() const { return m_syncOffset; }
    void setSyncOffset(double seconds) { m_syncOffset = seconds; }

    void encodeSignature(HDXSignatureCoder& coder) const;
    std::string signature() const;

    bool isMajorUpdate(const HDXPlayer& other) const;
    bool isMinorUpdate(const HDXPlayer& other) const;

    std::string description() const;
    std::string descriptionForArchive() const;

private:
    std::string body() const;

    std::string m_uid;
    HDXChannelMapPtr m_channelMap;
    HDXDeviceReference m_deviceReference;
    double m_volume = 1.0;
    std::string m_runMode{HDXRunModeWhenActive};
    double m_syncOffset = 0;
};
