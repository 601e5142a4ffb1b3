// AUPresetSyncTests: an Audio Unit group follows its unit's ".aupreset" files both ways, in a scratch folder.
#include "TNPresetGroup.h"

#include <set>

#include "PresetsTesting.h"
#include "TNPresetSubclasses.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "VLAUDescriptor.h"
#include "WLAudioUnitNodeKeys.h"

using namespace presetstest;

namespace {

// A missing state and one that is not a dictionary both give an empty dictionary, so a test can
// compare the result without checking first.
Dictionary stateOf(const TNPreset& preset)
{
    const Value* state = preset.settings().find(WLAudioUnitNodeSettingsKey);
    return state && state->dictionary() ? *state->dictionary() : Dictionary();
}

} // namespace

class AUPresetSync : public GroupTest {
protected:
    // The base fixture is set up before the group is looked up. The preset type is then set to the
    // Audio Unit class, which is the class the tests expect of presets made from files.
    void SetUp() override
    {
        GroupTest::SetUp();
        group = TNPresetGroupList::group(kTestUnitUID);
        group->setPresetType(TNAUPreset::kStorableClassName);
    }
    void writePreset(const std::string& fileName, const Dictionary& content) { writePlist(unitFolder / fileName, Value(content)); }

    std::shared_ptr<TNPresetGroup> group;
};

TEST_F(AUPresetSync, AGroupOfNoUnitIsNeverChanged)
{
    // This uid names no unit. The preset points at a file that does not exist, which would remove
    // it from a unit's group, yet here it must stay with either value of commit.
    auto builtIn = TNPresetGroupList::group("com.velmora.Equalizer10");
    auto preset = TNPreset::make("Gone", {});
    preset->setFileURL(URL::fileURL((unitFolder / "Gone.aupreset").string()));
    builtIn->replacePresets({preset});
    for (bool commit : {false, true}) {
        builtIn->syncWithUserPresets(commit);
        EXPECT_EQ(builtIn->presets(), TNPresetList{preset});
    }
    EXPECT_FALSE(fs::exists(unitFolder));
}

TEST_F(AUPresetSync, ANewFileBecomesAPresetOnce)
{
    auto own = TNPreset::make<TNAUPreset>("Mine", {});
    group->addPresetAndSave(own);
    // Of these five files only Warm may become a preset. The others are hidden, have the extension
    // in capitals, cannot be parsed, or hold an empty dictionary.
    writePreset("Warm.aupreset", {{"name", "Warm state"}, {"p", 0.5}});
    writePreset(".Hidden.aupreset", {{"name", "Hidden"}});
    writePreset("Upper.AUPRESET", {{"name", "Upper"}});
    writeFile(unitFolder / "Damaged.aupreset", "<plist><dict><key>");
    writePlist(unitFolder / "Empty.aupreset", Value(Dictionary()));

    // The counter is attached after "Mine" was saved, so it sees only the commits of the syncs.
    Counter counter;
    group->addCommitObserver(counter);
    group->syncWithUserPresets(true);
    // The preset is named after the file, "Warm", while the name inside the file, "Warm state",
    // stays untouched in its state.
    ASSERT_EQ(namesOf(group->presets()), (std::vector<std::string>{"Mine", "Warm"}));
    auto warm = group->presets()[1];
    EXPECT_EQ(warm->className(), "TNAUPreset");
    EXPECT_EQ(warm->fileURL(), URL::fileURL((unitFolder / "Warm.aupreset").string()));
    EXPECT_EQ(stateOf(*warm), (Dictionary{{"name", "Warm state"}, {"p", 0.5}}));
    EXPECT_EQ(counter.commits, 1);

    group->syncWithUserPresets(true);
    EXPECT_EQ(group->presets().size(), 2u);
    // This compares pointers: the second sync must keep the very same preset, not replace it with
    // an equal one, and must not commit again.
    EXPECT_EQ(group->presets()[1], warm);
    EXPECT_EQ(counter.commits, 1);
    EXPECT_TRUE(fs::exists(unitFolder / "Damaged.aupreset")) << "a damaged file is left alone";
}

TEST_F(AUPresetSync, AManualPlaceholderFileIsDeletedAndNeverAPreset)
{
    // A file called Manual that holds nothing but its name counts as a placeholder. The second
    // part adds the key "p", and the same file name then gives a real preset.
    writePreset("Manual.aupreset", {{"name", "Manual"}});
    group->syncWithUserPresets(false);
    EXPECT_TRUE(group->presets().empty());
    EXPECT_FALSE(fs::exists(unitFolder / "Manual.aupreset"));

    writePreset("Manual.aupreset", {{"name", "Manual"}, {"p", 1}});
    group->syncWithUserPresets(false);
    ASSERT_EQ(namesOf(group->presets()), std::vector<std::string>{"Manual"});
    EXPECT_TRUE(fs::exists(unitFolder / "Manual.aupreset"));

    // The same rule holds for a preset already in the group: this one has no file and only a name
    // in its state, so the sync drops it and keeps one of the two.
    auto placeholder = TNPreset::make<TNAUPreset>("Manual", {{WLAudioUnitNodeSettingsKey, Dictionary{{"name", "Manual"}}}});
    group->replacePresets({group->presets()[0], placeholder});
    hotkeysRemoved.clear();
    group->syncWithUserPresets(false);
    EXPECT_EQ(group->presets().size(), 1u);
    // The names go through a set, so the check holds however often the removal is reported.
    EXPECT_EQ(std::set<std::string>(hotkeysRemoved.begin(), hotkeysRemoved.end()), std::set<std::string>{"Manual"});
}

TEST_F(AUPresetSync, APresetWhoseFileWasDeletedLeavesWithItsHotKeys)
{
    writePreset("Warm.aupreset", {{"name", "Warm"}});
    // The first sync ties the preset to its file. Without that link the second could not tell a
    // deleted file from one never written.
    group->syncWithUserPresets(false);
    ASSERT_EQ(group->presets().size(), 1u);
    fs::remove(unitFolder / "Warm.aupreset");
    hotkeysRemoved.clear();
    group->syncWithUserPresets(false);
    EXPECT_TRUE(group->presets().empty());
    EXPECT_EQ(std::set<std::string>(hotkeysRemoved.begin(), hotkeysRemoved.end()), std::set<std::string>{"Warm"});
}

TEST_F(AUPresetSync, AFileThatCannotBeCheckedKeepsItsPreset)
{
    // A name longer than any file system allows makes the check fail, as an
    // unreadable folder would, without the file being known to be missing.
    const std::string unreadable(300, 'w');
    // The folder exists, so the check can fail only because of the name: 300 characters plus the
    // extension exceed the usual limit of 255 for one path component.
    fs::create_directories(unitFolder);
    auto preset = TNPreset::make<TNAUPreset>(unreadable, {});
    preset->setFileURL(URL::fileURL((unitFolder / (unreadable + ".aupreset")).string()));
    group->replacePresets({preset});
    hotkeysRemoved.clear();
    group->syncWithUserPresets(true);
    EXPECT_EQ(group->presets(), TNPresetList{preset});
    EXPECT_TRUE(hotkeysRemoved.empty());
}

TEST_F(AUPresetSync, APresetMadeHereGetsItsFileAndARenameMovesIt)
{
    // The state carries the name "x" on purpose: the written file must hold the preset's own name
    // instead, with "p" kept as it was.
    auto preset = TNPreset::make<TNAUPreset>("Bright", {{WLAudioUnitNodeSettingsKey, Dictionary{{"p", 2}, {"name", "x"}}}});
    group->addPresetAndSave(preset);
    const fs::path bright = unitFolder / "Bright.aupreset";
    ASSERT_TRUE(fs::exists(bright));
    EXPECT_EQ(preset->fileURL(), URL::fileURL(bright.string()));
    EXPECT_EQ(readPlist(bright), Value(Dictionary{{"p", 2}, {"name", "Bright"}}));
    const std::vector<uint8_t> bytes = *readFileBounded(bright, 1 << 20);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()).starts_with("<?xml")) << "written as XML";
    // Other users of the machine must be able to read the file, so its mode is checked as well as
    // its content.
    EXPECT_EQ(fs::status(bright).permissions() & fs::perms::others_read, fs::perms::others_read);

    preset->setName("Brighter");
    // A sync without a commit is enough to move the file, and the preset's URL has to follow it.
    group->syncWithUserPresets(false);
    EXPECT_FALSE(fs::exists(bright));
    EXPECT_TRUE(fs::exists(unitFolder / "Brighter.aupreset"));
    EXPECT_EQ(preset->fileURL(), URL::fileURL((unitFolder / "Brighter.aupreset").string()));
    EXPECT_EQ(group->presets(), TNPresetList{preset});
}

TEST_F(AUPresetSync, WritingNeverReplacesAFileNorLeavesThePresetWithout)
{
    // keepsOldFile says whether Old.aupreset must still be there after the rename, and
    // skippedAsExisting whether the sync must log that the target was already taken.
    struct Row {
        const char* name;
        std::string newName;
        bool keepsOldFile;
        bool skippedAsExisting;
    };
    // The long name has 250 characters, and ".aupreset" adds 9, which makes 259 and passes the
    // usual limit of 255. In the last row the rename succeeds, but under a name that stays inside
    // the unit's folder.
    const Row rows[] = {
        {"the target exists", "Taken", true, true},
        {"a name too long for a file", std::string(250, 'n'), true, false},
        {"an empty name", "", true, false},
        {"slashes and dots stay in the folder", "../../Escape/Here", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        fs::remove_all(unitFolder, ignored);
        // Each row starts with an empty folder and a new group list. The group has to be fetched
        // again, since the old pointer still holds the previous row's presets.
        TNPresetGroupList::reset();
        group = TNPresetGroupList::group(kTestUnitUID);
        writePreset("Taken.aupreset", {{"name", "Taken"}, {"other", 1}});
        auto preset = TNPreset::make<TNAUPreset>("Old", {});
        group->addPresetAndSave(preset);
        const fs::path old = unitFolder / "Old.aupreset";
        ASSERT_TRUE(fs::exists(old));

        preset->setName(row.newName);
        // Lines logged while the row was prepared are taken and dropped, so the count below covers
        // the sync alone.
        takeDebugLines();
        group->syncWithUserPresets(false);
        const std::vector<std::string> lines = takeDebugLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Trying to save a .aupreset file that already exists. Skipping"),
            row.skippedAsExisting ? 1 : 0);
        EXPECT_EQ(fs::exists(old), row.keepsOldFile);
        // The key "other" would be lost if the renamed preset were written over this file, so
        // comparing the content shows that it was left alone.
        EXPECT_EQ(readPlist(unitFolder / "Taken.aupreset"), Value(Dictionary{{"name", "Taken"}, {"other", 1}}));
        // Whether or not the rename worked, the preset must end up pointing at a file that exists,
        // directly in the unit's folder.
        ASSERT_TRUE(preset->fileURL());
        EXPECT_TRUE(fs::exists(preset->fileURL()->path()));
        EXPECT_EQ(fs::path(preset->fileURL()->path()).parent_path(), unitFolder);
        // The preset is searched for, not compared with the whole list, because the sync can also
        // turn Taken.aupreset into a preset.
        EXPECT_NE(std::find(group->presets().begin(), group->presets().end(), preset), group->presets().end());
    }
    EXPECT_FALSE(fs::exists(presetsRoot.path() / "Escape"));
}

TEST_F(AUPresetSync, TheUnitsFolderIsMadeWhenMissing)
{
    ASSERT_FALSE(fs::exists(unitFolder));
    auto preset = TNPreset::make<TNAUPreset>("First", {});
    // The unit is put together by hand, so the writer is tested directly, without a group or a
    // sync.
    PresetUnit unit{kTestUnitUID, unitFolder};
    ASSERT_TRUE(writeAUPresetFile(*preset, unit));
    EXPECT_TRUE(fs::exists(unitFolder / "First.aupreset"));

    // A plain file stands where the parent folder would be, so the unit's folder cannot be made.
    // The writer has to report that by returning false.
    writeFile(presetsRoot.path() / "Blocked", "a file where a folder should be");
    PresetUnit blocked{kTestUnitUID, presetsRoot.path() / "Blocked" / "Unit"};
    EXPECT_FALSE(writeAUPresetFile(*preset, blocked));
}

TEST_F(PresetTest, AGroupBelongsToAUnitOnlyWhenItsUIDNamesAnInstalledComponent)
{
    // The cases go from a uid of another form, through one of the right form with no component
    // behind it, to one that is installed.
    EXPECT_FALSE(presetUnitWithUid("com.velmora.Equalizer10")) << "no unit's uid";
    EXPECT_FALSE(presetUnitWithUid("aufx.Zzzz.Zzzz")) << "well formed, but nothing is installed under it";
    std::optional<PresetUnit> unit = presetUnitWithUid("aufx.appl.raac");
    ASSERT_TRUE(unit) << "a unit the system ships";
    auto descriptor = VLAUDescriptor::unitWithUid("aufx.appl.raac");
    EXPECT_EQ(unit->userPresetsFolder, fs::path(VLAUDescriptor_userPresetsURL(*descriptor).path()));
    // The unit's folder lies two levels below Presets, so two steps up must lead there.
    EXPECT_EQ(unit->userPresetsFolder.parent_path().parent_path(), fs::path(userHomeFolder()) / "Library" / "Audio" / "Presets");
}
