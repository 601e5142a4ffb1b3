// platform::foundation::PropertyList: conversion between Values and libplist trees.
#include "platform/Foundation/PropertyList.h"

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/Strings.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace platform::foundation {
namespace {

Error writeError(std::string message)
{
    return Error {kCocoaErrorDomain, kPropertyListWriteInvalidError, "Property list invalid for format: " + message};
}

Error readError(std::string message)
{
    return Error {kCocoaErrorDomain, kPropertyListReadCorruptError, std::move(message)};
}

bool holdsNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

Result<PlistNode> toNodeAt(const Value& value, PropertyListFormat format, size_t depth)
{
    if (depth > kMaxNestingDepth)
        return writeError("nesting too deep");
    switch (value.kind()) {
    case ValueKind::Boolean:
        return PlistNode(plist_new_bool(*value.boolean() ? 1 : 0));
    case ValueKind::Number: {
        const Number& number = *value.number();
        if (number.isFloatingPoint())
            return PlistNode(plist_new_real(number.doubleValue()));
        // libplist keeps 64 bits and writes them as signed, so a negative
        // value's two's complement comes out as that negative value; one
        // above INT64_MAX needs a node marked unsigned to come back as itself.
        if (number.isUnsigned())
            return PropertyList::unsignedIntegerNode(number.uint64Value());
        return PlistNode(plist_new_uint(number.uint64Value()));
    }
    case ValueKind::String:
        if (holdsNul(*value.string()))
            return writeError("string holds a NUL character");
        return PlistNode(plist_new_string(value.string()->c_str()));
    case ValueKind::Data: {
        auto bytes = value.data()->bytes();
        return PlistNode(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case ValueKind::Date:
        return PropertyList::dateNode(*value.date(), format);
    case ValueKind::Array: {
        PlistNode array(plist_new_array());
        for (const Value& element : *value.array()) {
            auto node = toNodeAt(element, format, depth + 1);
            if (!node)
                return node.error();
            plist_array_append_item(array.get(), node->release());
        }
        return array;
    }
    case ValueKind::Dictionary: {
        PlistNode dictionary(plist_new_dict());
        for (const auto& entry : *value.dictionary()) {
            const std::string* key = entry.key.string();
            if (!key)
                return writeError("dictionary key " + entry.key.description() + " is not a string");
            if (holdsNul(*key))
                return writeError("dictionary key holds a NUL character");
            auto node = toNodeAt(entry.value, format, depth + 1);
            if (!node)
                return node.error();
            plist_dict_set_item(dictionary.get(), key->c_str(), node->release());
        }
        return dictionary;
    }
    default:
        return writeError("a value of this kind has no property-list form: " + value.description());
    }
}

Result<std::string> stringOfNode(plist_t node)
{
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    std::string value(text ? text : "", text ? length : 0);
    if (!isValidUTF8(value))
        return readError("Property list string is not valid UTF-8");
    return value;
}

// The node read from the smallest binary property list that carries
// `object` (its marker and payload): the object, a one-entry offset table and
// the trailer. This is how nodes libplist's constructors cannot make are made.
plist_t nodeOfBinaryObject(std::span<const uint8_t> object, plist_type type)
{
    constexpr size_t kHeader = 8, kTrailer = 32;
    std::vector<uint8_t> bytes {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    bytes.insert(bytes.end(), object.begin(), object.end());
    size_t table = bytes.size();
    bytes.push_back(static_cast<uint8_t>(kHeader)); // The object's offset.
    bytes.resize(bytes.size() + kTrailer);
    uint8_t* trailer = bytes.data() + bytes.size() - kTrailer;
    trailer[6] = 1;  // Offset size.
    trailer[7] = 1;  // Object reference size.
    trailer[15] = 1; // One object; the top object is object 0.
    trailer[31] = static_cast<uint8_t>(table);
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &node);
    if (node && plist_get_node_type(node) != type) {
        plist_free(node);
        return nullptr;
    }
    return node;
}

void putBigEndian(uint8_t* out, uint64_t value)
{
    for (int index = 0; index < 8; ++index)
        out[index] = static_cast<uint8_t>(value >> (56 - 8 * index));
}

// The marker and payload of a lone node in its binary form ("bplist00",
// then the object), as much of them as `size` asks for.
std::optional<std::vector<uint8_t>> binaryObjectOf(plist_t node, size_t size)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::optional<std::vector<uint8_t>> object;
    constexpr uint32_t kObject = 8;
    if (bytes && length >= kObject + size && std::memcmp(bytes, "bplist00", kObject) == 0)
        object.emplace(bytes + kObject, bytes + kObject + size);
    plist_to_bin_free(bytes);
    return object;
}

// A date node holding exactly `seconds`.
plist_t exactDateNode(double seconds)
{
    uint8_t object[9] = {0x33};
    putBigEndian(object + 1, std::bit_cast<uint64_t>(seconds));
    return nodeOfBinaryObject(object, PLIST_DATE);
}

// The node's own double, as its binary form carries it: marker 0x33 and
// eight big-endian bytes.
std::optional<double> exactSecondsOfDate(plist_t node)
{
    auto object = binaryObjectOf(node, 9);
    if (!object || (*object)[0] != 0x33)
        return std::nullopt;
    uint64_t raw = 0;
    for (size_t index = 1; index < 9; ++index)
        raw = raw << 8 | (*object)[index];
    return std::bit_cast<double>(raw);
}

Result<Value> fromNodeAt(plist_t node, size_t depth)
{
    if (depth > kMaxNestingDepth)
        return readError("Property list nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return Value(flag != 0);
    }
    case PLIST_UINT: {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        if (raw > uint64_t(std::numeric_limits<int64_t>::max()) && PropertyList::isUnsignedIntegerNode(node))
            return Value(Number::unsignedInteger(raw));
        return Value(Number(NumberType::SInt64, static_cast<int64_t>(raw)));
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        return Value(Number(NumberType::Float64, real));
    }
    case PLIST_STRING: {
        auto text = stringOfNode(node);
        if (!text)
            return text.error();
        return Value(std::move(*text));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (!bytes || length == 0)
            return Value(Data());
        return Value(Data(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes), length)));
    }
    case PLIST_DATE:
        return Value(PropertyList::dateOfNode(node));
    case PLIST_ARRAY: {
        Array array;
        uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (!item)
                return readError("Property list array is malformed");
            auto element = fromNodeAt(item, depth + 1);
            if (!element)
                return element;
            array.append(std::move(*element));
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        Result<Value> failure = Value();
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            std::string keyText(key ? key : "");
            std::free(key);
            if (!isValidUTF8(keyText)) {
                failure = readError("Property list key is not valid UTF-8");
                break;
            }
            auto element = fromNodeAt(item, depth + 1);
            if (!element) {
                failure = element;
                break;
            }
            dictionary.set(Value(std::move(keyText)), std::move(*element));
        }
        std::free(iterator);
        if (!failure)
            return failure;
        return Value(std::move(dictionary));
    }
    case PLIST_UID:
        return readError("Property list holds an archive reference outside a keyed archive");
    default:
        return readError("Property list holds a node of unknown type");
    }
}

} // namespace

Result<PlistNode> PropertyList::toNode(const Value& value, PropertyListFormat format)
{
    if (auto object = firstObject(value))
        return writeError(objectRefusal(*object, "property-list"));
    return toNodeAt(value, format, 0);
}

Result<Value> PropertyList::fromNode(plist_t node)
{
    return fromNodeAt(node, 0);
}

Result<PlistNode> PropertyList::dateNode(const Date& date, PropertyListFormat format)
{
    double seconds = date.secondsSinceReferenceDate;
    double whole = std::floor(seconds);
    if (!std::isfinite(seconds) || whole < std::numeric_limits<int32_t>::min() || whole >= std::numeric_limits<int32_t>::max())
        return writeError("date " + date.description() + " is out of the range a property list keeps");
    // XML keeps whole seconds, and libplist would round them toward zero
    // where the calendar (and the platform) takes the second a date lies in.
    if (format == PropertyListFormat::XML)
        return PlistNode(plist_new_date(static_cast<int32_t>(whole), 0));
    // The binary form keeps the double itself; libplist's own constructor
    // would round it to microseconds.
    if (plist_t exact = exactDateNode(seconds))
        return PlistNode(exact);
    return writeError("date " + date.description() + " has no binary form");
}

Date PropertyList::dateOfNode(plist_t node)
{
    // libplist hands out the whole seconds rounded toward zero and the
    // magnitude of the fraction cut to microseconds: a date less than one
    // second before the reference date would read as 0 and a fraction with no
    // sign, and finer fractions would be lost. The node's double is read whole.
    if (std::optional<double> exact = exactSecondsOfDate(node))
        return Date {*exact};
    int32_t seconds = 0, microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    double magnitude = std::fabs(static_cast<double>(seconds)) + std::abs(microseconds) / 1e6;
    return Date {seconds < 0 ? -magnitude : magnitude};
}

Result<PlistNode> PropertyList::unsignedIntegerNode(uint64_t value)
{
    // A 16-byte integer whose high half is zero is the one form libplist
    // reads as unsigned; it then writes the value back unsigned in both formats.
    uint8_t object[17] = {0x14};
    putBigEndian(object + 9, value);
    if (value <= uint64_t(std::numeric_limits<int64_t>::max()))
        return PlistNode(plist_new_uint(value));
    if (plist_t node = nodeOfBinaryObject(object, PLIST_UINT))
        return PlistNode(node);
    return writeError("integer " + std::to_string(value) + " has no unsigned form");
}

bool PropertyList::isUnsignedIntegerNode(plist_t node)
{
    if (plist_get_node_type(node) != PLIST_UINT)
        return false;
    auto object = binaryObjectOf(node, 1);
    return object && (*object)[0] == 0x14;
}

Result<Data> PropertyList::write(const Value& value, PropertyListFormat format)
{
    auto root = toNode(value, format);
    if (!root)
        return root.error();
    return serializePlist(root->get(), format);
}

Result<Value> PropertyList::read(std::span<const uint8_t> bytes, PropertyListFormat* format)
{
    auto root = parsePlist(bytes, format);
    if (!root)
        return root.error();
    return fromNode(root->get());
}

} // namespace platform::foundation
