// TNPreferencesTests: the preferences read from empty and odd defaults, the hidden preferences, the settings tab kept,
// the Audio Devices window's sections, the system's sound-settings notice and the icon colours.
#include "TNPreferences.h"

#include <gtest/gtest.h>

#include "ApplicationColours.h"
#include "TNAudio.h"
#include "TNAudioTahoeSampleRate.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Notify/DistributedNotificationCenter.h"
#include "platform/System/OperatingSystemVersion.h"

using platform::foundation::Value;
using platform::system::OperatingSystemVersion;

namespace {

// Fetches the standard defaults at each call, so the tests write to and read from the same store
// as the preferences.
std::shared_ptr<platform::defaults::UserDefaults> standard()
{
    return platform::defaults::standardUserDefaults();
}

// The dispatch world and the scratch directory live as long as one test, so neither stored values
// nor queued work carry over. They are destroyed in reverse order, the defaults first.
class PreferencesTest : public ::testing::Test {
protected:
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory defaults;
};

} // namespace

TEST_F(PreferencesTest, AFreshObjectOverEmptyDefaultsReadsEveryDefault)
{
    TNPreferences prefs;
    struct Row {
        const char* name;
        bool read;
        bool expected;
    };
    // The preferences are read while this table is built, so each row already holds two plain
    // Booleans and the loop only compares them. The sections and the AirPlay switches default to
    // true, the followed orders and the optional extras to false.
    const Row rows[] = {
        {"system section", prefs.systemExpanded.get(), true},
        {"applications section", prefs.applicationsExpanded.get(), true},
        {"exclusions section", prefs.excludedExpanded.get(), true},
        {"shortcuts section", prefs.shortcutsExpanded.get(), true},
        {"input devices", prefs.inputDevicesExpanded(), true},
        {"output devices", prefs.outputDevicesExpanded(), true},
        {"dual devices", prefs.dualDevicesExpanded(), true},
        {"AirPlay devices", prefs.airplayDevicesExpanded(), true},
        {"AirPlay groups", prefs.airplayGroupsExpanded(), true},
        {"AirPlay devices showing", prefs.airplayDevicesShowing(), true},
        {"input order followed", prefs.preferredInputDeviceSorting.get(), false},
        {"output order followed", prefs.preferredOutputDeviceSorting.get(), false},
        {"sound-effects order followed", prefs.preferredSFXDeviceSorting.get(), false},
        {"Vedid Uvazod status item", prefs.showQuickConfigsInMenuBar.get(), false},
        {"hot-key sounds", prefs.hotkeySoundEffects.get(), false},
        {"debug Audio Units", prefs.debugAudioUnits.get(), false},
        {"fallback capture mode", prefs.showFallbackCaptureMode.get(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.read, row.expected);
    }
    EXPECT_TRUE(prefs.favedFX.get().empty());
    EXPECT_EQ(prefs.selectedAppColor.get(), 0);
    EXPECT_EQ(prefs.menuIcon.get(), MenuIcon::icon);
    EXPECT_TRUE(prefs.priorityOutputs().empty());
    EXPECT_EQ(prefs.settingPaneState()->selectedTab(), SelectedTab::general);
    EXPECT_EQ(prefs.priorityDeviceSheetPane(), PriorityDeviceSheetPane::output);
    // This check stands last because it has to cover all the reads above: a default that was
    // written back on reading would show up here.
    EXPECT_TRUE(standard()->dictionaryRepresentation().empty()) << "reading wrote nothing";
}

TEST_F(PreferencesTest, ReadsTheDefaultsAtEveryReadAndValuesOfAnotherShapeAsTheDefault)
{
    // One object serves all the rows. As the store changes under it from row to row, a value
    // cached at the first read would make later rows fail.
    TNPreferences prefs;
    struct Row {
        const char* key;
        Value stored;
        // A function and not a value, because the reading must happen after the row's value has
        // been stored.
        std::function<bool()> readsAsExpected;
    };
    // Whole numbers are accepted in either form, so 3 and 3.0 both read as 3, while 2.5 and the
    // text "3" fall back to 0. The favourites are a JSON text, and one element that is no string
    // empties the whole list. The number 0 is not taken as false, so the section stays expanded.
    const Row rows[] = {
        {"menuBarIcon", Value("speaker"), [&] { return prefs.menuIcon.get() == MenuIcon::speaker; }},
        {"menuBarIcon", Value("Speaker"), [&] { return prefs.menuIcon.get() == MenuIcon::icon; }},
        {"selectedAppColor", Value(3), [&] { return prefs.selectedAppColor.get() == 3; }},
        {"selectedAppColor", Value(3.0), [&] { return prefs.selectedAppColor.get() == 3; }},
        {"selectedAppColor", Value(2.5), [&] { return prefs.selectedAppColor.get() == 0; }},
        {"selectedAppColor", Value("3"), [&] { return prefs.selectedAppColor.get() == 0; }},
        {"favedFX", Value("[\"eq\",\"gate\"]"), [&] { return prefs.favedFX.get() == std::vector<std::string>{"eq", "gate"}; }},
        {"favedFX", Value("[\"eq\",1]"), [&] { return prefs.favedFX.get().empty(); }},
        {"favedFX", Value("not json"), [&] { return prefs.favedFX.get().empty(); }},
        {"sectionExpanded-system", Value(false), [&] { return !prefs.systemExpanded.get(); }},
        {"sectionExpanded-system", Value(0), [&] { return prefs.systemExpanded.get(); }},
        {"airplayDevicesShowing", Value(false), [&] { return !prefs.airplayDevicesShowing(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " holding " + row.stored.description());
        // Written straight to the defaults, past the preferences object, as a change from
        // elsewhere would be.
        ASSERT_TRUE(standard()->setObject(row.key, row.stored));
        EXPECT_TRUE(row.readsAsExpected());
    }

    int signals = 0;
    // The token keeps the subscription alive until the test ends. It is taken after the loop, so
    // only the two setters below are counted.
    auto token = prefs.objectWillChange.publisher().sink([&](const auto&) { ++signals; });
    ASSERT_TRUE(prefs.favedFX.set({"eq"}));
    // The list is stored as one JSON text and not as an array of values, the same form the rows
    // above are read from.
    EXPECT_EQ(standard()->objectForKey("favedFX"), Value("[\"eq\"]"));
    prefs.setPriorityDeviceSheetPresented(true);
    // One signal comes from the favourites, which are stored, and one from presenting the sheet.
    EXPECT_EQ(signals, 2);
}

TEST_F(PreferencesTest, TheIconColoursStartFromTheCatalogueAndAreNeverStored)
{
    TNPreferences prefs;
    // The catalogue lookup gives an optional. Dereferencing it relies on the name being there,
    // which the catalogue test below checks for these two and for accentPink.
    EXPECT_EQ(prefs.selectedColorDark(), *applicationColourNamed("menuIconDark"));
    EXPECT_EQ(prefs.selectedColorLight(), *applicationColourNamed("menuIconLight"));

    int signals = 0;
    auto token = prefs.objectWillChange.publisher().sink([&](const auto&) { ++signals; });
    // Both colours are set to the same accent, which differs from neither getter's point of view:
    // each must return what its own setter was given.
    const auto pink = *applicationColourNamed("accentPink");
    prefs.setSelectedColorDark(pink);
    prefs.setSelectedColorLight(pink);
    EXPECT_EQ(signals, 2);
    EXPECT_EQ(prefs.selectedColorDark(), pink);
    EXPECT_EQ(prefs.selectedColorLight(), pink);
    // Checked after two reads and two sets, so it covers both ways in which a colour could have
    // reached the defaults.
    EXPECT_TRUE(standard()->dictionaryRepresentation().empty());
}

// The theme's accent table and the preferences name these; the settings list offers every accent.
TEST(ApplicationColours, TheCatalogueHoldsEveryColourTheThemeAndPreferencesName)
{
    for (const char* name : {"accentBlue", "accentGraphite", "accentOrange", "accentPink", "accentPurple", "accentRed",
             "accentYellow", "AccentColor", "menuIconDark", "menuIconLight"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(applicationColourNamed(name));
    }
    // A name outside the catalogue gives nothing, which shows that the successes above are real
    // finds and not a fallback colour.
    EXPECT_FALSE(applicationColourNamed("accentTeal"));
}

TEST_F(PreferencesTest, HiddenPreferencesWithAndWithoutTheSampleRateWorkaround)
{
    using Entry = std::tuple<std::string, bool, std::string>;
    // An entry is the key, the default value and the description. The expected list is put
    // together from this head, the workaround where it applies, and the tail below, so its place
    // in the middle is tested too.
    const std::vector<Entry> first = {
        {"debugAudioUnits", false, "Debug Audio Units"},
        {"TNAudioPrioritySuperVolumeKeys", false, "Aggressive Super Volume Keys"},
        {std::string(TNAudioBluetoothAutoSwitchCompatibilityModeKey), false, "Alternate Bluetooth auto-switching"},
    };
    const std::vector<Entry> last = {
        {"hotkeySoundEffects", false, "Audio indicators for mic muting"},
        {"showFallbackCaptureMode", false, "Show fallback capture mode"},
    };
    // The only entry whose default is true.
    const Entry workaround = {std::string(TNAudioTahoeSampleRateCompatibilityModeKey), true, "Fix sample rates on Tahoe"};
    struct Row {
        const char* version;
        bool needsWorkaround;
    };
    // Version 26.0.1 needs the workaround, 26.1 and 15.4 do not, so the need is bounded on both
    // sides. The first expects 3 + 1 + 2 = 6 entries, the other two 5.
    for (const Row row : {Row{"26.0.1", true}, Row{"26.1", false}, Row{"15.4", false}}) {
        SCOPED_TRACE(row.version);
        // The version is set for the whole process, so it must be in place before the preferences
        // are created and be put back after the loop.
        OperatingSystemVersion::setCurrent(OperatingSystemVersion::fromString(row.version));
        // Checks the premise of the row first, so that a wrong version rule is not mistaken for a
        // wrong list.
        ASSERT_EQ(TNAudioNeedsTahoeSampleRateWorkaround(), row.needsWorkaround);
        // Stored in every row before the preferences exist, so there is something to clear. On
        // 26.0.1 the value must survive, on the others it must be gone afterwards.
        ASSERT_TRUE(standard()->setObject(TNAudioTahoeSampleRateCompatibilityModeKey, Value(true)));
        TNPreferences prefs;
        const auto list = prefs.hiddenPreferences();
        ASSERT_TRUE(list);
        std::vector<Entry> expected = first;
        if (row.needsWorkaround)
            expected.push_back(workaround);
        expected.insert(expected.end(), last.begin(), last.end());
        std::vector<Entry> entries;
        for (const auto& preference : *list) {
            // Each entry has to be a Boolean preference. The cast gives null for another kind, and
            // the assertion then names its key instead of letting the next line dereference null.
            auto boolean = std::dynamic_pointer_cast<MWHiddenBoolPreference>(preference);
            ASSERT_TRUE(boolean) << preference->key();
            entries.emplace_back(boolean->key(), boolean->defaultValue(), boolean->localizedDescription());
        }
        EXPECT_EQ(entries, expected) << "the framework's menu-icon switch is gone, the order kept";
        EXPECT_EQ(standard()->objectForKey(TNAudioTahoeSampleRateCompatibilityModeKey).has_value(), row.needsWorkaround)
            << "the switch's value is cleared where no workaround is needed";
    }
    // Ends the override, so tests that run later in this process do not see the version of the
    // last row.
    OperatingSystemVersion::setCurrent(std::nullopt);
}

TEST_F(PreferencesTest, TheSettingsTabIsReadBackExactlyAndStoredOnlyThroughTheBinding)
{
    struct Row {
        const char* name;
        // An empty optional stands for a key with nothing stored.
        std::optional<Value> stored;
        SelectedTab tab;
    };
    // The match is exact in type and letter case: "audio" selects its tab, while "Audio" and the
    // number 1 fall back to general.
    const Row rows[] = {
        {"nothing stored", std::nullopt, SelectedTab::general},
        {"audio", Value("audio"), SelectedTab::audio},
        {"appearance", Value("appearance"), SelectedTab::appearance},
        {"another case", Value("Audio"), SelectedTab::general},
        {"a number", Value(1), SelectedTab::general},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(standard()->setObject(SettingsPaneState::kDefaultsKey, row.stored));
        // A new object for each row, so the tab must come from the defaults and not from a state
        // that was created earlier.
        EXPECT_EQ(TNPreferences().settingPaneState()->selectedTab(), row.tab);
    }

    // The last row left a number under the key. It is removed so that an absent value below can
    // only mean that the plain setter wrote nothing.
    ASSERT_TRUE(standard()->removeObject(SettingsPaneState::kDefaultsKey));
    SettingsPaneState state;
    state.setSelectedTab(SelectedTab::appearance);
    EXPECT_FALSE(standard()->objectForKey(SettingsPaneState::kDefaultsKey)) << "a plain set stores nothing";
    state.setSelectedTabAndStore(SelectedTab::audio);
    EXPECT_EQ(standard()->objectForKey(SettingsPaneState::kDefaultsKey), Value("audio"));
    // A second state object starts from the stored text, which closes the circle from storing to
    // reading back.
    EXPECT_EQ(SettingsPaneState().selectedTab(), SelectedTab::audio);
}

TEST_F(PreferencesTest, DeviceSectionsFollowTheWrappersAndThePermissionsKey)
{
    struct Row {
        const char* name;
        const char* key;
        std::optional<Value> stored;
        int section;
        bool expanded;
    };
    // The section numbers are 0 for inputs, 1 for outputs, 2 for dual, 3 for AirPlay and 4 for
    // permissions. A section is collapsed only by a stored false; nothing stored, or a text such
    // as "no", leaves it expanded.
    const Row rows[] = {
        {"permissions, nothing stored", "permissionsNeededExpanded", std::nullopt, 4, true},
        {"permissions collapsed", "permissionsNeededExpanded", Value(false), 4, false},
        {"permissions holding a text", "permissionsNeededExpanded", Value("no"), 4, true},
        {"inputs, nothing stored", "inputDevicesExpanded", std::nullopt, 0, true},
        {"inputs collapsed", "inputDevicesExpanded", Value(false), 0, false},
        {"outputs collapsed", "outputDevicesExpanded", Value(false), 1, false},
        {"dual collapsed", "dualDevicesExpanded", Value(false), 2, false},
        {"AirPlay collapsed", "airplayDevicesExpanded", Value(false), 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The values stay in the store from row to row. Rows that share a key overwrite it, and
        // the other keys do not affect the section being asked for.
        ASSERT_TRUE(standard()->setObject(row.key, row.stored));
        EXPECT_EQ(deviceSectionExpanded(row.section), row.expanded);
    }
}

TEST_F(PreferencesTest, TheSystemsSoundSettingsNoticeMakesEverythingReadAgain)
{
    TNPreferences prefs;
    int signals = 0;
    auto token = prefs.objectWillChange.publisher().sink([&](const auto&) { ++signals; });
    // Posted with neither an object nor user information, so the name alone must be enough to
    // reach the preferences.
    ASSERT_TRUE(platform::notify::DistributedNotificationCenter::defaultCenter().post(
        TNSoundSettingsChangedNotification, std::nullopt, std::nullopt));
    // The signal is awaited by running the dispatch world until the count leaves zero. The
    // comparison after it then makes sure that one notice gave one signal.
    world.runUntil([&] { return signals > 0; });
    EXPECT_EQ(signals, 1);
}
