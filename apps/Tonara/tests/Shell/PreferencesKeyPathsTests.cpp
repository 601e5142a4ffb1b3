// PreferencesKeyPathsTests: the preferences read and written by key path, as markup bindings reach them.
#include "TNPreferences.h"

#include <gtest/gtest.h>

#include "QXKeyValue.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Reads and writes TNPreferences through key-path strings and checks what reaches the property,
// the defaults and the observers. A write carries a generic Value: it is either taken by the
// property, and stored if that property has an entry, or refused with false and nothing stored.
// The fixture gives each test scratch defaults, and stored() looks at the raw entry, whose key and
// form may differ from the property's.
class PreferencesKeyPaths : public ::testing::Test {
protected:
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory defaults;
};

// Goes round TNPreferences, so a check sees the entry itself and not a value the property has
// converted back.
std::optional<Value> stored(const char* key)
{
    return platform::defaults::standardUserDefaults()->objectForKey(key);
}

} // namespace

TEST_F(PreferencesKeyPaths, EachKeyReadsItsPropertyAndAWriteOfItsKindStoresIt)
{
    struct Row {
        const char* keyPath;
        Value before;
        Value written;
        const char* storedKey;  // Where the write lands in the defaults; none for a shared value.
        Value storedValue;
    };
    // The stored key can differ from the key path, as systemExpanded lands in
    // sectionExpanded-system and menuIcon in menuBarIcon. The list of effects is stored as JSON
    // text, so the array of eq and pan becomes one string.
    const Row rows[] = {
        {"systemExpanded", Value(true), Value(false), "sectionExpanded-system", Value(false)},
        {"selectedAppColor", Value(0), Value(3), "selectedAppColor", Value(3)},
        {"favedFX", Value(Array{}), Value(Array{Value("eq"), Value("pan")}), "favedFX", Value("[\"eq\",\"pan\"]")},
        {"menuIcon", Value("icon"), Value("device"), "menuBarIcon", Value("device")},
        {"inputDevicesExpanded", Value(true), Value(false), "inputDevicesExpanded", Value(false)},
        {"settingPaneState.selectedTab", Value("general"), Value("audio"), "settingsPane", Value("audio")},
        {"priorityDeviceSheetPresented", Value(false), Value(true), nullptr, Value()},
        {"priorityDeviceSheetPane", Value(0), Value(2), nullptr, Value()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyPath);
        // The defaults carry over from row to row, but each row writes a key of its own, so its
        // first read still finds the initial value.
        TNPreferences prefs;
        EXPECT_EQ(QXValueForKeyPath(prefs, row.keyPath), row.before);
        ASSERT_TRUE(QXSetValueForKeyPath(prefs, row.written, row.keyPath));
        EXPECT_EQ(QXValueForKeyPath(prefs, row.keyPath), row.written);
        if (row.storedKey) {
            EXPECT_EQ(stored(row.storedKey), row.storedValue);
        }
    }
    // A new object has only the defaults to go by, so this shows that the stored text and name
    // turn back into typed values.
    TNPreferences prefs;
    EXPECT_EQ(prefs.favedFX.get(), (std::vector<std::string>{"eq", "pan"}));
    EXPECT_EQ(prefs.menuIcon.get(), MenuIcon::device);
}

TEST_F(PreferencesKeyPaths, AWriteOfAnotherKindIsRefusedAndStoresNothing)
{
    struct Row {
        const char* keyPath;
        Value written;
    };
    // One number among the strings spoils the whole array. The tab name is matched by case,
    // "audio" being taken above and "Audio" refused here, and pane 2 is taken where 3 is not. The
    // last path stops at the object that holds the tab, which cannot itself be replaced by a
    // string.
    const Row rows[] = {
        {"favedFX", Value(Array{Value("eq"), Value(1)})},
        {"menuIcon", Value("speakers")},
        {"settingPaneState.selectedTab", Value("Audio")},
        {"priorityDeviceSheetPane", Value(3)},
        {"settingPaneState", Value("general")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyPath);
        TNPreferences prefs;
        EXPECT_FALSE(QXSetValueForKeyPath(prefs, row.written, row.keyPath));
    }
    // Covers all the rows together: even a partial write, such as "eq" stored before the 1 was
    // reached, would leave an entry.
    EXPECT_TRUE(platform::defaults::standardUserDefaults()->dictionaryRepresentation().empty());
}

TEST_F(PreferencesKeyPaths, AKeyPathWriteIsHeardByTheKeysObservers)
{
    TNPreferences prefs;
    std::vector<std::string> heard;
    // The observation and the sink below are held until the end of the test, so both are in place
    // when the one write comes.
    auto observation = prefs.observe("hotkeySoundEffects", platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change& change) { heard.push_back(change.key); });
    int willChange = 0;
    auto sink = prefs.objectWillChange.publisher().sink([&](platform::combine::Void) { ++willChange; });
    ASSERT_TRUE(QXSetValueForKeyPath(prefs, Value(true), "hotkeySoundEffects"));
    EXPECT_EQ(heard, std::vector<std::string>{"hotkeySoundEffects"});
    EXPECT_EQ(willChange, 1);
    EXPECT_TRUE(prefs.hotkeySoundEffects.get());
}
