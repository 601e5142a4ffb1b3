// VLAUPresetsTests: the factory-preset cache and its versions, user preset files and the policy lists.
#include "NSUserDefaults+VLAU.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <fstream>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Runs the preset and policy functions of a descriptor against test units, with HOME and the
// settings moved to scratch places so that files and cached records start out empty. A test puts a
// record into the suite or a file under the scratch HOME, asks through the descriptor, and
// compares the answer with what is stored. The preset question answers through a callback, so the
// fixture pumps its world until the answer has come. HOME and the policy paths outlast a test
// object, which is why the teardown puts them back.
class PresetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_registry = VLAUUseBuiltInUnitsForTests();
        // mkdtemp writes the chosen name over the six X characters, so it needs a mutable string,
        // and the folder is taken from the pattern only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "presets-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // The old value is copied into a string before setenv runs, since the pointer from getenv
        // may not survive a change of the variable. An unset HOME leaves m_home empty.
        if (const char* home = std::getenv("HOME"))
            m_home = home;
        ::setenv("HOME", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        // Work still queued by a test runs here, while HOME still names the scratch folder and the
        // folder still exists.
        m_world.runUntilIdle();
        if (m_home)
            ::setenv("HOME", m_home->c_str(), 1);
        // The paths are set through a free function and not on a fixture member, so without this
        // the next test would start with lists from a folder that is about to be removed.
        VLAUSetPolicyResourcePaths(std::nullopt, std::nullopt);
        std::filesystem::remove_all(m_folder);
    }

    // The presets the call answers, waiting for a load when there is one.
    std::optional<Value> presets(const std::shared_ptr<VLAUDescriptor>& descriptor, bool preferCached)
    {
        // A loaded unit answers on the thread its load reports on.
        std::atomic<bool> answered {false};
        // The callback stores the result and raises the flag under this lock. The caller takes the
        // lock again before it returns, so it can't leave, and destroy these locals, while the
        // callback is still inside its guarded block.
        std::mutex mutex;
        std::optional<Value> result;
        // The separate flag is needed because an empty optional is itself an answer: it is what a
        // unit that can't load gives, and it must not look like no answer yet.
        VLAUDescriptor_builtInPresetsPreferCached(descriptor, preferCached, [&](std::optional<Value> presets) {
            std::lock_guard lock(mutex);
            result = std::move(presets);
            answered = true;
        });
        m_world.runUntil([&] { return answered.load(); });
        std::lock_guard lock(mutex);
        return result;
    }
    std::optional<Value> storedRecord(const std::string& uid)
    {
        // Reads the suite directly and not through a descriptor, so a test sees what was really
        // stored. The record is copied out because the pointer found here belongs to the local
        // dictionary.
        auto all = NSUserDefaults_audioUnitSuite()->objectForKey(kVLAUPresetsKey);
        const Value* record = all ? all->find(std::string_view(uid)) : nullptr;
        return record ? std::optional<Value>(*record) : std::nullopt;
    }
    void writePlist(const std::filesystem::path& path, const Value& value)
    {
        // Creating the parents lets a test name a nested file such as Sub/Deep.aupreset without
        // preparing its folder first.
        std::filesystem::create_directories(path.parent_path());
        auto data = platform::foundation::PropertyList::write(value, platform::foundation::PropertyListFormat::XML);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.value().bytes().data()),
            std::streamsize(data.value().size()));
    }

    // Members are destroyed in reverse order, so the world outlives the settings and the registry
    // declared after it.
    platform::testing::World m_world;
    platform::defaults::testing::ScratchDirectory m_settings;
    // Kept from SetUp so that the policy test can register further components beside the built-in
    // test units.
    std::shared_ptr<platform::audiotoolbox::ComponentRegistry> m_registry;
    std::filesystem::path m_folder;
    // Empty when HOME was not set before the test, which differs from a HOME set to an empty text.
    std::optional<std::string> m_home;
};

// Builds one element of a preset list. The name stands twice, outside for the listing and inside
// the preset itself: entry("Louder", 2) gives name Louder and a preset of name Louder with
// presetNumber 2.
Value entry(const char* name, int number)
{
    return Value(Dictionary {{"name", name}, {"preset", Value(Dictionary {{"name", name}, {"presetNumber", number}})}});
}

} // namespace

// The first question loads the unit and leaves one record in two places, the settings suite and
// the descriptor, and both must agree.
TEST_F(PresetsTest, AUnitsPresetsAreReadOnceAndCached)
{
    auto gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    const Value expected(Array {entry("Unity", 0), entry("Quieter", 1), entry("Louder", 2)});
    EXPECT_EQ(presets(gain, true), expected);
    auto record = storedRecord("aufx.TnTs.gain");
    ASSERT_TRUE(record);
    // The whole record is compared, so an extra key would fail too. version is the component's own
    // version, here 0x10000, while cacheVersion is the format of the record.
    EXPECT_EQ(*record, Value(Dictionary {{"version", 0x10000}, {"cacheVersion", 1}, {"presets", expected}}));
    EXPECT_EQ(gain->presetsDict(), record);

    // A unit without factory presets keeps an empty list, read again from the suite.
    auto mono = VLAUDescriptor::unitWithUid("aufx.TnTs.mono");
    // An empty list is a real answer, distinct from the empty optional that a failed load gives.
    EXPECT_EQ(presets(mono, true), Value(Array {}));
    // Dropping the descriptor's own copy makes the next question go back to the suite.
    mono->setPresetsDict(std::nullopt);
    EXPECT_EQ(presets(mono, true), Value(Array {}));
}

TEST_F(PresetsTest, AStaleRecordIsReadAgainAndAValidOneIsNot)
{
    // A missing component cannot load: an answer shows the cache was used.
    auto missing = VLAUDescriptor::unitWithUid("aufx.Gone.prst");
    // The rows below depend on this: a record counts as current for the missing component only
    // when its version is 1.
    ASSERT_EQ(missing->version(), 1u);
    const Value cached(Array {entry("Kept", 3)});
    struct Row { const char* name; Value record; bool preferCached; bool fromCache; };
    // The first row meets each condition, and the others break one apiece: the preference, the
    // cache format, or the component version. That way a failing row names the check that went
    // wrong.
    const Row rows[] = {
        {"valid and preferred", Value(Dictionary {{"version", 1}, {"cacheVersion", 1}, {"presets", cached}}), true, true},
        {"valid but not preferred", Value(Dictionary {{"version", 1}, {"cacheVersion", 1}, {"presets", cached}}), false, false},
        {"another cache format", Value(Dictionary {{"version", 1}, {"cacheVersion", 2}, {"presets", cached}}), true, false},
        {"another component version", Value(Dictionary {{"version", 2}, {"cacheVersion", 1}, {"presets", cached}}), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the descriptor could answer from the copy it took in the row before, and
        // the record written next would go unread.
        missing->setPresetsDict(std::nullopt);
        // Writes the record under the uid straight into the suite, as if an earlier run had left
        // it there.
        VLAUDescriptor::syncDefaultsForKey(kVLAUPresetsKey, [&](Dictionary& all) { all.set("aufx.Gone.prst", row.record); });
        auto answer = presets(missing, row.preferCached);
        // A record that is not used forces a load, and the load of a missing component ends in an
        // empty optional. The stale list is not handed out as a fallback.
        EXPECT_EQ(answer, row.fromCache ? std::optional<Value>(cached) : std::nullopt);
        // A failed load writes nothing: the record stays.
        EXPECT_EQ(storedRecord("aufx.Gone.prst"), row.record);
    }

    // A loadable unit with a stale record gets a fresh one of format 1.
    auto gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    gain->setPresetsDict(std::nullopt);
    VLAUDescriptor::syncDefaultsForKey(kVLAUPresetsKey, [&](Dictionary& all) {
        // The version matches the unit's 0x10000, so the cache format 2 is the one thing that
        // makes this record stale.
        all.set("aufx.TnTs.gain", Value(Dictionary {{"version", 0x10000}, {"cacheVersion", 2}, {"presets", cached}}));
    });
    // The stale list holds one entry and the unit has three, so a count of 3 shows that the unit
    // was read again.
    EXPECT_EQ(presets(gain, true)->count(), 3u);
    EXPECT_EQ(*storedRecord("aufx.TnTs.gain")->find("cacheVersion"), Value(1));
}

// Vendor and name each become one folder name, whatever text they hold, so a user preset folder
// lies exactly two levels below the presets folder.
TEST_F(PresetsTest, AUnitsOwnNamesNeverLeadItsPresetFolderOutOfThePresetsFolder)
{
    const std::filesystem::path presets = m_folder / "Library" / "Audio" / "Presets";
    const std::pair<const char*, const char*> names[] = {
        {"../..", "Gain"}, {"/etc", "passwd"}, {"Acme", "../../../.ssh"}, {"..", ".."}, {"Acme", "Bass/Treble"}};
    // Raised before each use, so the rows run from pth1 to pth5 and no two of them share a uid.
    OSType subtype = kFourCC("pth0");
    for (const auto& [vendor, name] : names) {
        SCOPED_TRACE(std::string(vendor) + " " + name);
        auto descriptor = VLAUDescriptor::initWithUid(
            "aufx.Path." + platform::audiotoolbox::fourCharacterText(++subtype), vendor, name, false, false);
        const std::filesystem::path folder = VLAUDescriptor_userPresetsURL(*descriptor).path();
        EXPECT_EQ(folder.parent_path().parent_path(), presets) << "two folder names below the presets folder";
        // The parent check alone is not enough. parent_path works on the text, so a folder ending
        // in ../.. would also have the presets folder as its grandparent.
        for (const auto& component : {folder.filename(), folder.parent_path().filename()})
            EXPECT_TRUE(component != "." && component != ".." && !component.empty()) << component;
        // Normalizing changes nothing when the path has no dot components or doubled separators
        // left in it.
        EXPECT_EQ(folder.lexically_normal(), folder);
    }
    // Shows the replacement itself: the slash in the name becomes a hyphen and the result stays
    // one folder, not Bass with Treble inside it.
    auto tone = VLAUDescriptor::initWithUid("aufx.Path.tone", "Acme", "Bass/Treble", false, false);
    EXPECT_EQ(std::filesystem::path(VLAUDescriptor_userPresetsURL(*tone).path()), presets / "Acme" / "Bass-Treble");
}

TEST_F(PresetsTest, UserPresetsAreTheFoldersPresetFiles)
{
    auto gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    std::filesystem::path folder = m_folder / "Library" / "Audio" / "Presets" / "Tonara Tests" / "Stereo Gain";
    EXPECT_EQ(VLAUDescriptor_userPresetsURL(*gain).path(), folder.string());
    // Nothing has created the folder yet, and a missing folder reads as an empty list, not as a
    // failure.
    EXPECT_EQ(VLAUDescriptor_userPresets(*gain), Value(Array {}));

    // Two of these files are listed: this one under its stored name, and Bright, which has no name
    // key, under its file name without the extension. Left out are a suffix in capitals, a hidden
    // file, an empty dictionary, a list, another extension and a file in a subfolder.
    writePlist(folder / "Warm.aupreset", Value(Dictionary {{"name", "Warm and wide"}, {"data", 1}}));
    writePlist(folder / "Bright.aupreset", Value(Dictionary {{"data", 2}}));
    writePlist(folder / "LOUD.AUPRESET", Value(Dictionary {{"name", "capitals"}}));
    writePlist(folder / ".Hidden.aupreset", Value(Dictionary {{"name", "hidden"}}));
    writePlist(folder / "Empty.aupreset", Value(Dictionary {}));
    writePlist(folder / "List.aupreset", Value(Array {Value(1)}));
    writePlist(folder / "Other.vlpreset", Value(Dictionary {{"name", "other kind"}}));
    writePlist(folder / "Sub" / "Deep.aupreset", Value(Dictionary {{"name", "deeper"}}));
    // Written raw because writePlist can only produce a well-formed list. A file that doesn't
    // parse is skipped and doesn't spoil the listing of the others.
    std::ofstream(folder / "Broken.aupreset") << "not a property list";

    auto records = VLAUDescriptor_userPresets(*gain);
    ASSERT_TRUE(records);
    // Keyed by file name, so the comparison doesn't depend on the order in which the folder is
    // read.
    std::map<std::string, std::string> names;
    for (size_t i = 0; i < records->count(); ++i) {
        const Value& record = *records->at(i);
        names[std::filesystem::path(record.find("fileURL")->url()->path()).filename().string()]
            = *record.find("name")->string();
        EXPECT_TRUE(record.find("preset")->dictionary());
    }
    EXPECT_EQ(names, (std::map<std::string, std::string> {{"Bright.aupreset", "Bright"}, {"Warm.aupreset", "Warm and wide"}}));
}

// The uid's entry is looked for first and the vendor's after it, and an entry's maxVersion is
// exclusive: with a maximum of 5, version 4 has a policy and version 5 has none.
TEST_F(PresetsTest, ThePolicyByUidThenVendorBelowItsMaximumVersion)
{
    auto component = [&](const char* subtype, uint32_t version) {
        platform::audiotoolbox::ComponentRecord record;
        // The subtype is packed with its first character in the highest byte, so the text must
        // have at least four characters. pown then gives the uid aufx.Polc.pown that the lists
        // use.
        record.description = {kAudioUnitType_Effect,
            (OSType(subtype[0]) << 24) | (OSType(subtype[1]) << 16) | (OSType(subtype[2]) << 8) | OSType(subtype[3]),
            kFourCC("Polc"), 0, 0};
        // The part before the colon is the vendor, and it has to equal the Policy Maker key in the
        // framework list.
        record.name = "Policy Maker: Unit " + std::string(subtype);
        record.version = version;
        return VLAUDescriptor::initWithComponent(m_registry->registerComponent(record));
    };
    auto four = component("pvr4", 4);
    auto five = component("pvr5", 5);
    // Version 9 is past the vendor's maximum of 5, so a policy for this unit can't come from the
    // vendor's entry.
    auto own = component("pown", 9);

    // Without either list there is no policy.
    VLAUSetPolicyResourcePaths(std::nullopt, std::nullopt);
    EXPECT_EQ(VLAUDescriptor_policy(*four), std::nullopt);
    EXPECT_FALSE(VLAUDescriptor_keepUILoaded(*four));

    writePlist(m_folder / "framework.plist", Value(Dictionary {
        {"Policy Maker", Value(Dictionary {{"maxVersion", 5}, {"keepUILoaded", true}})},
        {"aufx.Polc.pown", Value(Dictionary {{"keepUILoaded", true}, {"wantsLayer", true}})},
    }));
    // Says false where the framework list says true, so the flag tells which of the two lists was
    // used.
    writePlist(m_folder / "main.plist", Value(Dictionary {{"aufx.Polc.pown", Value(Dictionary {{"keepUILoaded", false}})}}));
    std::ofstream(m_folder / "broken.plist") << "<plist><dict><key>x</key>";
    // The unit is held by reference, so the descriptors must outlive the rows.
    struct Row { const char* name; std::optional<std::string> framework, main; const std::shared_ptr<VLAUDescriptor>& unit; bool hasPolicy, keep; };
    const Row rows[] = {
        {"the vendor's entry below its maximum", (m_folder / "framework.plist").string(), std::nullopt, four, true, true},
        {"the vendor's entry at its maximum", (m_folder / "framework.plist").string(), std::nullopt, five, false, false},
        {"the uid's own entry", (m_folder / "framework.plist").string(), std::nullopt, own, true, true},
        {"the main bundle's entry wins", (m_folder / "framework.plist").string(), (m_folder / "main.plist").string(), own, true, false},
        {"a list that does not read", (m_folder / "broken.plist").string(), std::nullopt, four, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both paths are set for each row, so the empty main path of the last row also drops the
        // list that the row before it used.
        VLAUSetPolicyResourcePaths(row.framework, row.main);
        // Checked apart from the flag, because keepUILoaded is false both for a policy that says
        // so and for no policy at all.
        EXPECT_EQ(VLAUDescriptor_policy(*row.unit).has_value(), row.hasPolicy);
        EXPECT_EQ(VLAUDescriptor_keepUILoaded(*row.unit), row.keep);
    }
}
