// PresetsFileTests: the registry read from the presets file, and the records written back to it.
#include "TNPresetGroupList.h"

#include "PresetsTesting.h"

using namespace presetstest;

namespace {

// Builds a group record as the presets file holds it. The default version 2 is the one groups
// write themselves; a higher one plays a record from a newer release. Each preset has the same
// settings, so the tests tell them apart by name.
Dictionary groupRecord(const std::string& uid, const std::vector<std::string>& names, int64_t version = 2)
{
    Array presets;
    for (const std::string& name : names)
        presets.append(Value(TNPreset::make(name, {{"gain", 1}})->plist({})));
    return Dictionary{{"type", "TNPresetGroup"}, {"uuid", Value(uid)}, {"version", version}, {"presets", presets},
        {"manualSort", false}};
}

// A record without a text uuid gives "?" instead of being skipped, so the positions in the result
// still match those in the file.
std::vector<std::string> uidsOf(const Array& records)
{
    std::vector<std::string> uids;
    for (const Value& record : records) {
        const Value* uuid = record.find("uuid");
        uids.push_back(uuid && uuid->isString() ? *uuid->string() : "?");
    }
    return uids;
}

} // namespace

// Older uids are rewritten while reading, so "10-Band EQ" and "Equalizer10" end up as the same
// group. The first record then wins, and the presets of the second are not merged in.
TEST_F(GroupTest, StoredUIDsAreNormalisedAndTheFirstRecordOfAUIDWins)
{
    writePlist(settings.path() / "Presets.v2.plist", Value(Array{Value(groupRecord("com.velmora.10-Band EQ", {"old eq"})),
        Value(groupRecord("com.velmora.Equalizer10", {"second"})), Value(groupRecord("com.velmora.Bass Treble", {"bt"}))}));

    // The first lookup reads the file, which is why the file has to be written before it.
    auto eq = TNPresetGroupList::group("com.velmora.Equalizer10");
    EXPECT_EQ(namesOf(eq->presets()), std::vector<std::string>{"old eq"});
    EXPECT_EQ(eq->uid(), "com.velmora.Equalizer10");
    EXPECT_EQ(eq->presets()[0]->groupUUID(), "com.velmora.Equalizer10");
    EXPECT_EQ(namesOf(TNPresetGroupList::group("com.velmora.BassTreble")->presets()), std::vector<std::string>{"bt"});

    // Rewriting applies to stored records and not to lookups, so asking for the old uid makes a
    // separate, empty group.
    auto old = TNPresetGroupList::group("com.velmora.10-Band EQ");
    EXPECT_NE(old, eq);
    EXPECT_TRUE(old->presets().empty()) << "the old uid is never rewritten when asked for";
    EXPECT_EQ(old->uid(), "com.velmora.10-Band EQ");
    EXPECT_TRUE(errorTexts().empty());
}

// The older file stays on disk in the second half, so the versioned one is seen to win while both
// exist.
TEST_F(GroupTest, TheOlderFileIsReadOnlyWhileTheVersionedOneIsAbsent)
{
    writePlist(settings.path() / "Presets.plist", Value(Array{Value(groupRecord("G", {"older"}))}));
    EXPECT_EQ(TNPresetGroupList::loadURL(), settings.path() / "Presets.plist");
    EXPECT_EQ(namesOf(TNPresetGroupList::group("G")->presets()), std::vector<std::string>{"older"});

    // The groups are kept in memory after the first read; without the reset the new file would not
    // be looked at.
    TNPresetGroupList::reset();
    writePlist(settings.path() / "Presets.v2.plist", Value(Array{Value(groupRecord("G", {"newer"}))}));
    EXPECT_EQ(TNPresetGroupList::loadURL(), settings.path() / "Presets.v2.plist");
    EXPECT_EQ(namesOf(TNPresetGroupList::group("G")->presets()), std::vector<std::string>{"newer"});
}

TEST_F(GroupTest, OnlyGroupsWithPresetsAreWrittenNeverTheNoPresetGroup)
{
    // This group is given a preset on purpose, so its absence from the records cannot be put down
    // to its being empty.
    TNPresetGroupList::noPresetGroup()->replacePresets({TNPreset::make("stray", {})});
    // Looking up an unknown uid creates the group, but a group without presets must leave no trace
    // in the file.
    TNPresetGroupList::group("Empty");
    TNPresetGroupList::group("Full")->replacePresets({TNPreset::make("one", {})});
    const Array records = TNPresetGroupList::presetsFileRecords();
    ASSERT_EQ(uidsOf(records), std::vector<std::string>{"Full"});
    const Value& record = *records.at(0);
    EXPECT_EQ(*record.find("type"), Value("TNPresetGroup"));
    EXPECT_EQ(*record.find("version"), Value(2));
    EXPECT_EQ(record.find("presets")->count(), 1u);
}

// Records that cannot be used are carried along and written back in their old places. Otherwise
// saving from this release would erase groups made by a newer one.
TEST_F(GroupTest, AGroupRecordThatCannotBeReadIsKeptAndWrittenBackUnchanged)
{
    // One version above what groups write, so the record is refused for its version although its
    // contents are sound.
    Dictionary newer = groupRecord("Future", {"from a newer version"}, 3);
    Dictionary broken = groupRecord("Broken", {});
    // The archived settings are no property list, so the preset inside cannot be read, and the
    // type set below is not that of a group either.
    broken.set("presets", Value(Array{Value(Dictionary{{"type", "TNPreset"}, {"uuid", "P"}, {"version", 1},
        {"settings", Dictionary{{"settings", Data::fromString("not a plist")}}}})}));
    broken.set("type", Value("NSObject"));
    const Array stored{Value(groupRecord("Good", {"kept"})), Value(newer), Value(broken), Value("not a record"),
        Value(groupRecord("Good", {"second of its uid"}))};
    writePlist(settings.path() / "Presets.v2.plist", Value(stored));

    EXPECT_EQ(namesOf(TNPresetGroupList::group("Good")->presets()), std::vector<std::string>{"kept"});
    EXPECT_TRUE(TNPresetGroupList::group("Future")->presets().empty()) << "a newer group is not read";
    // Future and Broken are the two reported. The bare string and the second Good record are kept
    // without a message.
    EXPECT_EQ(errorTexts().size(), 2u) << "each unreadable group is reported once";
    // Adds one more empty group, which, like the empty Future made by the lookup above, must not
    // appear among the records.
    TNPresetGroupList::group("Other");

    const Array written = TNPresetGroupList::presetsFileRecords();
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(uidsOf(written), (std::vector<std::string>{"Good", "Future", "Broken", "?", "Good"}));
    // Compared with the file as stored and not with the array above. The loop starts at 1 because
    // Good was read and is written anew, while the other four must be identical.
    const Value asStored = readPlist(settings.path() / "Presets.v2.plist");
    for (size_t i = 1; i < 5; ++i)
        EXPECT_TRUE(written.at(i)->isIdenticalTo(*asStored.at(i))) << "record " << i;
    // Writing the kept records back must not report them a second time.
    EXPECT_EQ(errorTexts().size(), 2u);
}

TEST_F(GroupTest, ADamagedPresetsFileIsReportedAndGivesNoGroups)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"no property list", "<plist><array><dict>"},
        {"a dictionary at the root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both the registry and the shown errors are cleared for each row, since otherwise the
        // first row's read would still stand and its message would count for the second.
        TNPresetGroupList::reset();
        MWErrorWindow::shared()->removeAllTokens();
        writeFile(settings.path() / "Presets.v2.plist", row.bytes);
        // The lookup sets off the read and still returns a usable, empty group; the damage is told
        // through the file error and one message.
        EXPECT_TRUE(TNPresetGroupList::group("G")->presets().empty());
        ASSERT_TRUE(TNPresetGroupList::presetsFileError());
        EXPECT_NE(TNPresetGroupList::presetsFileError()->message.find("Presets.v2.plist"), std::string::npos);
        EXPECT_EQ(errorTexts().size(), 1u);
    }
}

// Asking for the records has to read the file first. If it did not, a save made before any lookup
// would replace the stored groups with an empty list.
TEST_F(GroupTest, WritingBeforeAnyLookupStillCarriesTheStoredGroups)
{
    writePlist(settings.path() / "Presets.v2.plist", Value(Array{Value(groupRecord("G", {"a", "b"}))}));
    const Array written = TNPresetGroupList::presetsFileRecords();
    ASSERT_EQ(uidsOf(written), std::vector<std::string>{"G"});
    EXPECT_EQ(written.at(0)->find("presets")->count(), 2u);
}
