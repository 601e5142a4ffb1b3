// platform::foundation::PlistNode: the one place that hands outside bytes to a property-list reader.
#include "platform/Foundation/PlistNode.h"

#include "platform/Foundation/BinaryPlistReader.h"
#include "platform/Foundation/FoundationErrors.h"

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

// The deepest nesting of <array> and <dict> elements, counted on the raw text
// (a comment that mentions them counts too, which can only refuse more).
// libplist frees its trees recursively, so a tree too deep for our readers
// must not be built at all.
size_t xmlNestingDepth(std::string_view text)
{
    size_t depth = 0, deepest = 0;
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        std::string_view rest = text.substr(i + 1);
        bool closing = rest.starts_with('/');
        if (closing)
            rest.remove_prefix(1);
        size_t nameLength = rest.starts_with("array") ? 5 : rest.starts_with("dict") ? 4 : 0;
        if (nameLength == 0 || rest.size() == nameLength)
            continue;
        char after = rest[nameLength];
        if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\n' && after != '\r')
            continue;
        size_t end = rest.find('>');
        bool selfClosing = end != std::string_view::npos && end > 0 && rest[end - 1] == '/';
        if (closing)
            depth -= depth > 0 ? 1 : 0;
        else if (!selfClosing)
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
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
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return readError("Property list is too large");
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (xmlNestingDepth(text) > kMaxNestingDepth)
        return readError("Property list nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    plist_t root = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return readError("XML property list is malformed");
    if (format)
        *format = PropertyListFormat::XML;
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
