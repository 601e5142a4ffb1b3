// HDXEndpointArchive: the archive fields and texts that sources and players share.
#include "HDXEndpointArchive.h"

#include "HDXError.h"
#include "NSObject+HDX.h"

using platform::foundation::Value;

// Checks the fields that source and player archives have in common and supplies small text helpers
// for both. The header is read in a fixed order and abandoned at the first field that fails, so
// the error speaks of one field even when several are bad, and a Header exists only when all of
// them passed. An error from the channel map is handed on unchanged.
platform::Result<HDXEndpointArchive::Header> HDXEndpointArchive::readHeader(const Value* archive,
    Direction direction)
{
    if (!hdx_isKindOfDictionary(archive))
        return hdx_errorWithString("archive not valid");
    const Value* version = archive->find("vn");
    // Only version 1 is read; 2 fails just as a missing version does.
    if (!hdx_isKindOfNumber(version) || !(*version == Value(1)))
        return hdx_errorWithString("version not valid");

    const Value* uid = archive->find("uid");
    if (!isUIDValid(uid))
        return hdx_errorWithString("UID not valid");

    const Value* map = archive->find("map");
    if (!hdx_isKindOfDictionary(map))
        return hdx_errorWithString("channel map not valid");
    auto channelMap = HDXChannelMap::fromArchive(*map);
    if (!channelMap)
        return channelMap.error();
    // A well-formed map that faces the other way is refused too: Direction::Input needs an input
    // map.
    if (!channelMap.value() || channelMap.value()->isInput() != (direction == Direction::Input))
        return hdx_errorWithString("channel map not valid");

    auto reference = deviceReference(archive->find("dref"));
    if (!reference)
        return hdx_errorWithString("device reference not valid");
    return Header{*uid->string(), channelMap.value(), *reference};
}

bool HDXEndpointArchive::isUIDValid(const Value* value)
{
    return value && value->string() && !value->string()->empty();
}

std::optional<HDXDeviceReference> HDXEndpointArchive::deviceReference(const Value* value)
{
    if (!hdx_isKindOfString(value) || !HDXDeviceReference::isDeviceReferenceValid(value))
        return std::nullopt;
    return HDXDeviceReference::initWithString(*value->string());
}

std::string HDXEndpointArchive::capitalised(std::string text)
{
    // Only the letters a to z are changed, whatever the locale; other first bytes stay.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string HDXEndpointArchive::joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before every part but the first: "a" and "b" with ", " give "a, b",
        // and an empty list gives "".
        if (i)
            text += separator;
        text += parts[i];
    }
    return text;
}
