// HDXCaptureConfigTests: the archive and its read rules, setters that refuse, the source list and copies.
#include "HDXCaptureConfig.h"

#include "RecordTestSupport.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <optional>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using record_test::sourceWithUID;
using record_test::with;

// An empty source list is left out of the archive altogether, so three keys remain. Reading that
// archive back must give an empty list and not an error, and it keeps the written UID, though a
// newly made configuration gets a UID of its own.
TEST(HDXCaptureConfig, ADefaultConfigurationArchivesTwoChannelsAndAFreshUID)
{
    HDXCaptureConfig config;
    Dictionary archive = config.archive();
    EXPECT_EQ(archive.size(), 3u);
    EXPECT_EQ(*archive.find("vn"), Value(1));
    EXPECT_EQ(*archive.find("channels"), Value(2));
    EXPECT_EQ(archive.find("uid")->string()->size(), 36u);
    EXPECT_FALSE(archive.contains("sources"));
    EXPECT_NE(config.uid(), HDXCaptureConfig().uid());

    Value archived(archive);
    auto read = HDXCaptureConfig::initWithArchive(&archived);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_TRUE(read->sources().empty());
    EXPECT_EQ(read->uid(), config.uid());
    EXPECT_EQ(read->channelCount(), 2u);
}

// Each row changes one key of an archive that reads, so an expected message can only come from
// that key. The last three rows break two keys at once and thereby pin the order of the checks:
// version, channel count, sources, UID.
TEST(HDXCaptureConfig, ArchiveReadRulesAndTheirErrors)
{
    HDXCaptureConfig config;
    config.addSource(sourceWithUID("first"));
    const Dictionary good = config.archive();
    // A source's archive must carry "ex". This one sits behind a good source in its row, so the
    // reader has to go past the first element to find it, and the source's own message is
    // expected, not the general "sources not valid".
    Dictionary secondWithoutExclusive = sourceWithUID("second").archive();
    secondWithoutExclusive.remove(Value("ex"));
    struct Case {
        const char* name;
        // Wrapped in a Value only inside the loop, as initWithArchive takes a pointer to a Value.
        Dictionary archive;
        const char* error;          // Nothing: reads, with `channels`.
        uint32_t channels;
    };
    const Case cases[] = {
        {"complete", good, nullptr, 2},
        {"1024 channels", with(good, "channels", Value(1024)), nullptr, 1024},
        {"1 channel", with(good, "channels", Value(1)), nullptr, 1},
        {"a whole number as a real", with(good, "channels", Value(8.0)), nullptr, 8},
        {"no sources", with(good, "sources", std::nullopt), nullptr, 2},
        {"0 channels", with(good, "channels", Value(0)), "channel count not valid", 0},
        {"1025 channels", with(good, "channels", Value(1025)), "channel count not valid", 0},
        // Counts are not cut to 32 bits: 2^32 + 2 is no count of 2.
        {"a count past 32 bits", with(good, "channels", Value(int64_t(4294967298))), "channel count not valid", 0},
        {"a negative count", with(good, "channels", Value(-2)), "channel count not valid", 0},
        {"a fraction", with(good, "channels", Value(2.5)), "channel count not valid", 0},
        {"channels as text", with(good, "channels", Value("2")), "channel count not valid", 0},
        {"no channels", with(good, "channels", std::nullopt), "channel count not valid", 0},
        {"sources as a dictionary", with(good, "sources", Value(Dictionary{})), "sources not valid", 0},
        {"a source that does not read", with(good, "sources", Value(Array{Value(sourceWithUID("a").archive()),
                                                                   Value(secondWithoutExclusive)})),
            "exclusive not valid", 0},
        {"no uid", with(good, "uid", std::nullopt), "UID not valid", 0},
        {"an empty uid", with(good, "uid", Value("")), "UID not valid", 0},
        {"uid as a number", with(good, "uid", Value(7)), "UID not valid", 0},
        {"vn 2", with(good, "vn", Value(2)), "version not valid", 0},
        {"no vn", with(good, "vn", std::nullopt), "version not valid", 0},
        // The first failing key wins.
        {"version before channels", with(with(good, "vn", Value(0)), "channels", Value(0)), "version not valid", 0},
        {"channels before sources", with(with(good, "channels", Value(0)), "sources", Value(1)), "channel count not valid", 0},
        {"sources before the uid", with(with(good, "sources", Value(1)), "uid", Value("")), "sources not valid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value archive(c.archive);
        auto read = HDXCaptureConfig::initWithArchive(&archive);
        if (c.error) {
            // The assertion has to come before error() is looked at. It also ends the whole test
            // on failure, so later rows do not run then; the trace names the row that stopped it.
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().message, c.error);
            EXPECT_EQ(read.error().domain, "HDXErrorDomain");
            EXPECT_EQ(read.error().code, -1);
        } else {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(read->channelCount(), c.channels);
        }
    }
    // A value of the wrong kind and no value at all give the same message, and neither gets as far
    // as the version check.
    Value notADictionary(Array{});
    EXPECT_EQ(HDXCaptureConfig::initWithArchive(&notADictionary).error().message, "archive not valid");
    EXPECT_EQ(HDXCaptureConfig::initWithArchive(nullptr).error().message, "archive not valid");
}

TEST(HDXCaptureConfig, SettersRefuseInvalidValuesAndKeepTheOldOnes)
{
    HDXCaptureConfig config;
    // A valid count that differs from the default of 2, so that a refused setter falling back to
    // the default would show up as 2 instead of 6.
    config.setChannelCount(6);
    const std::string uid = config.uid();
    // The log capture starts after the valid call, because the full list of lines is compared
    // below: exactly one line per refused call, in call order.
    ZLLogCapture capture;
    config.setChannelCount(0);
    config.setChannelCount(1025);
    config.setSources(nullptr);
    config.setUID("");
    EXPECT_EQ(config.channelCount(), 6u);
    EXPECT_EQ(config.uid(), uid);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"channel count not valid\n", "channel count not valid\n",
                                   "sources not valid\n", "UID not valid\n"}));
    for (const auto& record : capture.records())
        EXPECT_EQ(record.level, 4);

    // 1024 is the highest count accepted, the neighbour of the refused 1025, and a setter that has
    // refused before still takes a valid value.
    config.setChannelCount(1024);
    EXPECT_EQ(config.channelCount(), 1024u);
}

TEST(HDXCaptureConfig, SourcesAreAddedOncePerUIDAndSetListsAreKeptAsGiven)
{
    HDXCaptureConfig config;
    HDXSource first = sourceWithUID("same");
    HDXSource second = sourceWithUID("same");
    // The volume tells the two sources apart, since their UIDs are equal. Reading 1.0 afterwards
    // shows that the second add was dropped and did not replace the first.
    second.setVolume(0.25);
    config.addSource(first);
    config.addSource(second);
    ASSERT_EQ(config.sources().size(), 1u);
    EXPECT_EQ(config.sourceForUID("same")->volume(), 1.0);
    EXPECT_EQ(config.sourceForUID("other"), nullptr);

    // Removing a UID that is not in the list changes nothing.
    config.removeSource("other");
    EXPECT_EQ(config.sources().size(), 1u);
    config.removeSource("same");
    EXPECT_TRUE(config.sources().empty());

    // setSources does not apply the once-per-UID rule of addSource: both entries with the UID
    // "same" stay, so code that walks the list cannot count on distinct UIDs.
    const std::vector<HDXSource> repeated{first, second};
    config.setSources(&repeated);
    EXPECT_EQ(config.sources().size(), 2u);
}

TEST(HDXCaptureConfig, ACopyHoldsCopiesOfTheSources)
{
    HDXCaptureConfig config;
    config.setChannelCount(4);
    config.addSource(sourceWithUID("a"));
    // A copy keeps the UID, unlike a newly made configuration, so the UID alone does not tell a
    // copy from its original.
    HDXCaptureConfig copy = config.copy();
    EXPECT_EQ(copy.uid(), config.uid());
    EXPECT_EQ(copy.channelCount(), 4u);
    ASSERT_EQ(copy.sources().size(), 1u);
    // Equal signatures first show that the contents match. Changing the original's coefficient to
    // 0.5 then has to leave the copy at 1.0, which would fail if both lists pointed to one mapping
    // object.
    EXPECT_EQ(copy.sources()[0].signature(), config.sources()[0].signature());
    // Mappings are shared objects; a copy's are its own.
    config.sources()[0].channelMappings()[0]->setMixcoeff(0.5f);
    EXPECT_EQ(copy.sources()[0].channelMappings()[0]->mixcoeff(), 1.0f);
}

TEST(HDXCaptureConfig, AnArchiveWithDescriptionsIsForLogsOnly)
{
    HDXCaptureConfig config;
    HDXSource source = sourceWithUID("a");
    config.addSource(source);
    Dictionary archive = config.archiveWithDescriptions(true);
    ASSERT_TRUE(archive.find("sources")->array());
    // With descriptions asked for, each source is written as a text and not as its own archive.
    // The key and the array stay the same, so only the element type makes the reader refuse it.
    EXPECT_EQ(*archive.find("sources")->array()->at(0)->string(), source.descriptionForArchive());
    Value archived(archive);
    EXPECT_FALSE(HDXCaptureConfig::initWithArchive(&archived).ok());
}
