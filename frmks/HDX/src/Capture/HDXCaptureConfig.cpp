// HDXCaptureConfig: the archivable description of a capture: its channel count, its sources and its uid.
#include "HDXCaptureConfig.h"

#include "HDXError.h"
#include "HDXRecordArchive.h"

#include "platform/Foundation/UUID.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

// Only the uid is set here; the count comes from its member initializer. Two default configs
// therefore never stand for the same capture unless a uid is copied over.
HDXCaptureConfig::HDXCaptureConfig()
    : m_uid(platform::foundation::UUID::random().uuidString())
{
}

bool HDXCaptureConfig::isUIDValid(const Value* value)
{
    return HDXIsRecordUIDValid(value);
}

platform::Result<HDXCaptureConfig> HDXCaptureConfig::initWithArchive(const Value* archive)
{
    auto opened = HDXOpenRecordArchive(archive);
    if (!opened)
        return opened.error();
    const Dictionary& dictionary = *opened.value();

    // Starts with a random uid that the archived one replaces at the end. Every failure returns
    // before this object does, so a half-read configuration never gets out.
    HDXCaptureConfig config;
    const std::optional<uint32_t> channels = HDXArchivedCount(dictionary.find("channels"), maximumChannelCount);
    // The maximum alone does not rule out zero, so the range check follows: 1 and 1024 pass, 0 and
    // 1025 are refused.
    if (!channels || !isChannelCountValid(*channels))
        return hdx_errorWithString("channel count not valid");
    config.m_channelCount = *channels;

    auto sources = HDXSourceList::fromArchive(dictionary.find("sources"));
    if (!sources)
        return sources.error();
    config.m_sources = std::move(sources.value());

    const Value* uid = dictionary.find("uid");
    // Must come before the uid is dereferenced below.
    if (!isUIDValid(uid))
        return hdx_errorWithString("UID not valid");
    config.m_uid = *uid->string();
    return config;
}

Dictionary HDXCaptureConfig::archiveWithDescriptions(bool descriptions) const
{
    Dictionary archive{
        {Value("vn"), Value(1)},
        {Value("channels"), Value(m_channelCount)},
    };
    // The key is left out when the list gives no archive.
    if (auto sources = m_sources.archive(descriptions))
        archive.set(Value("sources"), std::move(*sources));
    archive.set(Value("uid"), Value(m_uid));
    return archive;
}

HDXCaptureConfig HDXCaptureConfig::copy() const
{
    // The uid travels in the archive, so the copy has the same uid, not a new one.
    return HDXCopyThroughArchive(*this);
}

void HDXCaptureConfig::setChannelCount(uint32_t channelCount)
{
    HDXSetValidated(m_channelCount, channelCount, isChannelCountValid, "channel count not valid\n");
}

void HDXCaptureConfig::setSources(const std::vector<HDXSource>* sources)
{
    m_sources.setSources(sources);
}

void HDXCaptureConfig::setUID(std::string_view uid)
{
    HDXSetRecordUID(m_uid, uid);
}
