// HDXTapConfigTests: a tap configuration's archive, the reading rules of each key, setters that refuse, the
// signature, and the lists of sources and players.
#include "HDXTapConfig.h"

#include "ZLLogCapture.h"

#include <gtest/gtest.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

Dictionary validArchive()
{
    return Dictionary {{"vn", 1}, {"channels", 2}, {"uid", "TAP-1"}, {"variety", "application"}};
}

} // namespace

TEST(HDXTapConfig, AFreshConfigArchivesToItsFiveAlwaysPresentKeys)
{
    HDXTapConfig config;
    const Dictionary archive = config.archive();
    EXPECT_EQ(archive.size(), 5u);
    EXPECT_EQ(*archive.find("vn"), Value(1));
    EXPECT_EQ(*archive.find("channels"), Value(2));
    EXPECT_EQ(*archive.find("frames"), Value(512));
    EXPECT_EQ(*archive.find("variety"), Value("application"));
    ASSERT_TRUE(archive.find("uid") && archive.find("uid")->string());
    EXPECT_EQ(archive.find("uid")->string()->size(), 36u);
    EXPECT_EQ(*archive.find("uid")->string(), config.uid());
}

// Each key in its turn: the first that fails names the error; optional keys
// of another kind are either read as absent ("frames") or refused.
TEST(HDXTapConfig, ReadingAnArchiveStopsAtTheFirstKeyThatFails)
{
    struct Row {
        const char* what;
        const char* key;
        std::optional<Value> value; // nothing removes the key
        const char* error;          // nullptr when the archive reads
    };
    const Row rows[] = {
        {"version 2", "vn", Value(2), "version not valid"},
        {"no version", "vn", std::nullopt, "version not valid"},
        {"no channels", "channels", std::nullopt, "channel count not valid"},
        {"0 channels", "channels", Value(0), "channel count not valid"},
        {"1025 channels", "channels", Value(1025), "channel count not valid"},
        {"a fraction of channels", "channels", Value(2.5), "channel count not valid"},
        {"100 frames", "frames", Value(100), "frame count not valid"},
        {"4097 frames", "frames", Value(4097), "frame count not valid"},
        {"0 frames", "frames", Value(0), nullptr},
        {"frames as a text", "frames", Value("512"), nullptr},
        {"a lead-out text", "leadout", Value("4"), "leadout not valid"},
        {"players that are no list", "players", Value("none"), "players not valid"},
        {"a priority text", "priority", Value("high"), "priority not valid"},
        {"a rate text", "rate", Value("48000"), "sample rate not valid"},
        {"sources that are no list", "sources", Value(3), "sources not valid"},
        {"a type that is no text", "type", Value(7), "type not valid"},
        {"an empty uid", "uid", Value(""), "UID not valid"},
        {"no uid", "uid", std::nullopt, "UID not valid"},
        {"an upper-case variety", "variety", Value("System"), "variety not valid"},
        {"the meter's variety", "variety", Value("vad"), "variety not valid"},
        {"no variety", "variety", std::nullopt, "variety not valid"},
        {"the system variety", "variety", Value("system"), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Dictionary archive = validArchive();
        if (row.value)
            archive.set(Value(row.key), *row.value);
        else
            archive.remove(Value(row.key));
        Value value(archive);
        auto config = HDXTapConfig::initWithArchive(&value);
        if (row.error) {
            ASSERT_FALSE(config);
            EXPECT_EQ(config.error().message, row.error);
        } else {
            EXPECT_TRUE(config) << config.error().message;
        }
    }
    Value notADictionary("tap");
    EXPECT_EQ(HDXTapConfig::initWithArchive(&notADictionary).error().message, "archive not valid");
}

TEST(HDXTapConfig, OptionalValuesAreReadAndWrittenOnlyWhenTheyMeanSomething)
{
    Dictionary archive = validArchive();
    archive.set(Value("leadout"), Value(-3));
    archive.set(Value("frames"), Value("512"));
    archive.set(Value("priority"), Value(5));
    archive.set(Value("rate"), Value(44100.0));
    archive.set(Value("type"), Value("route"));
    Value value(archive);
    auto config = HDXTapConfig::initWithArchive(&value);
    ASSERT_TRUE(config) << config.error().message;
    EXPECT_EQ(config.value().leadout(), 0);
    EXPECT_EQ(config.value().frameCount(), 0u);
    const Dictionary written = config.value().archive();
    EXPECT_EQ(written.find("leadout"), nullptr);
    EXPECT_EQ(written.find("frames"), nullptr);
    EXPECT_EQ(*written.find("priority"), Value(5));
    EXPECT_EQ(*written.find("rate"), Value(44100.0));
    EXPECT_EQ(*written.find("type"), Value("route"));
    EXPECT_EQ(config.value().copy().archive(), written);
}

TEST(HDXTapConfig, SettersKeepTheOldValueOfWhatTheyRefuse)
{
    HDXTapConfig config;
    ZLLogCapture log;
    config.setFrameCount(64);
    config.setChannelCount(0);
    config.setVariety("everything");
    config.setUID("");
    EXPECT_EQ(config.frameCount(), 512u);
    EXPECT_EQ(config.channelCount(), 2u);
    EXPECT_EQ(config.variety(), "application");
    EXPECT_FALSE(config.uid().empty());
    EXPECT_EQ(log.texts(),
        (std::vector<std::string> {"frame count not valid\n", "channel count not valid\n", "variety not valid\n", "UID not valid\n"}));
    config.setFrameCount(0);
    config.setFrameCount(4096);
    EXPECT_EQ(config.frameCount(), 4096u);
}

TEST(HDXTapConfig, TheTypeStaysOutOfTheSignatureAndEverythingElseIsIn)
{
    HDXTapConfig config;
    config.setUID("TAP-1");
    HDXTapConfig typed = config.copy();
    typed.setType(std::string("route"));
    EXPECT_EQ(typed.signature(), config.signature());
    HDXTapConfig other = config.copy();
    other.setPriority(1);
    EXPECT_NE(other.signature(), config.signature());
    other = config.copy();
    other.setSampleRate(48000);
    EXPECT_NE(other.signature(), config.signature());
}

TEST(HDXTapConfig, SourcesAndPlayersAreAddedOncePerUID)
{
    HDXTapConfig config;
    HDXSource source;
    source.setUID("S1");
    config.addSource(source);
    HDXSource again;
    again.setUID("S1");
    config.addSource(again);
    EXPECT_EQ(config.sources().size(), 1u);
    EXPECT_NE(config.sourceForUID("S1"), nullptr);
    config.removeSource("S1");
    EXPECT_TRUE(config.sources().empty());

    HDXPlayer player;
    config.addPlayer(player);
    config.addPlayer(player);
    EXPECT_EQ(config.players().size(), 1u);
    EXPECT_NE(config.playerForUID(player.uid()), nullptr);
    config.removePlayer(player.uid());
    EXPECT_EQ(config.playerForUID(player.uid()), nullptr);
}
