// HDXVirtualDeviceConfig: the description of one virtual audio device that the audio daemon hosts.
#pragma once

#include "HDXPlayer.h"
#include "HDXSource.h"

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HDXSignatureCoder;
class HDXVirtualDeviceConfig;

inline constexpr std::string_view HDXVirtualDeviceChannelCountKey = "channel-count";
inline constexpr std::string_view HDXVirtualDeviceChannelNamesKey = "channel-names";
inline constexpr std::string_view HDXVirtualDeviceGraphKey = "graph";
inline constexpr std::string_view HDXVirtualDeviceHiddenKey = "hidden";
inline constexpr std::string_view HDXVirtualDeviceIconKey = "icon";
inline constexpr std::string_view HDXVirtualDeviceLatencyModeKey = "latency-mode";
inline constexpr std::string_view HDXVirtualDeviceWirefoldVersionKey = "wirefold-version";
inline constexpr std::string_view HDXVirtualDeviceManagedKey = "managed";
inline constexpr std::string_view HDXVirtualDeviceNameKey = "name";
inline constexpr std::string_view HDXVirtualDeviceNotifyAgentIDKey = "notify-agent";
inline constexpr std::string_view HDXVirtualDeviceNotifyAgentPathHintKey = "notify-agent-path-hint";
inline constexpr std::string_view HDXVirtualDeviceOwnerProcessIDKey = "owner";
inline constexpr std::string_view HDXVirtualDevicePlayersKey = "players";
inline constexpr std::string_view HDXVirtualDeviceReportedLatencyKey = "reported-latency";
inline constexpr std::string_view HDXVirtualDeviceSampleRateKey = "sample-rate";
inline constexpr std::string_view HDXVirtualDeviceSourcesKey = "sources";
inline constexpr std::string_view HDXVirtualDeviceUIDKey = "uid";
inline constexpr std::string_view HDXVirtualDeviceVolumeLockedKey = "volume-locked";
inline constexpr std::string_view HDXVirtualDeviceVolumeNonAttenuatingKey = "volume-non-attenuating";
inline constexpr std::string_view HDXVirtualDeviceLatencyModeLow = "low";
inline constexpr std::string_view HDXVirtualDeviceLatencyModeMedium = "medium";
inline constexpr std::string_view HDXVirtualDeviceLatencyModeHigh = "high";

// A class that reads configurations: its name, the class it derives from (none
// for the base) and how to make an empty instance of it. The graph framework
// registers its own; the base class is HDXVirtualDeviceConfig::configClass().
struct HDXVirtualDeviceConfigClass {
    std::string name;
    const HDXVirtualDeviceConfigClass* superclass = nullptr;
    std::function<std::shared_ptr<HDXVirtualDeviceConfig>()> alloc;

    bool isSubclassOf(const HDXVirtualDeviceConfigClass& other) const;
    const std::string& description() const { return name; }
};

// A mutable value behind a shared pointer, so that a subclass's instances copy
// as that subclass. Two configurations are compared by signature(), which
// other processes may compare too: its field order is fixed. Setters refuse
// an invalid value with an ERROR line and keep the old one. No lock: one
// thread at a time.
class HDXVirtualDeviceConfig : public std::enable_shared_from_this<HDXVirtualDeviceConfig> {
protected:
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Class = HDXVirtualDeviceConfigClass;

    // The defaults: 2 input channels, 48 kHz, low latency, a new random UID,
    // the name "ORB Virtual Audio".
    static std::shared_ptr<HDXVirtualDeviceConfig> create();
    // An archive read into a new base-class instance.
    [[nodiscard]] static platform::Result<std::shared_ptr<HDXVirtualDeviceConfig>> fromArchive(
        const platform::foundation::Value* archive);
    // Logs the error's text at ERROR and yields nothing when the archive does not read.
    static std::shared_ptr<HDXVirtualDeviceConfig> fromArchiveLogging(const platform::foundation::Value* archive);

    // An empty instance, every field in its zero state, for initWithArchive().
    explicit HDXVirtualDeviceConfig(PassKey);
    virtual ~HDXVirtualDeviceConfig() = default;

    static const Class& configClass();
    virtual const Class& instanceClass() const { return configClass(); }

    // Class lookup by name, for classes of frameworks this library does not
    // link ("WLVirtualDevice"). Empty by default: every name is "not available".
    static void setClassLookup(std::function<const Class*(std::string_view name)> lookup);
    static const Class* classNamed(std::string_view name);

    // The empty instance that must read `archive`: of `receiver` without a
    // "graph" key; with one, of `graphClass` when that derives from `receiver`,
    // nothing when no class is given or it does not derive (logged). An absent
    // archive is a programming fault.
    static std::shared_ptr<HDXVirtualDeviceConfig> allocFromArchive(const platform::foundation::Dictionary* archive,
        const Class* graphClass, const Class& receiver = configClass());

    // Class operations of the base class.
    static uint32_t defaultChannelCount() { return 2; }
    static uint32_t maximumChannelCount() { return 64; }
    static bool isChannelCountValid(uint32_t count) { return count <= maximumChannelCount(); }
    static bool areChannelNamesValid(const platform::foundation::Value* names);
    static bool isDeviceUIDValid(const platform::foundation::Value* uid);
    static bool isLatencyModeValid(const platform::foundation::Value* mode);
    static bool isNameValid(const platform::foundation::Value* name);
    static bool isReportedLatencyValid(double latency) { return latency >= 0; }   // NaN fails.
    static bool isReportedLatenciesValid(const platform::foundation::Value* latencies);
    static bool isWirefoldDeviceUID(std::string_view uid);
    static double defaultSampleRate() { return 48000.0; }
    static const std::vector<double>& supportedSampleRates();
    static double closestSupportedSampleRate(double rate) { return closestSupportedSampleRate(rate, nullptr); }
    // The first rate of the list (its own order) at or above `rate`, else the
    // last; 0 for an empty list. A rate of 0 asks for the default rate.
    static double closestSupportedSampleRate(double rate, const std::vector<double>* rates);
    static std::string clockDeviceNameForSampleRate(double rate);
    static std::string clockDeviceUIDForSampleRate(double rate);
    static bool isClockDeviceUID(std::string_view uid);

    // Reads an archive into this empty instance; keys are checked in a fixed
    // order and the first that fails gives the error (HDXErrorDomain).
    [[nodiscard]] platform::Result<void> initWithArchive(const platform::foundation::Value* archive);
    // A new instance of this one's class read from archive(); nothing (logged)
    // when the archive does not read back.
    std::shared_ptr<HDXVirtualDeviceConfig> copy() const;

    platform::foundation::Dictionary archive() const;
    // With descriptions: the readable form for logs.
    platform::foundation::Dictionary archiveWithDescriptions(bool descriptions) const;
    std::string signature() const;
    void encodeSignature(HDXSignatureCoder& coder) const;
    std::string description() const;

    // Scopes are the input and output scope codes; others are refused.
    platform::foundation::Array channelCounts() const;
    uint32_t channelCount(AudioObjectPropertyScope scope) const;
    void setChannelCount(uint32_t count, AudioObjectPropertyScope scope);
    platform::foundation::Array channelNames() const;
    platform::foundation::Dictionary channelNames(AudioObjectPropertyScope scope) const;
    // Channel number (number) to name (string); nothing stores the empty dictionary.
    void setChannelNames(const platform::foundation::Value* names, AudioObjectPropertyScope scope);
    double reportedLatency(AudioObjectPropertyScope scope) const;
    void setReportedLatency(double seconds, AudioObjectPropertyScope scope);
    const platform::foundation::Array& reportedLatencies() const { return m_reportedLatencies; }

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    bool isManaged() const { return m_managed; }
    void setManaged(bool managed) { m_managed = managed; }
    bool isVolumeLocked() const { return m_volumeLocked; }
    void setVolumeLocked(bool locked) { m_volumeLocked = locked; }
    bool isVolumeNonAttenuating() const { return m_volumeNonAttenuating; }
    void setVolumeNonAttenuating(bool nonAttenuating) { m_volumeNonAttenuating = nonAttenuating; }
    const std::optional<platform::foundation::Value>& ownerProcessID() const { return m_ownerProcessID; }
    const std::string& deviceUID() const { return m_deviceUID; }
    void setDeviceUID(std::string_view uid);
    const std::optional<platform::foundation::Data>& icon() const { return m_icon; }
    void setIcon(const platform::foundation::Value* icon);   // Data, or nothing.
    const std::string& latencyMode() const { return m_latencyMode; }
    void setLatencyMode(std::string_view mode);
    const std::optional<platform::foundation::Value>& wirefoldVersion() const { return m_wirefoldVersion; }
    void setWirefoldVersion(const platform::foundation::Value* version);   // A number, or nothing.
    const std::string& name() const { return m_name; }
    void setName(std::string_view name);
    const std::optional<std::string>& notifyAgentID() const { return m_notifyAgentID; }
    void setNotifyAgentID(const platform::foundation::Value* identifier);   // A string, or nothing.
    const std::optional<std::string>& notifyAgentPathHint() const { return m_notifyAgentPathHint; }
    void setNotifyAgentPathHint(const platform::foundation::Value* hint);   // A string, or nothing.
    double sampleRate() const { return m_sampleRate; }
    void setSampleRate(double rate) { m_sampleRate = rate; }
    bool isWirefoldDevice() const { return isWirefoldDeviceUID(m_deviceUID); }

    const std::vector<HDXPlayer>& players() const { return m_players; }
    void setPlayers(const std::vector<HDXPlayer>* players);   // Nothing is refused.
    // Appends unless a player with that uid is there already.
    void addPlayer(const HDXPlayer& player);
    void removePlayer(std::string_view uid);
    const HDXPlayer* playerForUID(std::string_view uid) const;
    const std::vector<HDXSource>& sources() const { return m_sources; }
    void setSources(const std::vector<HDXSource>* sources);
    void addSource(const HDXSource& source);
    void removeSource(std::string_view uid);
    const HDXSource* sourceForUID(std::string_view uid) const;

protected:
    // How the reader builds elements; a subclass may read its own.
    [[nodiscard]] virtual platform::Result<HDXPlayer> playerWithArchive(const platform::foundation::Value& archive) const;
    [[nodiscard]] virtual platform::Result<HDXSource> sourceWithArchive(const platform::foundation::Value& archive) const;

    // The class operations as this instance's class answers them.
    virtual uint32_t classDefaultChannelCount() const { return defaultChannelCount(); }
    virtual bool classIsChannelCountValid(uint32_t count) const { return isChannelCountValid(count); }
    virtual bool classAreChannelNamesValid(const platform::foundation::Value* names) const { return areChannelNamesValid(names); }
    virtual bool classIsDeviceUIDValid(const platform::foundation::Value* uid) const { return isDeviceUIDValid(uid); }
    virtual bool classIsLatencyModeValid(const platform::foundation::Value* mode) const { return isLatencyModeValid(mode); }
    virtual bool classIsNameValid(const platform::foundation::Value* name) const { return isNameValid(name); }
    virtual bool classIsReportedLatenciesValid(const platform::foundation::Value* latencies) const
    {
        return isReportedLatenciesValid(latencies);
    }
    virtual double classDefaultSampleRate() const { return defaultSampleRate(); }

    // Sets the defaults of create().
    void initDefaults();

private:
    std::array<uint32_t, 2> m_channelCounts{0, 0};
    std::array<platform::foundation::Dictionary, 2> m_channelNames;
    bool m_hidden = false;
    bool m_managed = false;
    bool m_volumeLocked = false;
    bool m_volumeNonAttenuating = false;
    std::optional<platform::foundation::Value> m_ownerProcessID;
    std::string m_deviceUID;
    std::optional<platform::foundation::Data> m_icon;
    std::string m_latencyMode;
    std::optional<platform::foundation::Value> m_wirefoldVersion;
    std::string m_name;
    std::optional<std::string> m_notifyAgentID;
    std::optional<std::string> m_notifyAgentPathHint;
    std::vector<HDXPlayer> m_players;
    platform::foundation::Array m_reportedLatencies{platform::foundation::Value(0.0), platform::foundation::Value(0.0)};
    double m_sampleRate = 0;
    std::vector<HDXSource> m_sources;
};
