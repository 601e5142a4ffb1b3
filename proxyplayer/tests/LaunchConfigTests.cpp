// LaunchConfigTests: the helper's launch configuration as JSON and as its base64 argument, and what the decoder refuses.
#include "TNProxyPlayerLaunchConfig.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "platform/Foundation/Base64.h"

using platform::foundation::Base64;

namespace {

// Takes one filled-in configuration through encoding and decoding and requires it to come back
// equal, then feeds the decoder damaged variants that it must refuse. Apart from two literal rows,
// the broken JSON is made from the sample by replacing one piece of text, so each of those rows
// carries a single defect. The sample's values, the order of its fields and the texts the rows
// search for therefore belong together: a change to one has to be followed in the others.
TNProxyPlayerLaunchConfig sample()
{
    TNProxyPlayerLaunchConfig config;
    config.parentProcessID = 4242;
    config.graphUID = "WLGraph:TNProxyPlayer:Kitchen-TV::0123";
    // Ends in the parent's id too, so 4242 occurs twice in the JSON; edits of the bare number rely
    // on the parent's own field coming first.
    config.receiverNodeUID = "WLNode:TNProxyPlayerReceiver:Kitchen-TV::0123::4242";
    config.sinkNodeUID = "WLNode:TNProxyPlayerSink:Kitchen-TV::0123";
    // The bytes 1, 2, 3 become AQID in base64, and the slash makes the encoder show its escaping:
    // it is written as \/ in the JSON.
    config.playerDevice = HDXDeviceCodable{{1, 2, 3}, std::string("Kitchen/TV")};
    config.frameCount = 4096;
    // A half is exact in binary, so the rate can be compared for equality after the round trip,
    // and cutting it to a whole number would show.
    config.sampleRate = 44100.5;
    config.channelCount = 6;
    return config;
}

// Encodes the bytes as they are without looking at them, so broken JSON can be wrapped in
// well-formed base64.
std::string base64(const std::string& text)
{
    return Base64::encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The sample's JSON with `from` replaced by `to`.
std::string edited(const std::string& from, const std::string& to)
{
    std::string json = sample().json().value();
    const size_t at = json.find(from);
    // A text that no longer occurs has to fail here; otherwise a row would go on with the
    // undamaged sample.
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first occurrence is replaced. Passing npos on to replace() would throw.
    return at == std::string::npos ? json : json.replace(at, from.size(), to);
}

TEST(ProxyPlayerLaunchConfig, IsCompactJSONInFieldOrderAndStandardBase64)
{
    const auto json = sample().json();
    ASSERT_TRUE(json) << json.error().message;
    EXPECT_EQ(json.value(),
        "{\"parentProcessID\":4242,\"graphUID\":\"WLGraph:TNProxyPlayer:Kitchen-TV::0123\","
        "\"receiverNodeUID\":\"WLNode:TNProxyPlayerReceiver:Kitchen-TV::0123::4242\","
        "\"sinkNodeUID\":\"WLNode:TNProxyPlayerSink:Kitchen-TV::0123\","
        "\"playerDevice\":{\"data\":\"AQID\",\"name\":\"Kitchen\\/TV\"},"
        "\"frameCount\":4096,\"sampleRate\":44100.5,\"channelCount\":6}");
    const auto argument = sample().argument();
    ASSERT_TRUE(argument);
    // The argument has to wrap the very bytes json() returns.
    EXPECT_EQ(argument.value(), base64(json.value()));
    // Neither line wrapping nor blanks, and neither of the two characters that only the URL
    // alphabet has.
    EXPECT_EQ(argument.value().find_first_of("\n\r -_"), std::string::npos);
    auto back = TNProxyPlayerLaunchConfig::fromArgument(argument.value());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back.value(), sample());
}

TEST(ProxyPlayerLaunchConfig, KeysAreFoundByNameInAnyOrder)
{
    // Differs from the encoder's text in several ways at once: both objects have their keys in
    // another order, the slash is not escaped, a blank follows a comma, and the unknown key
    // "later" has to be ignored.
    const std::string reordered = "{\"channelCount\":6,\"sampleRate\":44100.5,\"frameCount\":4096,"
        "\"playerDevice\":{\"name\":\"Kitchen/TV\",\"data\":\"AQID\"},\"sinkNodeUID\":\"WLNode:TNProxyPlayerSink:Kitchen-TV::0123\","
        "\"receiverNodeUID\":\"WLNode:TNProxyPlayerReceiver:Kitchen-TV::0123::4242\","
        "\"graphUID\":\"WLGraph:TNProxyPlayer:Kitchen-TV::0123\",\"parentProcessID\":4242, \"later\": true}";
    auto config = TNProxyPlayerLaunchConfig::decode(reordered);
    ASSERT_TRUE(config) << config.error().message;
    EXPECT_EQ(config.value(), sample());
    auto whole = TNProxyPlayerLaunchConfig::decode(edited("44100.5", "48000"));
    ASSERT_TRUE(whole) << "a whole number is a double too";
    EXPECT_EQ(whole.value().sampleRate, 48000.0);
}

TEST(ProxyPlayerLaunchConfig, RefusesWhatIsNoCompleteConfiguration)
{
    struct Row {
        const char* name;
        std::string json;
    };
    // Removed fields take one comma with them, so the text stays valid JSON and the missing key is
    // what gets refused. The numbers sit on both sides of the type limits: 2147483648 is one more
    // than a signed 32-bit integer holds and 4294967296 one more than an unsigned one, while
    // 4294967295 still fits and has to be refused for its size.
    const Row rows[] = {
        {"no JSON", "{\"parentProcessID\":"},
        {"an array", "[]"},
        {"no channel count", edited(",\"channelCount\":6", "")},
        {"no parent", edited("\"parentProcessID\":4242,", "")},
        {"no device", edited("\"playerDevice\":{\"data\":\"AQID\",\"name\":\"Kitchen\\/TV\"},", "")},
        {"a device without data", edited("\"data\":\"AQID\",", "")},
        {"device data that is no base64", edited("AQID", "A Q")},
        {"a frame count as text", edited("4096", "\"4096\"")},
        {"a fractional parent", edited("4242", "4242.5")},
        {"a parent beyond 32 bits", edited("4242", "2147483648")},
        {"a rate as a boolean", edited("44100.5", "true")},
        {"a uid as a number", edited("\"WLGraph:TNProxyPlayer:Kitchen-TV::0123\"", "7")},
        {"a negative channel count", edited("\"channelCount\":6", "\"channelCount\":-2")},
        {"a frame count beyond 32 bits", edited("4096", "4294967296")},
        {"a huge frame count", edited("4096", "4294967295")},
        {"no frames", edited("4096", "0")},
        {"a huge channel count", edited("\"channelCount\":6", "\"channelCount\":100000")},
        {"no channels", edited("\"channelCount\":6", "\"channelCount\":0")},
        {"a rate beyond any device", edited("44100.5", "1e12")},
        {"a rate of nothing", edited("44100.5", "0")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(TNProxyPlayerLaunchConfig::decode(row.json));
        // The same defect has to be refused when it arrives as the helper receives it, inside
        // base64 that is itself in order.
        EXPECT_FALSE(TNProxyPlayerLaunchConfig::fromArgument(base64(row.json)));
    }
}

TEST(ProxyPlayerLaunchConfig, TheArgumentIsStrictBase64)
{
    const std::string good = sample().argument().value();
    struct Row {
        const char* name;
        std::string argument;
    };
    // The last row is 3145728 characters, a multiple of four and all within the alphabet, so
    // neither its length modulo four nor its characters give a reason to refuse it.
    const Row rows[] = {
        {"a line break inside", good.substr(0, 8) + "\n" + good.substr(8)},
        {"a line break at the end", good + "\n"},
        {"a blank", " " + good},
        {"the URL alphabet", [] {
             // These two bytes encode to +/8=, which holds both characters in which the alphabets
             // differ; the loop turns it into -_8=.
             std::string text = base64(std::string("\xfb\xff", 2));
             for (char& c : text)
                 c = c == '+' ? '-' : c == '/' ? '_' : c;
             return text;
         }()},
        {"a character cut", good.substr(0, good.size() - 1)},
        {"empty", ""},
        {"larger than any configuration", std::string(3 << 20, 'A')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(TNProxyPlayerLaunchConfig::fromArgument(row.argument));
    }
}

} // namespace
