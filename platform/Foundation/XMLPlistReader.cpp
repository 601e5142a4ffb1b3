// platform::foundation::XMLPlistReader: element by element, each value's text checked against its type.
#include "platform/Foundation/XMLPlistReader.h"

#include "platform/Foundation/Base64.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/Strings.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <charconv>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace platform::foundation {
namespace {

Error corrupt(std::string message)
{
    return Error {kCocoaErrorDomain, kPropertyListReadCorruptError, "XML property list is malformed: " + std::move(message)};
}

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

std::string_view nameOf(const xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string_view trimmed(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The element children of a container; text other than white space, and
// entity references, are errors. Comments and processing instructions are skipped.
Result<std::vector<const xmlNode*>> elementChildren(const xmlNode* parent)
{
    std::vector<const xmlNode*> children;
    for (const xmlNode* child = parent->children; child; child = child->next) {
        switch (child->type) {
        case XML_ELEMENT_NODE:
            children.push_back(child);
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (!isBlank(reinterpret_cast<const char*>(child->content ? child->content : BAD_CAST "")))
                return corrupt("text inside <" + std::string(nameOf(parent)) + ">");
            break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            break;
        default:
            return corrupt("unexpected content inside <" + std::string(nameOf(parent)) + ">");
        }
    }
    return children;
}

// The text of a leaf element: its text and CDATA children joined; any
// element or entity reference inside is an error.
Result<std::string> textOf(const xmlNode* element)
{
    std::string text;
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            text += reinterpret_cast<const char*>(child->content ? child->content : BAD_CAST "");
        else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE)
            return corrupt("<" + std::string(nameOf(element)) + "> holds more than text");
    }
    return text;
}

Result<int64_t> integerOf(std::string_view text)
{
    text = trimmed(text);
    bool negative = text.starts_with('-');
    if (text.starts_with('-') || text.starts_with('+'))
        text.remove_prefix(1);
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return corrupt("<integer> is not a decimal integer");
    if (negative ? magnitude > uint64_t(1) << 63 : magnitude > uint64_t(std::numeric_limits<int64_t>::max()))
        return corrupt("<integer> beyond the signed 64-bit range");
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

Result<double> realOf(std::string_view text)
{
    text = trimmed(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() || (error != std::errc() && error != std::errc::result_out_of_range))
        return corrupt("<real> is not a number");
    return value;
}

// "2001-01-01T00:00:00Z", as every writer of XML property lists writes it.
Result<Date> dateOf(std::string_view text)
{
    text = trimmed(text);
    int year, month, day, hour, minute, second;
    char tail = 0;
    std::string terminated(text);
    if (text.size() < 20
        || std::sscanf(terminated.c_str(), "%d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &tail) != 7
        || tail != 'Z' || terminated.back() != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23
        || minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0 || year < -9999 || year > 9999)
        return corrupt("<date> is not of the form YYYY-MM-DDTHH:MM:SSZ");
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return Date::fromUnixSeconds(static_cast<double>(timegm(&parts)));
}

Result<PlistNode> nodeOf(const xmlNode* element, size_t depth)
{
    if (depth > kMaxNestingDepth)
        return corrupt("nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    std::string_view name = nameOf(element);
    if (name == "array") {
        auto children = elementChildren(element);
        if (!children)
            return children.error();
        PlistNode array(plist_new_array());
        for (const xmlNode* child : *children) {
            auto node = nodeOf(child, depth + 1);
            if (!node)
                return node;
            plist_array_append_item(array.get(), node->release());
        }
        return array;
    }
    if (name == "dict") {
        auto children = elementChildren(element);
        if (!children)
            return children.error();
        if (children->size() % 2 != 0)
            return corrupt("<dict> with a key and no value");
        PlistNode dictionary(plist_new_dict());
        for (size_t i = 0; i < children->size(); i += 2) {
            if (nameOf((*children)[i]) != "key")
                return corrupt("<dict> entry without its <key>");
            auto key = textOf((*children)[i]);
            if (!key)
                return key.error();
            auto node = nodeOf((*children)[i + 1], depth + 1);
            if (!node)
                return node;
            plist_dict_set_item(dictionary.get(), key->c_str(), node->release());
        }
        return dictionary;
    }
    if (name == "true" || name == "false") {
        auto text = textOf(element);
        if (!text || !text->empty())
            return corrupt("<" + std::string(name) + "> is not empty");
        return PlistNode(plist_new_bool(name == "true"));
    }
    auto text = textOf(element);
    if (!text)
        return text.error();
    if (name == "string") {
        // libxml2 has checked the encoding; a NUL cannot be written in XML.
        if (!isValidUTF8(*text))
            return corrupt("<string> is not valid UTF-8");
        return PlistNode(plist_new_string(text->c_str()));
    }
    if (name == "integer") {
        auto value = integerOf(*text);
        if (!value)
            return value.error();
        return PlistNode(plist_new_uint(static_cast<uint64_t>(*value)));
    }
    if (name == "real") {
        auto value = realOf(*text);
        if (!value)
            return value.error();
        return PlistNode(plist_new_real(*value));
    }
    if (name == "date") {
        auto value = dateOf(*text);
        if (!value)
            return value.error();
        auto node = PropertyList::dateNode(*value, PropertyListFormat::XML);
        if (!node)
            return corrupt("<date> beyond the range kept");
        return node;
    }
    if (name == "data") {
        std::string packed;
        for (char c : *text) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                packed += c;
        }
        auto bytes = Base64::decode(packed);
        if (!bytes)
            return corrupt("<data> is not base64");
        return PlistNode(plist_new_data(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    return corrupt("unknown element <" + std::string(name) + ">");
}

void ignoreMessage(void*, const char*, ...) { }

// libxml2 prints some errors (encoding conversions among them) through its
// generic handler whatever the parse options say; input is not ours to log.
// The handler is per thread, so this silences only our own parse.
class QuietErrors {
public:
    QuietErrors()
        : m_handler(xmlGenericError)
        , m_context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, ignoreMessage);
    }
    ~QuietErrors() { xmlSetGenericErrorFunc(m_context, m_handler); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlGenericErrorFunc m_handler;
    void* m_context;
};

} // namespace

Result<PlistNode> XMLPlistReader::read(std::span<const uint8_t> bytes)
{
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return corrupt("too large");
    // libxml2 sets up its global state lazily on the first parse, and two
    // threads doing that at once race; a function-local static runs it once.
    static const bool parserReady = (xmlInitParser(), true);
    (void)parserReady;
    QuietErrors quiet;
    std::unique_ptr<xmlDoc, DocumentFree> document(xmlReadMemory(reinterpret_cast<const char*>(bytes.data()),
        static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document)
        return corrupt("not well-formed XML");
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || nameOf(root) != "plist")
        return corrupt("the root element is not <plist>");
    auto children = elementChildren(root);
    if (!children)
        return children.error();
    if (children->size() != 1)
        return corrupt("<plist> must hold exactly one value");
    return nodeOf(children->front(), 0);
}

} // namespace platform::foundation
