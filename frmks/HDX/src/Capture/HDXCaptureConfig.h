// HDXCaptureConfig: the archivable description of a capture: its channel count, its sources and its uid.
#pragma once

#include "HDXSourceList.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What leaves the process of a capture (players stay behind): play-through
// keeps one per capture it watches, and the daemon client sends its archive
// when a capture is forwarded to the daemon. The channel count is 1 to 1024 on
// every path in (archive, setter), so the count the daemon is told is the
// count a capture runs with. Setters refuse invalid values with an ERROR line
// and keep the old one. A value; not locked.
class HDXCaptureConfig {
public:
    static constexpr uint32_t defaultChannelCount = 2;
    static constexpr uint32_t maximumChannelCount = 1024;

    // Two channels, no sources, a new UUID as uid.
    HDXCaptureConfig();

    // Reads "vn", "channels", "sources", "uid" in that order; the error
    // (HDXErrorDomain) is the first key's that failed.
    [[nodiscard]] static platform::Result<HDXCaptureConfig> initWithArchive(const platform::foundation::Value* archive);
    platform::foundation::Dictionary archive() const { return archiveWithDescriptions(false); }
    // With descriptions, each source is its descriptionForArchive() text: for log lines, it does not read back.
    platform::foundation::Dictionary archiveWithDescriptions(bool descriptions) const;
    // Read back from the own archive, so the copy holds copies of the sources.
    HDXCaptureConfig copy() const;

    static bool isChannelCountValid(uint32_t channelCount) { return channelCount >= 1 && channelCount <= maximumChannelCount; }
    static bool isUIDValid(const platform::foundation::Value* value);

    uint32_t channelCount() const { return m_channelCount; }
    void setChannelCount(uint32_t channelCount);
    const std::vector<HDXSource>& sources() const { return m_sources.sources(); }
    // Refuses a missing list and one HDXSource::areSourcesValid refuses; the
    // records are kept as given (repeated uids are not looked for).
    void setSources(const std::vector<HDXSource>* sources);
    const std::string& uid() const { return m_uid; }
    void setUID(std::string_view uid);

    const HDXSource* sourceForUID(std::string_view uid) const { return m_sources.sourceForUID(uid); }
    // Nothing changes, and nothing is logged, when a source of that uid is present.
    void addSource(const HDXSource& source) { m_sources.addSource(source); }
    void removeSource(std::string_view uid) { m_sources.removeSource(uid); }

private:
    uint32_t m_channelCount = defaultChannelCount;
    HDXSourceList m_sources;
    std::string m_uid;
};
