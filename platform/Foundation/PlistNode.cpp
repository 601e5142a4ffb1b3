// platform::foundation::PlistNode: the one place that hands outside bytes to a property-list reader.
#include "platform/Foundation/PlistNode.h"

#include "platform/Foundation/BinaryPlistReader.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/Strings.h"
#include "platform/Foundation/XMLPlistReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace platform::foundation {
namespace {

// Turns bytes into libplist trees and trees into bytes, reporting failures as Cocoa-domain errors.
// parsePlist() picks a reader by the leading bytes. serializePlist() first walks the tree for text
// that XML cannot hold, then writes it and passes the result back through parsePlist(). XML must
// also come out byte for byte the same when written a second time, so a loss in the text form
// becomes an error rather than bad output.
Error readError(std::string message)
{
    return Error {kCocoaErrorDomain, kPropertyListReadCorruptError, std::move(message)};
}

// Decides from the opening characters alone; whether the document is well formed is left to the
// reader. Empty or all-blank input finds no start and gives false.
bool looksLikeXML(std::span<const uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A UTF-8 byte order mark is not among the blanks skipped below, so it has to go first.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && (text.substr(start).starts_with("<?xml") || text.substr(start).starts_with("<plist")
        || text.substr(start).starts_with("<!DOCTYPE"));
}

Error writeError(std::string message)
{
    return Error {kCocoaErrorDomain, kPropertyListWriteInvalidError, std::move(message)};
}

// Why `text` cannot be a string of an XML property list: XML 1.0 holds no
// control character but tab and newline (a carriage return comes back as a
// newline), and only UTF-8 text. Empty when it can.
std::string whyNotXMLText(std::string_view text)
{
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and pass
    // for control characters.
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n') {
            // "U+001B" takes six characters and a terminator, which fits in eight.
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
            return std::string("it holds the control character ") + code;
        }
    }
    if (!isValidUTF8(text))
        return "it is not UTF-8 text";
    return {};
}

// The first string or key of the tree XML cannot hold, with why; empty when there is none.
std::string whyNotXML(plist_t node)
{
    // Shown escaped: the message may reach a terminal.
    auto quoted = [](std::string_view text) {
        std::string shown = "\"";
        // The cut is at 40 bytes, not characters, and may split a multi-byte sequence; the text
        // may also be invalid to begin with. The replacement runs after the cut to cover both.
        for (char c : replacingInvalidUTF8(text.substr(0, 40))) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", unsigned(static_cast<unsigned char>(c)));
            // An escape character shows as \x1B; bytes from 0x20 up pass through unchanged.
            shown += static_cast<unsigned char>(c) < 0x20 ? std::string(code) : std::string(1, c);
        }
        return shown + (text.size() > 40 ? "…\"" : "\"");
    };
    switch (plist_get_node_type(node)) {
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        const std::string_view value(text ? text : "", text ? size_t(length) : 0);
        const std::string why = whyNotXMLText(value);
        return why.empty() ? why : "the string " + quoted(value) + " cannot be written as XML: " + why;
    }
    case PLIST_ARRAY:
        for (uint32_t index = 0; index < plist_array_get_size(node); ++index) {
            // Depth first, stopping at the first problem, so the message names one string even
            // when several are bad.
            if (std::string why = whyNotXML(plist_array_get_item(node, index)); !why.empty())
                return why;
        }
        return {};
    case PLIST_DICT: {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        std::string why;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // A null key marks the end of the dictionary.
            if (!key)
                break;
            // libplist allocates the key for the caller, so it is copied and freed at once, before
            // any way out of the loop.
            const std::string name = key;
            std::free(key);
            if (std::string keyWhy = whyNotXMLText(name); !keyWhy.empty())
                why = "the key " + quoted(name) + " cannot be written as XML: " + keyWhy;
            else
                why = whyNotXML(value);
            // Leaves by break rather than return so that the iterator below is freed on this path
            // too.
            if (!why.empty())
                break;
        }
        std::free(iterator);
        return why;
    }
    // Only strings and keys are checked for text; other leaf nodes count as writable here.
    default:
        return {};
    }
}

} // namespace

Result<PlistNode> parsePlist(std::span<const uint8_t> bytes, PropertyListFormat* format)
{
    // The length test comes first so that memcmp never reads past a short input.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) {
        auto tree = BinaryPlistReader::read(bytes);
        // `format` is set only after a successful read; on failure the caller's variable keeps its
        // old value.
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
    // Checked before writing so the error can name the offending string or key. The binary form
    // skips this check.
    if (format == PropertyListFormat::XML) {
        if (std::string why = whyNotXML(root); !why.empty())
            return writeError("Property list could not be serialised: " + why);
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    if (!bytes)
        return Error {kCocoaErrorDomain, kPropertyListWriteInvalidError, "Property list could not be serialised"};
    Data data(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes), length));
    // Each buffer goes back through the free function that matches its writer.
    if (format == PropertyListFormat::Binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    // What is written must read back; as XML, read and written again it gives
    // the same bytes, so nothing in it was lost to the text form.
    auto reread = parsePlist(data.bytes(), nullptr);
    if (!reread)
        return writeError("Property list does not read back as written: " + reread.error().message);
    // A binary list only has to parse again; its bytes are not compared.
    if (format == PropertyListFormat::XML) {
        char* again = nullptr;
        uint32_t againLength = 0;
        plist_to_xml(reread->get(), &again, &againLength);
        // Lengths are compared before memcmp, which keeps it inside both buffers. A null second
        // buffer counts as a difference.
        const bool same = again && againLength == data.size() && std::memcmp(again, data.bytes().data(), againLength) == 0;
        if (again)
            plist_to_xml_free(again);
        if (!same)
            return writeError("Property list does not read back as written");
    }
    return data;
}

} // namespace platform::foundation
