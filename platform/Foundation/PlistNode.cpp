// platform::foundation::PlistNode: the one place that hands outside bytes to a property-list reader.
#include "platform/Foundation/PlistNode.h"

#include "platform/Foundation/BinaryPlistReader.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/XMLPlistReader.h"

#include <algorithm>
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
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) {
        auto tree = BinaryPlistReader::read(bytes);
        if (tree && format)
            *format = PropertyListFormat::Binary;
        return tree;
    }
    if (!looksLikeXML(bytes))
        return readError("Property list is neither binary nor XML");
    auto tree = XMLPlistReader::read(bytes);
    if (tree && format)
        *format = PropertyListFormat::XML;
    return tree;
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
