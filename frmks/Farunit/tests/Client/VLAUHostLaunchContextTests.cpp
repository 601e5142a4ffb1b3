// The launch context: trimming, its JSON, the encoded form both ways and the argument pair, and what does not decode.
#include "VLAUHostLaunchContext.h"

#include "platform/Foundation/Base64.h"
#include "platform/Foundation/JSON.h"

#include <gtest/gtest.h>

#include <span>

using platform::foundation::Value;

namespace {

// The text goes into the encoding as it stands, without being parsed, so the tests can wrap broken
// JSON in a well-formed encoding and reach the JSON checks behind it. It also gives an expected
// value that does not come from encodedValue() itself.
std::string base64URL(const std::string& json, bool padded = false)
{
    return platform::foundation::Base64::encode(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()),
        platform::foundation::Base64Alphabet::URLSafe,
        padded ? platform::foundation::Base64Padding::Padded : platform::foundation::Base64Padding::Unpadded);
}

TEST(LaunchContextTest, BlankTextsAreNoneAndTheJSONIsCompactSortedAndWithoutThem)
{
    // The three flags are, in order, logging, sampler and waitForDebuggerAttach, as the JSON below
    // shows.
    auto context = VLAUHostLaunchContext::make("/Applications/Tonara.app", " Tonara ", VLAUHostGroupingModeVendor, "",
        true, false, true);
    EXPECT_EQ(context.hostAppName, "Tonara");
    EXPECT_FALSE(context.descriptorHint);
    // The bundle path keeps its blanks, while the name and the hint lose theirs. U+3000 and U+2028
    // are blanks outside ASCII, so a trim that knows just spaces, tabs and newlines would fail
    // here.
    EXPECT_EQ(VLAUHostLaunchContext::make(" /a ", "\u3000\n", 0, "\t aufx.TnTs.gain \u2028", false, false, false).bundlePath, " /a ");
    EXPECT_EQ(VLAUHostLaunchContext::make("/a", "\u3000\n", 0, "\t aufx.TnTs.gain \u2028", false, false, false).descriptorHint,
        "aufx.TnTs.gain");

    // Sorted keys fix the order, so the whole text can be compared. The empty hint leaves no key
    // behind, not even a null one.
    auto json = platform::foundation::JSON::write(context.json(), platform::foundation::JSONWriteOptions::SortedKeys);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(json.value(), "{\"bundlePath\":\"\\/Applications\\/Tonara.app\",\"groupingMode\":1,\"hostAppName\":\"Tonara\","
                            "\"logging\":true,\"sampler\":false,\"waitForDebuggerAttach\":true}");
    // The key joins path, name, mode and hint with bars. A hint that is none leaves its place
    // empty after the last bar, and the flags take no part.
    EXPECT_EQ(context.identityKey(), "/Applications/Tonara.app|Tonara|1|");
    auto encoded = context.encodedValue();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, base64URL(json.value()));
    EXPECT_EQ(encoded->find_first_of("+/="), std::string::npos);
    EXPECT_EQ(context.programArguments(), (std::vector<std::string> {"--vlau-host-launch-context", *encoded}));
}

TEST(LaunchContextTest, EveryEncodedContextDecodesToAnEqualOne)
{
    // Between them the contexts have every text set, both optionals none with an empty path, and a
    // negative mode with multi-byte characters. Each flag occurs both true and false.
    const VLAUHostLaunchContext contexts[] = {
        VLAUHostLaunchContext::make("/Applications/Tonara.app", "Tonara", 0, "aufx.TnTs.gain", true, true, false),
        VLAUHostLaunchContext::make("", std::nullopt, 2, std::nullopt, false, false, false),
        // Bytes whose base64 holds "-" and "_" once made URL-safe, and a mode no name is known for.
        VLAUHostLaunchContext::make("/Users/\xC3\xA9t\xC3\xA9/\xF0\x9F\x8E\xB5?>>~~", "\xE2\x80\x9CQuote\xE2\x80\x9D", -7,
            "vendor \xC3\xBF\xC3\xBF", false, true, true),
    };
    for (const auto& context : contexts) {
        SCOPED_TRACE(context.identityKey());
        auto encoded = context.encodedValue();
        ASSERT_TRUE(encoded);
        // An optional is compared with a plain context here: a failed decode is an empty optional,
        // which equals no context, so it fails the check without being dereferenced.
        EXPECT_EQ(VLAUHostLaunchContext::fromEncodedValue(*encoded), context);
        EXPECT_EQ(VLAUHostLaunchContext::fromArguments(context.programArguments()), context);
        // The padded form, and the standard alphabet, decode too.
        auto json = platform::foundation::JSON::write(context.json(), platform::foundation::JSONWriteOptions::SortedKeys);
        ASSERT_TRUE(json.ok());
        EXPECT_EQ(VLAUHostLaunchContext::fromEncodedValue(base64URL(json.value(), true)), context);
        EXPECT_EQ(VLAUHostLaunchContext::fromEncodedValue(platform::foundation::Base64::encode(
                      std::span(reinterpret_cast<const uint8_t*>(json.value().data()), json.value().size()))),
            context);
    }
}

TEST(LaunchContextTest, WhatIsMalformedGivesNothing)
{
    // The braces are left off so that a row can add a key before the closing one or drop it.
    // Neither optional key is in it, so the first row also shows that both may be absent.
    const std::string good = "\"bundlePath\":\"/a\",\"groupingMode\":1,\"logging\":true,\"sampler\":false,"
                             "\"waitForDebuggerAttach\":false";
    // "One character too many" gets past the encoding: the 97 bytes of the good JSON become 130
    // characters, and a 131st, "A", still makes a legal length. It decodes to a zero byte after
    // the closing brace, so the JSON has to be what is refused.
    const struct {
        const char* name;
        std::string encoded;
        bool decodes;
    } rows[] = {
        {"the good one", base64URL("{" + good + "}"), true},
        {"keys of others are ignored", base64URL("{" + good + ",\"future\":[1,2]}"), true},
        {"null optionals are none", base64URL("{" + good + ",\"hostAppName\":null}"), true},
        {"decoded texts are not trimmed", base64URL("{" + good + ",\"descriptorHint\":\" x \"}"), true},
        {"no bundle path", base64URL("{\"groupingMode\":1,\"logging\":true,\"sampler\":false,\"waitForDebuggerAttach\":false}"), false},
        {"no sampler flag", base64URL("{\"bundlePath\":\"/a\",\"groupingMode\":1,\"logging\":true,\"waitForDebuggerAttach\":false}"), false},
        {"a mode that is a text", base64URL("{\"bundlePath\":\"/a\",\"groupingMode\":\"1\",\"logging\":true,\"sampler\":false,\"waitForDebuggerAttach\":false}"), false},
        {"a mode with a fraction", base64URL("{\"bundlePath\":\"/a\",\"groupingMode\":1.5,\"logging\":true,\"sampler\":false,\"waitForDebuggerAttach\":false}"), false},
        {"a flag that is a number", base64URL("{\"bundlePath\":\"/a\",\"groupingMode\":1,\"logging\":1,\"sampler\":false,\"waitForDebuggerAttach\":false}"), false},
        {"a name that is a number", base64URL("{" + good + ",\"hostAppName\":3}"), false},
        {"an array at the top", base64URL("[{" + good + "}]"), false},
        {"not JSON", base64URL("{" + good), false},
        {"a character outside the alphabet", base64URL("{" + good + "}") + "*", false},
        {"one character too many", base64URL("{" + good + "}") + "A", false},
        {"empty", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto context = VLAUHostLaunchContext::fromEncodedValue(row.encoded);
        EXPECT_EQ(context.has_value(), row.decodes);
    }
    // Row 3 is the one whose hint is " x "; a row added above it moves this index. Trimming
    // belongs to make(), and decoding keeps the text as it came.
    EXPECT_EQ(VLAUHostLaunchContext::fromEncodedValue(rows[3].encoded)->descriptorHint, " x ");
}

TEST(LaunchContextTest, OnlyTheFirstSwitchWithAValueCounts)
{
    // The two differ in nothing but the path, so the path alone tells which pair was taken.
    auto first = VLAUHostLaunchContext::make("/first", std::nullopt, 0, std::nullopt, true, false, false);
    auto second = VLAUHostLaunchContext::make("/second", std::nullopt, 0, std::nullopt, true, false, false);
    const std::string switchText = "--vlau-host-launch-context";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // No path means that no context came back. A blank or undecodable value after the first
        // switch settles the matter: the good second pair is not tried. Blanks around a good value
        // are dropped before it is decoded.
        std::optional<std::string> bundlePath;
    } rows[] = {
        {"none", {"FarunitHost"}, std::nullopt},
        {"the switch last", {"FarunitHost", switchText}, std::nullopt},
        {"a blank value", {switchText, " \n", switchText, *second.encodedValue()}, std::nullopt},
        {"a value with blanks around it", {switchText, " " + *first.encodedValue() + "\n"}, "/first"},
        {"two switches", {switchText, *first.encodedValue(), switchText, *second.encodedValue()}, "/first"},
        {"a bad first value", {switchText, "%%", switchText, *second.encodedValue()}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto context = VLAUHostLaunchContext::fromArguments(row.arguments);
        EXPECT_EQ(context ? std::optional(context->bundlePath) : std::nullopt, row.bundlePath);
    }
}

} // namespace
