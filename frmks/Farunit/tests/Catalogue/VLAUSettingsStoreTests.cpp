// VLAUSettingsStoreTests: stored and lasting values, configuration info and the channel counts derived from it.
#include "CatalogueTestWorld.h"
#include "NSUserDefaults+VLAU.h"
#include "VLAUDescriptor.h"

#include "platform/Defaults/testing/ChildTests.h"

#include <sys/stat.h>

#include <cstdlib>
#include <thread>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Reads the whole table straight from the suite, past the accessors under test, so that raw
// entries can be compared. Without a stored table the result is a default Value.
Value storedValues()
{
    return NSUserDefaults_audioUnitSuite()->objectForKey(kVLAUStoredValuesKey).value_or(Value());
}

// Detects writes by inode number: the test that uses it expects a write to put a new file in
// place, which changes the number, while a skipped write leaves it alone. Zero means that stat
// failed, so a caller must rule out zero before it compares two results.
ino_t suiteFileIdentity()
{
    struct stat info {};
    if (::stat(NSUserDefaults_audioUnitSuite()->path().c_str(), &info) != 0)
        return 0;
    return info.st_ino;
}

// Builds an array of arrays, so {{1, 1}, {2, 2}} becomes two elements of two numbers. Inner lists
// may have any length; one row below passes {2} alone to describe an element without an output
// count.
Value configurations(std::vector<std::vector<int>> pairs)
{
    Array list;
    for (const auto& pair : pairs) {
        Array element;
        for (int count : pair)
            element.append(Value(count));
        list.append(Value(element));
    }
    return Value(list);
}

// Names the environment variable that carries the settings directory to the child process. Parent
// and child must both use this constant, or the child stops at its first assertion.
constexpr const char* kChildDirectoryVariable = "TONARA_AU_SETTINGS_DIRECTORY";

} // namespace

TEST_F(CatalogueTest, LastingValuesMakeAndRemoveTheirEntry)
{
    // An entry made by a lasting value alone holds just the "lasting" part, with neither a version
    // nor a "values" dictionary.
    VLAUDescriptor::_setLastingValue(Value(7), "key", "aufx.Last.only");
    EXPECT_EQ(*storedValues().find("aufx.Last.only"), Value(Dictionary {{"lasting", Value(Dictionary {{"key", 7}})}}));
    EXPECT_EQ(VLAUDescriptor::_lastingValueForKey("key", "aufx.Last.only"), Value(7));
    // Setting nullopt removes the key. As it was the last one, the emptied "lasting" dictionary
    // and the unit's whole entry must go too, not stay behind as empty shells.
    VLAUDescriptor::_setLastingValue(std::nullopt, "key", "aufx.Last.only");
    EXPECT_EQ(storedValues().find("aufx.Last.only"), nullptr);

    // An empty uid names no unit, so the write must leave no entry behind.
    VLAUDescriptor::_setLastingValue(Value(1), "key", "");
    EXPECT_EQ(VLAUDescriptor::_storedEntryForUID(""), std::nullopt);
}

TEST_F(CatalogueTest, ValuesOfAnOldComponentVersionAreDiscarded)
{
    platform::audiotoolbox::ComponentRecord record;
    record.description = {kAudioUnitType_Effect, kFourCC("vers"), kFourCC("Stor"), 0, 0};
    record.name = "Store: Versions";
    record.version = 2;
    AudioComponent component = m_registry->registerComponent(record);
    auto descriptor = VLAUDescriptor::initWithComponent(component);

    descriptor->setStoredValue(Value("two"), "bound");
    descriptor->setLastingValue(Value("kept"), "lasting");
    EXPECT_EQ(descriptor->storedValueForKey("bound"), Value("two"));

    // The version changes in the registry under a living descriptor. The next read must compare
    // against the current version, not one remembered from the descriptor's creation.
    m_registry->mutableRecord(component)->version = 3;
    EXPECT_EQ(descriptor->storedValueForKey("bound"), std::nullopt) << "stored for version 2";
    // The first write under version 3 replaces the "values" dictionary instead of adding to it:
    // "bound" is gone from the raw entry, not just hidden from reads. The lasting part is carried
    // over unchanged.
    descriptor->setStoredValue(Value("three"), "other");
    Value entry = *storedValues().find("aufx.Stor.vers");
    EXPECT_EQ(entry,
        Value(Dictionary {
            {"version", 3},
            {"values", Value(Dictionary {{"other", "three"}})},
            {"lasting", Value(Dictionary {{"lasting", "kept"}})},
        }));
    EXPECT_EQ(descriptor->lastingValueForKey("lasting"), Value("kept"));

    // Removing the last versioned value takes "values" and "version" away together, since a
    // version without values has nothing to guard. The lasting part keeps the entry alive.
    descriptor->setStoredValue(std::nullopt, "other");
    EXPECT_EQ(*storedValues().find("aufx.Stor.vers"), Value(Dictionary {{"lasting", Value(Dictionary {{"lasting", "kept"}})}}));
}

TEST_F(CatalogueTest, WritingTheSameValueAgainLeavesTheSuiteUntouched)
{
    VLAUDescriptor::_setStoredValue(Value(1.5), "k", "aufx.Same.same", 4);
    ino_t before = suiteFileIdentity();
    // Without this check two failed stat calls would both give 0, and the comparison after the
    // second write would pass without proving anything.
    ASSERT_NE(before, 0u);
    VLAUDescriptor::_setStoredValue(Value(1.5), "k", "aufx.Same.same", 4);
    EXPECT_EQ(suiteFileIdentity(), before);
    // The counterpart to the unchanged write: a different value must change the file's identity,
    // which also shows that the inode is a working measure here.
    VLAUDescriptor::_setStoredValue(Value(2.5), "k", "aufx.Same.same", 4);
    EXPECT_NE(suiteFileIdentity(), before);
}

TEST_F(CatalogueTest, MalformedEntriesCountAsAbsentAndAreReplaced)
{
    // Written past the accessors to get shapes that they would not produce: an entry that is a
    // string, and one whose two parts have the wrong types.
    ASSERT_TRUE(NSUserDefaults_audioUnitSuite()
                    ->setObject(kVLAUStoredValuesKey,
                        Value(Dictionary {{"aufx.Bad.entr", "not a dictionary"},
                            {"aufx.Bad.vals", Value(Dictionary {{"values", 5}, {"lasting", "x"}})}}))
                    .ok());
    EXPECT_EQ(VLAUDescriptor::_storedEntryForUID("aufx.Bad.entr"), std::nullopt);
    EXPECT_EQ(VLAUDescriptor::_lastingValueForKey("k", "aufx.Bad.vals"), std::nullopt);
    // A write over a malformed entry starts from nothing. Both the bad "lasting" string and the
    // bad "values" number disappear, and only the new key remains.
    VLAUDescriptor::_setLastingValue(Value(1), "k", "aufx.Bad.vals");
    EXPECT_EQ(*storedValues().find("aufx.Bad.vals"), Value(Dictionary {{"lasting", Value(Dictionary {{"k", 1}})}}));
}

// Run by the test below in a child process, against the same settings directory.
TEST(VLAUSettingsStore, DISABLED_WriteValuesOfOtherUnits)
{
    // Run without the variable, the test stops here, before it has written any settings.
    const char* directory = std::getenv(kChildDirectoryVariable);
    ASSERT_NE(directory, nullptr);
    // Must come before the first write, so that the values land in the directory the parent reads.
    platform::defaults::UserDefaults::setDirectory(std::string(directory));
    // Forty writes go round ten units, so each unit is written four times. Unit 3 receives 3, 13,
    // 23 and 33, and the last one must survive.
    for (int i = 0; i < 40; ++i)
        VLAUDescriptor::_setLastingValue(Value(i), "n", "aufx.Chld.u" + std::to_string(i % 10) + "xx");
}

TEST_F(CatalogueTest, TwoProcessesWritingOtherUnitsLoseNothing)
{
    // Starts as a failure, so the assertion after the join passes only if the child run reported
    // 0. The thread writes it and this one reads it after join, so it needs no lock.
    int childStatus = -1;
    // The child run gets its own thread so that both processes can write during the same period;
    // run in sequence, they could not collide.
    std::thread child([&] {
        childStatus = platform::defaults::testing::runChildTests("VLAUSettingsStore.DISABLED_WriteValuesOfOtherUnits",
            kChildDirectoryVariable, m_settings.path(), std::chrono::seconds(60));
    });
    // All units share one table under one suite key. A write based on an outdated copy of that
    // table would therefore drop the other process's entries, even though the two never touch the
    // same unit.
    for (int i = 0; i < 40; ++i)
        VLAUDescriptor::_setLastingValue(Value(i), "n", "aufx.Prnt.u" + std::to_string(i % 10) + "xx");
    child.join();
    ASSERT_EQ(childStatus, 0);
    for (const char* who : {"Prnt", "Chld"}) {
        for (int u = 0; u < 10; ++u) {
            std::string uid = std::string("aufx.") + who + ".u" + std::to_string(u) + "xx";
            SCOPED_TRACE(uid);
            // The last value for unit u is 30 + u on both sides, so an older number means a lost
            // update and nullopt a lost entry.
            EXPECT_EQ(VLAUDescriptor::_lastingValueForKey("n", uid), Value(30 + u));
        }
    }
}

TEST_F(CatalogueTest, ChannelCountsFollowTheConfigurationInfo)
{
    struct Row {
        const char* name;
        std::optional<Value> info;
        uint32_t in, out, maxIn, maxOut;
        bool multiMono;
    };
    // An empty list leaves the Initial key out altogether, which differs from {0}, an explicit
    // count of zero channels.
    auto info = [](std::vector<int> inputs, std::vector<int> outputs, std::vector<std::vector<int>> pairs) {
        Dictionary d {{"ChannelConfigurations", configurations(pairs)}};
        if (!inputs.empty())
            d.set(Value("InitialInputs"), configurations({inputs}).array()->elements()[0]);
        if (!outputs.empty())
            d.set(Value("InitialOutputs"), configurations({outputs}).array()->elements()[0]);
        return Value(d);
    };
    // Without info the counts are 2 and 2 with maxima of 0. A {2, 2} pair wins over initial counts
    // of 6, while the maxima stay 6. Negative counts raise a maximum to 16: {4, -2} gives 4 in, 4
    // out and at most 16 out. The element {2} gives 2 in and 0 out, and {1, 6} still lifts the
    // output maximum to 6. Multi-mono is expected only in the two rows with one input.
    const Row rows[] = {
        {"none known", std::nullopt, 2, 2, 0, 0, false},
        {"mono", info({1}, {1}, {{1, 1}}), 1, 1, 1, 1, true},
        {"wildcards", info({}, {}, {{-1, -1}}), 2, 2, 16, 16, false},
        {"stereo", info({2}, {2}, {{2, 2}}), 2, 2, 2, 2, false},
        {"mono in, stereo out", info({1}, {2}, {{1, 2}}), 1, 2, 1, 2, true},
        {"a generator", info({0}, {2}, {{0, 2}}), 0, 2, 0, 2, false},
        {"zero channels", info({0}, {0}, {{0, 0}}), 0, 0, 0, 0, false},
        {"one element has no output", info({}, {}, {{2}, {1, 6}}), 2, 0, 2, 6, false},
        {"a negative output only", info({4}, {4}, {{4, -2}}), 4, 4, 4, 16, false},
        {"stereo among others", info({6}, {6}, {{6, 6}, {2, 2}}), 2, 2, 6, 6, false},
    };
    // Incremented before use, so the first row gets "ch01" and each row a uid of its own. Info
    // kept for one row cannot answer for the next.
    OSType subtype = kFourCC("ch00");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string uid = "aufx.Chan." + platform::audiotoolbox::fourCharacterText(++subtype);
        auto descriptor = VLAUDescriptor::initWithUid(uid, "Chan", "Counts", false, false);
        if (row.info)
            descriptor->adoptConfigurationInfo(*row.info);
        EXPECT_EQ(descriptor->inputChannels(), row.in);
        EXPECT_EQ(descriptor->outputChannels(), row.out);
        EXPECT_EQ(descriptor->maxInputChannels(), row.maxIn);
        EXPECT_EQ(descriptor->maxOutputChannels(), row.maxOut);
        EXPECT_EQ(descriptor->requiresMultiMonoProcessing(), row.multiMono);
    }
}

TEST_F(CatalogueTest, ConfigurationInfoComesFromTheSuiteTheComponentOrNowhere)
{
    // Read locally (hosting is off): the component answers, and the suite keeps it.
    auto local = VLAUDescriptor::unitWithUid("aufx.TnTs.mono");
    ASSERT_TRUE(local->configurationInfo());
    EXPECT_EQ(local->inputChannels(), 1u);
    auto configs = NSUserDefaults_audioUnitSuite()->objectForKey(kVLAUConfigsKey);
    ASSERT_TRUE(configs && configs->find("aufx.TnTs.mono"));

    // With hosting on, a version-2 unit the host never described has none, and stays valid.
    VLAUDescriptor::setEnableFarunitHosting(true);
    auto hosted = VLAUDescriptor::unitWithUid("aufx.TnTs.1to2");
    EXPECT_EQ(hosted->configurationInfo(), std::nullopt);
    EXPECT_TRUE(hosted->validOnDisk());
    // The setting is static and outlives the descriptor, so it is switched back before the last
    // case, which needs the component itself to be asked.
    VLAUDescriptor::setEnableFarunitHosting(false);

    // A component that will not answer counts as gone.
    AudioComponentDescription search {kAudioUnitType_Effect, kFourCC("zero"), kFourCC("TnTs"), 0, 0};
    // The fault is set on the registered record before the descriptor is fetched. Unlike the
    // hosted case above, the missing info now also makes the unit invalid and leaves a load error.
    m_registry->mutableRecord(AudioComponentFindNext(nullptr, &search))->faults.configurationInfo = -1;
    auto refusing = VLAUDescriptor::unitWithUid("aufx.TnTs.zero");
    EXPECT_EQ(refusing->configurationInfo(), std::nullopt);
    EXPECT_FALSE(refusing->validOnDisk());
    EXPECT_EQ(refusing->lastLoadError(), 6000);
}

TEST_F(CatalogueTest, CustomViewFlagAndThePlatformMakersUnits)
{
    struct Row { const char* uid; bool infoSays; bool stored; bool answer; };
    // For "appl" units the info alone decides: vw01 answers false although true was stored. For
    // other makers either source is enough: vw03 answers true from the stored flag, vw05 from the
    // info.
    const Row rows[] = {
        {"aufx.appl.vw01", false, true, false},
        {"aufx.appl.vw02", true, false, true},
        {"aufx.Othr.vw03", false, true, true},
        {"aufx.Othr.vw04", false, false, false},
        {"aufx.Othr.vw05", true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        auto descriptor = VLAUDescriptor::initWithUid(row.uid, "V", "W", false, false);
        descriptor->adoptConfigurationInfo(Value(Dictionary {{"HasCustomView", row.infoSays}}));
        descriptor->setHasCustomView(row.stored);
        EXPECT_EQ(descriptor->hasCustomView(), row.answer);
    }
    EXPECT_TRUE(VLAUDescriptor::initWithUid("aufx.Othr.vw06", "V", "W", false, false)->hasCustomView())
        << "true at creation, without configuration info";
}

TEST_F(CatalogueTest, FactoryResetRemovesEverything)
{
    VLAUDescriptor::_setStoredValue(Value(1), "a", "aufx.Rset.unit", 1);
    VLAUDescriptor::initWithUid("aufx.Rset.conf", "R", "C", false, false)
        ->adoptConfigurationInfo(Value(Dictionary {{"HasCustomView", true}}));
    // Presets are put in directly, as only the key's removal matters here. With the two writes
    // above, all three tables exist before the reset, so their absence afterwards means something.
    ASSERT_TRUE(NSUserDefaults_audioUnitSuite()->setObject(kVLAUPresetsKey, Value(Dictionary {{"x", 1}})).ok());
    VLAUDescriptor::performFactoryReset();
    auto suite = NSUserDefaults_audioUnitSuite();
    EXPECT_EQ(suite->objectForKey(kVLAUStoredValuesKey), std::nullopt);
    EXPECT_EQ(suite->objectForKey(kVLAUConfigsKey), std::nullopt);
    EXPECT_EQ(suite->objectForKey(kVLAUPresetsKey), std::nullopt);
}
