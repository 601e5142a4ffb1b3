// HDXPlayer: where audio goes: a device, the channels it plays on, its volume, when it runs and its time shift.
#include "HDXPlayer.h"

#include <algorithm>

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/UUID.h"

#include "HDXEndpointArchive.h"
#include "HDXError.h"
#include "HDXSignatureCoder.h"
#include "NSObject+HDX.h"
#include "ZLDebug.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

// Holds one playback endpoint as a mutable value that starts from defaults and is filled from an
// archive or by setters. Text and reference input passes a validator before it is stored, so a
// refused value leaves the old member in place. initWithArchive() and archive() are the two
// directions of the stored form, while encodeSignature() feeds the same settings to a coder for
// signature(). isMajorUpdate() and isMinorUpdate() compare two records that share one uid, and
// body() supplies the text for both descriptions.
HDXPlayer::HDXPlayer()
    : m_uid(platform::foundation::UUID::random().uuidString())
    , m_channelMap(HDXChannelMap::create({}, false))
    , m_deviceReference(HDXDeviceReference::initWithVirtualDefaultOutputDevice())
{
}

bool HDXPlayer::isUIDValid(const Value* value)
{
    return HDXEndpointArchive::isUIDValid(value);
}

bool HDXPlayer::isRunModeValid(const Value* value)
{
    if (!value || !value->string())
        return false;
    const std::string& mode = *value->string();
    return mode == HDXRunModeAlways || mode == HDXRunModeWhenActive || mode == HDXRunModeWhenDefault;
}

// Builds on a default player and overwrites it key by key, so an archive without "rm", "sync" or
// "v" keeps run mode "active", offset 0 and volume 1. A key that is present but of the wrong kind
// fails the whole read; no half-filled player is returned.
platform::Result<HDXPlayer> HDXPlayer::initWithArchive(const Value* archive)
{
    auto header = HDXEndpointArchive::readHeader(archive, HDXEndpointArchive::Direction::Output);
    if (!header)
        return header.error();
    HDXPlayer player;
    player.m_uid = std::move(header.value().uid);
    player.m_channelMap = std::move(header.value().channelMap);
    player.m_deviceReference = std::move(header.value().deviceReference);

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
        // Goes through the setter so that an archived volume is limited too: 1.5 is stored as 1.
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
    // The new map is built and checked before the member changes, so a refusal keeps the old
    // mappings. A player takes only an output map, hence the false here and the refusal of an
    // input one.
    auto map = HDXChannelMap::create(mappings, false);
    if (!map || !HDXChannelMap::isMapValid(map) || map->isInput()) {
        ZLLogf(ZLLogLevelError, "channel mappings not valid\n");
        return;
    }
    m_channelMap = map;
}

void HDXPlayer::setDeviceReference(const Value* reference)
{
    auto parsed = HDXEndpointArchive::deviceReference(reference);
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
    // A different device is the sole thing that makes an update major here; volume and channel map
    // belong to isMinorUpdate().
    return !m_deviceReference.isEqual(other.m_deviceReference);
}

bool HDXPlayer::isMinorUpdate(const HDXPlayer& other) const
{
    platform::check(m_uid == other.m_uid, "updates compare versions of one player");
    // The maps are compared through isEqual() because two records can hold separate map objects
    // with the same content.
    return m_volume != other.m_volume || !m_channelMap->isEqual(*other.m_channelMap);
}

std::string HDXPlayer::body() const
{
    // Two significant digits each, and the offset always carries its sign: volume 0.756 and offset
    // 0.5 print as 0.76 and +0.5.
    return platform::foundation::format("[%@], [%@], %.02g, %+.02g, %@", m_channelMap->description(),
        m_deviceReference.string(), m_volume, m_syncOffset, HDXEndpointArchive::capitalised(m_runMode));
}

std::string HDXPlayer::description() const
{
    return platform::foundation::format("<%@: %p, %@>", "HDXPlayer", static_cast<const void*>(this), body());
}

std::string HDXPlayer::descriptionForArchive() const
{
    // Leaves out the class name and address that description() prints, so the text depends on the
    // stored values alone.
    return "<" + body() + ">";
}
