// QXMarkupPrinter: the canonical text of values and nodes.
#include "QXMarkupPrinter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXMarkupNode.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"

using platform::foundation::Number;
using platform::foundation::NumberType;
using platform::foundation::Value;
using platform::foundation::ValueKind;

namespace {

// Escapes quotes, backslashes and control characters; other bytes pass unchanged, which keeps
// UTF-8 text intact.
void appendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    // Read as unsigned so that bytes from 0x80 up are not negative and do not fall into the
    // control-character branch.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// The shortest text that reads back as the same double, with ".0" on whole
// numbers so that a CGFloat never prints like an integer.
std::string realText(double real)
{
    // NaN and the infinities are handled first; their text has neither "." nor "e" and would
    // otherwise end in ".0".
    if (std::isnan(real))
        return "nan";
    if (std::isinf(real))
        return real > 0 ? "inf" : "-inf";
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, real);
    std::string out(text, result.ptr);
    // 3 prints as 3.0, while 1.5 and 1e+30 already read as real numbers and stay as they are.
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

// The suffix keeps number types apart in the text: 2 prints as 2 or 2u for integers, 2.0 for a
// CGFloat, 2.0f for a float and 2.0d for other floating types. A float goes through its double
// value, so it can show more digits than its own shortest form would need.
std::string numberText(const Number& number)
{
    if (!number.isFloatingPoint())
        return number.description() + (number.isUnsigned() ? "u" : "");
    switch (number.type()) {
    case NumberType::CGFloat:
        return realText(number.doubleValue());
    case NumberType::Float32:
    case NumberType::Float:
        return realText(number.doubleValue()) + "f";
    default:
        return realText(number.doubleValue()) + "d";
    }
}

// Declared ahead because the functions call each other: a value may hold a dictionary, a list or a
// node, and each of those prints values again.
void appendValue(std::string& out, const Value& value);
void appendDictionary(std::string& out, const MarkupDictionary& dictionary);

// A node inside a value, on one line: its stem, its attributes, then its children in brackets when it has any.
void appendInlineNode(std::string& out, const QXMarkupNode& node)
{
    // An empty stem prints as a pair of quotes, so its place before the attributes is never blank.
    out += node.generatedNameStem.empty() ? "\"\"" : node.generatedNameStem;
    out += ' ';
    appendDictionary(out, node.attributes);
    if (node.children.empty())
        return;
    out += " [";
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (i)
            out += ", ";
        appendInlineNode(out, node.children[i]);
    }
    out += ']';
}

// Prints entries sorted by key text, so the dictionary's iteration order does not show and equal
// contents give equal text.
void appendDictionary(std::string& out, const MarkupDictionary& dictionary)
{
    // Keys are strings in markup; any other key sorts by its own text, after none in particular.
    std::vector<std::pair<std::string, const Value*>> entries;
    entries.reserve(dictionary.size());
    for (const auto& entry : dictionary) {
        std::string key;
        if (entry.key.isString())
            appendQuoted(key, *entry.key.string());
        else
            appendValue(key, entry.key);
        // Holds a pointer to the value instead of a copy; the dictionary is const here and
        // outlives the list.
        entries.emplace_back(std::move(key), &entry.value);
    }
    // Compares the printed keys byte by byte, quotes included. Thus "a b" comes before "a",
    // because a space sorts below the closing quote.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out += '{';
    bool first = true;
    for (const auto& [key, entryValue] : entries) {
        if (!first)
            out += ", ";
        first = false;
        out += key;
        out += ": ";
        appendValue(out, *entryValue);
    }
    out += '}';
}

// Each element is printed to its own text first, so a set can be sorted by what is shown. The
// order is that of text, not of numbers: the set of 2 and 10 prints as [10, 2]. Arrays pass false
// and keep their order.
void appendList(std::string& out, const std::vector<Value>& elements, bool sorted)
{
    std::vector<std::string> texts;
    texts.reserve(elements.size());
    for (const Value& element : elements) {
        std::string text;
        appendValue(text, element);
        texts.push_back(std::move(text));
    }
    if (sorted)
        std::sort(texts.begin(), texts.end());
    out += '[';
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ", ";
        out += texts[i];
    }
    out += ']';
}

// Classes, nodes and painters are recognised by their dynamic type and print their name or
// contents; other objects fall through to their kind.
void appendObject(std::string& out, const platform::foundation::ObjectValue& object)
{
    if (const auto* cls = dynamic_cast<const platform::runtime::RuntimeClass*>(&object)) {
        out += "@class(" + cls->name() + ")";
        return;
    }
    if (const auto* node = dynamic_cast<const QXMarkupNodeValue*>(&object)) {
        out += "@node(";
        appendInlineNode(out, node->node());
        out += ')';
        return;
    }
    if (const auto* painter = dynamic_cast<const QXMarkupPainter*>(&object)) {
        out += "@painter";
        appendDictionary(out, painter->attributes);
        return;
    }
    // Objects compare by identity, so only their kind (and a description of their own) can print stably.
    std::string kind = object.objectTypeName();
    out += "@" + kind;
    std::string description = object.objectDescription();
    // A description that is just the kind in angle brackets adds nothing and is dropped. For kind
    // Foo, "<Foo>" prints as @Foo and "bar" as @Foo(bar), with the description unquoted.
    if (description != "<" + kind + ">") {
        out += '(';
        out += description;
        out += ')';
    }
}

// Switches on the kind first, so each accessor is dereferenced only for the kind it belongs to.
void appendValue(std::string& out, const Value& value)
{
    switch (value.kind()) {
    case ValueKind::Null:
        out += "null";
        return;
    case ValueKind::Boolean:
        out += *value.boolean() ? "true" : "false";
        return;
    case ValueKind::Number:
        out += numberText(*value.number());
        return;
    case ValueKind::String:
        appendQuoted(out, *value.string());
        return;
    case ValueKind::Array:
        appendList(out, value.array()->elements(), false);
        return;
    case ValueKind::Dictionary:
        appendDictionary(out, *value.dictionary());
        return;
    case ValueKind::Object:
        appendObject(out, *value.object());
        return;
    case ValueKind::Set: {
        // Copied into a vector because appendList takes one; sorting there hides the set's
        // iteration order.
        std::vector<Value> elements(value.set()->begin(), value.set()->end());
        out += "@set";
        appendList(out, elements, true);
        return;
    }
    // "@orderedSet" is what remains when the four tests fail, so a kind added later would print
    // under that name until it gets a case of its own.
    default:
        // Data, dates, URLs, errors and ordered sets have no place in markup; print what the platform says of them.
        out += value.isData() ? "@data" : value.isDate() ? "@date" : value.isURL() ? "@url" : value.isError() ? "@error" : "@orderedSet";
        out += '(';
        appendQuoted(out, value.description());
        out += ')';
        return;
    }
}

// Prints the parent before its children, one line per node and two spaces per level, so a
// grandchild of the root is indented by four. Nodes held inside attribute values go through
// appendInlineNode and stay on their owner's line.
void appendNode(std::string& out, const QXMarkupNode& node, int depth)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += node.generatedNameStem.empty() ? "\"\"" : node.generatedNameStem;
    out += ' ';
    appendDictionary(out, node.attributes);
    out += '\n';
    for (const QXMarkupNode& child : node.children)
        appendNode(out, child, depth + 1);
}

} // namespace

std::string QXMarkupPrinter::valueText(const MarkupValue& value)
{
    std::string out;
    appendValue(out, value);
    return out;
}

std::string QXMarkupPrinter::dictionaryText(const MarkupDictionary& dictionary)
{
    std::string out;
    appendDictionary(out, dictionary);
    return out;
}

std::string QXMarkupPrinter::nodeText(const QXMarkupNode& node)
{
    // Starts at depth 0, so the root has no indent. Unlike the other two texts, this one ends with
    // a newline, since appendNode closes each node with one.
    std::string out;
    appendNode(out, node, 0);
    return out;
}
