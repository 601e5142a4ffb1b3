// HDXTapConfig: what a tap of the audio daemon captures and in which format.
#pragma once

#include "HDXPlayer.h"
#include "HDXSourceList.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HDXSignatureCoder;

inline constexpr std::string_view HDXTapVarietyApplication = "application";
inline constexpr std::string_view HDXTapVarietySystem = "system";

// The sources tapped, the players the tap also plays to, its channel count,
// the frame count and rate its IO block sees (0: the daemon's), its priority
// and lead-out at the daemon, a free kind tag, its uid and variety. Setters
// of checked fields refuse invalid values with an ERROR line and keep the old
// one. A value; not locked.
class HDXTapConfig {
public:
    static constexpr uint32_t defaultChannelCount = 2;
    static constexpr uint32_t maximumChannelCount = 1024;
    static constexpr uint32_t defaultFrameCount = 512;
    static constexpr uint32_t minimumFrameCount = 128;
    static constexpr uint32_t maximumFrameCount = 4096;

    // Two channels, 512 frames, no sources or players, a new UUID, "application".
    HDXTapConfig();

    // Reads "vn", "channels", "frames", "leadout", "players", "priority",
    // "rate", "sources", "type", "uid", "variety" in that order; the error
    // (HDXErrorDomain) is the first key's that failed.
    [[nodiscard]] static platform::Result<HDXTapConfig> initWithArchive(const platform::foundation::Value* archive);
    platform::foundation::Dictionary archive() const { return archiveWithDescriptions(false); }
    // With descriptions, players and sources are their descriptionForArchive() texts (for log lines).
    platform::foundation::Dictionary archiveWithDescriptions(bool descriptions) const;
    // Every field but the type, in a fixed order.
    std::string signature() const;
    void encodeSignature(HDXSignatureCoder& coder) const;
    HDXTapConfig copy() const;

    static bool isChannelCountValid(uint32_t channelCount) { return channelCount >= 1 && channelCount <= maximumChannelCount; }
    static bool isFrameCountValid(uint32_t frameCount)
    {
        return frameCount == 0 || (frameCount >= minimumFrameCount && frameCount <= maximumFrameCount);
    }
    static bool isUIDValid(const platform::foundation::Value* value);
    static bool isVarietyValid(const platform::foundation::Value* value);
    static bool isVarietyValid(std::string_view variety);

    const std::optional<std::string>& type() const { return m_type; }
    void setType(std::optional<std::string> type) { m_type = std::move(type); }
    uint32_t channelCount() const { return m_channelCount; }
    void setChannelCount(uint32_t channelCount);
    uint32_t frameCount() const { return m_frameCount; }
    void setFrameCount(uint32_t frameCount);
    int32_t priority() const { return m_priority; }
    void setPriority(int32_t priority) { m_priority = priority; }
    double leadout() const { return m_leadout; }
    void setLeadout(double leadout) { m_leadout = leadout; }
    const std::vector<HDXPlayer>& players() const { return m_players; }
    void setPlayers(std::vector<HDXPlayer> players) { m_players = std::move(players); }
    double sampleRate() const { return m_sampleRate; }
    void setSampleRate(double sampleRate) { m_sampleRate = sampleRate; }
    const std::vector<HDXSource>& sources() const { return m_sources.sources(); }
    void setSources(const std::vector<HDXSource>* sources) { m_sources.setSources(sources); }
    const std::string& uid() const { return m_uid; }
    void setUID(std::string_view uid);
    const std::string& variety() const { return m_variety; }
    void setVariety(std::string_view variety);

    // Players and sources are told apart by uid: adding one whose uid is present changes nothing.
    void addPlayer(const HDXPlayer& player);
    void removePlayer(std::string_view uid);
    const HDXPlayer* playerForUID(std::string_view uid) const;
    void addSource(const HDXSource& source) { m_sources.addSource(source); }
    void removeSource(std::string_view uid) { m_sources.removeSource(uid); }
    const HDXSource* sourceForUID(std::string_view uid) const { return m_sources.sourceForUID(uid); }

private:
    std::optional<std::string> m_type;
    uint32_t m_channelCount = defaultChannelCount;
    uint32_t m_frameCount = defaultFrameCount;
    int32_t m_priority = 0;
    double m_leadout = 0;
    std::vector<HDXPlayer> m_players;
    double m_sampleRate = 0;
    HDXSourceList m_sources;
    std::string m_uid;
    std::string m_variety {HDXTapVarietyApplication};
};
