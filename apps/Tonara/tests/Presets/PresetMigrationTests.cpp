// PresetMigrationTests: presets made again with their group's class, and the older application presets
// becoming Vedid Uvazods.
#include "TNPresetGroup.h"

#include <mutex>
#include <set>

#include "PresetsTesting.h"
#include "StorableClassRegistry.h"
#include "StorableModelError.h"
#include "TNPresetSubclasses.h"
#include "WLAudioUnitNodeKeys.h"

using namespace presetstest;

namespace {

// Stands in for the Vedid Uvazod class, which lies above the presets; it can
// be told to refuse every record.
class TestQuickConfig : public TNPreset {
public:
    // The same string serves as registry key and as group type, and the tests compare against it
    // literally as "TNQuickConfig", so it has to stay in step with the type the quick configs
    // group reports.
    static constexpr const char* kStorableClassName = "TNQuickConfig";
    std::string_view storableClassName() const override { return kStorableClassName; }
    // Refusing comes before the base class reads anything, so a refused preset holds none of the
    // record. With the switch off this is a plain TNPreset under another class name.
    platform::Result<void> decode(const Dictionary& record, const LoadContexts& contexts) override
    {
        if (refuse)
            return makeTextError("refused");
        return TNPreset::decode(record, contexts);
    }
    // Static because the presets under test are made by the registry's factory, where a test has
    // no instance to set it on. It outlives each test, so the fixture has to clear it.
    static inline bool refuse = false;
};

// SetUp runs this before each test, but the registry is shared by the whole process, so call_once
// keeps the class from being added a second time. The entry gives the class name, its parent's
// name and a factory for empty instances.
void registerTestQuickConfig()
{
    static std::once_flag once;
    std::call_once(once, [] {
        StorableClassRegistry::shared().add({TestQuickConfig::kStorableClassName, TNPreset::kStorableClassName,
            [] { return std::make_shared<TestQuickConfig>(); }, nullptr});
    });
}

class PresetMigration : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        registerTestQuickConfig();
        TestQuickConfig::refuse = false;
    }
    void TearDown() override
    {
        // Cleared here as well as in SetUp, so that a test that leaves early through a failed
        // ASSERT cannot pass the refusal on to tests outside this fixture.
        TestQuickConfig::refuse = false;
        GroupTest::TearDown();
    }
};

} // namespace

TEST_F(PresetMigration, PresetsAlreadyOfTheGroupsClassStayAsTheyAre)
{
    auto group = TNPresetGroupList::group("G");
    group->setPresetType(TN10BandEQPreset::kStorableClassName);
    auto preset = TNPreset::make<TN10BandEQPreset>("EQ", {});
    group->replacePresets({preset});
    Counter counter;
    group->addChangeObserver(counter);
    // Takes away the lines logged during the setup above, so the later check sees just what the
    // migration logs.
    takeDebugLines();
    group->migratePresetClasses();
    // The list holds shared pointers, so equality here means the very same object, not a copy with
    // equal contents.
    EXPECT_EQ(group->presets(), TNPresetList{preset});
    EXPECT_EQ(counter.changes, 0);
    EXPECT_TRUE(takeDebugLines().empty());
}

// Migration makes a new object of the group's class from the record the old one was read from.
// Everything that points at the preset from outside, such as its uuid, its file and its hot keys,
// must survive the exchange.
TEST_F(PresetMigration, AMigratedPresetKeepsItsUUIDFileAndHotKeysAndTakesItsOldRecord)
{
    auto group = TNPresetGroupList::group(kTestUnitUID);
    auto first = TNPreset::make("First", {});
    auto old = TNPreset::make("Warm", {{WLAudioUnitNodeSettingsKey, Dictionary{{"p", 1}}}});
    group->addPresetAndSave(old);
    group->addPresetAndSave(first);
    ASSERT_TRUE(old->fileURL());
    // Read back as the presets file gives them, so each has the record it came from.
    const Dictionary record = group->plist({StorageContext::store()});
    // Dropping the registry and decoding the record into a fresh group gives presets that went
    // through decode. Presets fresh from make would have no record behind them.
    TNPresetGroupList::reset();
    group = TNPresetGroupList::group(kTestUnitUID);
    ASSERT_TRUE(group->decode(record, {}));
    group->setHasManuallySorted(true);
    // Warm was added before First, yet the group lists First, Warm. Index 1 is therefore Warm here
    // and must still be Warm after the migration.
    ASSERT_EQ(namesOf(group->presets()), (std::vector<std::string>{"First", "Warm"}));
    auto stored = group->presets()[1];
    // Saving and reading above may have touched this list; from here it collects just the removals
    // made by the migration.
    hotkeysRemoved.clear();

    group->setPresetType(TNAUPreset::kStorableClassName);
    // The description contains the class name and uuid, so it is taken while the preset is still a
    // TNPreset, which is how the log line names it.
    const std::string warmDescription = stored->description();
    takeDebugLines();
    group->migratePresetClasses();
    const std::vector<std::string> lines = takeDebugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "migrating " + warmDescription + " from TNPreset -> TNAUPreset"),
        lines.end());
    ASSERT_EQ(group->presets().size(), 2u);
    auto migrated = group->presets()[1];
    EXPECT_NE(migrated, stored);
    EXPECT_EQ(migrated->className(), "TNAUPreset");
    EXPECT_EQ(migrated->uuid(), stored->uuid());
    EXPECT_EQ(migrated->name(), "Warm");
    EXPECT_EQ(migrated->settings(), (Dictionary{{WLAudioUnitNodeSettingsKey, Dictionary{{"p", 1}}}}));
    EXPECT_EQ(migrated->fileURL(), stored->fileURL());
    // The old object is replaced, but its file now belongs to the new one, so the exchange must
    // not delete it from disk.
    EXPECT_TRUE(fs::exists(migrated->fileURL()->path()));
    EXPECT_TRUE(hotkeysRemoved.empty());

    // The kept file URL has to tie the preset to its file: a count of 3 would mean the file was
    // taken for a new preset, a count of 1 that the migrated preset was dropped.
    group->syncWithUserPresets(true);
    EXPECT_EQ(group->presets().size(), 2u) << "the next sync keeps the migrated preset";
}

// The first call of quickConfigs moves the presets of the older group into the quick configs
// group, changing their class on the way. One preset is left behind, chosen by its uuid and not by
// its name.
TEST_F(PresetMigration, TheOlderApplicationPresetsBecomeVedidUvazods)
{
    auto older = TNPresetGroupList::group(kAppPresetsGroupUID);
    auto dropped = TNPreset::make("Dropped", {});
    dropped->setUuid(kDroppedAppPresetUUID);
    older->replacePresets({TNPreset::make("Work", {{"volume", 0.5}}), dropped, TNPreset::make("Home", {})});
    auto configs = TNPresetGroupList::group(kQuickConfigsGroupUID);
    // A preset named Work already stands in the target group, so the older Work collides with it
    // and must be renamed.
    configs->replacePresets({TNPreset::make<TestQuickConfig>("Work", {})});

    auto quick = TNPresetGroupList::quickConfigs();
    EXPECT_EQ(quick, configs);
    EXPECT_EQ(quick->presetType(), "TNQuickConfig");
    // The existing Work stays first. The older Work follows as "Work 2", Dropped is skipped, and
    // Home keeps its name because nothing clashes with it.
    EXPECT_EQ(namesOf(quick->presets()), (std::vector<std::string>{"Work", "Work 2", "Home"}));
    for (const auto& preset : quick->presets())
        EXPECT_EQ(preset->className(), "TNQuickConfig");
    // The volume shows that the preset moved from the older group got the new name, while the one
    // already there, which has no settings, kept Work.
    EXPECT_EQ(quick->presets()[1]->settings(), (Dictionary{{"volume", 0.5}}));
    EXPECT_TRUE(older->presets().empty());
    EXPECT_EQ(TNPresetGroupList::quickConfigs(), quick) << "made once";

    // Groups without presets are not written, so the emptied older group vanishes from the
    // records, and the next launch has nothing left to move.
    std::set<std::string> written;
    for (const Value& record : TNPresetGroupList::presetsFileRecords())
        written.insert(*record.find("uuid")->string());
    EXPECT_EQ(written, std::set<std::string>{kQuickConfigsGroupUID});
}

// The move is all or nothing: if one preset cannot be made again, the target stays empty and the
// older group keeps its whole list, so no preset is lost or held twice.
TEST_F(PresetMigration, OneOlderPresetThatCannotBeReadMovesNoneAndLosesNone)
{
    auto older = TNPresetGroupList::group(kAppPresetsGroupUID);
    older->setPresetType(TestQuickConfig::kStorableClassName);
    older->replacePresets({TNPreset::make<TestQuickConfig>("Work", {}), TNPreset::make<TestQuickConfig>("Home", {})});
    // Switched on after both presets are in place, so the refusal meets the move and not the
    // setup.
    TestQuickConfig::refuse = true;

    auto quick = TNPresetGroupList::quickConfigs();
    EXPECT_TRUE(quick->presets().empty());
    EXPECT_EQ(namesOf(older->presets()), (std::vector<std::string>{"Work", "Home"}));
    // Both records would be refused, yet one error is shown for the move as a whole.
    EXPECT_EQ(errorTexts().size(), 1u);
    std::set<std::string> written;
    for (const Value& record : TNPresetGroupList::presetsFileRecords())
        written.insert(*record.find("uuid")->string());
    EXPECT_EQ(written, std::set<std::string>{kAppPresetsGroupUID}) << "the older presets are stored as they were";
}
