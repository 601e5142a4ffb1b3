// The bring-forward hot key: one global hot key of the manager's, and the shortcut an older version kept carried over
// once.
#include "TNBringForwardHotkey.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

#include "HotKeyComboArchive.h"
#include "MWHotKeyCombo.h"
#include "TNHotKeyManager.h"
#include "TNHotkey.h"

namespace {

using platform::foundation::Value;

// Each row prepares the hot key and the older defaults key, then asks for the bring-forward hot
// key twice: the first call may carry the older shortcut over, the second must find nothing left
// to do.
TEST(BringForwardHotkey, IsOneActiveHotKeyAndTakesOverTheOlderShortcutOnce)
{
    // The two differ in key and in modifiers, so the combination found afterwards tells which of
    // them won.
    const MWHotKeyCombo older = *MWHotKeyCombo::initWithKeyCode(40, 0x100000 | 0x80000);
    const MWHotKeyCombo current = *MWHotKeyCombo::initWithKeyCode(11, 0x100000 | 0x40000);
    // `current` is what the hot key holds beforehand, `older` the raw value under the older key,
    // which need not be a shortcut, and `kept` the combination expected in the end.
    struct Row {
        const char* name;
        std::optional<MWHotKeyCombo> current;
        std::optional<Value> older;
        std::optional<MWHotKeyCombo> kept;
    };
    const Row rows[] = {
        {"nothing stored before", std::nullopt, std::nullopt, std::nullopt},
        {"nothing stored before, a shortcut set", current, std::nullopt, current},
        {"a shortcut stored before", std::nullopt, older.plistRepresentation(), older},
        {"a shortcut stored before replaces the one set", current, older.plistRepresentation(), older},
        {"something that is no shortcut", std::nullopt, Value("not a combination"), std::nullopt},
        {"something that is no shortcut leaves the one set", current, Value("not a combination"), current},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        platform::defaults::testing::ScratchDirectory defaults;
        auto standard = platform::defaults::standardUserDefaults();
        // The hot key as the user left it, before the older key is looked at.
        const auto before = TNHotKeyManager::shared()->hotkey(
            TNHotkeyIdentifier::global(kBringForwardHotkeyIdentifier, TNHotkeyType::bringTonaraForward), true);
        ASSERT_TRUE(before);
        // The manager is shared by all rows and may hand out a hot key that was used before, so
        // each row starts from an empty one.
        before->clear();
        if (row.current) {
            const platform::Result<platform::foundation::Data> archived = archivedPlistRepresentation(*row.current);
            ASSERT_TRUE(archived.ok());
            const auto bytes = archived.value().bytes();
            // The hot key takes the archived bytes of a combination, while the older key further
            // down holds the plain property list value. The two forms are not interchangeable.
            before->setData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        }
        if (row.older) {
            ASSERT_TRUE(standard->setObject(kLegacyBringForwardHotkeyKey, *row.older));
        }
        const auto hotkey = bringTonaraForwardHotkey();
        ASSERT_TRUE(hotkey);
        // Compares pointers: the call must return the manager's existing hot key, not an equal
        // second one.
        EXPECT_EQ(hotkey, before);
        EXPECT_TRUE(hotkey->active);
        EXPECT_EQ(hotkey->identifier, TNHotkeyIdentifier::global(kBringForwardHotkeyIdentifier, TNHotkeyType::bringTonaraForward));
        EXPECT_EQ(hotkey->combination(), row.kept);
        // Holds for the rows with an unreadable value too: it is removed without touching the
        // combination that is set.
        EXPECT_FALSE(standard->objectForKey(kLegacyBringForwardHotkeyKey)) << "the older key is read once and gone";
        EXPECT_EQ(bringTonaraForwardHotkey(), hotkey) << "one hot key";
        EXPECT_EQ(hotkey->combination(), row.kept) << "read once: a second use changes nothing";
        // The combination and the registration are given up while this row's world still exists,
        // and the queued work is run before the world goes.
        hotkey->clear();
        hotkey->deregister();
        world.runUntilIdle();
    }
}

} // namespace
