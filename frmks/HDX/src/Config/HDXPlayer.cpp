// HDXPlayer: where audio goes: a device, the channels it plays on, its volume, when it runs and its time shift.
#include "HDXPlayer.h"

#include <algorithm>

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/UUID.h"

#include "HDXError.h"
#include "HDXSignatureCoder.h"
#include "NSObject+HDX.h"
#include "ZLDebug.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

std::string capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace

HDXPlayer::HDXPlayer()
    : m_uid(platform::foundation::UUID::random().uuidString())
    , m_channelMap(HDXChannelMap::create({}, false))
    , m_deviceReference(HDXDeviceReference::initWithVirtualDefaultOutputDevice())
{
}

bool HDXPlayer::isUIDValid(const Value* value)
{
    return value && value->string() && !value->string()->empty();
}

bool HDXPlayer::isRunModeValid(const Value* value)
{
    if (!value || !value->string())
        return false;
    const std::string& mode = *value->string();
    return mode == HDXRunModeAlways || mode == HDXRunModeWhenActive || mode == HDXRunModeWhenDefault;
}

platform::Result<HDXPlayer> HDXPlayer::initWithArchive(const Value* archive)
{
    if (!hdx_isKindOfDictionary(archive))
        return hdx_errorWithString("archive not valid");
    const Value* version = archive->find("vn");
    if (!hdx_isKindOfNumber(version) || !(*version == Value(1)))
        return hdx_errorWithString("version not valid");

    HDXPlayer player;
    const Value* uid = archive->find("uid");
    if (!isUIDValid(uid))
        return hdx_errorWithString("UID not valid");
    player.m_uid = *uid->string();

    const Value* map = archive->find("map");
    if (!hdx_isKindOfDictionary(map))
        return hdx_errorWithString("channel map not valid");
    auto channelMap = HDXChannelMap::fromArchive(*map);
    if (!channelMap)
        return channelMap.error();
    if (!channelMap.value() || channelMap.value()->isInput())
        return hdx_errorWithString("channel map not valid");
    player.m_channelMap = channelMap.value();

    const Value* reference = archive->find("dref");
    std::optional<HDXDeviceReference> parsed;
    if (hdx_isKindOfString(reference) && HDXDeviceReference::isDeviceReferenceValid(reference))
        parsed = HDXDeviceReference::initWithString(*reference->string());
    if (!parsed)
        return hdx_errorWithString("device reference not valid");
    player.m_deviceReference = *parsed;

    if (const Value* mode = archive->find("rm")) {
        if (!isRunModeValid(mode))
            return hdx_errorWithString("run mode not valid");
        player.m_runMode = *mode->string();
    }
    if (const Value* sync = archive->find("sync")) {
        if (!hdx_isKindOfNumber(sync))
            return hdx_errorWithString("sync offset not valid");
        player.m_syncOffset = sync->doubleValue().value_or(0);
    }
    if (const Value* volume = archive->find("v")) {
        if (!hdx_isKindOfNumber(volume))
            return hdx_errorWithString("volume not valid");
        player.setVolume(volume->doubleValue().value_or(1.0));
    }
    return player;
}

Dictionary HDXPlayer::archive() const
{
    return Dictionary{
        {"vn", Value(1)},
        {"uid", Value(m_uid)},
        {"map", m_channelMap->archive()},
        {"dref", Value(m_deviceReference.string())},
        {"rm", Value(m_runMode)},
        {"sync", Value(m_syncOffset)},
        {"v", Value(m_volume)},
    };
}

void HDXPlayer::setUID(std::string_view uid)
{
    Value value{std::string(uid)};
    if (!isUIDValid(&value)) {
        ZLLogf(ZLLogLevelError, "UID not valid\n");
        return;
    }
    m_uid = std::string(uid);
}

void HDXPlayer::setChannelMappings(std::span<const HDXChannelMappingPtr> mappings)
{
    auto map = HDXChannelMap::create(mappings, false);
    if (!map || !HDXChannelMap::isMapValid(map) || map->isInput()) {
        ZLLogf(ZLLogLevelError, "channel mappings not valid\n");
        return;
    }
    m_channelMap = map;
}

void HDXPlayer::setDeviceReference(const Value* reference)
{
    std::optional<HDXDeviceReference> parsed;
    if (HDXDeviceReference::isDeviceReferenceValid(reference) && reference->string())
        parsed = HDXDeviceReference::initWithString(*reference->string());
    if (!parsed) {
        ZLLogf(ZLLogLevelError, "device reference not valid\n");
        return;
    }
    m_deviceReference = *parsed;
}

void HDXPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
}

void HDXPlayer::setRunMode(std::string_view mode)
{
    Value value{std::string(mode)};
    if (!isRunModeValid(&value)) {
        ZLLogf(ZLLogLevelError, "run mode not valid\n");
        return;
    }
    m_runMode = std::string(mode);
}

void HDXPlayer::encodeSignature(HDXSignatureCoder& coder) const
{
    m_channelMap->encodeSignature(coder);
    coder.encodeString(m_deviceReference.string());
    coder.encodeString(m_runMode);
    coder.encodeDouble(m_syncOffset);
    coder.encodeString(m_uid);
    coder.encodeDouble(m_volume);
}

std::string HDXPlayer::signature() const
{
    HDXSignatureCoder coder;
    encodeSignature(coder);
    return coder.finalize();
}

bool HDXPlayer::isMajorUpdate(const HDXPlayer& other) const
{
    platform::check(m_uid == other.m_uid, "updates compare versions of one player");
    return !m_deviceReference.isEqual(other.m_deviceReference);
}

bool HDXPlayer::isMinorUpdate(const HDXPlayer& other) const
{
    platform::check(m_uid == other.m_uid, "updates compare versions of one player");
    return m_volume != other.m_volume || !m_channelMap->isEqual(*other.m_channelMap);
}

std::string HDXPlayer::body() const
{
    return platform::foundation::format("[%@], [%@], %.02g, %+.02g, %@", m_channelMap->description(),
        m_deviceReference.string(), m_volume, m_syncOffset, capitalised(m_runMode));
}

std::string HDXPlayer::description() const
{
    return platform::foundation::format("<%@: %p, %@>", "HDXPlayer", static_cast<const void*>(this), body());
}

std::string HDXPlayer::descriptionForArchive() const
{
    return "<" + body() + ">";
}
