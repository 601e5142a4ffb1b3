// NSObject+HDXKeyPath: key path lookups and the canonical description.
#include "NSObject+HDXKeyPath.h"

#include "HDXKeyPath.h"
#include "NSString+HDX.h"
#include "ZLDebug.h"

#include "platform/Foundation/Strings.h"

#include <algorithm>
#include <ctime>
#include <vector>

using namespace platform::foundation;

namespace {

constexpr size_t kMaxInlineStringLength = 36;
constexpr size_t kMaxDataBytesShownWhole = 32;
constexpr size_t kDataBytesShownAtEachEnd = 16;

// Members or keys larger than this many values are not ordered by their text.
constexpr size_t kMaxDescribedForSorting = 64;

// The values in `value` counted up to `limit`, so that a huge value costs no more than the limit.
size_t countValues(const Value& value, size_t limit)
{
    size_t count = 1;
    const auto add = [&](const Value& inner) {
        if (count < limit)
            count += countValues(inner, limit - count);
    };
    if (const Array* array = value.array())
        for (const Value& element : *array)
            add(element);
    else if (const Set* set = value.set())
        for (const Value& member : *set)
            add(member);
    else if (const OrderedSet* orderedSet = value.orderedSet())
        for (const Value& member : *orderedSet)
            add(member);
    else if (const Dictionary* dictionary = value.dictionary())
        for (const Dictionary::Entry& entry : *dictionary) {
            add(entry.key);
            add(entry.value);
        }
    return count;
}

// Case-insensitive, with runs of digits by value: item9 before item10, a before B.
// Each value's description is made once. A member that is itself a large
// container would cost its whole nested text per level of nesting, which
// outside input could make cubic; such members follow the others in their
// own order instead.
std::vector<const Value*> sorted(std::vector<const Value*> values)
{
    if (values.size() < 2)
        return values;
    std::vector<std::pair<std::string, const Value*>> described;
    std::vector<const Value*> large;
    described.reserve(values.size());
    for (const Value* value : values) {
        if (countValues(*value, kMaxDescribedForSorting + 1) > kMaxDescribedForSorting)
            large.push_back(value);
        else
            described.emplace_back(value->description(), value);
    }
    std::stable_sort(described.begin(), described.end(), [](const auto& a, const auto& b) {
        return compareStrings(a.first, b.first, StringCompareOptions::CaseInsensitive | StringCompareOptions::Numeric) < 0;
    });
    values.clear();
    for (const auto& entry : described)
        values.push_back(entry.second);
    values.insert(values.end(), large.begin(), large.end());
    return values;
}

std::string describeDate(const Date& date)
{
    const double seconds = date.unixSeconds();
    // Outside what time_t and the calendar can decompose, the value is empty.
    if (!(seconds > -6.7e15 && seconds < 6.7e15))
        return {};
    const time_t whole = static_cast<time_t>(seconds < 0 && seconds != static_cast<double>(static_cast<time_t>(seconds))
            ? static_cast<time_t>(seconds) - 1
            : static_cast<time_t>(seconds));
    struct tm parts {};
    if (!gmtime_r(&whole, &parts))
        return {};
    return format("%04d-%02d-%02dT%02d:%02d:%02dZ\n", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
        parts.tm_hour, parts.tm_min, parts.tm_sec);
}

std::string describeData(const Data& data)
{
    const auto bytes = data.bytes();
    if (bytes.size() <= kMaxDataBytesShownWhole)
        return initWithHexBytes(bytes);
    return initWithHexBytes(bytes.first(kDataBytesShownAtEachEnd)) + " ... "
        + initWithHexBytes(bytes.last(kDataBytesShownAtEachEnd));
}

// An array whose elements fit on one line: two or more, all numbers (booleans
// are not), or all strings of at most 36 characters.
bool describesInline(const Array& array)
{
    if (array.size() < 2)
        return false;
    const bool allNumbers = std::all_of(array.begin(), array.end(), [](const Value& v) { return v.isNumber(); });
    const bool allShortStrings = std::all_of(array.begin(), array.end(),
        [](const Value& v) { return v.isString() && utf16Length(*v.string()) <= kMaxInlineStringLength; });
    return allNumbers || allShortStrings;
}

void describe(const Value& value, const std::string& prefix, const Set* excludedKeys, std::string& out)
{
    switch (value.kind()) {
    case ValueKind::Dictionary: {
        const Dictionary& dictionary = *value.dictionary();
        if (dictionary.empty()) {
            if (!prefix.empty())
                out += format("%@=\n", prefix);
            return;
        }
        std::vector<const Value*> keys;
        for (const Dictionary::Entry& entry : dictionary)
            if (!excludedKeys || !excludedKeys->contains(entry.key))
                keys.push_back(&entry.key);
        for (const Value* key : sorted(std::move(keys)))
            describe(*dictionary.find(*key), format("%@%s%@", prefix, prefix.empty() ? "" : ".", *key), excludedKeys,
                out);
        return;
    }
    case ValueKind::Array: {
        const Array& array = *value.array();
        if (array.empty()) {
            out += format("%@=[]\n", prefix);
        } else if (describesInline(array)) {
            out += format("%@=[", prefix);
            for (size_t i = 0; i < array.size(); ++i)
                out += (i ? ", " : "") + array[i].description();
            out += "]\n";
        } else {
            for (size_t i = 0; i < array.size(); ++i)
                describe(array[i], format("%@[%ld]", prefix, static_cast<long>(i)), excludedKeys, out);
        }
        return;
    }
    case ValueKind::Set: {
        const Set& set = *value.set();
        if (set.empty()) {
            if (!prefix.empty())
                out += format("%@:=\n", prefix);
            return;
        }
        std::vector<const Value*> members;
        for (const Value& member : set)
            members.push_back(&member);
        const std::string memberPrefix = format("%@%s", prefix, prefix.empty() ? "" : ":");
        for (const Value* member : sorted(std::move(members)))
            describe(*member, memberPrefix, excludedKeys, out);
        return;
    }
    case ValueKind::Boolean:
        out += format("%@=%s\n", prefix, *value.boolean() ? "true" : "false");
        return;
    case ValueKind::Number:
    case ValueKind::String:
        out += format("%@=%@\n", prefix, value);
        return;
    case ValueKind::Data:
        out += format("%@=%@\n", prefix, describeData(*value.data()));
        return;
    case ValueKind::Date:
        // The date text carries its own line break, so an empty line follows it.
        out += format("%@=%@\n", prefix, describeDate(*value.date()));
        return;
    case ValueKind::Null:
        out += format("%@=<NULL>\n", prefix);
        return;
    case ValueKind::URL:
    case ValueKind::Error:
    case ValueKind::OrderedSet:
    case ValueKind::Object:
        return;
    }
}

std::optional<Value> lookUp(const Value& receiver, const HDXKeyPath& path)
{
    const Value* current = &receiver;
    for (const HDXKeyPath::Component& component : path.components) {
        if (current->isArray()) {
            const int64_t* index = std::get_if<int64_t>(&component);
            if (!index || *index < 0)
                return std::nullopt;
            current = current->array()->at(static_cast<size_t>(*index));
        } else if (current->isDictionary()) {
            const std::string* name = std::get_if<std::string>(&component);
            if (!name)
                return std::nullopt;
            current = current->dictionary()->find(std::string_view(*name));
        } else {
            ZLLogf(ZLLogLevelError, "Key path container \u201C%@\u201D not valid type.", *current);
            return std::nullopt;
        }
        if (!current)
            return std::nullopt;
    }
    return *current;
}

} // namespace

std::optional<Value> hdx_objectForKeyPath(const Value& receiver, std::string_view keyPath)
{
    auto path = HDXKeyPath::parse(keyPath);
    if (!path)
        return std::nullopt;
    return lookUp(receiver, *path);
}

std::optional<Value> hdx_objectForKeyPathWithFormat(
    const Value& receiver, std::string_view formatText, std::span<const FormatArgument> arguments)
{
    return hdx_objectForKeyPath(receiver, formatArguments(formatText, arguments));
}

std::string hdx_keyPathDescription(const Value& receiver)
{
    return hdx_keyPathDescription(receiver, std::nullopt, nullptr);
}

std::string hdx_keyPathDescription(const Value& receiver, std::optional<std::string_view> keyPath)
{
    return hdx_keyPathDescription(receiver, keyPath, nullptr);
}

std::string hdx_keyPathDescriptionExcludingKeys(const Value& receiver, const Set& excludedKeys)
{
    return hdx_keyPathDescription(receiver, std::nullopt, &excludedKeys);
}

std::string hdx_keyPathDescription(
    const Value& receiver, std::optional<std::string_view> keyPath, const Set* excludedKeys)
{
    std::string out;
    if (keyPath) {
        auto value = hdx_objectForKeyPath(receiver, *keyPath);
        if (!value)
            return {};
        describe(*value, std::string(*keyPath), excludedKeys, out);
    } else {
        describe(receiver, std::string(), excludedKeys, out);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}
