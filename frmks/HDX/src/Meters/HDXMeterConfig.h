// HDXMeterConfig: the description of a level meter that the audio daemon computes.
#pragma once

#include "HDXSourceList.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view HDXMeterVarietyApplication = "application";
inline constexpr std::string_view HDXMeterVarietySystem = "system";
inline constexpr std::string_view HDXMeterVarietyVAD = "vad";

// Channel count, falloff, sources, uid and variety. The falloff goes to the
// daemon, which applies it; nothing here uses it. Two configurations with
// equal signatures describe the same meter. Setters refuse invalid values
// with an ERROR line and keep the old one. A value; not locked.
class HDXMeterConfig {
public:
    static constexpr uint32_t defaultChannelCount = 2;
    static constexpr uint32_t maximumChannelCount = 1024;
    static constexpr double defaultFalloff = 20.0;

    // Two channels, falloff 20, no sources, a new UUID as uid, variety "vad".
    HDXMeterConfig();

    // Reads "vn", "channel-count", "falloff", "sources", "uid", "variety" in
    // that order; the error (HDXErrorDomain) is the first key's that failed.
    [[nodiscard]] static platform::Result<HDXMeterConfig> initWithArchive(const platform::foundation::Value* archive);
    platform::foundation::Dictionary archive() const { return archiveWithDescriptions(false); }
    // With descriptions, each source is its descriptionForArchive() text: for log lines, it does not read back.
    platform::foundation::Dictionary archiveWithDescriptions(bool descriptions) const;
    // The key-path description of the archive: the order of keys does not matter.
    std::string signature() const;
    // Read back from the own archive, so the copy holds copies of the sources.
    HDXMeterConfig copy() const;

    static bool isChannelCountValid(uint32_t channelCount) { return channelCount <= maximumChannelCount; }
    static bool isFalloffValid(double falloff) { return falloff > 0; }
    static bool isUIDValid(const platform::foundation::Value* value);
    static bool isVarietyValid(const platform::foundation::Value* value);

    uint32_t channelCount() const { return m_channelCount; }
    void setChannelCount(uint32_t channelCount);
    double falloff() const { return m_falloff; }
    void setFalloff(double falloff);
    const std::vector<HDXSource>& sources() const { return m_sources.sources(); }
    void setSources(const std::vector<HDXSource>* sources);
    const std::string& uid() const { return m_uid; }
    void setUID(std::string_view uid);
    const std::string& variety() const { return m_variety; }
    void setVariety(std::string_view variety);

    const HDXSource* sourceForUID(std::string_view uid) const { return m_sources.sourceForUID(uid); }
    // Nothing changes when a source of that uid is present.
    void addSource(const HDXSource& source) { m_sources.addSource(source); }
    void removeSource(std::string_view uid) { m_sources.removeSource(uid); }

private:
    uint32_t m_channelCount = defaultChannelCount;
    double m_falloff = defaultFalloff;
    HDXSourceList m_sources;
    std::string m_uid;
    std::string m_variety{HDXMeterVarietyVAD};
};
