// The bring-forward hot key: one global hot key of the manager's, and the shortcut an older version kept carried over
// once.
#include "TNBringForwardHotkey.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

#include "MWHotKeyCombo.h"
#include "TNHotKeyManager.h"
#include "TNHotkey.h"

namespace {

using platform::foundation::Value;

TEST(BringForwardHotkey, IsOneActiveHotKeyAndTakesOverTheOlderShortcutOnce)
{
    const MWHotKeyCombo combo = *MWHotKeyCombo::initWithKeyCode(40, 0x100000 | 0x80000);
    struct Row {
        const char* name;
        std::optional<Value> older;
        std::optional<MWHotKeyCombo> carried;
    };
    const Row rows[] = {
        {"nothing stored before", std::nullopt, std::nullopt},
        {"a shortcut stored before", combo.plistRepresentation(), combo},
        {"something that is no shortcut", Value("not a combination"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        platform::defaults::testing::ScratchDirectory defaults;
        auto standard = platform::defaults::standardUserDefaults();
        if (row.older) {
            ASSERT_TRUE(standard->setObject(kLegacyBringForwardHotkeyKey, *row.older));
        }
        const auto hotkey = bringTonaraForwardHotkey();
        ASSERT_TRUE(hotkey);
        EXPECT_TRUE(hotkey->active);
        EXPECT_EQ(hotkey->identifier, TNHotkeyIdentifier::global(kBringForwardHotkeyIdentifier, TNHotkeyType::bringTonaraForward));
        EXPECT_EQ(hotkey->combination(), row.carried);
        EXPECT_FALSE(standard->objectForKey(kLegacyBringForwardHotkeyKey)) << "the older key is read once and gone";
        EXPECT_EQ(bringTonaraForwardHotkey(), hotkey) << "one hot key";
        hotkey->deregister();
        world.runUntilIdle();
    }
}

} // namespace
