// HDXMeterConfig: the description of a level meter that the audio daemon computes.
#include "HDXMeterConfig.h"

#include "HDXError.h"
#include "HDXRecordArchive.h"
#include "NSObject+HDX.h"
#include "NSObject+HDXKeyPath.h"

#include "platform/Foundation/UUID.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

// Builds, validates and archives the settings of one meter. The archive is the central form:
// copy() goes out through it and back, and signature() describes it, so a new field has to be
// added to both archiveWithDescriptions() and initWithArchive() or copies will lose it.
HDXMeterConfig::HDXMeterConfig()
    : m_uid(platform::foundation::UUID::random().uuidString())
{
}

bool HDXMeterConfig::isUIDValid(const Value* value)
{
    return HDXIsRecordUIDValid(value);
}

bool HDXMeterConfig::isVarietyValid(const Value* value)
{
    // A missing value or one that is not a string is refused before the comparison, which is
    // exact: "vad" passes, "VAD" does not.
    if (!value || !value->string())
        return false;
    const std::string& variety = *value->string();
    return variety == HDXMeterVarietyApplication || variety == HDXMeterVarietySystem || variety == HDXMeterVarietyVAD;
}

platform::Result<HDXMeterConfig> HDXMeterConfig::initWithArchive(const Value* archive)
{
    auto opened = HDXOpenRecordArchive(archive);
    if (!opened)
        return opened.error();
    const Dictionary& dictionary = *opened.value();

    // Starts from the defaults and overwrites them key by key; an error return discards the partly
    // filled object.
    HDXMeterConfig config;
    const std::optional<uint32_t> channels = HDXArchivedCount(dictionary.find("channel-count"), maximumChannelCount);
    if (!channels)
        return hdx_errorWithString("channel count not valid");
    config.m_channelCount = *channels;

    const Value* falloff = dictionary.find("falloff");
    // A number without a double value counts as 0 and fails the check, so the dereference below
    // always has a value. NaN fails too, because it is not greater than 0.
    if (!hdx_isKindOfNumber(falloff) || !isFalloffValid(falloff->doubleValue().value_or(0)))
        return hdx_errorWithString("falloff not valid");
    config.m_falloff = *falloff->doubleValue();

    auto sources = HDXSourceList::fromArchive(dictionary.find("sources"));
    if (!sources)
        return sources.error();
    config.m_sources = std::move(sources.value());

    const Value* uid = dictionary.find("uid");
    // Must come before the dereference below, which relies on the value being a string.
    if (!isUIDValid(uid))
        return hdx_errorWithString("UID not valid");
    config.m_uid = *uid->string();

    // The one key that may be absent without a check: the default "vad" then stays. A present but
    // unknown variety is still an error.
    if (const Value* variety = dictionary.find("variety")) {
        if (!isVarietyValid(variety))
            return hdx_errorWithString("variety not valid");
        config.m_variety = *variety->string();
    }
    return config;
}

Dictionary HDXMeterConfig::archiveWithDescriptions(bool descriptions) const
{
    Dictionary archive{
        {Value("vn"), Value(1)},
        {Value("channel-count"), Value(m_channelCount)},
        {Value("falloff"), Value(m_falloff)},
    };
    // When the list yields no archive the key is left out, and reading back then hands
    // fromArchive() a null.
    if (auto sources = m_sources.archive(descriptions))
        archive.set(Value("sources"), std::move(*sources));
    archive.set(Value("uid"), Value(m_uid));
    archive.set(Value("variety"), Value(m_variety));
    return archive;
}

std::string HDXMeterConfig::signature() const
{
    // The uid is part of the archive, so two meters with the same settings but different uids have
    // different signatures.
    return hdx_keyPathDescription(Value(archive()));
}

HDXMeterConfig HDXMeterConfig::copy() const
{
    return HDXCopyThroughArchive(*this);
}

void HDXMeterConfig::setChannelCount(uint32_t channelCount)
{
    // 0 and 1024 are accepted, 1025 is refused.
    HDXSetValidated(m_channelCount, channelCount, isChannelCountValid, "channel count not valid\n");
}

void HDXMeterConfig::setFalloff(double falloff)
{
    HDXSetValidated(m_falloff, falloff, isFalloffValid, "falloff not valid\n");
}

void HDXMeterConfig::setSources(const std::vector<HDXSource>* sources)
{
    m_sources.setSources(sources);
}

void HDXMeterConfig::setUID(std::string_view uid)
{
    HDXSetRecordUID(m_uid, uid);
}

void HDXMeterConfig::setVariety(std::string_view variety)
{
    // The text is wrapped in a Value so that the setter and the archive reader share one rule.
    HDXSetValidated(m_variety, variety, [](std::string_view text) { Value value{text}; return isVarietyValid(&value); },
        "variety not valid\n");
}
