// VLAUHostLaunchContext: the JSON record, its encoded form and the argument pair.
#include "VLAUHostLaunchContext.h"

#include "platform/Foundation/Base64.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/JSON.h"

#include <algorithm>
#include <utility>

using platform::foundation::Base64;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;

namespace {

// Builds the launch record and carries it between processes as text. On the way out the record
// becomes JSON, then unpadded URL-safe base64, then a pair of arguments; on the way in the same
// stages run backwards, from the arguments to the encoded text to the JSON object, and a stage
// that fails gives nothing. Trimming is applied when a record is made and to the encoded argument,
// not to the fields read from JSON.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    std::string trimmed = VLAUTrimmed(*text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// White space and newlines as Unicode has them (Zs, tab to carriage return, next line, the two separators).
bool isBlank(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at `at` and its length; a malformed byte counts as one byte that is no blank.
std::pair<char32_t, size_t> codePointAt(std::string_view text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // The high bits of the first byte give the length: 0xE2 shifted right by 4 is 0xE, so three
    // bytes. A stray continuation byte such as 0x80 matches no pattern and gives 0.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text also counts as one byte, so the loop below does
    // not read past the end.
    if (length == 0 || at + length > text.size())
        return {0xFFFD, 1};
    // The mask keeps the payload bits of the first byte, 0x0F for three bytes. E2 80 A8 starts as
    // 0x2, becomes 0x80 and then 0x2028, the line separator, which isBlank accepts.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return {0xFFFD, 1};
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

// A required boolean; nothing when missing or of another kind.
std::optional<bool> boolean(const Dictionary& object, std::string_view key)
{
    const Value* value = object.find(key);
    if (!value || !value->isBoolean())
        return std::nullopt;
    return value->boolValue();
}

// An optional text: missing or null is none, any other kind fails the decode.
bool optionalText(const Dictionary& object, std::string_view key, std::optional<std::string>& out)
{
    const Value* value = object.find(key);
    if (!value || value->isNull())
        return true;
    if (!value->string())
        return false;
    out = *value->string();
    return true;
}

} // namespace

std::string VLAUTrimmed(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        auto [c, length] = codePointAt(text, begin);
        if (!isBlank(c))
            break;
        begin += length;
    }
    // The end moves only past code points that are not blank, so inner blanks stay and trailing
    // ones fall away. For " a b " begin is 1 and end goes to 2, then 4, which leaves "a b". A text
    // of blanks alone has begin at its size and gives an empty result.
    size_t end = begin;
    for (size_t at = begin; at < text.size();) {
        auto [c, length] = codePointAt(text, at);
        at += length;
        if (!isBlank(c))
            end = at;
    }
    return std::string(text.substr(begin, end - begin));
}

VLAUHostLaunchContext VLAUHostLaunchContext::make(std::string bundlePath, std::optional<std::string> hostAppName,
    VLAUHostGroupingMode groupingMode, std::optional<std::string> descriptorHint, bool logging, bool sampler,
    bool waitForDebuggerAttach)
{
    // The values are matched to the fields by position, so this order must follow the struct's
    // declaration; two swapped booleans would still compile.
    return VLAUHostLaunchContext {std::move(bundlePath), trimmedOrNone(hostAppName), groupingMode,
        trimmedOrNone(descriptorHint), logging, sampler, waitForDebuggerAttach};
}

std::optional<VLAUHostLaunchContext> VLAUHostLaunchContext::fromArguments(const std::vector<std::string>& arguments)
{
    auto found = std::find(arguments.begin(), arguments.end(), VLAUServiceConstants::argHostLaunchContext);
    // Both tests must come before the next element is read. Only the first switch counts: if its
    // text does not decode, a second one is not tried.
    if (found == arguments.end() || found + 1 == arguments.end())
        return std::nullopt;
    const std::string value = VLAUTrimmed(*(found + 1));
    if (value.empty())
        return std::nullopt;
    return fromEncodedValue(value);
}

std::optional<VLAUHostLaunchContext> VLAUHostLaunchContext::fromEncodedValue(std::string_view encoded)
{
    std::string standard(encoded);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    // Restores the padding that encodedValue leaves off: 22 characters get two signs, while a
    // length that is already a multiple of 4 stays as it is.
    while (standard.size() % 4 != 0)
        standard.push_back('=');
    auto bytes = Base64::decode(standard);
    if (!bytes)
        return std::nullopt;
    auto object = JSON::read(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!object.ok())
        return std::nullopt;
    return fromJSON(object.value());
}

std::optional<VLAUHostLaunchContext> VLAUHostLaunchContext::fromJSON(const Value& value)
{
    const Dictionary* object = value.dictionary();
    if (!object)
        return std::nullopt;
    const Value* bundlePath = object->find("bundlePath");
    const Value* groupingMode = object->find("groupingMode");
    // Booleans are ruled out explicitly, so true cannot pass for grouping mode 1.
    if (!bundlePath || !bundlePath->string() || !groupingMode || !groupingMode->isNumber() || groupingMode->isBoolean())
        return std::nullopt;
    // Any integer is a grouping mode; a fraction, or one beyond 64 bits, is none.
    auto mode = groupingMode->integerValue();
    // Comparing with the double catches fractions: 2.5 equals no integer, so it is refused
    // whatever integer was read from it.
    if (!mode || groupingMode->doubleValue().value_or(0) != double(*mode))
        return std::nullopt;
    auto logging = boolean(*object, "logging");
    auto sampler = boolean(*object, "sampler");
    auto wait = boolean(*object, "waitForDebuggerAttach");
    if (!logging || !sampler || !wait)
        return std::nullopt;
    VLAUHostLaunchContext context;
    // A failure here may leave the record partly filled, but it is local and is dropped with the
    // return.
    if (!optionalText(*object, "hostAppName", context.hostAppName)
        || !optionalText(*object, "descriptorHint", context.descriptorHint))
        return std::nullopt;
    context.bundlePath = *bundlePath->string();
    context.groupingMode = *mode;
    context.logging = *logging;
    context.sampler = *sampler;
    context.waitForDebuggerAttach = *wait;
    return context;
}

Value VLAUHostLaunchContext::json() const
{
    Dictionary object {
        {"bundlePath", Value(bundlePath)},
        {"groupingMode", Value(int64_t(groupingMode))},
        {"logging", Value(logging)},
        {"sampler", Value(sampler)},
        {"waitForDebuggerAttach", Value(waitForDebuggerAttach)},
    };
    // An absent text leaves its key out instead of writing null; optionalText reads both as none.
    if (hostAppName)
        object.set(Value("hostAppName"), Value(*hostAppName));
    if (descriptorHint)
        object.set(Value("descriptorHint"), Value(*descriptorHint));
    return Value(std::move(object));
}

std::optional<std::string> VLAUHostLaunchContext::encodedValue() const
{
    // Sorted keys keep the encoded text independent of the order in which the fields were added.
    auto text = JSON::write(json(), platform::foundation::JSONWriteOptions::SortedKeys);
    if (!text.ok())
        return std::nullopt;
    const std::string& json = text.value();
    return Base64::encode(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()),
        platform::foundation::Base64Alphabet::URLSafe, platform::foundation::Base64Padding::Unpadded);
}

std::vector<std::string> VLAUHostLaunchContext::programArguments() const
{
    auto encoded = encodedValue();
    if (!encoded)
        return {};
    // These stay two separate elements, because fromArguments looks for the text in the element
    // after the switch.
    return {std::string(VLAUServiceConstants::argHostLaunchContext), *encoded};
}

std::string VLAUHostLaunchContext::identityKey() const
{
    // With path "/a", no host name, mode 2 and hint "x" this gives "/a||2|x". The three booleans
    // are left out, so records that differ only in those share a key.
    return bundlePath + "|" + hostAppName.value_or("") + "|" + std::to_string(groupingMode) + "|"
        + descriptorHint.value_or("");
}
