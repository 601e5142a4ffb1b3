// Tests of sources and players: archives and their read rules, signatures, system taps and update kinds.
#include "HDXPlayer.h"
#include "HDXSource.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

const char* kProcessA = "{\"bid\":\"com.example.a\",\"h\":true}";
const char* kProcessB = "{\"h\":true,\"pid\":501}";
const char* kFaceTime = "{\"bid\":\"com.apple.FaceTime\",\"h\":true}";

Dictionary with(Dictionary archive, const char* key, std::optional<Value> value)
{
    if (value)
        archive.set(Value(key), *value);
    else
        archive.remove(Value(key));
    return archive;
}

Value outputMapArchive()
{
    const HDXChannelMappingPtr mappings[] = {HDXChannelMapping::create(HDXChannel(1), HDXChannel(HDXChannelLeft))};
    return HDXChannelMap::create(mappings, false)->archive();
}

Value inputMapArchive()
{
    return HDXSource().channelMap()->archive();
}

TEST(HDXSource, DefaultArchivesAndReadsBackAsTheSameRecord)
{
    HDXSource source;
    Dictionary archive = source.archive();
    EXPECT_EQ(*archive.find("vn"), Value(1));
    EXPECT_EQ(archive.find("uid")->string()->size(), 36u);
    EXPECT_EQ(*archive.find("dref"), Value("{\"dt\":\"d\",\"i\":false}"));
    EXPECT_EQ(*archive.find("v"), Value(1.0));
    EXPECT_EQ(*archive.find("ex"), Value(true));
    EXPECT_EQ(*archive.find("mm"), Value("capturing"));
    EXPECT_EQ(*archive.find("prefs"), Value(Array()));
    EXPECT_TRUE(source.isSystemTap());
    EXPECT_EQ(source.processMatchingSignature(), "E[]");

    Value archived(archive);
    auto read = HDXSource::initWithArchive(&archived);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->signature(), source.signature());
    EXPECT_EQ(read->descriptionForArchive(), source.descriptionForArchive());
}

TEST(HDXSource, ArchiveReadRulesAndTheirErrors)
{
    const Dictionary good = HDXSource().archive();
    struct Case {
        const char* name;
        Dictionary archive;
        const char* error;   // Nothing: reads, with `volume`.
        double volume;
    };
    const Case cases[] = {
        {"no v reads as 1", with(good, "v", std::nullopt), nullptr, 1.0},
        {"v above 1 is limited", with(good, "v", Value(1.7)), nullptr, 1.0},
        {"v below 0 is limited", with(good, "v", Value(-0.2)), nullptr, 0.0},
        {"v as text", with(good, "v", Value("0.5")), "volume not valid", 0},
        {"no ex", with(good, "ex", std::nullopt), "exclusive not valid", 0},
        {"vn 2", with(good, "vn", Value(2)), "version not valid", 0},
        {"no vn", with(good, "vn", std::nullopt), "version not valid", 0},
        {"empty uid", with(good, "uid", Value("")), "UID not valid", 0},
        {"output map", with(good, "map", outputMapArchive()), "channel map not valid", 0},
        {"map not a dictionary", with(good, "map", Value(1)), "channel map not valid", 0},
        {"map the map refuses", with(good, "map", Value(Dictionary{{"input", Value("yes")}})), "input not valid", 0},
        {"dref not a reference", with(good, "dref", Value("default")), "device reference not valid", 0},
        {"unknown muting mode", with(good, "mm", Value("sometimes")), "muting mode not valid", 0},
        {"prefs not an array", with(good, "prefs", Value("x")), "process references not valid", 0},
        {"prefs element not braced", with(good, "prefs", Value(Array{Value("pid=1")})), "process references not valid", 0},
        {"prefs element braced, not JSON", with(good, "prefs", Value(Array{Value("{nope}")})), "process reference not valid", 0},
        // The first failing key wins: both the version and the UID are bad.
        {"first failure wins", with(with(good, "vn", Value(3)), "uid", Value("")), "version not valid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value archive(c.archive);
        auto read = HDXSource::initWithArchive(&archive);
        if (c.error) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().message, c.error);
            EXPECT_EQ(read.error().domain, "HDXErrorDomain");
        } else {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(read->volume(), c.volume);
        }
    }
    Value notADictionary(Array{});
    EXPECT_EQ(HDXSource::initWithArchive(&notADictionary).error().message, "archive not valid");
    EXPECT_EQ(HDXSource::initWithArchive(nullptr).error().message, "archive not valid");
}

TEST(HDXPlayer, ArchiveReadRulesAndTheirErrors)
{
    HDXPlayer player;
    const HDXChannelMappingPtr mappings[] = {HDXChannelMapping::create(HDXChannel(1), HDXChannel(2))};
    player.setChannelMappings(mappings);
    const Dictionary good = player.archive();
    struct Case {
        const char* name;
        Dictionary archive;
        const char* error;
    };
    const Case cases[] = {
        {"complete", good, nullptr},
        {"no rm, sync or v", with(with(with(good, "rm", std::nullopt), "sync", std::nullopt), "v", std::nullopt), nullptr},
        {"input map", with(good, "map", inputMapArchive()), "channel map not valid"},
        {"rm never", with(good, "rm", Value("never")), "run mode not valid"},
        {"sync as text", with(good, "sync", Value("1")), "sync offset not valid"},
        {"v as text", with(good, "v", Value("1")), "volume not valid"},
        {"no dref", with(good, "dref", std::nullopt), "device reference not valid"},
        {"vn as text", with(good, "vn", Value("1")), "version not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value archive(c.archive);
        auto read = HDXPlayer::initWithArchive(&archive);
        if (c.error) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().message, c.error);
        } else {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(read->uid(), player.uid());
            EXPECT_TRUE(read->channelMap()->isEqual(*player.channelMap()));
        }
    }
    Value minimal(with(with(with(good, "rm", std::nullopt), "sync", std::nullopt), "v", std::nullopt));
    auto read = HDXPlayer::initWithArchive(&minimal);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->runMode(), "active");
    EXPECT_EQ(read->syncOffset(), 0);
    EXPECT_EQ(read->volume(), 1.0);
}

TEST(HDXSource, ProcessReferencesAreKeptSortedWhateverTheirOrder)
{
    HDXSource first;
    HDXSource second = first;
    Value forwards(Array{Value(kProcessA), Value(kProcessB)});
    Value backwards(Array{Value(kProcessB), Value(kProcessA)});
    first.setProcessReferences(&forwards);
    second.setProcessReferences(&backwards);
    EXPECT_EQ(first.processReferences(), second.processReferences());
    EXPECT_EQ(first.signature(), second.signature());
    EXPECT_EQ(first.processMatchingSignature(), second.processMatchingSignature());
    first.setExclusive(false);
    EXPECT_EQ(first.processMatchingSignature(), std::string("I[") + kProcessA + "," + kProcessB + "]");
}

TEST(HDXSource, FaceTimeIsOneReferenceByBundleOrName)
{
    struct Case {
        const char* name;
        std::vector<const char*> references;
        bool faceTime;
    };
    const Case cases[] = {
        {"bundle identifier", {kFaceTime}, true},
        {"name", {"{\"h\":true,\"n\":\"FaceTime\"}"}, true},
        {"two references", {kFaceTime, kProcessA}, false},
        {"another application", {kProcessA}, false},
        {"none", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDXSource source;
        Array references;
        for (const char* text : c.references)
            references.append(Value(text));
        Value value(references);
        source.setProcessReferences(&value);
        EXPECT_EQ(source.isFaceTime(), c.faceTime);
    }
}

TEST(HDXSource, SystemTapAndUpdateKinds)
{
    const HDXSource base;
    struct Case {
        const char* name;
        std::function<void(HDXSource&)> change;
        bool systemTap;
        bool major;
        bool minor;
    };
    const HDXChannelMappingPtr mono[] = {HDXChannelMapping::create(HDXChannel(HDXChannelMono), HDXChannel(1))};
    const Case cases[] = {
        {"unchanged", [](HDXSource&) {}, true, false, false},
        {"not exclusive", [](HDXSource& s) { s.setExclusive(false); }, false, true, true},
        {"mono map", [&](HDXSource& s) { s.setChannelMappings(mono); }, false, true, true},
        {"other device", [](HDXSource& s) { s.setDeviceReference(HDXDeviceReference::initWithVirtualDefaultInputDevice()); }, false,
            true, false},
        {"volume", [](HDXSource& s) { s.setVolume(0.5); }, true, false, true},
        {"muting mode", [](HDXSource& s) { s.setMutingMode("never"); }, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDXSource changed = base;
        c.change(changed);
        EXPECT_EQ(changed.isSystemTap(), c.systemTap);
        EXPECT_EQ(base.isMajorUpdate(changed), c.major);
        EXPECT_EQ(base.isMinorUpdate(changed), c.minor);
    }
}

TEST(HDXPlayer, UpdateKinds)
{
    const HDXPlayer base;
    struct Case {
        const char* name;
        std::function<void(HDXPlayer&)> change;
        bool major;
        bool minor;
    };
    const HDXChannelMappingPtr mapping[] = {HDXChannelMapping::create(HDXChannel(1), HDXChannel(3))};
    const Case cases[] = {
        {"sync offset only", [](HDXPlayer& p) { p.setSyncOffset(0.25); }, false, false},
        {"run mode only", [](HDXPlayer& p) { p.setRunMode("always"); }, false, false},
        {"device", [](HDXPlayer& p) { p.setDeviceReference(HDXDeviceReference::initWithVirtualSoundEffectsDevice()); }, true, false},
        {"volume", [](HDXPlayer& p) { p.setVolume(0.1); }, false, true},
        {"channels", [&](HDXPlayer& p) { p.setChannelMappings(mapping); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDXPlayer changed = base;
        c.change(changed);
        EXPECT_EQ(base.isMajorUpdate(changed), c.major);
        EXPECT_EQ(base.isMinorUpdate(changed), c.minor);
        // Every field changed here is signed, whatever kind of update it makes.
        EXPECT_NE(base.signature(), changed.signature());
    }
}

TEST(HDXSourcePlayer, RefusedValuesKeepTheOldOneAndAreLogged)
{
    ZLLogCapture capture;
    HDXSource source;
    HDXPlayer player;
    const std::string sourceUID = source.uid();
    source.setUID("");
    source.setMutingMode("loud");
    player.setRunMode("never");
    const HDXChannelMappingPtr inputOnly[] = {HDXChannelMapping::create(HDXChannel(HDXChannelLeft), HDXChannel(1))};
    player.setChannelMappings(inputOnly);   // The stream side of an output mapping must be a number.
    EXPECT_EQ(source.uid(), sourceUID);
    EXPECT_EQ(source.mutingMode(), "capturing");
    EXPECT_EQ(player.runMode(), "active");
    EXPECT_TRUE(player.channelMappings().empty());
    for (const char* line : {"UID not valid", "muting mode not valid", "run mode not valid", "channel mappings not valid"})
        EXPECT_TRUE(capture.contains(line)) << line;
}

} // namespace
