// TNProxyPlayerLaunchConfig: what the application tells one proxy player helper on its command line.
#include "TNProxyPlayerLaunchConfig.h"

#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "platform/Foundation/Base64.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/JSON.h"

using platform::foundation::Base64;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;

namespace {

// Carries a launch record to its one-argument text form and back. Outward, argument() wraps the
// JSON from json() in base64; inward, fromArgument() undoes the base64 and hands the bytes to
// decode(), which parses and checks them. The small helpers below fetch one key at a time and tell
// three failures apart: key absent, wrong kind of value, value out of bounds. The first failure
// ends the read with its error, so a caller gets a complete record or none. Nothing is shared
// between calls.
platform::Error missing(const char* key)
{
    return RLYDecodingError(std::string("No value associated with key \"") + key + "\".");
}

platform::Error wrongKind(const char* key, const char* kind)
{
    return RLYDecodingError(std::string("Expected to decode ") + kind + " for key \"" + key + "\" but found another kind of value.");
}

platform::Error outOfBounds(const char* key)
{
    return RLYDecodingError(std::string("The value for key \"") + key + "\" is outside what a proxy player can play.");
}

// A whole JSON number within [low, high]; booleans and texts are no numbers.
std::optional<int64_t> wholeNumberOf(const Value& value, int64_t low, int64_t high)
{
    if (!value.number())
        return std::nullopt;
    // A number with no double form becomes 0.5, which is not whole, so the test below turns it
    // down.
    const double real = value.doubleValue().value_or(0.5);
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is refused too. It also has to come before the cast, because converting a double that
    // int64_t cannot hold is undefined.
    if (!(real >= double(low) && real <= double(high)) || real != std::trunc(real))
        return std::nullopt;
    return static_cast<int64_t>(real);
}

// The result points into the object passed in, so it may be used only while that object lives.
platform::Result<const Value*> member(const Value& object, const char* key)
{
    const Value* found = object.find(key);
    if (!found)
        return missing(key);
    return found;
}

platform::Result<std::string> textMember(const Value& object, const char* key)
{
    auto found = member(object, key);
    if (!found)
        return found.error();
    if (!found.value()->string())
        return wrongKind(key, "String");
    return *found.value()->string();
}

// An unsigned 32-bit count, then within [1, bound].
platform::Result<uint32_t> countMember(const Value& object, const char* key, uint32_t bound)
{
    auto found = member(object, key);
    if (!found)
        return found.error();
    // Two stages give two errors. With a bound of 16384, the values -1, 1.5 and 4294967296 fail
    // here as the wrong kind, while 0 and 16385 are proper 32-bit counts and fail below as out of
    // bounds.
    auto count = wholeNumberOf(*found.value(), 0, std::numeric_limits<uint32_t>::max());
    if (!count)
        return wrongKind(key, "UInt32");
    if (*count < 1 || *count > bound)
        return outOfBounds(key);
    return static_cast<uint32_t>(*count);
}

} // namespace

platform::Result<std::string> TNProxyPlayerLaunchConfig::json() const
{
    Dictionary object;
    // The narrower integers are widened to int64_t before they become a Value; decode() narrows
    // them again after its range check.
    object.set(Value("parentProcessID"), Value(int64_t(parentProcessID)));
    object.set(Value("graphUID"), Value(graphUID));
    object.set(Value("receiverNodeUID"), Value(receiverNodeUID));
    object.set(Value("sinkNodeUID"), Value(sinkNodeUID));
    object.set(Value("playerDevice"), playerDevice.jsonValue());
    object.set(Value("frameCount"), Value(int64_t(frameCount)));
    object.set(Value("sampleRate"), Value(sampleRate));
    object.set(Value("channelCount"), Value(int64_t(channelCount)));
    return JSON::write(Value(std::move(object)));
}

// Keys are checked in a fixed order, so with several bad ones the error names the earliest in that
// order, not in the text.
platform::Result<TNProxyPlayerLaunchConfig> TNProxyPlayerLaunchConfig::decode(std::string_view json)
{
    // Checked before parsing, so the parser is never given more than the limit.
    if (json.size() > kTNProxyPlayerMaxArgumentBytes)
        return RLYDecodingError("The data is larger than a launch configuration may be.");
    auto read = JSON::read(json);
    if (!read)
        return RLYDecodingError("The given data was not valid JSON. " + read.error().message);
    // The member pointers fetched below point into this value, so `read` has to stay alive until
    // the last field is taken.
    const Value& object = read.value();
    if (!object.dictionary())
        return RLYDecodingError("Expected to decode a keyed object but found another kind of value.");

    TNProxyPlayerLaunchConfig config;
    auto parent = member(object, "parentProcessID");
    if (!parent)
        return parent.error();
    // The full signed range passes, zero and negatives included; what such an id means is left to
    // the caller.
    auto pid = wholeNumberOf(*parent.value(), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!pid)
        return wrongKind("parentProcessID", "Int32");
    config.parentProcessID = static_cast<int32_t>(*pid);
    // Each key is paired with the address of its field, so the three texts share one check. An
    // empty text passes, since just the kind is tested.
    for (auto [key, field] : {std::pair{"graphUID", &config.graphUID}, std::pair{"receiverNodeUID", &config.receiverNodeUID},
             std::pair{"sinkNodeUID", &config.sinkNodeUID}}) {
        auto text = textMember(object, key);
        if (!text)
            return text.error();
        *field = std::move(text.value());
    }
    auto device = member(object, "playerDevice");
    if (!device)
        return device.error();
    auto carrier = HDXDeviceCodable::fromJSONValue(*device.value());
    if (!carrier)
        return carrier.error();
    config.playerDevice = std::move(carrier.value());
    auto frames = countMember(object, "frameCount", kTNProxyPlayerMaxFrameCount);
    if (!frames)
        return frames.error();
    config.frameCount = frames.value();
    auto rate = member(object, "sampleRate");
    if (!rate)
        return rate.error();
    if (!rate.value()->number())
        return wrongKind("sampleRate", "Double");
    // The fallback 0 lies under the minimum rate, so a number without a double form ends as out of
    // bounds. The negated test below refuses NaN as well.
    const double hertz = rate.value()->doubleValue().value_or(0);
    if (!(hertz >= kTNProxyPlayerMinSampleRate && hertz <= kTNProxyPlayerMaxSampleRate))
        return outOfBounds("sampleRate");
    config.sampleRate = hertz;
    auto channels = countMember(object, "channelCount", kTNProxyPlayerMaxChannelCount);
    if (!channels)
        return channels.error();
    config.channelCount = channels.value();
    return config;
}

platform::Result<std::string> TNProxyPlayerLaunchConfig::argument() const
{
    auto text = json();
    if (!text)
        return text.error();
    // The span borrows the bytes of `text`, which lives until the encoding is done.
    return Base64::encode(std::span(reinterpret_cast<const uint8_t*>(text.value().data()), text.value().size()));
}

// The length is tested before decoding, so oversized text costs no decoding work. The limit is
// exact: 1048576 / 3 * 4 + 4 is 1398104, the padded length of 1048576 bytes.
platform::Result<TNProxyPlayerLaunchConfig> TNProxyPlayerLaunchConfig::fromArgument(std::string_view argument)
{
    // Base64 is four characters for three bytes.
    if (argument.size() > kTNProxyPlayerMaxArgumentBytes / 3 * 4 + 4)
        return RLYDecodingError("The launch argument is larger than a launch configuration may be.");
    // Padded, as the application writes it: a cut text is no argument.
    auto bytes = argument.size() % 4 == 0 ? Base64::decode(argument) : std::nullopt;
    // Also reached when the length is not a multiple of four, as that case skips the decoder.
    if (!bytes)
        return RLYDecodingError("The launch argument is not base64 text.");
    // Text of the greatest permitted length can still hold 1048578 bytes, two over the limit, so
    // decode() measures the size again.
    return decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}
