// HDXSource: where captured audio comes from: processes, a device, and which of its channels feed which channel.
#pragma once

#include "HDXChannelMap.h"
#include "HDXDeviceReference.h"

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <string>
#include <string_view>
#include <vector>

class HDXSignatureCoder;

inline constexpr std::string_view HDXMutingModeNever = "never";
inline constexpr std::string_view HDXMutingModeAlways = "always";
inline constexpr std::string_view HDXMutingModeCapturing = "capturing";

// A mutable value: a copy is an independent record with the same uid, and two
// records are "the same source" when their uids are equal (no value equality).
// Setters refuse invalid values with an ERROR line and keep the old one. Not
// locked: a holder that keeps a source stores its own copy.
//
// Process references are kept as their texts (JSON objects), sorted ascending
// by their characters; only their "bid" and "n" attributes are read here.
class HDXSource {
public:
    // Every process of the default output device, in stereo, muted while captured.
    HDXSource();

    // Reads an archive; the error (HDXErrorDomain) names the first key that failed.
    [[nodiscard]] static platform::Result<HDXSource> initWithArchive(const platform::foundation::Value* archive);
    platform::foundation::Dictionary archive() const;

    static bool isUIDValid(const platform::foundation::Value* value);
    static bool isMutingModeValid(const platform::foundation::Value* value);
    // A present source; an array whose every element is one (an empty one too).
    static bool isSourceValid(const HDXSource* source) { return source != nullptr; }
    static bool areSourcesValid(const std::vector<HDXSource>* sources) { return sources != nullptr; }

    const std::string& uid() const { return m_uid; }
    void setUID(std::string_view uid);
    const HDXChannelMapPtr& channelMap() const { return m_channelMap; }
    void setChannelMap(const HDXChannelMapPtr& map);
    const std::vector<HDXChannelMappingPtr>& channelMappings() const { return m_channelMap->mappings(); }
    void setChannelMappings(std::span<const HDXChannelMappingPtr> mappings);
    const HDXDeviceReference& deviceReference() const { return m_deviceReference; }
    void setDeviceReference(const HDXDeviceReference& reference) { m_deviceReference = reference; }
    // A stored text must pass the reference's own validity test.
    void setDeviceReference(const platform::foundation::Value* reference);
    double volume() const { return m_volume; }
    void setVolume(double volume);   // Limited to 0..1.
    bool isExclusive() const { return m_exclusive; }
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }
    const std::string& mutingMode() const { return m_mutingMode; }
    void setMutingMode(std::string_view mode);
    const std::vector<std::string>& processReferences() const { return m_processReferences; }
    // An array of reference texts (each a brace-enclosed object), stored sorted.
    void setProcessReferences(const platform::foundation::Value* references);

    // "E[...]" or "I[...]" with the references joined by ",": sources with one
    // matching signature select the same processes.
    std::string processMatchingSignature() const;
    bool isFaceTime() const;
    bool isSystemTap() const;

    void encodeSignature(HDXSignatureCoder& coder) const;
    std::string signature() const;

    // Both compare with a newer version of the same source; other uids are a
    // programming fault.
    bool isMajorUpdate(const HDXSource& other) const;
    bool isMinorUpdate(const HDXSource& other) const;

    std::string description() const;
    std::string descriptionForArchive() const;

private:
    std::string body() const;

    std::string m_uid;
    HDXChannelMapPtr m_channelMap;
    HDXDeviceReference m_deviceReference;
    double m_volume = 1.0;
    bool m_exclusive = true;
    std::string m_mutingMode{HDXMutingModeCapturing};
    std::vector<std::string> m_processReferences;
};
