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
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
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

// Integers from INT64_MIN to UINT64_MAX; those above INT64_MAX keep their
// unsigned value, as the platform and libplist write and read them.
Result<PlistNode> integerOf(std::string_view text)
{
    text = trimmed(text);
    bool negative = text.starts_with('-');
    if (text.starts_with('-') || text.starts_with('+'))
        text.remove_prefix(1);
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (text.empty() || (error != std::errc() && error != std::errc::result_out_of_range) || end != text.data() + text.size())
        return corrupt("<integer> is not a decimal integer");
    if (error == std::errc::result_out_of_range || (negative && magnitude > uint64_t(1) << 63))
        return corrupt("<integer> beyond the 64-bit range");
    if (negative)
        return PlistNode(plist_new_uint(0 - magnitude));
    auto node = PropertyList::unsignedIntegerNode(magnitude);
    if (!node)
        return corrupt("<integer> beyond the 64-bit range");
    return std::move(*node);
}

// The double a decimal text that from_chars found beyond the double range
// rounds to: an infinity or a zero, with the text's sign.
double outOfRange(std::string_view text)
{
    // strtod_l in the C locale: the process's own locale may not read "." as the point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string terminated(text);
    return strtod_l(terminated.c_str(), nullptr, cLocale);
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
    // from_chars leaves `value` as it was when the text is out of range.
    if (error == std::errc::result_out_of_range)
        return outOfRange(text);
    return value;
}

// Exactly `count` decimal digits at `position`, which moves past them.
std::optional<int> digits(std::string_view text, size_t& position, size_t count)
{
    if (text.size() - position < count)
        return std::nullopt;
    int value = 0;
    for (size_t index = 0; index < count; ++index) {
        char c = text[position + index];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

// "2001-01-01T00:00:00Z", as every writer of XML property lists writes it,
// or with its smaller units left out ("2001-01-01", "2001-01-01T12Z"), as the
// DTD allows: missing time units are zero, a missing month or day the first.
Result<Date> dateOf(std::string_view text)
{
    auto malformed = [] { return corrupt("<date> is not of the form YYYY-MM-DDTHH:MM:SSZ or a shortening of it"); };
    text = trimmed(text);
    size_t position = 0;
    bool negative = text.starts_with('-');
    if (negative)
        ++position;
    std::optional<int> year = digits(text, position, 4);
    if (!year)
        return malformed();
    int parts[5] = {1, 1, 0, 0, 0}; // Month, day, hour, minute, second.
    const char separators[5] = {'-', '-', 'T', ':', ':'};
    size_t given = 0;
    while (given < 5 && position < text.size() && text[position] == separators[given]) {
        ++position;
        std::optional<int> part = digits(text, position, 2);
        if (!part)
            return malformed();
        parts[given++] = *part;
    }
    // A time is always in UTC and says so; a date alone may end with "Z" too.
    bool zone = position < text.size() && text[position] == 'Z';
    if (zone)
        ++position;
    if (position != text.size() || (given > 2 && !zone))
        return malformed();
    auto [month, day, hour, minute, second] = parts;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return malformed();
    std::tm fields {};
    fields.tm_year = (negative ? -*year : *year) - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return Date::fromUnixSeconds(static_cast<double>(timegm(&fields)));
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
    if (name == "integer")
        return integerOf(*text);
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
