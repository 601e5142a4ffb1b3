// VLAURemoteViewCoding: the class check of arriving values, geometry, colours, appearances and boxed values.
#include "VLAURemoteViewCoding.h"

#include "VLAURemoteEvent.h"
#include "VLAURemoteViewBridgeChange.h"
#include "VLAURemoteViewInterface.h"
#include "VLAURendezvousParameters.h"

#include "platform/Foundation/FoundationErrors.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

using platform::Error;
using platform::Result;
using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::foundation::ValueKind;

namespace {

constexpr size_t kMaxTypeEncodingLength = 64;

Result<void> checkColor(const Dictionary& object);
Result<void> checkAppearance(const Dictionary& object);
Result<void> checkNSValue(const Dictionary& object);

struct Registry {
    std::mutex lock;
    std::map<std::string, VLAURemoteViewClassCheck, std::less<>> checks; // Guarded by lock.
};

Registry& registry()
{
    static Registry* shared = [] {
        auto* made = new Registry;
        made->checks.emplace("NSColor", checkColor);
        made->checks.emplace("NSAppearance", checkAppearance);
        made->checks.emplace("NSValue", checkNSValue);
        made->checks.emplace("NSCursor", [](const Dictionary& object) -> Result<void> {
            const Value* name = object.find("name");
            if (!name || !name->string())
                return VLAURemoteViewDecodingError("NSCursor name");
            return {};
        });
        made->checks.emplace(VLAURemoteEvent::className, [](const Dictionary& object) -> Result<void> {
            auto decoded = VLAURemoteEvent::decode(Value(object));
            if (!decoded)
                return decoded.error();
            return {};
        });
        made->checks.emplace(VLAURendezvousParameters::className, [](const Dictionary& object) -> Result<void> {
            auto decoded = VLAURendezvousParameters::decode(Value(object));
            if (!decoded)
                return decoded.error();
            return {};
        });
        made->checks.emplace(VLAURemoteViewBridgeChange::className, [](const Dictionary& object) -> Result<void> {
            // The value meets the classes the interface admits for a change.
            auto decoded = VLAURemoteViewBridgeChange::decode(Value(object), VLAURemoteViewInterface::allowedClasses());
            if (!decoded)
                return decoded.error();
            return {};
        });
        return made;
    }();
    return *shared;
}

std::optional<VLAURemoteViewClassCheck> checkFor(std::string_view name)
{
    Registry& shared = registry();
    std::lock_guard guard(shared.lock);
    auto found = shared.checks.find(name);
    if (found == shared.checks.end())
        return std::nullopt;
    return found->second;
}

std::optional<double> finiteNumber(const Value& value)
{
    if (!value.isNumber())
        return std::nullopt;
    auto number = value.doubleValue();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

template<size_t N>
std::optional<std::array<double, N>> numbers(const Value& value)
{
    const Array* array = value.array();
    if (!array || array->size() != N)
        return std::nullopt;
    std::array<double, N> result {};
    for (size_t i = 0; i < N; ++i) {
        auto number = finiteNumber((*array)[i]);
        if (!number)
            return std::nullopt;
        result[i] = *number;
    }
    return result;
}

Value numberArray(std::initializer_list<double> values)
{
    Array array;
    for (double value : values)
        array.append(Value(value));
    return Value(std::move(array));
}

Result<void> checkColor(const Dictionary& object)
{
    for (const char* key : {"red", "green", "blue", "alpha"}) {
        const Value* component = object.find(key);
        auto number = component ? finiteNumber(*component) : std::nullopt;
        if (!number || *number < 0 || *number > 1)
            return VLAURemoteViewDecodingError(std::string("NSColor ") + key);
    }
    return {};
}

Result<void> checkAppearance(const Dictionary& object)
{
    const Value* name = object.find("name");
    if (!name || !name->string() || name->string()->empty())
        return VLAURemoteViewDecodingError("NSAppearance name");
    return {};
}

size_t sizeOfType(std::string_view type)
{
    if (type == VLAUValueTypeEdgeInsets || type == VLAUValueTypeAuditToken || type == VLAUValueTypeRect)
        return 32;
    if (type == VLAUValueTypeSize || type == VLAUValueTypePoint)
        return 16;
    return 0;
}

Result<void> checkNSValue(const Dictionary& object)
{
    const Value* type = object.find("type");
    const Value* bytes = object.find("bytes");
    if (!type || !type->string() || type->string()->size() > kMaxTypeEncodingLength)
        return VLAURemoteViewDecodingError("NSValue type");
    size_t expected = sizeOfType(*type->string());
    if (expected == 0)
        return VLAURemoteViewDecodingError("NSValue of type " + *type->string());
    if (!bytes || !bytes->data() || bytes->data()->size() != expected)
        return VLAURemoteViewDecodingError("NSValue bytes");
    return {};
}

Result<void> check(const Value& value, const VLAURemoteViewClassSet& allowed, bool topLevel)
{
    if (value.isNull() && topLevel)
        return {};
    std::string className = VLAURemoteViewClassOf(value);
    if (!allowed.contains(className) && !allowed.contains("NSObject"))
        return VLAURemoteViewDecodingError("an object of class " + className + ", which is not allowed here");
    switch (value.kind()) {
    case ValueKind::Array:
        for (const Value& element : *value.array())
            if (auto checked = check(element, allowed, false); !checked)
                return checked;
        return {};
    case ValueKind::Set:
    case ValueKind::OrderedSet: {
        Result<void> result;
        auto visit = [&](const auto& container) {
            for (const Value& element : container)
                if (result.ok())
                    if (auto checked = check(element, allowed, false); !checked)
                        result = checked;
        };
        if (value.set())
            visit(*value.set());
        else
            visit(*value.orderedSet());
        return result;
    }
    case ValueKind::Dictionary: {
        if (VLAURemoteViewObjectClass(value)) {
            auto classCheck = checkFor(className);
            if (!classCheck)
                return VLAURemoteViewDecodingError("an object of the unknown class " + className);
            return (*classCheck)(*value.dictionary());
        }
        for (const auto& entry : *value.dictionary()) {
            if (auto checked = check(entry.key, allowed, false); !checked)
                return checked;
            if (auto checked = check(entry.value, allowed, false); !checked)
                return checked;
        }
        return {};
    }
    default:
        return {};
    }
}

} // namespace

Error VLAURemoteViewDecodingError(std::string_view what)
{
    return Error{platform::foundation::kCocoaErrorDomain, platform::foundation::kCoderReadCorruptError,
        "The data couldn’t be read: bad " + std::string(what) + "."};
}

std::string VLAURemoteViewClassOf(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::Null: return "NSNull";
    case ValueKind::Boolean:
    case ValueKind::Number: return "NSNumber";
    case ValueKind::String: return "NSString";
    case ValueKind::Data: return "NSData";
    case ValueKind::Date: return "NSDate";
    case ValueKind::URL: return "NSURL";
    case ValueKind::Error: return "NSError";
    case ValueKind::Array: return "NSArray";
    case ValueKind::Set: return "NSSet";
    case ValueKind::OrderedSet: return "NSOrderedSet";
    case ValueKind::Object: break;
    case ValueKind::Dictionary:
        if (auto objectClass = VLAURemoteViewObjectClass(value))
            return *objectClass;
        return "NSDictionary";
    }
    return "NSObject";
}

Result<void> VLAURemoteViewCheckValue(const Value& value, const VLAURemoteViewClassSet& allowed)
{
    return check(value, allowed, true);
}

void VLAURemoteViewRegisterClass(std::string name, VLAURemoteViewClassCheck check)
{
    Registry& shared = registry();
    std::lock_guard guard(shared.lock);
    shared.checks.emplace(std::move(name), std::move(check));
}

bool VLAURemoteViewClassIsRegistered(std::string_view name)
{
    return checkFor(name).has_value();
}

std::optional<std::string> VLAURemoteViewObjectClass(const Value& value)
{
    const Value* tag = value.isDictionary() ? value.find(VLAURemoteViewClassKey) : nullptr;
    if (!tag || !tag->string())
        return std::nullopt;
    return *tag->string();
}

Dictionary VLAURemoteViewObject(std::string_view className)
{
    return Dictionary {{VLAURemoteViewClassKey, Value(className)}};
}

Value VLAURemoteViewEncodePoint(CGPoint point) { return numberArray({point.x, point.y}); }
Value VLAURemoteViewEncodeSize(CGSize size) { return numberArray({size.width, size.height}); }
Value VLAURemoteViewEncodeRect(CGRect rect)
{
    return numberArray({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
}
Value VLAURemoteViewEncodeInsets(VLAUEdgeInsets insets)
{
    return numberArray({insets.top, insets.left, insets.bottom, insets.right});
}

std::optional<CGPoint> VLAURemoteViewDecodePoint(const Value& value)
{
    auto parts = numbers<2>(value);
    if (!parts)
        return std::nullopt;
    return CGPoint{(*parts)[0], (*parts)[1]};
}

std::optional<CGSize> VLAURemoteViewDecodeSize(const Value& value)
{
    auto parts = numbers<2>(value);
    if (!parts)
        return std::nullopt;
    return CGSize{(*parts)[0], (*parts)[1]};
}

std::optional<CGRect> VLAURemoteViewDecodeRect(const Value& value)
{
    auto parts = numbers<4>(value);
    if (!parts)
        return std::nullopt;
    return CGRect{{(*parts)[0], (*parts)[1]}, {(*parts)[2], (*parts)[3]}};
}

std::optional<VLAUEdgeInsets> VLAURemoteViewDecodeInsets(const Value& value)
{
    auto parts = numbers<4>(value);
    if (!parts)
        return std::nullopt;
    return VLAUEdgeInsets{(*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]};
}

Value VLAURemoteViewEncodeColor(const platform::graphics::Color& color)
{
    Dictionary object = VLAURemoteViewObject("NSColor");
    object.set("red", Value(color.red));
    object.set("green", Value(color.green));
    object.set("blue", Value(color.blue));
    object.set("alpha", Value(color.alpha));
    return Value(std::move(object));
}

std::optional<platform::graphics::Color> VLAURemoteViewDecodeColor(const Value& value)
{
    if (VLAURemoteViewObjectClass(value) != "NSColor" || !checkColor(*value.dictionary()))
        return std::nullopt;
    return platform::graphics::Color{*value.find("red")->doubleValue(), *value.find("green")->doubleValue(),
        *value.find("blue")->doubleValue(), *value.find("alpha")->doubleValue()};
}

Value VLAURemoteViewEncodeAppearance(std::string_view name)
{
    Dictionary object = VLAURemoteViewObject("NSAppearance");
    object.set("name", Value(name));
    return Value(std::move(object));
}

std::optional<std::string> VLAURemoteViewDecodeAppearance(const Value& value)
{
    if (VLAURemoteViewObjectClass(value) != "NSAppearance" || !checkAppearance(*value.dictionary()))
        return std::nullopt;
    return *value.find("name")->string();
}

Value VLAURemoteViewEncodeCursor(std::string_view name)
{
    Dictionary object = VLAURemoteViewObject("NSCursor");
    object.set("name", Value(name));
    return Value(std::move(object));
}

std::optional<std::string> VLAURemoteViewDecodeCursor(const Value& value)
{
    const Value* name = VLAURemoteViewObjectClass(value) == "NSCursor" ? value.find("name") : nullptr;
    if (!name || !name->string())
        return std::nullopt;
    return *name->string();
}

Value VLAURemoteViewEncodeNSValue(std::string_view type, std::span<const uint8_t> bytes)
{
    Dictionary object = VLAURemoteViewObject("NSValue");
    object.set("type", Value(type));
    object.set("bytes", Value(Data(bytes)));
    return Value(std::move(object));
}

Value VLAURemoteViewEncodeInsetsValue(VLAUEdgeInsets insets)
{
    double parts[4] = {insets.top, insets.left, insets.bottom, insets.right};
    uint8_t bytes[sizeof parts];
    std::memcpy(bytes, parts, sizeof parts);
    return VLAURemoteViewEncodeNSValue(VLAUValueTypeEdgeInsets, bytes);
}

std::optional<VLAURemoteViewNSValue> VLAURemoteViewDecodeNSValue(const Value& value)
{
    if (VLAURemoteViewObjectClass(value) != "NSValue" || !checkNSValue(*value.dictionary()))
        return std::nullopt;
    auto bytes = value.find("bytes")->data()->bytes();
    return VLAURemoteViewNSValue{*value.find("type")->string(), std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

std::optional<VLAUEdgeInsets> VLAURemoteViewDecodeInsetsValue(const Value& value)
{
    auto boxed = VLAURemoteViewDecodeNSValue(value);
    if (!boxed || boxed->type != VLAUValueTypeEdgeInsets)
        return std::nullopt;
    double parts[4];
    std::memcpy(parts, boxed->bytes.data(), sizeof parts);
    return VLAUEdgeInsets{parts[0], parts[1], parts[2], parts[3]};
}

Result<int64_t> VLAURemoteViewReadInteger(const Dictionary& object, std::string_view key)
{
    const Value* value = object.find(key);
    if (!value)
        return int64_t(0);
    if (!value->isNumber() && !value->isBoolean())
        return VLAURemoteViewDecodingError(key);
    auto integer = value->integerValue();
    if (!integer)
        return VLAURemoteViewDecodingError(key);
    return *integer;
}

Result<double> VLAURemoteViewReadDouble(const Dictionary& object, std::string_view key)
{
    const Value* value = object.find(key);
    if (!value)
        return 0.0;
    auto number = finiteNumber(*value);
    if (!number)
        return VLAURemoteViewDecodingError(key);
    return *number;
}

Result<bool> VLAURemoteViewReadBool(const Dictionary& object, std::string_view key)
{
    const Value* value = object.find(key);
    if (!value)
        return false;
    if (!value->isNumber() && !value->isBoolean())
        return VLAURemoteViewDecodingError(key);
    return value->boolValue().value_or(false);
}

Result<std::optional<std::string>> VLAURemoteViewReadString(const Dictionary& object, std::string_view key)
{
    const Value* value = object.find(key);
    if (!value || value->isNull())
        return std::optional<std::string>();
    if (!value->string())
        return VLAURemoteViewDecodingError(key);
    return std::optional<std::string>(*value->string());
}

Result<Value> VLAURemoteViewReadObject(const Dictionary& object, std::string_view key,
    const VLAURemoteViewClassSet& allowed)
{
    const Value* value = object.find(key);
    if (!value)
        return Value();
    if (auto checked = VLAURemoteViewCheckValue(*value, allowed); !checked)
        return checked.error();
    return *value;
}

namespace {

std::string number(double value)
{
    char text[32];
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    std::snprintf(text, sizeof text, "%.17g", value);
    // The shortest text that reads back the same, as the platform writes it.
    for (int precision = 1; precision < 17; ++precision) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
        if (std::strtod(shorter, nullptr) == value)
            return shorter;
    }
    return text;
}

} // namespace

std::string VLAURemoteViewStringFromPoint(CGPoint point)
{
    return "{" + number(point.x) + ", " + number(point.y) + "}";
}

std::string VLAURemoteViewStringFromSize(CGSize size)
{
    return "{" + number(size.width) + ", " + number(size.height) + "}";
}

std::string VLAURemoteViewStringFromRect(CGRect rect)
{
    return "{" + VLAURemoteViewStringFromPoint(rect.origin) + ", " + VLAURemoteViewStringFromSize(rect.size) + "}";
}

std::optional<CGSize> VLAURemoteViewSizeFromString(std::string_view text)
{
    auto skipSpaces = [&text] {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    };
    auto expect = [&](char wanted) {
        skipSpaces();
        if (text.empty() || text.front() != wanted)
            return false;
        text.remove_prefix(1);
        return true;
    };
    auto component = [&]() -> std::optional<double> {
        skipSpaces();
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || !std::isfinite(value) || value < 0)
            return std::nullopt;
        text.remove_prefix(size_t(end - text.data()));
        return value;
    };
    if (!expect('{'))
        return std::nullopt;
    auto width = component();
    if (!width || !expect(','))
        return std::nullopt;
    auto height = component();
    if (!height || !expect('}'))
        return std::nullopt;
    skipSpaces();
    if (!text.empty())
        return std::nullopt;
    return CGSizeMake(*width, *height);
}

void VLAURemoteViewFieldReader::real(std::string_view key, double& field)
{
    if (auto read = VLAURemoteViewReadDouble(m_object, key))
        field = *read;
    else
        fail(read.error());
}

void VLAURemoteViewFieldReader::flag(std::string_view key, bool& field)
{
    if (auto read = VLAURemoteViewReadBool(m_object, key))
        field = *read;
    else
        fail(read.error());
}

void VLAURemoteViewFieldReader::text(std::string_view key, std::optional<std::string>& field)
{
    if (auto read = VLAURemoteViewReadString(m_object, key))
        field = *read;
    else
        fail(read.error());
}
