// HDXVirtualDeviceConfig: the description of one virtual audio device that the audio daemon hosts.
#include "HDXVirtualDeviceConfig.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/UUID.h"

#include "HDXError.h"
#include "HDXPropertyAddress.h"
#include "HDXSignatureCoder.h"
#include "NSData+HDX.h"
#include "NSDictionary+HDX.h"
#include "NSObject+HDX.h"
#include "ZLDebug.h"

using platform::Error;
using platform::Result;
using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

std::mutex s_lookupMutex;
std::function<const HDXVirtualDeviceConfigClass*(std::string_view)> s_lookup;   // Guarded by s_lookupMutex.

// The scope's index, 0 input or 1 output; nothing for any other scope.
std::optional<size_t> scopeIndex(AudioObjectPropertyScope scope)
{
    int32_t index = HDXPropertyAddress::indexForScope(scope);
    if (index != 0 && index != 1)
        return std::nullopt;
    return size_t(index);
}

// A channel count as an archive holds it: a number whose integer value is
// taken; nothing for a value that is no number or lies outside 32 bits.
std::optional<uint32_t> channelCountOf(const Value& value)
{
    if (!hdx_isKindOfNumber(&value))
        return std::nullopt;
    auto integer = value.integerValue();
    if (!integer || *integer < 0 || *integer > int64_t(UINT32_MAX))
        return std::nullopt;
    return uint32_t(*integer);
}

// Channel-name keys in ascending order, for the signature.
std::vector<Dictionary::Entry> sortedNames(const Dictionary& names)
{
    std::vector<Dictionary::Entry> entries(names.begin(), names.end());
    std::stable_sort(entries.begin(), entries.end(),
        [](const Dictionary::Entry& a, const Dictionary::Entry& b) { return a.key.compare(b.key) < 0; });
    return entries;
}

// Players and sources are kept in order of addition and found by uid.
template<typename Item>
typename std::vector<Item>::const_iterator findUID(const std::vector<Item>& items, std::string_view uid)
{
    return std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.uid() == uid; });
}

// Records with one UID are one record: every copy of it goes, not just the first.
template<typename Item>
void removeUID(std::vector<Item>& items, std::string_view uid)
{
    std::erase_if(items, [&](const Item& item) { return item.uid() == uid; });
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            text += separator;
        text += parts[i];
    }
    return text;
}

} // namespace

bool HDXVirtualDeviceConfigClass::isSubclassOf(const HDXVirtualDeviceConfigClass& other) const
{
    for (const HDXVirtualDeviceConfigClass* cls = this; cls; cls = cls->superclass) {
        if (cls == &other)
            return true;
    }
    return false;
}

const HDXVirtualDeviceConfig::Class& HDXVirtualDeviceConfig::configClass()
{
    static const Class s_class{"HDXVirtualDeviceConfig", nullptr,
        [] { return std::make_shared<HDXVirtualDeviceConfig>(PassKey()); }};
    return s_class;
}

void HDXVirtualDeviceConfig::setClassLookup(std::function<const Class*(std::string_view name)> lookup)
{
    std::lock_guard lock(s_lookupMutex);
    s_lookup = std::move(lookup);
}

const HDXVirtualDeviceConfig::Class* HDXVirtualDeviceConfig::classNamed(std::string_view name)
{
    std::lock_guard lock(s_lookupMutex);
    return s_lookup ? s_lookup(name) : nullptr;
}

HDXVirtualDeviceConfig::HDXVirtualDeviceConfig(PassKey) { }

std::shared_ptr<HDXVirtualDeviceConfig> HDXVirtualDeviceConfig::create()
{
    auto config = std::make_shared<HDXVirtualDeviceConfig>(PassKey());
    config->initDefaults();
    return config;
}

void HDXVirtualDeviceConfig::initDefaults()
{
    m_channelCounts = {classDefaultChannelCount(), 0};
    m_channelNames = {Dictionary(), Dictionary()};
    m_hidden = m_managed = m_volumeLocked = m_volumeNonAttenuating = false;
    m_ownerProcessID.reset();
    m_deviceUID = platform::foundation::UUID::random().uuidString();
    m_icon.reset();
    m_latencyMode = std::string(HDXVirtualDeviceLatencyModeLow);
    m_wirefoldVersion.reset();
    m_name = "ORB Virtual Audio";
    m_notifyAgentID.reset();
    m_notifyAgentPathHint.reset();
    m_players.clear();
    m_reportedLatencies = Array{Value(0.0), Value(0.0)};
    m_sampleRate = classDefaultSampleRate();
    m_sources.clear();
}

Result<std::shared_ptr<HDXVirtualDeviceConfig>> HDXVirtualDeviceConfig::fromArchive(const Value* archive)
{
    auto config = std::make_shared<HDXVirtualDeviceConfig>(PassKey());
    auto read = config->initWithArchive(archive);
    if (!read)
        return read.error();
    return config;
}

std::shared_ptr<HDXVirtualDeviceConfig> HDXVirtualDeviceConfig::fromArchiveLogging(const Value* archive)
{
    auto config = fromArchive(archive);
    if (!config) {
        ZLLogf(ZLLogLevelError, "%@\n", config.error().message);
        return nullptr;
    }
    return config.value();
}

std::shared_ptr<HDXVirtualDeviceConfig> HDXVirtualDeviceConfig::allocFromArchive(const Dictionary* archive,
    const Class* graphClass, const Class& receiver)
{
    platform::check(archive != nullptr, "a configuration class is chosen for an archive");
    if (!archive->contains(HDXVirtualDeviceGraphKey))
        return receiver.alloc();
    if (!graphClass)
        return nullptr;
    auto instance = graphClass->alloc();
    if (!instance || !graphClass->isSubclassOf(receiver)) {
        // The line is the one this check has always named; log readers match on it.
        constexpr unsigned kClassCheckLine = 178;
        ZLLogf(ZLLogLevelError, "Check failed: [obj isKindOfClass:self]  %s:%u  %@ vs %@\n", ZLLogPath(__FILE__),
            kClassCheckLine,
            platform::foundation::format("<%@: %p>", graphClass->name, static_cast<const void*>(instance.get())),
            receiver.name);
        return nullptr;
    }
    return instance;
}

bool HDXVirtualDeviceConfig::areChannelNamesValid(const Value* names)
{
    if (!hdx_isKindOfDictionary(names))
        return false;
    for (const auto& entry : *names->dictionary()) {
        if (!hdx_isKindOfNumber(&entry.key) || !hdx_isKindOfString(&entry.value))
            return false;
    }
    return true;
}

bool HDXVirtualDeviceConfig::isDeviceUIDValid(const Value* uid)
{
    return hdx_isKindOfString(uid) && !uid->string()->empty();
}

bool HDXVirtualDeviceConfig::isLatencyModeValid(const Value* mode)
{
    if (!hdx_isKindOfString(mode))
        return false;
    const std::string& text = *mode->string();
    return text == HDXVirtualDeviceLatencyModeLow || text == HDXVirtualDeviceLatencyModeMedium
        || text == HDXVirtualDeviceLatencyModeHigh;
}

bool HDXVirtualDeviceConfig::isNameValid(const Value* name)
{
    return hdx_isKindOfString(name);
}

bool HDXVirtualDeviceConfig::isReportedLatenciesValid(const Value* latencies)
{
    if (!hdx_isKindOfArray(latencies) || latencies->array()->size() != 2)
        return false;
    for (const Value& latency : *latencies->array()) {
        if (!hdx_isKindOfNumber(&latency) || !isReportedLatencyValid(latency.doubleValue().value_or(NAN)))
            return false;
    }
    return true;
}

bool HDXVirtualDeviceConfig::isWirefoldDeviceUID(std::string_view uid)
{
    return uid.starts_with("com.velmora.Wirefold:");
}

const std::vector<double>& HDXVirtualDeviceConfig::supportedSampleRates()
{
    static const std::vector<double> s_rates{44100, 48000, 88200, 96000, 176400, 192000};
    return s_rates;
}

double HDXVirtualDeviceConfig::closestSupportedSampleRate(double rate, const std::vector<double>* rates)
{
    if (rate == 0)
        rate = defaultSampleRate();
    const std::vector<double>& list = rates ? *rates : supportedSampleRates();
    for (double candidate : list) {
        if (candidate >= rate)
            return candidate;
    }
    return list.empty() ? 0 : list.back();
}

std::string HDXVirtualDeviceConfig::clockDeviceNameForSampleRate(double rate)
{
    return platform::foundation::format("IOAudioClock:%lu", static_cast<unsigned long>(closestSupportedSampleRate(rate)));
}

std::string HDXVirtualDeviceConfig::clockDeviceUIDForSampleRate(double rate)
{
    return platform::foundation::format("com.velmora.ORB:%@", clockDeviceNameForSampleRate(rate));
}

bool HDXVirtualDeviceConfig::isClockDeviceUID(std::string_view uid)
{
    return uid.starts_with("com.velmora.ORB:IOAudioClock:");
}

Result<void> HDXVirtualDeviceConfig::initWithArchive(const Value* archive)
{
    if (!hdx_isKindOfDictionary(archive))
        return hdx_errorWithString("archive not valid");
    const Dictionary& dictionary = *archive->dictionary();
    auto find = [&](std::string_view key) { return dictionary.find(key); };

    {
        const Value* counts = find(HDXVirtualDeviceChannelCountKey);
        std::optional<uint32_t> input, output;
        if (hdx_isKindOfArray(counts) && counts->array()->size() == 2) {
            input = channelCountOf((*counts->array())[0]);
            output = channelCountOf((*counts->array())[1]);
        }
        if (!input || !output || !classIsChannelCountValid(*input) || !classIsChannelCountValid(*output)
            || (*input == 0 && *output == 0))
            return hdx_errorWithString("channel count not valid");
        m_channelCounts = {*input, *output};
    }

    m_channelNames = {Dictionary(), Dictionary()};
    if (const Value* names = find(HDXVirtualDeviceChannelNamesKey)) {
        if (!hdx_isKindOfArray(names) || names->array()->size() != 2)
            return hdx_errorWithString("channel names not valid");
        for (size_t index = 0; index < 2; ++index) {
            const Value& element = (*names->array())[index];
            if (!hdx_isKindOfData(&element))
                return hdx_errorWithString("channel names not valid");
            auto decoded = hdx_unarchiveDictionary(element.data()->bytes());
            if (!decoded)
                return hdx_errorWithString("channel names not valid");
            Value decodedValue(decoded.value());
            if (!classAreChannelNamesValid(&decodedValue))
                return hdx_errorWithString("channel names not valid");
            m_channelNames[index] = decoded.value();
        }
    }

    const Value* uid = find(HDXVirtualDeviceUIDKey);
    if (!classIsDeviceUIDValid(uid))
        return hdx_errorWithString("UID not valid");
    m_deviceUID = *uid->string();

    const Value* hidden = find(HDXVirtualDeviceHiddenKey);
    if (!hdx_isKindOfNumber(hidden))
        return hdx_errorWithString("hidden not valid");
    m_hidden = hidden->boolValue().value_or(false);

    m_volumeLocked = false;
    if (const Value* locked = find(HDXVirtualDeviceVolumeLockedKey)) {
        if (!hdx_isKindOfNumber(locked))
            return hdx_errorWithString("volume locked not valid");
        m_volumeLocked = locked->boolValue().value_or(false);
    }

    m_volumeNonAttenuating = false;
    if (const Value* nonAttenuating = find(HDXVirtualDeviceVolumeNonAttenuatingKey)) {
        if (!hdx_isKindOfNumber(nonAttenuating))
            return hdx_errorWithString("volume non-attenuating not valid");
        m_volumeNonAttenuating = nonAttenuating->boolValue().value_or(false);
    }

    m_icon.reset();
    if (const Value* icon = find(HDXVirtualDeviceIconKey)) {
        if (!hdx_isKindOfData(icon))
            return hdx_errorWithString("icon not valid");
        m_icon = *icon->data();
    }

    const Value* latencyMode = find(HDXVirtualDeviceLatencyModeKey);
    if (!classIsLatencyModeValid(latencyMode))
        return hdx_errorWithString("latency mode not valid");
    m_latencyMode = *latencyMode->string();

    m_wirefoldVersion.reset();
    if (const Value* version = find(HDXVirtualDeviceWirefoldVersionKey)) {
        if (!hdx_isKindOfNumber(version))
            return hdx_errorWithString("Wirefold version not valid");
        m_wirefoldVersion = *version;
    }

    const Value* managed = find(HDXVirtualDeviceManagedKey);
    if (!hdx_isKindOfNumber(managed))
        return hdx_errorWithString("managed not valid");
    m_managed = managed->boolValue().value_or(false);

    const Value* name = find(HDXVirtualDeviceNameKey);
    if (!classIsNameValid(name))
        return hdx_errorWithString("name not valid");
    m_name = *name->string();

    m_notifyAgentID.reset();
    if (const Value* agent = find(HDXVirtualDeviceNotifyAgentIDKey)) {
        if (!hdx_isKindOfString(agent))
            return hdx_errorWithString("notify agent not valid");
        m_notifyAgentID = *agent->string();
    }

    m_notifyAgentPathHint.reset();
    if (const Value* hint = find(HDXVirtualDeviceNotifyAgentPathHintKey)) {
        if (!hdx_isKindOfString(hint))
            return hdx_errorWithString("notify agent path hint not valid");
        m_notifyAgentPathHint = *hint->string();
    }

    m_players.clear();
    if (const Value* players = find(HDXVirtualDevicePlayersKey)) {
        if (!hdx_isKindOfArray(players))
            return hdx_errorWithString("players not valid");
        std::vector<HDXPlayer> read;
        for (const Value& element : *players->array()) {
            auto player = playerWithArchive(element);
            if (!player)
                return player.error();
            read.push_back(std::move(player.value()));
        }
        m_players = std::move(read);
    }

    m_reportedLatencies = Array{Value(0.0), Value(0.0)};
    if (const Value* latencies = find(HDXVirtualDeviceReportedLatencyKey)) {
        if (!classIsReportedLatenciesValid(latencies))
            return hdx_errorWithString("reported latencies not valid");
        m_reportedLatencies = *latencies->array();
    }

    const Value* rate = find(HDXVirtualDeviceSampleRateKey);
    if (!hdx_isKindOfNumber(rate))
        return hdx_errorWithString("sample rate not valid");
    m_sampleRate = rate->doubleValue().value_or(0);

    m_sources.clear();
    if (const Value* sources = find(HDXVirtualDeviceSourcesKey)) {
        if (!hdx_isKindOfArray(sources))
            return hdx_errorWithString("sources not valid");
        std::vector<HDXSource> read;
        for (const Value& element : *sources->array()) {
            auto source = sourceWithArchive(element);
            if (!source)
                return source.error();
            read.push_back(std::move(source.value()));
        }
        m_sources = std::move(read);
    }

    m_ownerProcessID.reset();
    if (const Value* owner = find(HDXVirtualDeviceOwnerProcessIDKey)) {
        if (!hdx_isKindOfNumber(owner))
            return hdx_errorWithString("owner process ID not valid");
        m_ownerProcessID = *owner;
    }
    return {};
}

Result<HDXPlayer> HDXVirtualDeviceConfig::playerWithArchive(const Value& archive) const
{
    return HDXPlayer::initWithArchive(&archive);
}

Result<HDXSource> HDXVirtualDeviceConfig::sourceWithArchive(const Value& archive) const
{
    return HDXSource::initWithArchive(&archive);
}

std::shared_ptr<HDXVirtualDeviceConfig> HDXVirtualDeviceConfig::copy() const
{
    auto instance = instanceClass().alloc();
    Value archived(archive());
    // A configuration whose archive does not read back has no copy; that is
    // an answer, not an error to log.
    if (!instance->initWithArchive(&archived))
        return nullptr;
    return instance;
}

Dictionary HDXVirtualDeviceConfig::archive() const
{
    Dictionary archive;
    archive.set(Value(HDXVirtualDeviceChannelCountKey), Value(Array{Value(m_channelCounts[0]), Value(m_channelCounts[1])}));
    if (!m_channelNames[0].empty() || !m_channelNames[1].empty()) {
        auto input = hdx_archiveData(m_channelNames[0]);
        auto output = hdx_archiveData(m_channelNames[1]);
        if (input && output)
            archive.set(Value(HDXVirtualDeviceChannelNamesKey), Value(Array{Value(input.value()), Value(output.value())}));
    }
    archive.set(Value(HDXVirtualDeviceUIDKey), Value(m_deviceUID));
    archive.set(Value(HDXVirtualDeviceHiddenKey), Value(m_hidden));
    if (m_volumeLocked)
        archive.set(Value(HDXVirtualDeviceVolumeLockedKey), Value(true));
    if (m_volumeNonAttenuating)
        archive.set(Value(HDXVirtualDeviceVolumeNonAttenuatingKey), Value(true));
    if (m_icon)
        archive.set(Value(HDXVirtualDeviceIconKey), Value(*m_icon));
    archive.set(Value(HDXVirtualDeviceLatencyModeKey), Value(m_latencyMode));
    if (m_wirefoldVersion)
        archive.set(Value(HDXVirtualDeviceWirefoldVersionKey), *m_wirefoldVersion);
    archive.set(Value(HDXVirtualDeviceManagedKey), Value(m_managed));
    archive.set(Value(HDXVirtualDeviceNameKey), Value(m_name));
    if (m_notifyAgentID)
        archive.set(Value(HDXVirtualDeviceNotifyAgentIDKey), Value(*m_notifyAgentID));
    if (m_notifyAgentPathHint)
        archive.set(Value(HDXVirtualDeviceNotifyAgentPathHintKey), Value(*m_notifyAgentPathHint));
    if (!m_players.empty()) {
        Array players;
        for (const auto& player : m_players)
            players.append(Value(player.archive()));
        archive.set(Value(HDXVirtualDevicePlayersKey), Value(players));
    }
    archive.set(Value(HDXVirtualDeviceReportedLatencyKey), Value(m_reportedLatencies));
    archive.set(Value(HDXVirtualDeviceSampleRateKey), Value(m_sampleRate));
    if (!m_sources.empty()) {
        Array sources;
        for (const auto& source : m_sources)
            sources.append(Value(source.archive()));
        archive.set(Value(HDXVirtualDeviceSourcesKey), Value(sources));
    }
    if (m_ownerProcessID)
        archive.set(Value(HDXVirtualDeviceOwnerProcessIDKey), *m_ownerProcessID);
    return archive;
}

Dictionary HDXVirtualDeviceConfig::archiveWithDescriptions(bool descriptions) const
{
    if (!descriptions)
        return archive();
    using platform::foundation::format;
    std::vector<std::string> info{
        format("[%u:%u]@%gkHz", m_channelCounts[0], m_channelCounts[1], m_sampleRate / 1000),
        format("[%.1f.ms:%.1fms]", reportedLatency(kAudioObjectPropertyScopeInput) * 1000,
            reportedLatency(kAudioObjectPropertyScopeOutput) * 1000),
        m_hidden ? "hidden" : "visible",
    };
    if (m_managed)
        info.push_back("managed");
    Dictionary readable;
    readable.set(Value("info"), Value(joined(info, ", ")));
    readable.set(Value("uid"), Value(m_deviceUID));
    readable.set(Value("latency-mode"), Value(m_latencyMode));
    if (m_wirefoldVersion)
        readable.set(Value("wirefold-version"), *m_wirefoldVersion);
    readable.set(Value("name"), Value(m_name));
    std::vector<std::string> notify;
    if (m_notifyAgentID)
        notify.push_back(*m_notifyAgentID);
    if (m_notifyAgentPathHint)
        notify.push_back(*m_notifyAgentPathHint);
    if (!notify.empty())
        readable.set(Value("notify"), Value(joined(notify, ", ")));
    if (!m_players.empty()) {
        Array players;
        for (const auto& player : m_players)
            players.append(Value(player.descriptionForArchive()));
        readable.set(Value("players"), Value(players));
    }
    if (!m_sources.empty()) {
        Array sources;
        for (const auto& source : m_sources)
            sources.append(Value(source.descriptionForArchive()));
        readable.set(Value("sources"), Value(sources));
    }
    return readable;
}

void HDXVirtualDeviceConfig::encodeSignature(HDXSignatureCoder& coder) const
{
    // This order is compared across processes: fields join at the end, if ever.
    coder.encodeUInt32(m_channelCounts[0]);
    coder.encodeUInt32(m_channelCounts[1]);
    for (const auto& names : m_channelNames) {
        for (const auto& entry : sortedNames(names)) {
            coder.encodeUInt32(uint32_t(entry.key.integerValue().value_or(0)));
            coder.encodeString(entry.value.string() ? *entry.value.string() : std::string());
        }
    }
    coder.encodeBOOL(m_hidden);
    coder.encodeBOOL(m_volumeNonAttenuating);
    coder.encodeString(m_deviceUID);
    if (m_icon)
        coder.encodeData(m_icon->bytes());
    coder.encodeString(m_latencyMode);
    if (m_wirefoldVersion)
        coder.encodeUInt32(uint32_t(m_wirefoldVersion->integerValue().value_or(0)));
    coder.encodeBOOL(m_managed);
    coder.encodeString(m_name);
    if (m_notifyAgentID)
        coder.encodeString(*m_notifyAgentID);
    if (m_notifyAgentPathHint)
        coder.encodeString(*m_notifyAgentPathHint);
    for (const auto& player : m_players)
        player.encodeSignature(coder);
    coder.encodeDouble(reportedLatency(kAudioObjectPropertyScopeInput));
    coder.encodeDouble(reportedLatency(kAudioObjectPropertyScopeOutput));
    coder.encodeDouble(m_sampleRate);
    for (const auto& source : m_sources)
        source.encodeSignature(coder);
}

std::string HDXVirtualDeviceConfig::signature() const
{
    HDXSignatureCoder coder;
    encodeSignature(coder);
    return coder.finalize();
}

std::string HDXVirtualDeviceConfig::description() const
{
    return platform::foundation::format("<%@: %p, %@>", instanceClass().name, static_cast<const void*>(this),
        Value(archiveWithDescriptions(true)).description());
}

Array HDXVirtualDeviceConfig::channelCounts() const
{
    return Array{Value(m_channelCounts[0]), Value(m_channelCounts[1])};
}

uint32_t HDXVirtualDeviceConfig::channelCount(AudioObjectPropertyScope scope) const
{
    auto index = scopeIndex(scope);
    if (!index) {
        ZLLogf(ZLLogLevelError, "scope not valid\n");
        return 0;
    }
    return m_channelCounts[*index];
}

void HDXVirtualDeviceConfig::setChannelCount(uint32_t count, AudioObjectPropertyScope scope)
{
    auto index = scopeIndex(scope);
    if (!index) {
        ZLLogf(ZLLogLevelError, "scope not valid\n");
        return;
    }
    if (!classIsChannelCountValid(count)) {
        ZLLogf(ZLLogLevelError, "channel count not valid\n");
        return;
    }
    m_channelCounts[*index] = count;
}

Array HDXVirtualDeviceConfig::channelNames() const
{
    return Array{Value(m_channelNames[0]), Value(m_channelNames[1])};
}

Dictionary HDXVirtualDeviceConfig::channelNames(AudioObjectPropertyScope scope) const
{
    auto index = scopeIndex(scope);
    if (!index) {
        ZLLogf(ZLLogLevelError, "scope not valid\n");
        return Dictionary();
    }
    return m_channelNames[*index];
}

void HDXVirtualDeviceConfig::setChannelNames(const Value* names, AudioObjectPropertyScope scope)
{
    Value empty{Dictionary()};
    if (!names)
        names = &empty;
    auto index = scopeIndex(scope);
    if (!index) {
        ZLLogf(ZLLogLevelError, "scope not valid\n");
        return;
    }
    if (!classAreChannelNamesValid(names)) {
        ZLLogf(ZLLogLevelError, "channel names not valid\n");
        return;
    }
    m_channelNames[*index] = *names->dictionary();
}

double HDXVirtualDeviceConfig::reportedLatency(AudioObjectPropertyScope scope) const
{
    auto index = scopeIndex(scope);
    if (!index) {
        ZLLogf(ZLLogLevelError, "reported latency: scope not valid\n");
        return 0;
    }
    const Value* latency = m_reportedLatencies.at(*index);
    return latency ? latency->doubleValue().value_or(0) : 0;
}

void HDXVirtualDeviceConfig::setReportedLatency(double seconds, AudioObjectPropertyScope scope)
{
    auto index = scopeIndex(scope);
    if (!index) {
        ZLLogf(ZLLogLevelError, "reported latency: scope not valid\n");
        return;
    }
    std::vector<Value> latencies(m_reportedLatencies.begin(), m_reportedLatencies.end());
    latencies.resize(2, Value(0.0));
    latencies[*index] = Value(seconds);
    m_reportedLatencies = Array(std::move(latencies));
}

void HDXVirtualDeviceConfig::setDeviceUID(std::string_view uid)
{
    Value value{std::string(uid)};
    if (!classIsDeviceUIDValid(&value)) {
        ZLLogf(ZLLogLevelError, "UID not valid\n");
        return;
    }
    m_deviceUID = std::string(uid);
}

void HDXVirtualDeviceConfig::setName(std::string_view name)
{
    Value value{std::string(name)};
    if (!classIsNameValid(&value)) {
        ZLLogf(ZLLogLevelError, "name not valid\n");
        return;
    }
    m_name = std::string(name);
}

void HDXVirtualDeviceConfig::setLatencyMode(std::string_view mode)
{
    Value value{std::string(mode)};
    if (!classIsLatencyModeValid(&value)) {
        ZLLogf(ZLLogLevelError, "latency mode not valid\n");
        return;
    }
    m_latencyMode = std::string(mode);
}

void HDXVirtualDeviceConfig::setIcon(const Value* icon)
{
    if (icon && !hdx_isKindOfData(icon)) {
        ZLLogf(ZLLogLevelError, "icon not valid\n");
        return;
    }
    m_icon = icon ? std::optional<Data>(*icon->data()) : std::nullopt;
}

void HDXVirtualDeviceConfig::setWirefoldVersion(const Value* version)
{
    if (version && !hdx_isKindOfNumber(version)) {
        ZLLogf(ZLLogLevelError, "Wirefold version not valid\n");
        return;
    }
    m_wirefoldVersion = version ? std::optional<Value>(*version) : std::nullopt;
}

void HDXVirtualDeviceConfig::setNotifyAgentID(const Value* identifier)
{
    if (identifier && !hdx_isKindOfString(identifier)) {
        ZLLogf(ZLLogLevelError, "notify agent not valid\n");
        return;
    }
    m_notifyAgentID = identifier ? std::optional<std::string>(*identifier->string()) : std::nullopt;
}

void HDXVirtualDeviceConfig::setNotifyAgentPathHint(const Value* hint)
{
    if (hint && !hdx_isKindOfString(hint)) {
        ZLLogf(ZLLogLevelError, "notify agent path hint not valid\n");
        return;
    }
    m_notifyAgentPathHint = hint ? std::optional<std::string>(*hint->string()) : std::nullopt;
}

void HDXVirtualDeviceConfig::setPlayers(const std::vector<HDXPlayer>* players)
{
    if (!HDXPlayer::arePlayersValid(players)) {
        ZLLogf(ZLLogLevelError, "players not valid\n");
        return;
    }
    m_players = *players;
}

void HDXVirtualDeviceConfig::addPlayer(const HDXPlayer& player)
{
    if (!playerForUID(player.uid()))
        m_players.push_back(player);
}

void HDXVirtualDeviceConfig::removePlayer(std::string_view uid)
{
    removeUID(m_players, uid);
}

const HDXPlayer* HDXVirtualDeviceConfig::playerForUID(std::string_view uid) const
{
    auto found = findUID(m_players, uid);
    return found == m_players.end() ? nullptr : &*found;
}

void HDXVirtualDeviceConfig::setSources(const std::vector<HDXSource>* sources)
{
    if (!HDXSource::areSourcesValid(sources)) {
        ZLLogf(ZLLogLevelError, "sources not valid\n");
        return;
    }
    m_sources = *sources;
}

void HDXVirtualDeviceConfig::addSource(const HDXSource& source)
{
    if (!sourceForUID(source.uid()))
        m_sources.push_back(source);
}

void HDXVirtualDeviceConfig::removeSource(std::string_view uid)
{
    removeUID(m_sources, uid);
}

const HDXSource* HDXVirtualDeviceConfig::sourceForUID(std::string_view uid) const
{
    auto found = findUID(m_sources, uid);
    return found == m_sources.end() ? nullptr : &*found;
}
