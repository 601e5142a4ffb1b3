// platform::foundation::PlistNode: the one place that hands outside bytes to libplist.
#include "platform/Foundation/PlistNode.h"

#include "platform/Foundation/FoundationErrors.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace platform::foundation {
namespace {

Error readError(std::string message)
{
    return Error {kCocoaErrorDomain, kPropertyListReadCorruptError, std::move(message)};
}

bool looksLikeXML(std::span<const uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && (text.substr(start).starts_with("<?xml") || text.substr(start).starts_with("<plist")
        || text.substr(start).starts_with("<!DOCTYPE"));
}

} // namespace

Result<PlistNode> parsePlist(std::span<const uint8_t> bytes, PropertyListFormat* format)
{
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return readError("Property list is too large");
    auto* text = reinterpret_cast<const char*>(bytes.data());
    auto length = static_cast<uint32_t>(bytes.size());
    plist_t root = nullptr;
    PropertyListFormat found;
    if (bytes.size() >= 8 && std::memcmp(text, "bplist00", 8) == 0) {
        found = PropertyListFormat::Binary;
        plist_from_bin(text, length, &root);
    } else if (looksLikeXML(bytes)) {
        found = PropertyListFormat::XML;
        plist_from_xml(text, length, &root);
    } else {
        return readError("Property list is neither binary nor XML");
    }
    if (!root)
        return readError(found == PropertyListFormat::Binary ? "Binary property list is malformed"
                                                             : "XML property list is malformed");
    if (format)
        *format = found;
    return PlistNode(root);
}

Result<Data> serializePlist(plist_t root, PropertyListFormat format)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    if (!bytes)
        return Error {kCocoaErrorDomain, kPropertyListWriteInvalidError, "Property list could not be serialised"};
    Data data(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes), length));
    if (format == PropertyListFormat::Binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    return data;
}

} // namespace platform::foundation
