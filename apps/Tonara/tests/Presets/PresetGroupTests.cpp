// PresetGroupTests: replacing and discarding presets, lookups, unique names, built-in presets, the group record.
#include "TNPresetGroup.h"

#include "MWFileName.h"
#include "PresetsTesting.h"
#include "QXInfo.h"
#include "QXSelection.h"
#include "TNPresetSubclasses.h"
#include "WLAudioUnitNodeKeys.h"

using namespace presetstest;

namespace {

// Exercises a preset group through its public calls and checks which presets it holds and in what
// order, what its observers hear, which hot keys are released and which files stay on disk. The
// helper here takes a group by uid from TNPresetGroupList and fills it with newly made presets, so
// a test starts from known contents. Tests then replace, look up, rename or decode presets and
// read the effect from a Counter, from hotkeysRemoved, from errorTexts or from the file system.
// Loops that ask for the same uid again reset the list or replace its contents first.
std::shared_ptr<TNPresetGroup> groupWith(const std::string& uid, const std::vector<std::string>& names)
{
    auto group = TNPresetGroupList::group(uid);
    TNPresetList presets;
    for (const std::string& name : names)
        presets.push_back(TNPreset::make(name, {}));
    group->replacePresets(presets);
    return group;
}

} // namespace

TEST_F(GroupTest, ReplacingWithWhatIsThereChangesNothing)
{
    auto group = groupWith("G", {"a", "b"});
    Counter counter;
    group->addChangeObserver(counter);
    // The group gets back its own list, the same objects in the same order, so the call returns
    // false and the observer hears nothing.
    EXPECT_FALSE(group->replacePresets(group->presets()));
    EXPECT_EQ(counter.changes, 0);

    auto empty = TNPresetGroupList::group("E");
    EXPECT_FALSE(empty->replacePresets({}));
    // With the flag set, the same empty replacement has something to change: it clears the manual
    // order and therefore returns true.
    empty->setHasManuallySorted(true);
    EXPECT_TRUE(empty->replacePresets({})) << "an empty group that was sorted by hand changes";
    EXPECT_FALSE(empty->hasManuallySorted());
}

TEST_F(GroupTest, LaterDuplicatesOfAUUIDAreDropped)
{
    auto group = TNPresetGroupList::group("G");
    auto first = TNPreset::make("first", {});
    auto second = TNPreset::make("second", {});
    // Two different objects now carry one UUID, which is the clash the group has to resolve.
    second->setUuid(first->uuid());
    EXPECT_TRUE(group->replacePresets({first, second, TNPreset::make("third", {})}));
    // Position decides: the earlier holder of the UUID stays, the later one is dropped, and the
    // rest keep their order.
    EXPECT_EQ(namesOf(group->presets()), (std::vector<std::string>{"first", "third"}));
    for (const auto& preset : group->presets())
        EXPECT_EQ(preset->groupUUID(), "G");
}

TEST_F(GroupTest, AnotherObjectWithTheSameUUIDTakesOverTheSelectionAndLeavesTheFileAlone)
{
    auto group = groupWith(kTestUnitUID, {"a", "b"});
    // The presets were made without files. The sync gives them some in the unit's folder, which
    // the takeover below must leave in place.
    group->syncWithUserPresets(false);
    auto old = group->presets()[1];
    const fs::path file = unitFolder / "b.aupreset";
    ASSERT_TRUE(fs::exists(file)) << "the sync wrote the new preset's file";
    std::shared_ptr<QXSelection> selection = group->selection();
    ASSERT_TRUE(selection);
    selection->selectAsAnchor(old->uid());
    // Emptied here so that the check below sees only removals caused by the replacement.
    hotkeysRemoved.clear();

    // The replacement is a new object with the old one's UUID and file URL. The group has to treat
    // this as the same preset continued, not as one discarded and another added. A discard would
    // delete the file the replacement still points to and release its hot keys.
    auto replacement = TNPreset::make<TNAUPreset>("b", {});
    replacement->setUuid(old->uuid());
    replacement->setFileURL(old->fileURL());
    EXPECT_TRUE(group->replacePresets({group->presets()[0], replacement}));

    EXPECT_EQ(group->presets()[1], replacement);
    // The object that was replaced no longer belongs to a group.
    EXPECT_FALSE(old->superModel());
    // The selection is asked by uid(), not uuid(), and has to follow to the new object for both
    // the selected item and the anchor.
    EXPECT_TRUE(selection->isSelectedUID(replacement->uid()));
    EXPECT_EQ(selection->anchorUID(), replacement->uid());
    EXPECT_TRUE(hotkeysRemoved.empty());
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(GroupTest, APresetMovedToAnotherGroupLeavesTheFirstAndKeepsItsFileAndHotKeys)
{
    // sortedBefore is the manual order flag put on A before the move; commitsOfA is how many
    // commits A's observer must then have counted.
    struct Row {
        const char* name;
        bool sortedBefore;
        int commitsOfA;
    };
    const Row rows[] = {
        {"A sorted automatically is committed", false, 1},
        {"A holding only the moved preset loses its manual order and only changes", true, 0},
    };
    const fs::path file = unitFolder / "Warm.aupreset";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the groups of the previous row, so the moved preset and the flag of one row cannot
        // reach the next.
        TNPresetGroupList::reset();
        writeFile(file, "x");
        auto a = TNPresetGroupList::group("A");
        auto moved = TNPreset::make("Warm", {});
        moved->setFileURL(URL::fileURL(file.string()));
        a->replacePresets({moved});
        a->setHasManuallySorted(row.sortedBefore);
        auto b = TNPresetGroupList::group(kTestUnitUID);
        Counter countA;
        // Added after A is filled and its flag set, so only what the move itself causes is
        // counted.
        a->addCommitObserver(countA);
        hotkeysRemoved.clear();

        // The preset is still in A when B receives it. Nobody removes it from A by hand: taking it
        // into B is what empties A.
        EXPECT_TRUE(b->replacePresets({moved}));
        EXPECT_TRUE(a->presets().empty());
        EXPECT_EQ(b->presets(), TNPresetList{moved});
        EXPECT_EQ(moved->groupUUID(), kTestUnitUID);
        // The preset's parent and its group UUID must both name the new group, or later lookups
        // would lead back to A.
        EXPECT_EQ(moved->superModel(), b);
        EXPECT_EQ(countA.commits, row.commitsOfA);
        EXPECT_TRUE(hotkeysRemoved.empty()) << "the hot keys go with the preset";
        EXPECT_TRUE(fs::exists(file));
    }
}

TEST_F(GroupTest, DiscardingDeletesOnlyThePresetsOwnFileInTheUnitsFolder)
{
    // Both bystander files lie directly in the settings folder, outside the unit's folder, and
    // must outlive every row.
    const fs::path victim = settings.path() / "victim.aupreset";
    const fs::path victimText = settings.path() / "notes.txt";
    // The URL comes from a function because the files it needs must be created after the loop has
    // emptied the folder. The deleted flag says whether the entry at that URL must be gone after
    // the discard.
    struct Row {
        const char* name;
        std::function<URL()> file;
        bool deleted;
    };
    const Row rows[] = {
        {"its own file", [&] { writeFile(unitFolder / "Mine.aupreset", "x"); return URL::fileURL((unitFolder / "Mine.aupreset").string()); }, true},
        {"a file outside the folder", [&] { return URL::fileURL(victim.string()); }, false},
        {"a path climbing out of the folder",
            [&] {
                // The text of this path begins with the unit's folder, and only the dots lead
                // three levels out of it. Comparing the unresolved text by its prefix would accept
                // it.
                return URL::fileURL((unitFolder / ".." / ".." / ".." / settings.path().filename() / victim.filename()).string());
            }, false},
        {"another extension in the folder",
            [&] { writeFile(unitFolder / "notes.txt", "x"); return URL::fileURL((unitFolder / "notes.txt").string()); }, false},
        {"a link in the folder to a file outside", [&] {
             fs::create_directories(unitFolder);
             // The link has the right folder and extension; only its target lies outside. Neither
             // the target nor the link itself may be deleted.
             fs::create_symlink(victim, unitFolder / "Link.aupreset");
             return URL::fileURL((unitFolder / "Link.aupreset").string());
         }, false},
        {"a folder named like a preset",
            [&] { fs::create_directories(unitFolder / "Dir.aupreset"); return URL::fileURL((unitFolder / "Dir.aupreset").string()); },
            false},
        {"a file URL of another scheme", [&] { return *URL::fromString("https://example.com/a.aupreset"); }, false},
        {"a file in a folder below", [&] {
             // The extension fits and the file is below the unit's folder, but not directly in it,
             // so it stays.
             writeFile(unitFolder / "sub" / "Deep.aupreset", "x");
             return URL::fileURL((unitFolder / "sub" / "Deep.aupreset").string());
         }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        // Entries of an earlier row must go first, since create_symlink fails on a name that
        // exists. The overload with an error code does not throw if the removal fails.
        fs::remove_all(unitFolder, ignored);
        fs::create_directories(unitFolder);
        writeFile(victim, "keep me");
        writeFile(victimText, "keep me");
        TNPresetGroupList::reset();
        auto group = TNPresetGroupList::group(kTestUnitUID);
        auto preset = TNPreset::make<TNAUPreset>("Pasted", {});
        // Called only once the folder is empty and the bystanders are written, because several
        // rows create their file in this call.
        const URL url = row.file();
        preset->setFileURL(url);
        ASSERT_TRUE(group->replacePresets({preset}));
        hotkeysRemoved.clear();

        // Replacing with an empty list discards the only preset, which is the step under test.
        EXPECT_TRUE(group->replacePresets({}));
        // The hot keys are released in every row, whether or not the file may be deleted.
        EXPECT_EQ(hotkeysRemoved, std::vector<std::string>{"Pasted"});
        EXPECT_TRUE(fs::exists(victim));
        EXPECT_TRUE(fs::exists(victimText));
        // The https row has no local path to look at, so only its bystanders and hot keys are
        // checked.
        if (url.isFileURL()) {
            // symlink_status looks at the link itself, where a plain exists would follow it to the
            // victim. The left side is true when the entry is gone, so it must equal the row's
            // flag.
            EXPECT_EQ(!fs::exists(fs::symlink_status(url.path())), row.deleted);
        }
    }
}

TEST_F(GroupTest, DiscardingKeepsAFileOfAGroupWithoutAUnitOrOneAnotherPresetLivesIn)
{
    const fs::path file = unitFolder / "Shared.aupreset";
    writeFile(file, "x");
    auto builtIn = TNPresetGroupList::group("com.velmora.Equalizer10");
    auto preset = TNPreset::make("Pasted", {});
    preset->setFileURL(URL::fileURL(file.string()));
    builtIn->replacePresets({preset});
    // Calls the discard directly instead of leaving the preset out of a replacement, so both ways
    // into it are covered in this test.
    builtIn->discardPresets({preset});
    EXPECT_TRUE(fs::exists(file)) << "a group of no unit has no folder to delete from";

    auto unit = TNPresetGroupList::group(kTestUnitUID);
    auto owner = TNPreset::make<TNAUPreset>("Shared", {});
    owner->setFileURL(URL::fileURL(file.string()));
    auto copy = TNPreset::make<TNAUPreset>("Copy", {});
    // Two presets of one unit now point to the same file.
    copy->setFileURL(URL::fileURL(file.string()));
    unit->replacePresets({owner, copy});
    // Leaving out the copy discards it, yet the file must stay because the remaining preset has
    // the same URL.
    unit->replacePresets({owner});
    EXPECT_TRUE(fs::exists(file)) << "the owner still lives in the file";
    EXPECT_EQ(unit->presets(), TNPresetList{owner});
}

TEST_F(GroupTest, UniqueNamesCountOnlyTheUsersOtherPresets)
{
    struct Row {
        const char* base;
        std::vector<std::string> names;
        const char* unique;
    };
    // Numbering starts at 2 and takes the first free number, so with Bass and Bass 2 taken the
    // result is Bass 3. An empty base comes back as it is even when taken. Case counts, so bass
    // does not clash with Bass. A base already ending in a number gets another one appended: Bass
    // 2 becomes Bass 2 2.
    const Row rows[] = {
        {"Bass", {"Bass", "Bass 2"}, "Bass 3"},
        {"Bass", {"Treble"}, "Bass"},
        {"", {"", " 2"}, ""},
        {"bass", {"Bass"}, "bass"},
        {"Bass 2", {"Bass 2"}, "Bass 2 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base);
        EXPECT_EQ(uniqueName(row.base, row.names), row.unique);
    }

    // This built-in preset holds exactly the name that the unnamed preset should get below. If
    // built-ins counted, the result would be a higher number.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary{{"NamingPresets",
        Dictionary{{"qxDefaultPresets", Array{Value(Dictionary{{"presetName", "Untitled Preset 2"}})}}}}})));
    auto group = groupWith("G", {"Untitled Preset"});
    group->setQxBaseName("Naming");
    ASSERT_EQ(group->builtInPresets().size(), 1u);
    auto unnamed = TNPreset::make("", {});
    // An empty name falls back to Untitled Preset. The user's own preset has that name, so the
    // next free one ends in 2.
    group->makeNameUnique(*unnamed);
    EXPECT_EQ(unnamed->name(), "Untitled Preset 2") << "built-in presets do not count";
    auto slashed = TNPreset::make("Rock/Pop", {});
    group->makeNameUnique(*slashed);
    EXPECT_EQ(slashed->name(), "Rock-Pop");
    auto self = group->presets()[0];
    group->makeNameUnique(*self);
    EXPECT_EQ(self->name(), "Untitled Preset") << "a preset does not clash with itself";
}

TEST_F(GroupTest, ANameTheFileNameSanitiserRefusesIsNeverKept)
{
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Names with nothing usable left fall back to the default, which is taken here and so gets a
    // 2. The others are only cleaned: a slash becomes a hyphen and a leading dot is dropped.
    const Case cases[] = {
        {"..", "Untitled Preset 2"},
        {".", "Untitled Preset 2"},
        {"/", "-"},
        {".hidden", "hidden"},
        {"\x01\x02", "Untitled Preset 2"},
    };
    for (const Case& c : cases) {
        auto group = groupWith("G", {"Untitled Preset"});
        auto preset = TNPreset::make(c.typed, {});
        group->makeNameUnique(*preset);
        EXPECT_EQ(preset->name(), c.kept) << c.typed;
        // The result has to pass the sanitiser in its turn, so a kept name can serve as a file
        // name.
        EXPECT_TRUE(MWSanitizeFileName(preset->name())) << c.typed;
    }
}

TEST_F(GroupTest, LookupsSearchTheirOwnOrders)
{
    // The built-in preset shares the name Flat with a user preset, so each lookup shows which of
    // the two it reaches first.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary{{"LookupPresets",
        Dictionary{{"qxDefaultPresets", Array{Value(Dictionary{{"presetName", "Flat"}, {"presetValues", Dictionary{{"g", 0}}}})}}}}})));
    auto group = groupWith("G", {"Flat", "Loud"});
    group->setQxBaseName("Lookup");
    auto factory = TNPreset::make<TNFactoryPreset>("Hall", {});
    group->setFactoryPresets({factory});
    EXPECT_EQ(factory->groupUUID(), "G");
    const auto builtIn = group->builtInPresets()[0];
    const auto user = group->presets()[0];

    auto named = [](const char* name) { return [name](const TNPreset& preset) { return preset.name() == name; }; };
    // The predicate search meets the built-in before the user's preset, while the search by name
    // goes the other way round.
    EXPECT_EQ(group->firstPreset(named("Flat")), builtIn);
    EXPECT_EQ(group->presetNamed("Flat", nullptr), user);
    // The second argument is a preset to pass over. With the user's Flat left out, the built-in
    // one is the next match.
    EXPECT_EQ(group->presetNamed("Flat", user.get()), builtIn);
    EXPECT_EQ(group->presetNamed("Hall", nullptr), factory);
    EXPECT_EQ(group->presetWithUUID(factory->uuid(), false), factory);
    EXPECT_EQ(group->presetWithUUID(builtIn->uuid(), false), builtIn);
    EXPECT_EQ(TNPresetGroupList::preset(user->uuid()), user);
    // Without permission to create, an unknown UUID gives null.
    EXPECT_FALSE(group->presetWithUUID("NOBODY", false));

    Counter counter;
    group->addCommitObserver(counter);
    // With true, the unknown UUID gets a preset of its own: named Manual, without settings,
    // appended at the end of the user's presets and committed once.
    auto made = group->presetWithUUID("NOBODY", true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "Manual");
    EXPECT_EQ(made->uuid(), "NOBODY");
    EXPECT_TRUE(made->settings().empty());
    EXPECT_EQ(group->presets().back(), made);
    EXPECT_EQ(counter.commits, 1);
}

TEST_F(GroupTest, TheCurrentPresetPrefersBuiltInsAndElseKeepsOneManualPreset)
{
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary{{"CurrentPresets",
        Dictionary{{"qxDefaultPresets", Array{Value(Dictionary{{"presetName", "Flat"}, {"presetValues", Dictionary{{"g", 0}}}})}}}}})));
    auto group = TNPresetGroupList::group("G");
    // Mine has the same settings as the built-in Flat, so the first lookup below has two
    // candidates.
    group->replacePresets({TNPreset::make("Mine", {{"g", 0}}), TNPreset::make("Loud", {{"g", 1}})});
    group->setFactoryPresets({TNPreset::make<TNFactoryPreset>("Hall", {})});
    group->setQxBaseName("Current");
    // The caller owns this slot. It is filled only when no preset matches, and passing it in again
    // is what lets the same object be reused.
    std::shared_ptr<TNPreset> manual;

    // A gain of 0.00004 still matches the stored 0, so values are compared with some tolerance.
    EXPECT_EQ(group->currentPreset({{"g", 0.00004}}, manual), group->builtInPresets()[0]);
    EXPECT_EQ(group->currentPreset({{"g", 1}}, manual), group->presets()[1]);
    EXPECT_FALSE(manual);

    auto first = group->currentPreset({{"g", 0.5}}, manual);
    EXPECT_EQ(first, manual);
    EXPECT_EQ(first->name(), "Manual");
    EXPECT_EQ(first->settings(), (Dictionary{{"g", 0.5}}));
    EXPECT_FALSE(first->superModel()) << "the effect's own, not one of the group's";
    // The settings are rewritten in the existing object, so a holder of the first result sees the
    // new values too.
    auto second = group->currentPreset({{"g", 0.25}}, manual);
    EXPECT_EQ(second, first) << "the same object each time";
    EXPECT_EQ(second->settings(), (Dictionary{{"g", 0.25}}));
}

TEST_F(GroupTest, BuiltInPresetsComeFromTheInfoStore)
{
    // The three children are a proper record, a record whose name and values have the wrong types,
    // and a bare number.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary{{"ShelfPresets", Dictionary{{"qxDefaultPresets",
        Array{Value(Dictionary{{"presetName", "Low"}, {"presetValues", Dictionary{{"band0Gain", 0.5}}}}),
            Value(Dictionary{{"presetName", 3}, {"presetValues", "none"}}), Value(7)}}}}})));
    auto group = TNPresetGroupList::group("G");
    EXPECT_TRUE(group->builtInPresets().empty()) << "no base name, nothing built";
    // The type decides the class of the presets that are built, as the className check below
    // shows, so it is set before they are first read.
    group->setPresetType(TN10BandEQPreset::kStorableClassName);
    // The store is searched under the base name followed by Presets, here ShelfPresets.
    group->setQxBaseName("Shelf");
    const TNPresetList& builtIns = group->builtInPresets();
    ASSERT_EQ(builtIns.size(), 2u) << "a child that is no info is skipped";
    EXPECT_EQ(builtIns[0]->name(), "Low");
    EXPECT_EQ(builtIns[0]->settings(), (Dictionary{{"band0Gain", 0.5}}));
    EXPECT_EQ(builtIns[0]->className(), "TN10BandEQPreset");
    EXPECT_EQ(builtIns[0]->groupUUID(), "G");
    // Wrong types do not drop the record. The number gives an empty name and the string gives
    // empty settings.
    EXPECT_EQ(builtIns[1]->name(), "");
    EXPECT_TRUE(builtIns[1]->settings().empty());

    // A new base name must replace what was built for the old one, even when the store has nothing
    // under it.
    group->setQxBaseName("Missing");
    EXPECT_TRUE(group->builtInPresets().empty());
}

TEST_F(GroupTest, TheRecordSortsByNameUnlessSortedByHand)
{
    struct Row {
        const char* name;
        bool manualSort;
        std::vector<std::string> stored;
        std::vector<std::string> loaded;
    };
    // In the second row a plain text comparison would put Preset 10 before Preset 9 and the
    // lower-case name last. Folding case and comparing numbers by value gives 1, 9, 10.
    const Row rows[] = {
        {"by name, case folded", false, {"b", "A", "c"}, {"A", "b", "c"}},
        {"numbers by their value", false, {"Preset 10", "Preset 9", "preset 1"}, {"preset 1", "Preset 9", "Preset 10"}},
        {"by hand", true, {"b", "A", "c"}, {"b", "A", "c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Array presets;
        for (const std::string& name : row.stored)
            presets.append(Value(TNPreset::make(name, {})->plist({})));
        auto group = TNPresetGroup::make();
        ASSERT_TRUE(group->decode(Dictionary{{"uuid", "G"}, {"presets", presets}, {"manualSort", row.manualSort}}, {}));
        EXPECT_EQ(group->uid(), "G");
        EXPECT_EQ(group->hasManuallySorted(), row.manualSort);
        EXPECT_EQ(namesOf(group->presets()), row.loaded);

        Dictionary record = group->plist({});
        // Comparing the keys as a vector also fixes their order in the record.
        EXPECT_EQ(keysOf(record), (std::vector<std::string>{"type", "uuid", "version", "presets", "manualSort"}));
        EXPECT_EQ(*record.find("version"), Value(2));
        EXPECT_EQ(record.find("presets")->count(), row.stored.size());
    }
}

TEST_F(GroupTest, AManualOrderIsKeptAndCommittedOnlyWhenTheFlagStays)
{
    auto group = groupWith("G", {"a", "b"});
    Counter counter;
    group->addCommitObserver(counter);
    // Built from the group's own objects, so only the order differs.
    TNPresetList reversed{group->presets()[1], group->presets()[0]};
    group->setManuallyOrderedPresets(reversed);
    EXPECT_TRUE(group->hasManuallySorted());
    EXPECT_EQ(counter.commits, 0) << "the first manual order only changes";
    // The flag is already set this time, so the new order is committed instead of only reported as
    // a change.
    group->setManuallyOrderedPresets({reversed[1], reversed[0]});
    EXPECT_EQ(counter.commits, 1);
    EXPECT_EQ(namesOf(group->presets()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(GroupTest, APresetRecordThatCannotBeReadIsKeptAndWrittenBack)
{
    // One record has a version too new to read and the other a foreign type; each must survive
    // unread.
    const Dictionary newer{{"type", "TNPreset"}, {"uuid", "NEWER"}, {"version", 9}, {"name", "From the future"}};
    const Dictionary foreign{{"type", "NSObject"}, {"uuid", "FOREIGN"}, {"version", 1}};
    auto group = TNPresetGroup::make();
    ASSERT_TRUE(group->decode(Dictionary{{"uuid", "G"},
        {"presets", Array{Value(TNPreset::make("ok", {})->plist({})), Value(newer), Value(foreign)}}}, {}));
    EXPECT_EQ(namesOf(group->presets()), std::vector<std::string>{"ok"});
    EXPECT_EQ(errorTexts().size(), 2u);
    EXPECT_NE(errorTexts()[0].find("NEWER"), std::string::npos) << errorTexts()[0];

    // Copies the array, because the dictionary it is taken from is a temporary that is gone after
    // this statement.
    const Array written = *group->plist({}).find("presets")->array();
    ASSERT_EQ(written.size(), 3u);
    // The unread records come back unaltered, behind the preset that could be read.
    EXPECT_TRUE(written.at(1)->isIdenticalTo(Value(newer)));
    EXPECT_TRUE(written.at(2)->isIdenticalTo(Value(foreign)));

    // The group decodes its own output. The count must stay 3: the kept records are replaced by
    // this reading, not added to those held before.
    ASSERT_TRUE(group->decode(group->plist({}), {}));
    EXPECT_EQ(group->plist({}).find("presets")->count(), 3u) << "read again, the kept records stay kept";
    EXPECT_EQ(errorTexts().size(), 2u) << "and are not reported again";
}

TEST_F(GroupTest, AReusedPresetThatFailsToReadLeavesThePresetsAsTheyWere)
{
    auto group = groupWith("G", {"a"});
    auto kept = group->presets()[0];
    // Starting from the preset's own record keeps its UUID, so decoding meets a preset that the
    // group already holds.
    Dictionary bad = kept->plist({});
    bad.set("name", Value("renamed"));
    // These bytes are not a property list, so reading the settings must fail.
    bad.set("settings", Value(Dictionary{{"settings", Data::fromString("not a plist")}}));
    platform::Result<void> read
        = group->decode(Dictionary{{"uuid", "G"}, {"manualSort", true}, {"presets", Array{Value(bad), Value(TNPreset::make("b", {})->plist({}))}}}, {});
    ASSERT_FALSE(read);
    EXPECT_TRUE(group->hasManuallySorted()) << "taken before the presets";
    // The readable second record is not taken either: a failed read leaves the list with just the
    // preset it had.
    EXPECT_EQ(group->presets(), TNPresetList{kept});
}
