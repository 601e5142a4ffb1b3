// Tests of virtual-device configurations: the ordered archive reader, round trips, signatures, rates and clock-device UIDs, class choice.
#include "HDXVirtualDeviceConfig.h"
#include "NSDictionary+HDX.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr AudioObjectPropertyScope kInput = kAudioObjectPropertyScopeInput;
constexpr AudioObjectPropertyScope kOutput = kAudioObjectPropertyScopeOutput;

Value keyedArchive(const Dictionary& dictionary)
{
    return Value(hdx_archiveData(dictionary).value());
}

std::shared_ptr<HDXVirtualDeviceConfig> fullConfig()
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setChannelCount(4, kOutput);
    Value inputNames(Dictionary{{Value(1), Value("Left")}, {Value(2), Value("Right")}});
    config->setChannelNames(&inputNames, kInput);
    config->setHidden(true);
    config->setManaged(true);
    config->setVolumeLocked(true);
    config->setVolumeNonAttenuating(true);
    Value icon(Data{1, 2, 3});
    config->setIcon(&icon);
    config->setLatencyMode("medium");
    Value version(7);
    config->setWirefoldVersion(&version);
    config->setName("Studio");
    Value agent("com.example.agent"), hint("/opt/agent");
    config->setNotifyAgentID(&agent);
    config->setNotifyAgentPathHint(&hint);
    config->addPlayer(HDXPlayer());
    config->addSource(HDXSource());
    config->setReportedLatency(0.004, kInput);
    config->setReportedLatency(0.012, kOutput);
    config->setSampleRate(96000);
    return config;
}

TEST(HDXVirtualDeviceConfig, DefaultsAndTheirReadableForm)
{
    auto config = HDXVirtualDeviceConfig::create();
    EXPECT_EQ(config->channelCount(kInput), 2u);
    EXPECT_EQ(config->channelCount(kOutput), 0u);
    EXPECT_EQ(config->deviceUID().size(), 36u);
    EXPECT_EQ(config->latencyMode(), "low");
    EXPECT_EQ(config->name(), "ORB Virtual Audio");
    EXPECT_EQ(config->sampleRate(), 48000.0);
    Dictionary readable = config->archiveWithDescriptions(true);
    EXPECT_EQ(*readable.find("info"), Value("[2:0]@48kHz, [0.0.ms:0.0ms], visible"));
    EXPECT_EQ(readable.find("notify"), nullptr);
    EXPECT_EQ(readable.find("players"), nullptr);

    Dictionary written = config->archive();
    for (const char* absent : {"channel-names", "volume-locked", "volume-non-attenuating", "icon", "wirefold-version",
             "notify-agent", "notify-agent-path-hint", "players", "sources", "owner", "graph"})
        EXPECT_FALSE(written.contains(absent)) << absent;
    EXPECT_EQ(*written.find("hidden"), Value(false));
    EXPECT_EQ(*written.find("reported-latency"), Value(Array{Value(0.0), Value(0.0)}));
}

TEST(HDXVirtualDeviceConfig, EveryFieldSurvivesTheArchive)
{
    auto config = fullConfig();
    Value archive(config->archive());
    auto read = HDXVirtualDeviceConfig::fromArchive(&archive);
    ASSERT_TRUE(read.ok()) << read.error().message;
    const auto& copy = *read.value();
    EXPECT_EQ(copy.signature(), config->signature());
    EXPECT_EQ(copy.channelNames(kInput), config->channelNames(kInput));
    EXPECT_TRUE(copy.isVolumeLocked());
    EXPECT_TRUE(copy.isVolumeNonAttenuating());
    EXPECT_EQ(copy.players().front().uid(), config->players().front().uid());
    EXPECT_EQ(copy.sources().front().uid(), config->sources().front().uid());
    EXPECT_EQ(copy.reportedLatency(kOutput), 0.012);
    EXPECT_EQ(Value(copy.archive()), archive);
    EXPECT_EQ(config->copy()->signature(), config->signature());
    EXPECT_EQ(*config->archiveWithDescriptions(true).find("info"), Value("[2:4]@96kHz, [4.0.ms:12.0ms], hidden, managed"));
    EXPECT_EQ(*config->archiveWithDescriptions(true).find("notify"), Value("com.example.agent, /opt/agent"));
}

// Every key of the archive made bad at once, then mended one at a time in the
// reader's order: each step must fail on the next key, with its own text.
TEST(HDXVirtualDeviceConfig, KeysAreCheckedInOrderAndTheFirstBadOneIsReported)
{
    Dictionary good = fullConfig()->archive();
    good.set(Value("owner"), Value(4242));
    struct Step {
        const char* key;
        Value bad;
        const char* error;
    };
    const std::vector<Step> steps = {
        {"channel-count", Value(Array{Value(0), Value(0)}), "channel count not valid"},
        {"channel-names", Value(Array{Value("x"), Value("y")}), "channel names not valid"},
        {"uid", Value(""), "UID not valid"},
        {"hidden", Value("yes"), "hidden not valid"},
        {"volume-locked", Value("yes"), "volume locked not valid"},
        {"volume-non-attenuating", Value("yes"), "volume non-attenuating not valid"},
        {"icon", Value("icon.png"), "icon not valid"},
        {"latency-mode", Value("Low"), "latency mode not valid"},
        {"wirefold-version", Value("7"), "Wirefold version not valid"},
        {"managed", Value(Array{}), "managed not valid"},
        {"name", Value(5), "name not valid"},
        {"notify-agent", Value(5), "notify agent not valid"},
        {"notify-agent-path-hint", Value(5), "notify agent path hint not valid"},
        {"players", Value(Dictionary{}), "players not valid"},
        {"reported-latency", Value(Array{Value(-1.0), Value(0.0)}), "reported latencies not valid"},
        {"sample-rate", Value("48000"), "sample rate not valid"},
        {"sources", Value("none"), "sources not valid"},
        {"owner", Value("me"), "owner process ID not valid"},
    };
    Dictionary archive = good;
    for (const Step& step : steps)
        archive.set(Value(step.key), step.bad);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        Value value(archive);
        auto read = HDXVirtualDeviceConfig::fromArchive(&value);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message, step.error);
        EXPECT_EQ(read.error().code, -1);
        archive.set(Value(step.key), *good.find(step.key));
    }
    Value mended(archive);
    EXPECT_TRUE(HDXVirtualDeviceConfig::fromArchive(&mended).ok());
}

TEST(HDXVirtualDeviceConfig, SingleKeyRules)
{
    const Dictionary good = HDXVirtualDeviceConfig::create()->archive();
    auto without = [&](const char* key) {
        Dictionary archive = good;
        archive.remove(Value(key));
        return archive;
    };
    auto with = [&](const char* key, Value value) {
        Dictionary archive = good;
        archive.set(Value(key), value);
        return archive;
    };
    HDXPlayer player;
    Dictionary badPlayer = player.archive();
    badPlayer.set(Value("vn"), Value(9));
    struct Case {
        const char* name;
        Dictionary archive;
        const char* error;   // Nothing: reads.
    };
    const Case cases[] = {
        {"output only", with("channel-count", Value(Array{Value(0), Value(2)})), nullptr},
        {"64 channels", with("channel-count", Value(Array{Value(64), Value(0)})), nullptr},
        {"65 channels", with("channel-count", Value(Array{Value(65), Value(0)})), "channel count not valid"},
        {"negative count", with("channel-count", Value(Array{Value(-1), Value(2)})), "channel count not valid"},
        {"three counts", with("channel-count", Value(Array{Value(1), Value(1), Value(1)})), "channel count not valid"},
        {"no channel count", without("channel-count"), "channel count not valid"},
        {"names with a text key", with("channel-names", Value(Array{keyedArchive({{Value("1"), Value("L")}}), keyedArchive({})})),
            "channel names not valid"},
        {"names that are no archive", with("channel-names", Value(Array{Value(Data{1, 2}), keyedArchive({})})),
            "channel names not valid"},
        {"empty name", with("name", Value("")), nullptr},
        {"no reported latency", without("reported-latency"), nullptr},
        {"NaN latency", with("reported-latency", Value(Array{Value(NAN), Value(0.0)})), "reported latencies not valid"},
        {"no hidden", without("hidden"), "hidden not valid"},
        {"no managed", without("managed"), "managed not valid"},
        {"no sample rate", without("sample-rate"), "sample rate not valid"},
        {"unsupported rate is kept", with("sample-rate", Value(12345.0)), nullptr},
        {"unknown keys are ignored", with("colour", Value("red")), nullptr},
        {"a player's own error", with("players", Value(Array{Value(badPlayer)})), "version not valid"},
        {"a source that is no dictionary", with("sources", Value(Array{Value(1)})), "archive not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value archive(c.archive);
        auto read = HDXVirtualDeviceConfig::fromArchive(&archive);
        if (c.error) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().message, c.error);
        } else {
            EXPECT_TRUE(read.ok()) << read.error().message;
        }
    }
    Value notADictionary("config");
    EXPECT_EQ(HDXVirtualDeviceConfig::fromArchive(&notADictionary).error().message, "archive not valid");
    EXPECT_EQ(HDXVirtualDeviceConfig::fromArchive(nullptr).error().message, "archive not valid");
}

TEST(HDXVirtualDeviceConfig, ClosestSupportedRatesAndClockDeviceUIDs)
{
    struct Case {
        double requested;
        double closest;
        const char* uid;
    };
    const Case cases[] = {
        {0, 48000, "com.velmora.ORB:IOAudioClock:48000"},
        {8000, 44100, "com.velmora.ORB:IOAudioClock:44100"},
        {44100, 44100, "com.velmora.ORB:IOAudioClock:44100"},
        {44100.5, 48000, "com.velmora.ORB:IOAudioClock:48000"},
        {48000, 48000, "com.velmora.ORB:IOAudioClock:48000"},
        {96000, 96000, "com.velmora.ORB:IOAudioClock:96000"},
        {192000, 192000, "com.velmora.ORB:IOAudioClock:192000"},
        {384000, 192000, "com.velmora.ORB:IOAudioClock:192000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(HDXVirtualDeviceConfig::closestSupportedSampleRate(c.requested), c.closest);
        EXPECT_EQ(HDXVirtualDeviceConfig::clockDeviceUIDForSampleRate(c.requested), c.uid);
        EXPECT_TRUE(HDXVirtualDeviceConfig::isClockDeviceUID(c.uid));
    }
    EXPECT_EQ(HDXVirtualDeviceConfig::clockDeviceNameForSampleRate(44100), "IOAudioClock:44100");
    EXPECT_FALSE(HDXVirtualDeviceConfig::isClockDeviceUID("com.velmora.ORB:Other"));

    // A list is walked in its own order, not sorted.
    const std::vector<double> unsorted{96000, 44100};
    const std::vector<double> empty;
    EXPECT_EQ(HDXVirtualDeviceConfig::closestSupportedSampleRate(48000, &unsorted), 96000);
    EXPECT_EQ(HDXVirtualDeviceConfig::closestSupportedSampleRate(200000, &unsorted), 44100);
    EXPECT_EQ(HDXVirtualDeviceConfig::closestSupportedSampleRate(48000, &empty), 0);
}

// The signature is compared by other processes, so which fields it carries is
// part of the contract: the lock flag and the owner are not among them.
TEST(HDXVirtualDeviceConfig, SignatureFollowsTheSignedFieldsOnly)
{
    const auto base = fullConfig();
    struct Case {
        const char* name;
        std::function<void(HDXVirtualDeviceConfig&)> change;
        bool changes;
    };
    const Case cases[] = {
        {"output channels", [](auto& c) { c.setChannelCount(6, kOutput); }, true},
        {"channel names", [](auto& c) { Value n(Dictionary{{Value(3), Value("C")}}); c.setChannelNames(&n, kOutput); }, true},
        {"hidden", [](auto& c) { c.setHidden(false); }, true},
        {"non-attenuating", [](auto& c) { c.setVolumeNonAttenuating(false); }, true},
        {"uid", [](auto& c) { c.setDeviceUID("other"); }, true},
        {"icon removed", [](auto& c) { c.setIcon(nullptr); }, true},
        {"managed", [](auto& c) { c.setManaged(false); }, true},
        {"name", [](auto& c) { c.setName("Other"); }, true},
        {"reported latency", [](auto& c) { c.setReportedLatency(0.5, kInput); }, true},
        {"sample rate", [](auto& c) { c.setSampleRate(44100); }, true},
        {"player removed", [](auto& c) { c.removePlayer(c.players().front().uid()); }, true},
        {"volume locked", [](auto& c) { c.setVolumeLocked(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = base->copy();
        c.change(*changed);
        EXPECT_EQ(changed->signature() != base->signature(), c.changes);
    }
    // The names of one scope are signed in ascending key order, however they were given.
    auto a = HDXVirtualDeviceConfig::create();
    auto b = a->copy();
    Value forwards(Dictionary{{Value(1), Value("L")}, {Value(2), Value("R")}});
    Value backwards(Dictionary{{Value(2), Value("R")}, {Value(1), Value("L")}});
    a->setChannelNames(&forwards, kInput);
    b->setChannelNames(&backwards, kInput);
    EXPECT_EQ(a->signature(), b->signature());
}

TEST(HDXVirtualDeviceConfig, TheSignatureIsTheDigestOfTheFieldsInTheirOrder)
{
    // Other processes compare signatures, so the order of the fields is part of
    // the format: SHA-1 over 2 and 4 (32-bit), hidden 1, non-attenuating 0,
    // "com.example.device", "medium", managed 0, "Studio", 0.004, 0.012, 48000.
    auto config = HDXVirtualDeviceConfig::create();
    config->setChannelCount(2, kInput);
    config->setChannelCount(4, kOutput);
    config->setHidden(true);
    config->setVolumeNonAttenuating(false);
    config->setDeviceUID("com.example.device");
    config->setLatencyMode("medium");
    config->setManaged(false);
    config->setName("Studio");
    config->setReportedLatency(0.004, kInput);
    config->setReportedLatency(0.012, kOutput);
    config->setSampleRate(48000);
    EXPECT_EQ(config->signature(), "8C27DD3B2FD767B07396E3912B7DB1A5E1A6AED8");
}

TEST(HDXVirtualDeviceConfig, SettersRefuseAndKeepTheOldValue)
{
    ZLLogCapture capture;
    auto config = HDXVirtualDeviceConfig::create();
    const std::string uid = config->deviceUID();
    struct Case {
        const char* name;
        std::function<void()> set;
        const char* line;
    };
    Value text("x");
    Value number(1);
    Value badNames(Dictionary{{Value("1"), Value("L")}});
    const Case cases[] = {
        {"global scope count", [&] { config->setChannelCount(2, kAudioObjectPropertyScopeGlobal); }, "scope not valid"},
        {"65 channels", [&] { config->setChannelCount(65, kOutput); }, "channel count not valid"},
        {"names with text keys", [&] { config->setChannelNames(&badNames, kInput); }, "channel names not valid"},
        {"latency on global", [&] { config->setReportedLatency(1, kAudioObjectPropertyScopeGlobal); }, "reported latency: scope not valid"},
        {"empty UID", [&] { config->setDeviceUID(""); }, "UID not valid"},
        {"latency mode", [&] { config->setLatencyMode("HIGH"); }, "latency mode not valid"},
        {"icon as text", [&] { config->setIcon(&text); }, "icon not valid"},
        {"version as text", [&] { config->setWirefoldVersion(&text); }, "Wirefold version not valid"},
        {"agent as number", [&] { config->setNotifyAgentID(&number); }, "notify agent not valid"},
        {"hint as number", [&] { config->setNotifyAgentPathHint(&number); }, "notify agent path hint not valid"},
        {"no players", [&] { config->setPlayers(nullptr); }, "players not valid"},
        {"no sources", [&] { config->setSources(nullptr); }, "sources not valid"},
    };
    const std::string before = config->signature();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        c.set();
        EXPECT_TRUE(capture.contains(c.line));
    }
    EXPECT_EQ(config->signature(), before);
    EXPECT_EQ(config->deviceUID(), uid);
    EXPECT_EQ(config->channelCount(kAudioObjectPropertyScopeGlobal), 0u);
}

TEST(HDXVirtualDeviceConfig, PlayersAndSourcesAreKeptOnePerUID)
{
    auto config = HDXVirtualDeviceConfig::create();
    HDXPlayer player;
    config->addPlayer(player);
    HDXPlayer sameUID = player;
    sameUID.setVolume(0.2);
    config->addPlayer(sameUID);
    ASSERT_EQ(config->players().size(), 1u);
    EXPECT_EQ(config->playerForUID(player.uid())->volume(), 1.0);
    config->removePlayer("no such player");
    EXPECT_EQ(config->players().size(), 1u);
    config->removePlayer(player.uid());
    EXPECT_TRUE(config->players().empty());
    EXPECT_EQ(config->playerForUID(player.uid()), nullptr);

    HDXSource source;
    config->addSource(source);
    config->addSource(source);
    EXPECT_EQ(config->sources().size(), 1u);
    EXPECT_NE(config->sourceForUID(source.uid()), nullptr);
}

TEST(HDXVirtualDeviceConfig, RemovingARecordRemovesEveryCopyOfIt)
{
    auto config = HDXVirtualDeviceConfig::create();
    HDXPlayer player, otherPlayer;
    std::vector<HDXPlayer> players {player, otherPlayer, player};
    config->setPlayers(&players);
    config->removePlayer(player.uid());
    ASSERT_EQ(config->players().size(), 1u);
    EXPECT_EQ(config->players().front().uid(), otherPlayer.uid());

    HDXSource source, otherSource;
    std::vector<HDXSource> sources {source, source, otherSource};
    config->setSources(&sources);
    config->removeSource(source.uid());
    ASSERT_EQ(config->sources().size(), 1u);
    EXPECT_EQ(config->sources().front().uid(), otherSource.uid());
}

TEST(HDXVirtualDeviceConfig, ReaderLinesAreLinesOfTheirOwnAndACopyThatFailsLogsNothing)
{
    {
        SCOPED_TRACE("an archive that does not read");
        ZLLogCapture capture;
        Value notAnArchive("text");
        EXPECT_EQ(HDXVirtualDeviceConfig::fromArchiveLogging(&notAnArchive), nullptr);
        auto records = capture.records();
        ASSERT_EQ(records.size(), 1u) << "written at once, not glued to the next line";
        EXPECT_EQ(records[0].text, "archive not valid\n");
    }
    {
        SCOPED_TRACE("a configuration whose archive does not read back");
        auto config = HDXVirtualDeviceConfig::create();
        config->setReportedLatency(-1, kOutput);
        ZLLogCapture capture;
        EXPECT_EQ(config->copy(), nullptr);
        ZLLogf(ZLLogLevelError, "next\n");
        EXPECT_EQ(capture.texts(), std::vector<std::string> {"next\n"});
    }
}

// A configuration class of a framework the library does not link.
class GraphConfig : public HDXVirtualDeviceConfig {
public:
    using HDXVirtualDeviceConfig::HDXVirtualDeviceConfig;
    static const Class& graphClass()
    {
        static const Class s_class{"WLVirtualDevice", &HDXVirtualDeviceConfig::configClass(),
            [] { return std::make_shared<GraphConfig>(PassKey()); }};
        return s_class;
    }
    const Class& instanceClass() const override { return graphClass(); }
};

TEST(HDXVirtualDeviceConfig, TheReadingClassFollowsTheGraphKey)
{
    const HDXVirtualDeviceConfig::Class unrelated{"Unrelated", nullptr, [] { return HDXVirtualDeviceConfig::create(); }};
    Dictionary plain = HDXVirtualDeviceConfig::create()->archive();
    Dictionary graph = plain;
    graph.set(Value("graph"), Value(Dictionary{}));
    struct Case {
        const char* name;
        const Dictionary* archive;
        const HDXVirtualDeviceConfig::Class* graphClass;
        const char* chosen;   // Nothing: no instance.
        bool logged;
    };
    const Case cases[] = {
        {"no graph key", &plain, nullptr, "HDXVirtualDeviceConfig", false},
        {"graph key, no class", &graph, nullptr, nullptr, false},
        {"graph key, derived class", &graph, &GraphConfig::graphClass(), "WLVirtualDevice", false},
        {"graph key, unrelated class", &graph, &unrelated, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZLLogCapture capture;
        auto instance = HDXVirtualDeviceConfig::allocFromArchive(c.archive, c.graphClass);
        EXPECT_EQ(capture.contains("Check failed: [obj isKindOfClass:self]  "), c.logged);
        if (c.logged) {
            ASSERT_EQ(capture.records().size(), 1u);
            EXPECT_NE(capture.records()[0].text.find("HDXVirtualDeviceConfig.cpp:178  "), std::string::npos)
                << capture.records()[0].text;
        }
        if (!c.chosen) {
            EXPECT_EQ(instance, nullptr);
            continue;
        }
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->instanceClass().name, c.chosen);
        Value archive(*c.archive);
        ASSERT_TRUE(instance->initWithArchive(&archive).ok());
        EXPECT_EQ(instance->copy()->instanceClass().name, c.chosen);
    }

    // The graph class is looked up by name at run time and is absent unless someone provides it.
    EXPECT_EQ(HDXVirtualDeviceConfig::classNamed("WLVirtualDevice"), nullptr);
    HDXVirtualDeviceConfig::setClassLookup(
        [](std::string_view name) { return name == "WLVirtualDevice" ? &GraphConfig::graphClass() : nullptr; });
    EXPECT_EQ(HDXVirtualDeviceConfig::classNamed("WLVirtualDevice"), &GraphConfig::graphClass());
    HDXVirtualDeviceConfig::setClassLookup(nullptr);
}

} // namespace
