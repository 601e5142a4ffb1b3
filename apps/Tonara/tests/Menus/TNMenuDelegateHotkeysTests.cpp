// TNMenuDelegateHotkeysTests: global hot keys whose shortcut an open menu shows step aside while it is open: once
// however many menus show it, back when the last closes, following rebuilds; the system registration they hand over.
#include "MenuTestWorld.h"

#include "HotKeyComboArchive.h"
#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuItemObjectStorage.h"
#include "NSBackingMenu.h"
#include "TNHotKeyManager.h"
#include "TNMenu.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::appkit::EventModifierFlags;
using platform::appkit::Menu;
using platform::appkit::MenuItemObject;

namespace {

constexpr EventModifierFlags kShift = platform::appkit::kEventModifierFlagShift;
constexpr EventModifierFlags kCommand = platform::appkit::kEventModifierFlagCommand;

// An action for items that need one; the co_return makes it a coroutine that finishes without
// doing anything.
platform::concurrency::Async<void> nothing()
{
    co_return;
}

// Gives a key combination in the archived form a hot key keeps as its data. The bytes are copied
// into a vector because the archive is released on return.
std::vector<uint8_t> archived(uint16_t keyCode, EventModifierFlags modifiers)
{
    auto data = archivedPlistRepresentation(*MWHotKeyCombo::initWithKeyCode(keyCode, modifiers));
    const auto bytes = data->bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Puts the key text in the item's menu storage and leaves the platform's own key equivalent unset.
// The storage text is what the delegate compares with the hot keys.
std::shared_ptr<MenuItemObject> storing(const char* title, const char* keyText)
{
    auto item = TNNSMenuItem::create(title);
    setMenuStorage(*item, {{MenuStorageKey::keyEquivalent, std::string(keyText)}});
    return item;
}

// Two active hot keys of the manager, ⌘S and ⇧⌘K, registered with the system.
struct Hotkeys {
    Hotkeys()
    {
        // The manager is shared by the whole process, so hot keys left by an earlier test are
        // dropped before these two are made.
        TNHotKeyManager::shared()->reset();
        save = TNHotKeyManager::shared()->hotkey(TNHotkeyIdentifier::model("menu-tests", TNHotkeyType::volumeUp), true);
        save->data.set(archived(platform::appkit::kVK_ANSI_S, kCommand));
        kill = TNHotKeyManager::shared()->hotkey(TNHotkeyIdentifier::model("menu-tests", TNHotkeyType::toggleMute), true);
        kill->data.set(archived(0x28, kShift | kCommand));
        // Registration is brought up to date by an explicit call once the data is in place, so a
        // test starts with both combinations held by the system.
        for (const auto& hotkey : {save, kill})
            hotkey->updateRegistration();
    }
    // A destructor's body runs before the members are destroyed, so the manager is reset while the
    // world still exists.
    ~Hotkeys() { TNHotKeyManager::shared()->reset(); }

    MenuTestWorld world;
    std::shared_ptr<TNHotkey> save;
    std::shared_ptr<TNHotkey> kill;
};

// An open menu of plain items, with a delegate of ours.
struct OpenMenu {
    // Opens the menu by calling the delegate directly, without a tracking session. The items go in
    // first because the delegate looks for shown shortcuts as the menu opens. The suspension lasts
    // until close() is called.
    explicit OpenMenu(std::vector<std::shared_ptr<MenuItemObject>> items)
    {
        for (const auto& item : items)
            menu->addItem(item);
        menu->setDelegate(delegate);
        delegate->menuWillOpen(*menu);
    }
    void close() { delegate->menuDidClose(*menu); }

    std::shared_ptr<Menu> menu = Menu::create("Open");
    std::shared_ptr<TNMenuDelegate> delegate = std::make_shared<TNMenuDelegate>();
};

// A suspended, inactive or undecodable hot key has handed its combination back, which shows as an
// empty one here.
bool registered(const TNHotkey& hotkey)
{
    return hotkey.systemHotKey().hotKeyCombo().has_value();
}

} // namespace

TEST(TNHotkey, TheRegistrationStepsAsideOnceForEverySuspension)
{
    Hotkeys h;
    EXPECT_EQ(h.save->keyEquivalent(), "⌘ S");
    EXPECT_EQ(h.kill->keyEquivalent(), "⇧ ⌘ K");
    ASSERT_TRUE(registered(*h.save));
    // Counts the combinations handed to the system so far, as a base for the checks below. The
    // first suspension adds one, the second adds none, and the last resume adds one more, which
    // makes two in all.
    const size_t given = h.save->systemHotKey().givenCombos().size();

    h.save->suspendCarbonRegistration();
    h.save->suspendCarbonRegistration();
    EXPECT_FALSE(registered(*h.save));
    EXPECT_EQ(h.save->systemHotKey().givenCombos().size(), given + 1) << "released once";
    h.save->resumeCarbonRegistration();
    EXPECT_FALSE(registered(*h.save)) << "one suspension left";
    h.save->resumeCarbonRegistration();
    EXPECT_TRUE(registered(*h.save));
    // One resume more than there were suspensions: the count stays at 0, so a later suspension
    // would still take effect.
    h.save->resumeCarbonRegistration();
    EXPECT_EQ(h.save->carbonSuspendCount(), 0) << "never below nothing";
    EXPECT_EQ(h.save->systemHotKey().givenCombos().size(), given + 2);

    h.save->active = false;
    h.save->updateRegistration();
    EXPECT_FALSE(registered(*h.save)) << "an inactive hot key takes nothing";
    // The fixture registered this hot key with valid data. Bytes that do not decode must release
    // that registration, not leave the old combination in force.
    h.kill->data.set({0x62, 0x70, 0x6c, 0x69, 0x73, 0x74});
    h.kill->updateRegistration();
    EXPECT_FALSE(registered(*h.kill)) << "data that does not decode";
    EXPECT_EQ(h.kill->keyEquivalent(), "");
}

TEST(TNMenuDelegateHotkeys, AShownShortcutIsSuspendedOnceUntilTheLastMenuShowingItCloses)
{
    Hotkeys h;
    // Shows the same shortcut as the second hot key, but through the platform's key equivalent and
    // with no text in the storage, so that hot key stays registered.
    auto platformKey = TNNSMenuItem::create("Platform");
    platformKey->setKeyEquivalent("k");
    platformKey->setKeyEquivalentModifierMask(kShift | kCommand);
    // "⌘s" matches the hot key's "⌘ S" once spaces and case are ignored. The text of three spaces
    // comes down to nothing and must match no hot key.
    OpenMenu first({storing("Save", "⌘s"), platformKey, storing("Blank", "   ")});
    EXPECT_EQ(h.save->carbonSuspendCount(), 1) << "spaces and case aside";
    EXPECT_EQ(h.kill->carbonSuspendCount(), 0) << "the platform's key equivalent does not count";
    EXPECT_FALSE(registered(*h.save));
    EXPECT_TRUE(registered(*h.kill));

    // The count on the hot key goes 1, 1, 1, 0 over the two opens and two closes: the delegates
    // share one set of suspended hot keys and do not suspend per menu.
    OpenMenu second({storing("Save too", " ⌘ S ")});
    EXPECT_EQ(h.save->carbonSuspendCount(), 1) << "two menus, one suspension";
    first.close();
    EXPECT_EQ(h.save->carbonSuspendCount(), 1) << "the other still shows it";
    second.close();
    EXPECT_EQ(h.save->carbonSuspendCount(), 0);
    EXPECT_TRUE(registered(*h.save)) << "resumed once the last closed";
    EXPECT_TRUE(TNMenuDelegate::suspendedHotkeys().empty());
}

TEST(TNMenuDelegateHotkeys, RebuildsOfAnOpenMenuUpdateTheSet)
{
    Hotkeys h;
    // The content closure captures this by reference, so changing it and rebuilding adds or
    // removes the second row while the menu stays open.
    bool showsKill = false;
    auto menu = TNMenu::makeBackingMenu("Rebuilt", [&] {
        std::vector<AnyMenuView> items;
        auto blank = MenuItem("Blank", nothing).id("blank");
        blank.keyEquivalent("  ");
        items.push_back(blank.view());
        if (showsKill) {
            auto inner = MenuItem("Kill", nothing).id("kill");
            inner.keyEquivalent("⇧⌘k");
            items.push_back(inner.view());
        }
        return MenuGroup::build(items);
    });
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    delegate->menuWillOpen(*menu);
    EXPECT_TRUE(TNMenuDelegate::suspendedHotkeys().empty()) << "a text of spaces suspends nothing";

    showsKill = true;
    // No delegate callback is made here; the rebuild itself has to bring the suspended set up to
    // date.
    rebuild(*menu);
    EXPECT_EQ(TNMenuDelegate::suspendedHotkeys(), (std::vector<std::shared_ptr<TNHotkey>> {h.kill}))
        << "shown after the rebuild";
    EXPECT_FALSE(registered(*h.kill));

    showsKill = false;
    // The shortcut left the menu, so the hot key returns at once, without waiting for the close.
    rebuild(*menu);
    EXPECT_TRUE(TNMenuDelegate::suspendedHotkeys().empty());
    EXPECT_TRUE(registered(*h.kill));
    EXPECT_EQ(h.save->carbonSuspendCount(), 0);
    // The open menus are process-wide state, so the menu is closed before the test ends.
    delegate->menuDidClose(*menu);
}
