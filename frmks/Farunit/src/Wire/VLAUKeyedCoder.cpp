// VLAUKeyedCoder: keyed archives of the wire classes, endpoints beside them.
#include "VLAUKeyedCoder.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Endpoint;

namespace {

// Turns a wire object into a dictionary value with a list of endpoints beside it, and reads it
// back field by field. The encoder gathers fields under a class name until finish() hands both
// parts over. The decoder comes from forClass once the class name matches, and it points into the
// archive it was given, so that archive must outlive it. Endpoints are referred to by their
// position in the list, so joining a nested archive means renumbering its references. Fields that
// do not fit read as missing or zero.
constexpr const char* kClassKey = "$class";
constexpr const char* kEndpointKey = "$endpoint";
// Bounds the recursion of isOfClasses and shifted, so that a deeply nested value cannot exhaust
// the stack. The outermost value is depth 0.
constexpr int kMaximumDepth = 64;

std::string number(double value)
{
    // Seventeen significant digits bring any finite double back exactly.
    return platform::foundation::format("%.17g", value);
}

// Reads "{a, b}" at `text`, leaving `text` after it.
bool readPair(std::string_view& text, double& first, double& second)
{
    auto readNumber = [&](double& out) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        // from_chars ignores the locale but does not skip leading spaces, hence the loop before
        // it. It also accepts "inf" and "nan", which the finite check refuses.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (error != std::errc() || !std::isfinite(out))
            return false;
        text.remove_prefix(size_t(end - text.data()));
        return true;
    };
    auto expect = [&](char c) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        if (text.empty() || text.front() != c)
            return false;
        text.remove_prefix(1);
        return true;
    };
    // Each step consumes what it matched, so the order is the grammar: "{1, 2}, x" gives 1 and 2
    // and leaves ", x". After a failure `text` may be partly consumed.
    return expect('{') && readNumber(first) && expect(',') && readNumber(second) && expect('}');
}

bool kindIsOf(const Value& value, const std::vector<std::string_view>& classes)
{
    auto allows = [&](std::string_view name) { return std::find(classes.begin(), classes.end(), name) != classes.end(); };
    switch (value.kind()) {
    case Value::Kind::String:
        return allows("NSString");
    case Value::Kind::Number:
    case Value::Kind::Boolean:
        return allows("NSNumber");
    case Value::Kind::Data:
        return allows("NSData");
    case Value::Kind::Date:
        return allows("NSDate");
    case Value::Kind::URL:
        return allows("NSURL");
    case Value::Kind::Array:
        return allows("NSArray");
    case Value::Kind::Dictionary:
        return allows("NSDictionary");
    default:
        // A kind not listed above is refused whatever classes the reader names.
        return false;
    }
}

bool isOfClasses(const Value& value, const std::vector<std::string_view>& classes, int depth)
{
    if (depth > kMaximumDepth || !kindIsOf(value, classes))
        return false;
    // A container needs its own class allowed as well as those of its contents: ["a", 1] fails for
    // NSArray and NSString because of the 1. An empty array needs NSArray alone.
    if (const Array* array = value.array())
        return std::all_of(array->begin(), array->end(),
            [&](const Value& item) { return isOfClasses(item, classes, depth + 1); });
    if (const Dictionary* dictionary = value.dictionary())
        return std::all_of(dictionary->begin(), dictionary->end(), [&](const auto& entry) {
            return isOfClasses(entry.key, classes, depth + 1) && isOfClasses(entry.value, classes, depth + 1);
        });
    return true;
}

} // namespace

bool VLAUValueIsOfClasses(const Value& value, const std::vector<std::string_view>& classes)
{
    return isOfClasses(value, classes, 0);
}

std::string VLAUKeyedArchive::className() const
{
    const Value* name = root.find(kClassKey);
    return name && name->string() ? *name->string() : std::string();
}

VLAUKeyedEncoder::VLAUKeyedEncoder(std::string className)
{
    m_fields.set(Value(kClassKey), Value(std::move(className)));
}

void VLAUKeyedEncoder::encodeObject(std::string_view key, Value value)
{
    m_fields.set(Value(key), std::move(value));
}

void VLAUKeyedEncoder::encodeBool(std::string_view key, bool value)
{
    m_fields.set(Value(key), Value(value));
}

void VLAUKeyedEncoder::encodeDouble(std::string_view key, double value)
{
    m_fields.set(Value(key), Value(value));
}

void VLAUKeyedEncoder::encodeRect(std::string_view key, const CGRect& rect)
{
    m_fields.set(Value(key),
        Value("{{" + number(rect.origin.x) + ", " + number(rect.origin.y) + "}, {" + number(rect.size.width) + ", "
            + number(rect.size.height) + "}}"));
}

void VLAUKeyedEncoder::encodeSize(std::string_view key, const CGSize& size)
{
    m_fields.set(Value(key), Value("{" + number(size.width) + ", " + number(size.height) + "}"));
}

void VLAUKeyedEncoder::encodeEndpoint(std::string_view key, const Endpoint& endpoint)
{
    // The size before the push is the new endpoint's position, so the reference has to be written
    // first.
    m_fields.set(Value(key), Value(Dictionary {{kEndpointKey, Value(uint64_t(m_endpoints.size()))}}));
    m_endpoints.push_back(endpoint);
}

namespace {

// Renumbers the endpoint references of a nested archive by `offset`.
Value shifted(const Value& value, uint64_t offset, int depth)
{
    const Dictionary* dictionary = value.dictionary();
    // Only dictionaries are walked; an array comes back unchanged, whatever it holds.
    if (!dictionary || depth > kMaximumDepth)
        return value;
    // A reference is known by having "$endpoint" as its single key. With two endpoints already in
    // the outer archive, a nested index 0 becomes 2.
    if (const Value* index = dictionary->find(kEndpointKey); index && dictionary->size() == 1)
        return Value(Dictionary {{kEndpointKey, Value(uint64_t(index->integerValue().value_or(0)) + offset)}});
    // Without a class name this is plain data, not a nested object, and is left alone.
    if (!dictionary->contains(kClassKey))
        return value;
    Dictionary copy;
    for (const auto& entry : *dictionary)
        copy.set(entry.key, shifted(entry.value, offset, depth + 1));
    return Value(std::move(copy));
}

} // namespace

void VLAUKeyedEncoder::encodeArchive(std::string_view key, VLAUKeyedArchive nested)
{
    // Must come before the endpoints are appended: the offset is the count held before the nested
    // ones join.
    m_fields.set(Value(key), shifted(nested.root, m_endpoints.size(), 0));
    for (auto& endpoint : nested.endpoints)
        m_endpoints.push_back(std::move(endpoint));
}

VLAUKeyedArchive VLAUKeyedEncoder::finish() &&
{
    return VLAUKeyedArchive {Value(std::move(m_fields)), std::move(m_endpoints)};
}

std::optional<VLAUKeyedDecoder> VLAUKeyedDecoder::forClass(const VLAUKeyedArchive& archive, std::string_view className)
{
    const Dictionary* fields = archive.root.dictionary();
    if (!fields || archive.className() != className)
        return std::nullopt;
    return VLAUKeyedDecoder(*fields, archive.endpoints);
}

bool VLAUKeyedDecoder::containsValueForKey(std::string_view key) const
{
    return m_fields->contains(key);
}

const Value* VLAUKeyedDecoder::decodeObjectOfClasses(std::string_view key, const std::vector<std::string_view>& classes) const
{
    const Value* value = m_fields->find(key);
    return value && VLAUValueIsOfClasses(*value, classes) ? value : nullptr;
}

bool VLAUKeyedDecoder::decodeBool(std::string_view key) const
{
    const Value* value = m_fields->find(key);
    return value && (value->isBoolean() || value->isNumber()) && value->boolValue().value_or(false);
}

double VLAUKeyedDecoder::decodeDouble(std::string_view key) const
{
    const Value* value = m_fields->find(key);
    return value && value->isNumber() ? value->doubleValue().value_or(0) : 0;
}

std::optional<CGRect> VLAUKeyedDecoder::decodeRect(std::string_view key) const
{
    const Value* value = m_fields->find(key);
    if (!value || !value->string())
        return std::nullopt;
    std::string_view text = *value->string();
    CGRect rect;
    // The outer braces are handled here and the inner ones by readPair. From "{{10, 20}, {300,
    // 200}}" the first call leaves ", {300, 200}}" and the second leaves "}". The separator
    // between the pairs must be exactly a comma and one space.
    if (text.empty() || text.front() != '{')
        return std::nullopt;
    text.remove_prefix(1);
    double x, y, width, height;
    if (!readPair(text, x, y) || text.substr(0, 2) != ", ")
        return std::nullopt;
    text.remove_prefix(2);
    if (!readPair(text, width, height) || text != "}")
        return std::nullopt;
    rect.origin = {x, y};
    rect.size = {width, height};
    return rect;
}

std::optional<CGSize> VLAUKeyedDecoder::decodeSize(std::string_view key) const
{
    const Value* value = m_fields->find(key);
    if (!value || !value->string())
        return std::nullopt;
    std::string_view text = *value->string();
    double width, height;
    // Nothing may follow the closing brace: "{4, 3}x" is refused.
    if (!readPair(text, width, height) || !text.empty())
        return std::nullopt;
    return CGSize {width, height};
}

std::optional<Endpoint> VLAUKeyedDecoder::decodeEndpoint(std::string_view key) const
{
    const Value* value = m_fields->find(key);
    const Dictionary* reference = value ? value->dictionary() : nullptr;
    const Value* index = reference && reference->size() == 1 ? reference->find(kEndpointKey) : nullptr;
    auto position = index && index->isNumber() ? index->integerValue() : std::nullopt;
    // The index comes from the archive, so it is checked against the list; the sign is tested
    // before the cast, which would turn a negative into a huge number.
    if (!position || *position < 0 || uint64_t(*position) >= m_endpoints->size())
        return std::nullopt;
    const Endpoint& endpoint = (*m_endpoints)[size_t(*position)];
    if (!endpoint.isValid())
        return std::nullopt;
    return endpoint;
}

std::optional<VLAUKeyedArchive> VLAUKeyedDecoder::decodeArchive(std::string_view key, std::string_view className) const
{
    const Value* value = m_fields->find(key);
    if (!value || !value->dictionary())
        return std::nullopt;
    // The whole endpoint list goes along, since the nested references already count from the start
    // of the shared list.
    VLAUKeyedArchive nested {*value, *m_endpoints};
    if (nested.className() != className)
        return std::nullopt;
    return nested;
}
