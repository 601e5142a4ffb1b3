// PresetSubclassTests: factory, Audio Unit, equaliser and legacy presets: compare, apply, read, convert, curve.
#include "TNPresetSubclasses.h"

#include "PresetsTesting.h"
#include "StorableModelError.h"
#include "WLAudioUnitNodeKeys.h"

using namespace presetstest;

namespace {

// Builds settings in the shape an Audio Unit preset stores them: the unit's state sits one level
// down, under the node settings key. A state passed without this wrapper counts as not given.
Dictionary unitSettings(Dictionary state)
{
    return Dictionary{{WLAudioUnitNodeSettingsKey, Value(std::move(state))}};
}

} // namespace

// The comparison looks at the name inside the unit's state and at nothing else there: Hall with a
// presetNumber equals Hall with a mix value.
TEST_F(PresetTest, AFactoryPresetMatchesByItsUnitStatesName)
{
    struct Row {
        const char* name;
        Dictionary mine;
        Dictionary theirs;
        bool equal;
    };
    // The false rows mark the limits. Two empty names do not match, since an empty name identifies
    // nothing. A name beside the node key instead of below it is not found. A state with a number
    // among its keys is not accepted as a state, even though its name is Hall.
    const Row rows[] = {
        {"same name, other entries differ", unitSettings({{"name", "Hall"}, {"presetNumber", 1}}),
            unitSettings({{"name", "Hall"}, {"mix", 0.3}}), true},
        {"other names", unitSettings({{"name", "Hall"}}), unitSettings({{"name", "Room"}}), false},
        {"both names empty", unitSettings({{"name", ""}}), unitSettings({{"name", ""}}), false},
        {"no node settings given", unitSettings({{"name", "Hall"}}), Dictionary{{"name", "Hall"}}, false},
        {"a name of another kind", unitSettings({{"name", "Hall"}}), unitSettings({{"name", 3}}), false},
        {"a state with a number key", unitSettings({{"name", "Hall"}}),
            Dictionary{{WLAudioUnitNodeSettingsKey, Dictionary{{"name", "Hall"}, {1, 2}}}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto preset = TNPreset::make<TNFactoryPreset>("Hall", row.mine);
        EXPECT_EQ(preset->isEqualToSettings(row.theirs, false), row.equal);
    }
}

// Applying replaces the settings with the preset's own, except for the two interface preferences,
// which come from the current settings. The preset's values for them are not used, even when the
// current settings have none.
TEST_F(PresetTest, AFactoryPresetKeepsTheGenericInterfacePreferencesAsTheyAre)
{
    struct Row {
        const char* name;
        Dictionary current;
        Dictionary expected;
    };
    // Both preferences are set here, with opposite values, so any of them leaking into the result
    // would show in the rows below.
    const Dictionary own{{"state", 1}, {"audioUnitPreferGenericUI", false}, {"audioUnitPreferGenericVoiceOverUI", true}};
    // In the first row the preset has false and true, the current settings true and false, and the
    // result is true and false. The unrelated x is dropped, as with any plain apply.
    const Row rows[] = {
        {"current values win", {{"audioUnitPreferGenericUI", true}, {"audioUnitPreferGenericVoiceOverUI", false}, {"x", 9}},
            {{"state", 1}, {"audioUnitPreferGenericUI", true}, {"audioUnitPreferGenericVoiceOverUI", false}}},
        {"absent ones stay absent", {{"x", 9}}, {{"state", 1}}},
        {"one of each", {{"audioUnitPreferGenericVoiceOverUI", false}},
            {{"state", 1}, {"audioUnitPreferGenericVoiceOverUI", false}}},
    };
    auto preset = TNPreset::make<TNFactoryPreset>("Hall", own);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Applying writes into the dictionary it is given, so each row works on a copy.
        Dictionary settings = row.current;
        ASSERT_TRUE(preset->applySettings(settings));
        EXPECT_EQ(settings, row.expected);
    }
}

// The migration takes a whole preset record and returns it with its settings moved to the node
// keys: audioUnitSettings becomes the node settings entry, and audioUnitUid the descriptor entry.
TEST_F(PresetTest, OlderAudioUnitRecordsMoveToTheNodeKeys)
{
    struct Row {
        const char* name;
        Dictionary record;
        Dictionary settings;
    };
    // Settings already in the current form pass through unchanged, so migrating a record twice
    // does no harm. A settings dictionary with a number key is treated like a missing one.
    const Row rows[] = {
        {"both older keys", {{"name", "A"}, {"settings", Dictionary{{"audioUnitSettings", Dictionary{{"p", 1}}}, {"audioUnitUid", "aufx.abcd.efgh"}}}},
            {{WLAudioUnitNodeSettingsKey, Dictionary{{"p", 1}}}, {WLAudioUnitNodeDescriptorUIDKey, "aufx.abcd.efgh"}}},
        {"the current form stays", {{"settings", unitSettings({{"p", 2}})}}, unitSettings({{"p", 2}})},
        {"no settings at all", {{"name", "A"}}, {}},
        {"settings with a number key count as none", {{"settings", Dictionary{{1, 2}}}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary migrated = TNAUPreset::migrateAudioUnitSettings(row.record);
        // The dereference relies on the migration writing a settings entry even when the record
        // had none.
        EXPECT_EQ(*migrated.find("settings"), Value(row.settings));
    }
}

// The instance uuid belongs to one running unit and not to the preset, so reading leaves it out.
// The older state key is converted on the way, and p goes from 1 to 3 because the record's state
// replaces the current one.
TEST_F(PresetTest, ReadingAnAudioUnitPresetDropsTheInstanceIdentityAndNeverKeepsOldSettings)
{
    auto preset = TNPreset::make<TNAUPreset>("A", unitSettings({{"p", 1}}));
    ASSERT_TRUE(preset->decode(Dictionary{{"settings", Dictionary{{"audioUnitSettings", Dictionary{{"p", 3}}},
        {WLAudioUnitNodeAudioUnitUUIDKey, "INSTANCE"}}}}, {}));
    EXPECT_EQ(preset->settings(), unitSettings({{"p", 3}}));

    // This differs from the base class, which keeps its current settings when the record has none.
    ASSERT_TRUE(preset->decode(Dictionary{{"name", "B"}}, {}));
    EXPECT_TRUE(preset->settings().empty()) << "a record without settings empties an Audio Unit preset";
}

// Two ways lead to a match. First the states are compared without their name entries. If they
// differ, the preset still matches when the given state carries the preset's own name, provided
// that name is neither empty nor Manual.
TEST_F(PresetTest, AnAudioUnitPresetMatchesItsStateOrItsName)
{
    struct Row {
        const char* name;
        const char* presetName;
        Dictionary mine;
        Dictionary theirs;
        bool equal;
    };
    // For Warm with p 1, a state with p 1 matches under the name Other, and a state with p 2
    // matches under the name Warm, but p 2 with Cold or with no name does not. Manual is excluded
    // because it would make all unnamed states look alike. In the last row p lies outside the node
    // key, so there is no state to compare.
    const Row rows[] = {
        {"states differ only in names", "Warm", unitSettings({{"p", 1}, {"name", "Warm"}, {"VLAUPresetName", "F1"}}),
            unitSettings({{"p", 1}, {"name", "Other"}}), true},
        {"a parameter differs, the names agree", "Warm", unitSettings({{"p", 1}}), unitSettings({{"p", 2}, {"name", "Warm"}}),
            true},
        {"a parameter differs, the names differ", "Warm", unitSettings({{"p", 1}}),
            unitSettings({{"p", 2}, {"name", "Cold"}}), false},
        {"a parameter differs, both are Manual", "Manual", unitSettings({{"p", 1}}),
            unitSettings({{"p", 2}, {"name", "Manual"}}), false},
        {"a parameter differs, no name given", "Warm", unitSettings({{"p", 1}}), unitSettings({{"p", 2}}), false},
        {"a parameter differs, the preset has no name", "", unitSettings({{"p", 1}}), unitSettings({{"p", 2}, {"name", ""}}),
            false},
        {"no state given", "Warm", unitSettings({{"p", 1}}), Dictionary{{"p", 1}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto preset = TNPreset::make<TNAUPreset>(row.presetName, row.mine);
        EXPECT_EQ(preset->isEqualToSettings(row.theirs, false), row.equal);
    }
}

// The stored state may carry a stale name, here "old". Applying writes the preset's current name
// into it, which is also what lets the preset match by name afterwards.
TEST_F(PresetTest, ApplyingAnAudioUnitPresetNamesItsStateAfterThePreset)
{
    auto preset = TNPreset::make<TNAUPreset>("Warm", unitSettings({{"p", 1}, {"name", "old"}}));
    Dictionary settings{{"ignored", true}};
    ASSERT_TRUE(preset->applySettings(settings));
    EXPECT_EQ(*settings.find(WLAudioUnitNodeSettingsKey), Value(Dictionary{{"p", 1}, {"name", "Warm"}}));
    EXPECT_FALSE(settings.contains("ignored"));
    // Because of this extra entry the result is checked key by key and not against one whole
    // dictionary.
    EXPECT_TRUE(settings.contains("settings")) << "the conversion always leaves its own entry";
}

// Older values run from 0 to 1 and current gains from -1 to 1, so the conversion is twice the
// value minus 1: 0.75 gives 0.5, 0.5 gives 0 and 0 gives -1. The key gains the ending Gain, and a
// preampGain is put in when there is none.
TEST_F(PresetTest, OlderEqualiserSettingsConvertToTheCurrentForm)
{
    struct Row {
        const char* name;
        Dictionary given;
        Dictionary expected;
    };
    // A value under a current key is not scaled again: band3Gain stays 0.2. A band that is no
    // number keeps its old key and value, whereas a preampGain that is no number is replaced by 0.
    // Key names are matched with their case, so Band1 is left alone.
    const Row rows[] = {
        {"an older band", {{"band3", 0.75}}, {{"band3Gain", 0.5}, {"preampGain", 0}}},
        {"an older preamp", {{"preamp", 0.5}}, {{"preampGain", 0}}},
        {"the current form gains only the preamp", {{"band3Gain", 0.2}}, {{"band3Gain", 0.2}, {"preampGain", 0}}},
        {"a text value stays", {{"band3", "x"}}, {{"band3", "x"}, {"preampGain", 0}}},
        {"a preamp of another kind becomes 0", {{"preampGain", "loud"}}, {{"preampGain", 0}}},
        {"Band in capitals is no band", {{"Band1", 0.5}}, {{"Band1", 0.5}, {"preampGain", 0}}},
        {"flat older settings", {{"band0", 0.5}, {"band9", 1}, {"preamp", 0}},
            {{"band0Gain", 0}, {"band9Gain", 1}, {"preampGain", -1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TN10BandEQPreset::MigrateCPKStyleToWLStyle(row.given), row.expected);
    }
}

TEST_F(PresetTest, AnEqualiserPresetReadFromARecordAlwaysHasAPreamp)
{
    auto preset = std::make_shared<TN10BandEQPreset>();
    ASSERT_TRUE(preset->decode(Dictionary{{"settings", Dictionary{{"band1", 1}}}}, {}));
    EXPECT_EQ(preset->settings(), (Dictionary{{"band1Gain", 1}, {"preampGain", 0}}));
    // Settings that are no dictionary do not preserve the earlier ones, as they would in the base
    // class: band1Gain is gone, and just the default preamp remains.
    ASSERT_TRUE(preset->decode(Dictionary{{"settings", "nonsense"}}, {}));
    EXPECT_EQ(preset->settings(), (Dictionary{{"preampGain", 0}}));
}

// The expected points fit 0.5 + gain / 2 + preamp / 8, held between 0 and 1. A gain of 0.5 without
// preamp gives 0.75.
TEST_F(PresetTest, TheEqualiserCurveLiesBetweenZeroAndOne)
{
    // Gives all ten bands the same gain, so that each point of the curve must have the same value.
    auto all = [](double band, double preamp) {
        Dictionary settings{{"preampGain", preamp}};
        for (int i = 0; i < 10; ++i)
            settings.set(Value("band" + std::to_string(i) + "Gain"), Value(band));
        return settings;
    };
    struct Row {
        const char* name;
        Dictionary settings;
        std::vector<double> points;
    };
    // Gains are clamped before the sum: 3 and -3 count as 1 and -1, giving 0.5 + 0.5 - 0.125 =
    // 0.875. With all at 1 the sum is 1.125 and is cut to 1. A missing band, or one holding text,
    // counts as 0 and gives 0.5.
    const Row rows[] = {
        {"empty", {}, std::vector<double>(10, 0.5)},
        {"all up", all(1, 1), std::vector<double>(10, 1.0)},
        {"all down", all(-1, -1), std::vector<double>(10, 0.0)},
        {"beyond the range is clamped", all(3, -3), std::vector<double>(10, 0.875)},
        {"one band, others missing", {{"band2Gain", 0.5}, {"band4Gain", "x"}},
            {0.5, 0.5, 0.75, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto preset = TNPreset::make<TN10BandEQPreset>("EQ", row.settings);
        std::vector<double> points = preset->sparklinePoints();
        // Stops here on a wrong size, because the loop below indexes ten points.
        ASSERT_EQ(points.size(), 10u);
        for (size_t i = 0; i < 10; ++i)
            EXPECT_NEAR(points[i], row.points[i], 1e-12) << "band " << i;
        EXPECT_EQ(preset->sparklinePointArray().size(), 10u);
    }
}

// The range is -1 to 1, so 3 reads as 1 and -2.5 as -1. The text "1" is not parsed and reads as 0,
// just like a missing key, so a caller cannot tell these apart from a true 0.
TEST_F(PresetTest, AGainIsANumberClampedToItsRange)
{
    auto preset = TNPreset::make<TN10BandEQPreset>("EQ", {{"high", 3}, {"low", -2.5}, {"text", "1"}, {"mid", 0.25}});
    EXPECT_EQ(preset->gain("high"), 1);
    EXPECT_EQ(preset->gain("low"), -1);
    EXPECT_EQ(preset->gain("text"), 0);
    EXPECT_EQ(preset->gain("mid"), 0.25);
    EXPECT_EQ(preset->gain("missing"), 0);
}

// Applying returns an error with the message for the user, and the effect's settings must come out
// as they went in.
TEST_F(PresetTest, ALegacyPresetIsNeverAppliedAndSaysWhy)
{
    auto preset = TNPreset::make<TNLegacyPreset>("Old name", {});
    Dictionary settings{{"gain", 1}};
    platform::Result<void> applied = preset->applySettings(settings);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message, kUnknownPresetApplyMessage);
    EXPECT_EQ(settings, (Dictionary{{"gain", 1}}));
}

// The type entry in the record is what StorableModel::make uses to choose the class, so asking for
// a TNPreset yields the subclass that wrote the record. The typeName, in contrast, is shared by
// all four.
TEST_F(PresetTest, EachSubclassWritesItsOwnTypeAndReadsBackAsItself)
{
    const std::vector<std::shared_ptr<TNPreset>> presets{std::make_shared<TNFactoryPreset>(),
        std::make_shared<TNAUPreset>(), std::make_shared<TN10BandEQPreset>(), std::make_shared<TNLegacyPreset>()};
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset->className());
        Dictionary record = preset->plist({});
        EXPECT_EQ(*record.find("type"), Value(preset->className()));
        EXPECT_EQ(*record.find("version"), Value(1));
        platform::Result<std::shared_ptr<TNPreset>> copy = StorableModel::make<TNPreset>(Value(record), {});
        ASSERT_TRUE(copy);
        EXPECT_EQ((*copy)->className(), preset->className());
        EXPECT_EQ((*copy)->typeName(), "preset");
    }
}
