// HDXTapConfig: the archive, its reading order and the signature of a tap's configuration.
#include "HDXTapConfig.h"

#include "HDXError.h"
#include "HDXRecordArchive.h"
#include "HDXSignatureCoder.h"
#include "NSObject+HDX.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/UUID.h"

#include <algorithm>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Holds a tap's settings and converts them to a keyed archive, back from one, and to a signature
// string. archiveWithDescriptions() leaves out most values that equal what initWithArchive() falls
// back to, so the two must be changed together. The reader and the checked setters apply the same
// range and variety rules. A default-built config starts with a random UUID, which the reader
// replaces with the archived uid.
HDXTapConfig::HDXTapConfig()
    : m_uid(platform::foundation::UUID::random().uuidString())
{
}

bool HDXTapConfig::isUIDValid(const Value* value)
{
    return HDXIsRecordUIDValid(value);
}

bool HDXTapConfig::isVarietyValid(std::string_view variety)
{
    return variety == HDXTapVarietyApplication || variety == HDXTapVarietySystem;
}

// Tests for null and for a string before comparing, so a missing key or a number is refused rather
// than dereferenced.
bool HDXTapConfig::isVarietyValid(const Value* value)
{
    return value && value->string() && isVarietyValid(std::string_view(*value->string()));
}

namespace {

// An optional number: absent gives `absent`, anything but a number fails.
std::optional<const Value*> optionalNumber(const Dictionary& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    if (value && !hdx_isKindOfNumber(value))
        return std::nullopt;
    return value;
}

} // namespace

platform::Result<HDXTapConfig> HDXTapConfig::initWithArchive(const Value* archive)
{
    auto opened = HDXOpenRecordArchive(archive);
    if (!opened)
        return opened.error();
    const Dictionary& dictionary = *opened.value();
    // Filled step by step and returned only at the end, so a failure on a later key never hands
    // out a half-read config.
    HDXTapConfig config;

    const std::optional<uint32_t> channels = HDXArchivedCount(dictionary.find("channels"), maximumChannelCount);
    if (!channels || !isChannelCountValid(*channels))
        return hdx_errorWithString("channel count not valid");
    config.m_channelCount = *channels;

    // Replaces the default of 512, because the writer omits a frame count of 0. Without this line
    // a config with 0 frames would come back with 512.
    config.m_frameCount = 0;
    if (const Value* frames = dictionary.find("frames"); hdx_isKindOfNumber(frames)) {
        const std::optional<uint32_t> count = HDXArchivedCount(frames, maximumFrameCount);
        // 0 and 128 to 4096 pass, so 100 is an error here.
        if (!count || !isFrameCountValid(*count))
            return hdx_errorWithString("frame count not valid");
        config.m_frameCount = *count;
    }

    auto leadout = optionalNumber(dictionary, "leadout");
    if (!leadout)
        return hdx_errorWithString("leadout not valid");
    // Absent and negative both become 0: an archived -1.5 is raised to 0 by std::max.
    config.m_leadout = *leadout ? std::max((*leadout)->doubleValue().value_or(0), 0.0) : 0;

    if (const Value* players = dictionary.find("players")) {
        if (!players->array())
            return hdx_errorWithString("players not valid");
        // The first player that cannot be read fails the whole config.
        for (const Value& element : *players->array()) {
            auto player = HDXPlayer::initWithArchive(&element);
            if (!player)
                return player.error();
            config.m_players.push_back(std::move(player.value()));
        }
    }

    auto priority = optionalNumber(dictionary, "priority");
    if (!priority)
        return hdx_errorWithString("priority not valid");
    config.m_priority = *priority ? (*priority)->intValue().value_or(0) : 0;

    auto rate = optionalNumber(dictionary, "rate");
    if (!rate)
        return hdx_errorWithString("sample rate not valid");
    config.m_sampleRate = *rate ? (*rate)->doubleValue().value_or(0) : 0;

    auto sources = HDXSourceList::fromArchive(dictionary.find("sources"));
    if (!sources)
        return sources.error();
    config.m_sources = std::move(sources.value());

    if (const Value* type = dictionary.find("type")) {
        if (!type->string())
            return hdx_errorWithString("type not valid");
        config.m_type = *type->string();
    }

    const Value* uid = dictionary.find("uid");
    if (!isUIDValid(uid))
        return hdx_errorWithString("UID not valid");
    // Dereferencing string() relies on the check above having refused a value without one.
    config.m_uid = *uid->string();

    const Value* variety = dictionary.find("variety");
    if (!isVarietyValid(variety))
        return hdx_errorWithString("variety not valid");
    config.m_variety = *variety->string();
    return config;
}

Dictionary HDXTapConfig::archiveWithDescriptions(bool descriptions) const
{
    // The uid, variety, channel count and "vn" are written unconditionally. The other fields are
    // left out when they are zero or empty, which the reader restores as the same value.
    Dictionary archive {{Value("vn"), Value(1)}, {Value("channels"), Value(m_channelCount)}};
    if (m_frameCount != 0)
        archive.set(Value("frames"), Value(m_frameCount));
    // A negative lead-out set through setLeadout() is not written either, so it reads back as 0.
    if (m_leadout > 0)
        archive.set(Value("leadout"), Value(m_leadout));
    if (!m_players.empty()) {
        Array players;
        // Only the plain archive form can be read back by HDXPlayer::initWithArchive(); the
        // description form is text for people.
        for (const HDXPlayer& player : m_players)
            players.append(descriptions ? Value(player.descriptionForArchive()) : Value(player.archive()));
        archive.set(Value("players"), Value(std::move(players)));
    }
    if (m_priority != 0)
        archive.set(Value("priority"), Value(m_priority));
    if (m_sampleRate != 0)
        archive.set(Value("rate"), Value(m_sampleRate));
    if (auto sources = m_sources.archive(descriptions))
        archive.set(Value("sources"), std::move(*sources));
    if (m_type)
        archive.set(Value("type"), Value(*m_type));
    archive.set(Value("uid"), Value(m_uid));
    archive.set(Value("variety"), Value(m_variety));
    return archive;
}

// The coder receives bare values without keys, so position alone tells one field from another.
// Keep the order fixed, and expect signatures to change when a field is added or moved.
void HDXTapConfig::encodeSignature(HDXSignatureCoder& coder) const
{
    coder.encodeUInt32(m_channelCount);
    coder.encodeUInt32(m_frameCount);
    coder.encodeDouble(m_leadout);
    // Players go in list order, as do the sources below, so the order of the lists is part of what
    // is encoded.
    for (const HDXPlayer& player : m_players)
        player.encodeSignature(coder);
    coder.encodeInt32(m_priority);
    coder.encodeDouble(m_sampleRate);
    for (const HDXSource& source : m_sources.sources())
        source.encodeSignature(coder);
    coder.encodeString(m_uid);
    coder.encodeString(m_variety);
}

std::string HDXTapConfig::signature() const
{
    HDXSignatureCoder coder;
    encodeSignature(coder);
    return coder.finalize();
}

HDXTapConfig HDXTapConfig::copy() const
{
    return HDXCopyThroughArchive(*this);
}

void HDXTapConfig::setChannelCount(uint32_t channelCount)
{
    HDXSetValidated(m_channelCount, channelCount, isChannelCountValid, "channel count not valid\n");
}

void HDXTapConfig::setFrameCount(uint32_t frameCount)
{
    HDXSetValidated(m_frameCount, frameCount, isFrameCountValid, "frame count not valid\n");
}

void HDXTapConfig::setUID(std::string_view uid)
{
    HDXSetRecordUID(m_uid, uid);
}

void HDXTapConfig::setVariety(std::string_view variety)
{
    // isVarietyValid() is overloaded, so the lambda picks the text version; the bare name would be
    // ambiguous.
    HDXSetValidated(m_variety, variety, [](std::string_view text) { return isVarietyValid(text); },
        "variety not valid\n");
}

void HDXTapConfig::addPlayer(const HDXPlayer& player)
{
    if (!playerForUID(player.uid()))
        m_players.push_back(player);
}

void HDXTapConfig::removePlayer(std::string_view uid)
{
    // Removes every player with this uid, since setPlayers() does not filter duplicates. An
    // unknown uid changes nothing.
    std::erase_if(m_players, [&](const HDXPlayer& player) { return player.uid() == uid; });
}

// The pointer leads into m_players, so adding, removing or replacing players can leave it
// dangling. Use it at once and do not store it.
const HDXPlayer* HDXTapConfig::playerForUID(std::string_view uid) const
{
    auto found = std::find_if(m_players.begin(), m_players.end(), [&](const HDXPlayer& player) { return player.uid() == uid; });
    return found == m_players.end() ? nullptr : &*found;
}
