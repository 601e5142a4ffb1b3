// PresetTests: the preset record written and read, the approximate comparison and the plain apply.
#include "TNPreset.h"

#include "ApproximatelyEquatable.h"
#include "PresetsTesting.h"
#include "StorableModelError.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/UUID.h"

using namespace presetstest;

namespace {

// The file name contains a space, which a URL carries escaped, so the tests also cover that the
// URL survives being turned into data and back.
const URL kWarmFile = URL::fileURL("/home/u/Library/Audio/Presets/Vendor/Unit/Warm Pad.aupreset");

// The result of writing is dereferenced unchecked, so pass only values that a property list can
// hold.
Data binaryPlist(const Value& value)
{
    return *platform::foundation::PropertyList::write(value, platform::foundation::PropertyListFormat::Binary);
}

} // namespace

// The optional icon and file are left out of the record while unset, but empty settings and a lock
// that is off are written out. The expected list also fixes the order of the keys.
TEST_F(PresetTest, ANewPresetIsUntitledAndItsRecordHoldsOnlyTheKeysAlwaysWritten)
{
    auto preset = std::make_shared<TNPreset>();
    EXPECT_EQ(preset->name(), "Untitled preset");
    EXPECT_EQ(preset->defaultTitle(), "Untitled preset");
    EXPECT_EQ(preset->groupUUID(), "");
    EXPECT_FALSE(preset->iconName());
    EXPECT_FALSE(preset->fileURL());
    EXPECT_TRUE(preset->settings().empty());

    Dictionary record = preset->plist({StorageContext::store()});
    EXPECT_EQ(keysOf(record), (std::vector<std::string>{"type", "uuid", "version", "name", "settings", "locked"}));
    EXPECT_EQ(*record.find("type"), Value("TNPreset"));
    EXPECT_EQ(*record.find("uuid"), Value(preset->uuid()));
    EXPECT_EQ(*record.find("version"), Value(1));
    EXPECT_EQ(*record.find("settings"), Value(Dictionary()));
    EXPECT_EQ(record.find("locked")->boolean(), false);
    EXPECT_EQ(preset->description(), "<TNPreset>:Untitled preset," + preset->uuid());
}

// The contexts change two things. A modified check writes the lock as off, so locking a preset
// does not count as a modification, and drag and drop writes a new uuid, so the dropped copy does
// not share its identity with the original.
TEST_F(PresetTest, TheRecordFollowsItsContexts)
{
    struct Row {
        const char* name;
        StorageContexts contexts;
        bool locked;
        bool freshUUID;
    };
    // In the fourth row the modified check stands beside store, which alone would keep the flag:
    // the modified check wins.
    const Row rows[] = {
        {"store keeps the flag", {StorageContext::store()}, true, false},
        {"undo keeps the flag", {StorageContext::undo()}, true, false},
        {"a modified check with nothing ignored", {StorageContext::isModifiedCheck({})}, false, false},
        {"a modified check with volumes ignored, beside store",
            {StorageContext::store(), StorageContext::isModifiedCheck({IgnoredConfigSettings::volumes})}, false, false},
        {"drag and drop: a new uuid", {StorageContext::dragndrop()}, true, true},
    };
    auto preset = TNPreset::make("Warm", Dictionary{{"gain", 0.5}});
    // Locked, so that an unlocked record can only come from the context and not from the preset
    // itself.
    preset->setLocked(true);
    preset->setIconName("waveform");
    preset->setFileURL(kWarmFile);
    const std::string own = preset->uuid();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary record = preset->plist(row.contexts);
        EXPECT_EQ(record.find("locked")->boolean(), row.locked);
        EXPECT_EQ(*record.find("name"), Value("Warm"));
        EXPECT_EQ(*record.find("settings"), Value(Dictionary{{"gain", 0.5}}));
        EXPECT_EQ(*record.find("iconName"), Value("waveform"));
        // The file is stored as data and not as text. Reading ignores a text value there, so the
        // kind matters.
        ASSERT_TRUE(record.find("fileURL") && record.find("fileURL")->isData());
        EXPECT_EQ(urlOfData(*record.find("fileURL")->data()), kWarmFile);
        const std::string written = *record.find("uuid")->string();
        EXPECT_EQ(written != own, row.freshUUID);
        if (row.freshUUID) {
            EXPECT_TRUE(platform::foundation::UUID::fromString(written));
        }
        // The new uuid goes into the record alone; writing must not change the preset.
        EXPECT_EQ(preset->uuid(), own);
    }
}

// Goes through real XML bytes and not just the dictionary, so reals, nested arrays, Booleans and
// data must all keep their kinds on the way.
TEST_F(PresetTest, AStoredPresetReadsBackWhole)
{
    auto preset = TNPreset::make("Warm", Dictionary{{"gain", 0.5}, {"bands", Array{Value(1), Value(2)}}});
    preset->setIconName("waveform");
    preset->setFileURL(kWarmFile);
    preset->setLocked(true);
    Dictionary record = preset->plist({StorageContext::store()});
    Data bytes = *platform::foundation::PropertyList::write(Value(record), platform::foundation::PropertyListFormat::XML);
    platform::Result<Value> read = platform::foundation::PropertyList::read(bytes);
    ASSERT_TRUE(read);

    platform::Result<std::shared_ptr<TNPreset>> copy = StorableModel::make<TNPreset>(*read, {LoadContext::load()});
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_EQ((*copy)->uuid(), preset->uuid());
    EXPECT_EQ((*copy)->name(), "Warm");
    EXPECT_EQ((*copy)->settings(), preset->settings());
    EXPECT_EQ((*copy)->iconName(), "waveform");
    EXPECT_EQ((*copy)->fileURL(), kWarmFile);
    EXPECT_TRUE((*copy)->locked());
    // Both records kept by the preset are compared with the dictionary as it was read, since that
    // is what the copy was made from.
    EXPECT_EQ((*copy)->launchPlist(), *read->dictionary());
    EXPECT_EQ((*copy)->loadPlist(), *read->dictionary());
}

// Each key has its own rule for being absent or of another kind, and the rows set them out. An
// absent name, settings or file keeps the current value, but an absent icon clears the icon, while
// an icon of another kind is kept.
TEST_F(PresetTest, ReadingTakesWhatHasTheRightKindAndKeepsTheRest)
{
    const Dictionary inner{{"bass", 0.25}};
    struct Row {
        const char* name;
        Dictionary record;
        std::string name_;
        Dictionary settings;
        std::optional<std::string> icon;
        std::optional<URL> file;
        bool locked;
        bool fails;
    };
    // The leadout entry is there to show that a successful read removes it from the settings, even
    // when the record brings none. After a failed read it is still present.
    const Dictionary before{{"gain", 0.75}, {"leadout", 1}};
    // A settings entry inside the settings that holds data is an archive: if it decodes to a
    // dictionary, that replaces everything around it, and if it decodes to something else, the
    // outer settings stay with the raw data. If it is no property list, the read fails halfway:
    // the name is already New, but settings, icon and lock are as before. A lock written as the
    // number 1 is not a Boolean and counts as off. File data that is no URL clears the file,
    // unlike a file of another kind.
    const Row rows[] = {
        {"no keys: the name and file stay, the icon goes, leadout goes", {}, "Old", {{"gain", 0.75}}, std::nullopt,
            kWarmFile, false, false},
        {"a name of another kind is kept", {{"name", 5}, {"iconName", 7}}, "Old", {{"gain", 0.75}}, "old icon",
            kWarmFile, false, false},
        {"settings replace, leadout removed from them",
            {{"name", "New"}, {"settings", Dictionary{{"treble", 1}, {"leadout", 2}}}}, "New", {{"treble", 1}},
            std::nullopt, kWarmFile, false, false},
        {"settings of another kind keep the current ones", {{"settings", Array{}}}, "Old", {{"gain", 0.75}},
            std::nullopt, kWarmFile, false, false},
        {"archived settings replace the whole dictionary",
            {{"settings", Dictionary{{"settings", binaryPlist(Value(inner))}, {"other", 1}, {"leadout", 3}}}}, "Old",
            inner, std::nullopt, kWarmFile, false, false},
        {"archived settings of another kind change nothing",
            {{"settings", Dictionary{{"settings", binaryPlist(Value(Array{}))}, {"other", 1}}}}, "Old",
            {{"settings", binaryPlist(Value(Array{}))}, {"other", 1}}, std::nullopt, kWarmFile, false, false},
        {"archived settings that are no property list fail with the name taken",
            {{"name", "New"}, {"settings", Dictionary{{"settings", Data::fromString("garbage")}}}, {"locked", true}},
            "New", before, "old icon", kWarmFile, false, true},
        {"a Boolean lock and a file", {{"locked", true}, {"fileURL", dataOfURL(URL::fileURL("/tmp/a.aupreset"))},
            {"iconName", "star"}}, "Old", {{"gain", 0.75}}, "star", URL::fileURL("/tmp/a.aupreset"), true, false},
        {"a lock of another kind and file data that is no URL", {{"locked", 1}, {"fileURL", Data::fromString("a b")}},
            "Old", {{"gain", 0.75}}, std::nullopt, std::nullopt, false, false},
        {"a file of another kind is kept", {{"fileURL", "file:///tmp/x"}}, "Old", {{"gain", 0.75}}, std::nullopt,
            kWarmFile, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh preset for each row, with an icon and a file already set, so that keeping and
        // clearing give different results.
        auto preset = TNPreset::make("Old", before);
        preset->setIconName("old icon");
        preset->setFileURL(kWarmFile);
        platform::Result<void> read = preset->decode(row.record, {});
        EXPECT_EQ(!read, row.fails);
        EXPECT_EQ(preset->name(), row.name_);
        EXPECT_EQ(preset->settings(), row.settings);
        EXPECT_EQ(preset->iconName(), row.icon);
        EXPECT_EQ(preset->fileURL(), row.file);
        EXPECT_EQ(preset->locked(), row.locked);
        // The kept record is checked after a successful read; a failed one makes no promise about
        // it here.
        if (!row.fails) {
            EXPECT_EQ(preset->launchPlist(), row.record);
        }
    }
}

// The name, icon, lock and file are announced, each separately and only when the value differs.
// Settings are not announced at all, whether they come from a record or from setSettings, so
// observers cannot rely on hearing of them.
TEST_F(PresetTest, OnlyRealChangesAreAnnounced)
{
    auto preset = TNPreset::make("Old", {});
    Counter counter;
    preset->addChangeObserver(counter);
    ASSERT_TRUE(preset->decode(Dictionary{{"settings", Dictionary{{"a", 1}}}}, {}));
    EXPECT_EQ(counter.changes, 0) << "no name, icon, lock or file changed";
    ASSERT_TRUE(preset->decode(Dictionary{{"name", "Old"}, {"locked", false}}, {}));
    EXPECT_EQ(counter.changes, 0);
    ASSERT_TRUE(preset->decode(Dictionary{{"name", "New"}, {"locked", true}}, {}));
    // The name and the lock each changed once, so a single decode gives two announcements.
    EXPECT_EQ(counter.changes, 2);
    preset->setSettings({{"b", 2}});
    EXPECT_EQ(counter.changes, 2);
}

// Presets write version 1, so version 2 stands for a record from a newer release. It is refused as
// a whole instead of being read in part.
TEST_F(PresetTest, ANewerRecordIsRefusedBeforeItIsRead)
{
    platform::Result<std::shared_ptr<TNPreset>> read = StorableModel::make<TNPreset>(
        Value(Dictionary{{"type", "TNPreset"}, {"uuid", "U"}, {"version", 2}, {"name", "Future"}}), {});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, kUnsupportedModelVersion);
}

// The tolerance lies between 0.00005 and 0.001 and reaches into nested arrays. A key found on one
// side alone makes the settings differ, except for uuid and audioUnitUUID, which are skipped even
// when one side lacks them.
TEST_F(PresetTest, ComparingIsApproximateAndLeavesThePrintingFlagOff)
{
    struct Row {
        const char* name;
        Dictionary mine;
        Dictionary theirs;
        bool equal;
    };
    const Row rows[] = {
        {"0.00005 apart", {{"gain", 0.5}}, {{"gain", 0.50005}}, true},
        {"0.001 apart", {{"gain", 0.5}}, {{"gain", 0.501}}, false},
        {"integer against real", {{"gain", 1}}, {{"gain", 1.0}}, true},
        {"identifiers left out", {{"gain", 1}, {"uuid", "A"}, {"audioUnitUUID", "X"}}, {{"gain", 1}, {"uuid", "B"}}, true},
        {"a key more", {{"gain", 1}}, {{"gain", 1}, {"bass", 0}}, false},
        {"nested", {{"bands", Array{Value(0.1)}}}, {{"bands", Array{Value(0.10004)}}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto preset = TNPreset::make("P", row.mine);
        EXPECT_EQ(preset->isEqualToSettings(row.theirs, true), row.equal);
        // The call above asked for differences to be printed through a global flag. It must be off
        // again afterwards, or later comparisons elsewhere would print too.
        EXPECT_FALSE(ApproximatelyEquatablePrintDifferences);
        EXPECT_EQ(preset->isEqualToSettings(row.theirs, false), row.equal);
    }
}

// Applying replaces and does not merge: bass is absent from the preset, so it disappears from the
// effect's settings.
TEST_F(PresetTest, ApplyingPutsThePresetsSettingsInPlace)
{
    auto preset = TNPreset::make("P", {{"gain", 0.25}});
    Dictionary effectSettings{{"gain", 1}, {"bass", 0}};
    ASSERT_TRUE(preset->applySettings(effectSettings));
    EXPECT_EQ(effectSettings, (Dictionary{{"gain", 0.25}}));
}

// The id follows the uuid through both setters. adoptUID takes the given string as it is, even an
// empty one, and makes no new uuid in its place.
TEST_F(PresetTest, IdentityAndRowModel)
{
    auto preset = std::make_shared<TNPreset>();
    preset->setUuid("AAAA");
    EXPECT_EQ(preset->uuid(), "AAAA");
    EXPECT_EQ(preset->id(), "AAAA");
    preset->adoptUID("");
    EXPECT_EQ(preset->uuid(), "");
    EXPECT_EQ(preset->id(), "");

}
