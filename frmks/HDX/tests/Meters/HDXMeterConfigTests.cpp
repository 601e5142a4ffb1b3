// HDXMeterConfigTests: the archive and its read rules, signatures, setters that refuse and the source list.
#include "HDXMeterConfig.h"

#include "../Capture/RecordTestSupport.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <optional>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using record_test::sourceWithUID;
using record_test::with;

namespace {

// The same entries, inserted in the opposite order, at every level.
Value reversed(const Value& value)
{
    if (const Dictionary* dictionary = value.dictionary()) {
        Dictionary turned;
        for (auto entry = dictionary->end(); entry != dictionary->begin();) {
            --entry;
            turned.set(entry->key, reversed(entry->value));
        }
        return Value(turned);
    }
    if (const Array* array = value.array()) {
        Array elements;
        for (const Value& element : *array)
            elements.append(reversed(element));
        return Value(elements);
    }
    return value;
}

} // namespace

TEST(HDXMeterConfig, ADefaultConfigurationArchivesItsDefaults)
{
    HDXMeterConfig config;
    Dictionary archive = config.archive();
    EXPECT_EQ(archive.size(), 5u);
    EXPECT_EQ(*archive.find("vn"), Value(1));
    EXPECT_EQ(*archive.find("channel-count"), Value(2));
    EXPECT_EQ(*archive.find("falloff"), Value(20.0));
    EXPECT_EQ(archive.find("uid")->string()->size(), 36u);
    EXPECT_EQ(*archive.find("variety"), Value("vad"));
    EXPECT_FALSE(archive.contains("sources"));
}

TEST(HDXMeterConfig, ArchiveReadRulesAndTheirErrors)
{
    HDXMeterConfig config;
    config.addSource(sourceWithUID("first"));
    const Dictionary good = config.archive();
    Dictionary sourceWithoutMode = sourceWithUID("second").archive();
    sourceWithoutMode.remove(Value("mm"));
    struct Case {
        const char* name;
        Dictionary archive;
        const char* error;       // Nothing: reads, with `channels` and `variety`.
        uint32_t channels;
        const char* variety;
    };
    const Case cases[] = {
        {"complete", good, nullptr, 2, "vad"},
        {"0 channels", with(good, "channel-count", Value(0)), nullptr, 0, "vad"},
        {"1024 channels", with(good, "channel-count", Value(1024)), nullptr, 1024, "vad"},
        {"no variety reads as vad", with(good, "variety", std::nullopt), nullptr, 2, "vad"},
        {"variety system", with(good, "variety", Value("system")), nullptr, 2, "system"},
        {"variety application", with(good, "variety", Value("application")), nullptr, 2, "application"},
        {"no sources", with(good, "sources", std::nullopt), nullptr, 2, "vad"},
        {"variety mono", with(good, "variety", Value("mono")), "variety not valid", 0, nullptr},
        {"variety as a number", with(good, "variety", Value(1)), "variety not valid", 0, nullptr},
        {"1025 channels", with(good, "channel-count", Value(1025)), "channel count not valid", 0, nullptr},
        {"a count past 32 bits", with(good, "channel-count", Value(int64_t(1) << 32)), "channel count not valid", 0, nullptr},
        {"a negative count", with(good, "channel-count", Value(-1)), "channel count not valid", 0, nullptr},
        {"no channel count", with(good, "channel-count", std::nullopt), "channel count not valid", 0, nullptr},
        {"channel count as text", with(good, "channel-count", Value("2")), "channel count not valid", 0, nullptr},
        {"falloff 0", with(good, "falloff", Value(0.0)), "falloff not valid", 0, nullptr},
        {"falloff negative", with(good, "falloff", Value(-3.0)), "falloff not valid", 0, nullptr},
        {"no falloff", with(good, "falloff", std::nullopt), "falloff not valid", 0, nullptr},
        {"falloff as text", with(good, "falloff", Value("20")), "falloff not valid", 0, nullptr},
        {"sources as text", with(good, "sources", Value("a")), "sources not valid", 0, nullptr},
        {"a source that does not read", with(good, "sources", Value(Array{Value(sourceWithoutMode)})),
            "muting mode not valid", 0, nullptr},
        {"an empty uid", with(good, "uid", Value("")), "UID not valid", 0, nullptr},
        {"no uid", with(good, "uid", std::nullopt), "UID not valid", 0, nullptr},
        {"vn 2", with(good, "vn", Value(2)), "version not valid", 0, nullptr},
        // The first failing key wins.
        {"channels before falloff", with(with(good, "channel-count", Value(2000)), "falloff", Value(0)),
            "channel count not valid", 0, nullptr},
        {"falloff before sources", with(with(good, "falloff", Value(0)), "sources", Value(1)), "falloff not valid", 0, nullptr},
        {"the uid before the variety", with(with(good, "uid", Value("")), "variety", Value("x")), "UID not valid", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value archive(c.archive);
        auto read = HDXMeterConfig::initWithArchive(&archive);
        if (c.error) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().message, c.error);
            EXPECT_EQ(read.error().domain, "HDXErrorDomain");
        } else {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(read->channelCount(), c.channels);
            EXPECT_EQ(read->variety(), c.variety);
        }
    }
    EXPECT_EQ(HDXMeterConfig::initWithArchive(nullptr).error().message, "archive not valid");
}

TEST(HDXMeterConfig, SignaturesDependOnContentNotOnTheOrderOfKeys)
{
    HDXMeterConfig config;
    config.addSource(sourceWithUID("a"));
    config.addSource(sourceWithUID("b"));
    Value turned = reversed(Value(config.archive()));
    ASSERT_EQ(turned.dictionary()->begin()->key, Value("variety"));
    auto read = HDXMeterConfig::initWithArchive(&turned);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->signature(), config.signature());
    EXPECT_EQ(config.copy().signature(), config.signature());

    HDXMeterConfig other = config.copy();
    other.setFalloff(30);
    EXPECT_NE(other.signature(), config.signature());
    // The order of sources is part of the meter.
    HDXMeterConfig swapped = config.copy();
    const std::vector<HDXSource> sources{config.sources()[1], config.sources()[0]};
    swapped.setSources(&sources);
    EXPECT_NE(swapped.signature(), config.signature());
}

TEST(HDXMeterConfig, SettersRefuseInvalidValuesAndKeepTheOldOnes)
{
    HDXMeterConfig config;
    const std::string uid = config.uid();
    ZLLogCapture capture;
    config.setChannelCount(1025);
    config.setFalloff(0);
    config.setSources(nullptr);
    config.setUID("");
    config.setVariety("mono");
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"channel count not valid\n", "falloff not valid\n",
                                   "sources not valid\n", "UID not valid\n", "variety not valid\n"}));
    EXPECT_EQ(config.channelCount(), 2u);
    EXPECT_EQ(config.falloff(), 20.0);
    EXPECT_EQ(config.uid(), uid);
    EXPECT_EQ(config.variety(), "vad");

    config.setChannelCount(0);
    config.setVariety(HDXMeterVarietySystem);
    EXPECT_EQ(config.channelCount(), 0u);
    EXPECT_EQ(config.variety(), "system");
}

TEST(HDXMeterConfig, ASourceOfAUIDAlreadyPresentChangesNothing)
{
    HDXMeterConfig config;
    config.addSource(sourceWithUID("s"));
    HDXSource again = sourceWithUID("s");
    again.setVolume(0.1);
    const std::string before = config.signature();
    config.addSource(again);
    EXPECT_EQ(config.signature(), before);
    config.removeSource("s");
    EXPECT_EQ(config.sourceForUID("s"), nullptr);
}
