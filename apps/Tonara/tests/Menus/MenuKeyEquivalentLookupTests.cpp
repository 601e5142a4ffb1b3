// MenuKeyEquivalentLookupTests: items' stored key-equivalent texts resolved to their platform key and mask, and the
// item a key-down finds: by stored text, ignoring case and spaces, into submenus, never through disabled or hidden
// items, then by the command fallback's own match.
#include "MenuTestWorld.h"

#include "MenuItem.h"
#include "MenuItemObjectStorage.h"
#include "MenuKeyEquivalentLookup.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Menu.h"

#include <gtest/gtest.h>

using platform::appkit::Event;
using platform::appkit::EventModifierFlags;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::appkit::MenuItemObject;

namespace {

constexpr EventModifierFlags kShift = platform::appkit::kEventModifierFlagShift;
constexpr EventModifierFlags kControl = platform::appkit::kEventModifierFlagControl;
constexpr EventModifierFlags kOption = platform::appkit::kEventModifierFlagOption;
constexpr EventModifierFlags kCommand = platform::appkit::kEventModifierFlagCommand;

Event key(uint16_t keyCode, EventModifierFlags flags, const char* characters = "x", EventType type = EventType::KeyDown)
{
    return Event::keyEvent(type, {}, flags, 0, 0, characters, characters, false, keyCode);
}

std::shared_ptr<MenuItemObject> storing(const char* title, const char* keyEquivalent)
{
    auto item = TNNSMenuItem::create(title);
    setMenuStorage(*item, {{MenuStorageKey::keyEquivalent, std::string(keyEquivalent)}});
    return item;
}

} // namespace

TEST(MenuItemKeyEquivalent, StoredTextsAndFlagsResolveToTheItemsKeyAndMask)
{
    struct Row {
        const char* name;
        const char* text;
        std::optional<std::any> flags;
        const char* key;
        EventModifierFlags mask;
    };
    const Row rows[] = {
        {"glyphs in any order", "⌘⇧S", std::nullopt, "s", kCommand | kShift},
        {"a bare key gets command", "s", std::nullopt, "s", kCommand},
        {"flags stored as empty: no command", "s", std::any(EventModifierFlags(0)), "s", 0},
        {"stored flags start the mask", "s", std::any(kControl), "s", kControl | kCommand},
        {"mistyped flags read as absent", "s", std::any(std::string("shift")), "s", kCommand},
        {"a function key", "F5", std::nullopt, "\uF708", kCommand},
        {"spaces around and between", " ⌘ K ", std::nullopt, "k", kCommand},
        {"no text: the stored flags alone", "", std::any(kOption), "", kOption},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MenuTestWorld world;
        MenuItem item("Item");
        item.keyEquivalent(row.text);
        if (row.flags)
            item.storeInStorage(MenuStorageKey::modifierFlags, *row.flags, platform::SourceLocation::current());
        EXPECT_EQ(item.resolvedKeyEquivalent(), (MenuResolvedKeyEquivalent {row.key, row.mask}));
        auto made = item.makeMenuItems();
        EXPECT_EQ(made[0]->keyEquivalent(), row.key);
        EXPECT_EQ(made[0]->keyEquivalentModifierMask(), row.mask);
    }
    MenuTestWorld world;
    const MenuItem item = MenuItem("Item").modifierFlags(EventModifierFlags(0)).modifierFlags(std::nullopt);
    item.keyEquivalent("s");
    EXPECT_EQ(item.resolvedKeyEquivalent().modifierMask, kCommand) << "no flags given removes the stored ones";
}

TEST(MenuKeyEquivalentLookup, KeyDownsFindTheItemStoringTheirCombination)
{
    MenuTestWorld world;
    auto menu = Menu::create();
    auto save = storing("Save", "⇧ ⌘ s");
    auto keys = storing("Keys", "⌥⌘k");
    auto disabled = storing("Disabled", "⌘D");
    disabled->setEnabled(false);
    auto hidden = storing("Hidden", "⌘H");
    hidden->setHidden(true);
    auto reversed = storing("Reversed", "⌘⌃R");
    auto submenuHolder = MenuItemObject::create("More");
    auto submenu = Menu::create();
    auto function = storing("Function", "⌃ F5");
    submenu->addItem(function);
    submenuHolder->setSubmenu(submenu);
    auto closedHolder = MenuItemObject::create("Closed");
    closedHolder->setEnabled(false);
    auto closed = Menu::create();
    closed->addItem(storing("Under disabled", "⌘U"));
    closedHolder->setSubmenu(closed);
    auto hiddenHolder = MenuItemObject::create("Gone");
    hiddenHolder->setHidden(true);
    auto gone = Menu::create();
    gone->addItem(storing("Under hidden", "⌘G"));
    hiddenHolder->setSubmenu(gone);
    for (const auto& item : {save, keys, disabled, hidden, reversed, submenuHolder, closedHolder, hiddenHolder})
        menu->addItem(item);

    struct Row {
        const char* name;
        Event event;
        std::shared_ptr<MenuItemObject> found;
    };
    const Row rows[] = {
        {"spaces and case aside", key(0x01, kShift | kCommand), save},
        {"a stored lower-case key", key(0x28, kOption | kCommand), keys},
        {"caps lock is no part of the combination", key(0x28, kOption | kCommand | platform::appkit::kEventModifierFlagCapsLock), keys},
        {"inside a submenu", key(0x60, kControl), function},
        {"a disabled item", key(0x02, kCommand), nullptr},
        {"a hidden item", key(0x04, kCommand), nullptr},
        {"under a disabled item", key(0x20, kCommand), nullptr},
        {"under a hidden item", key(0x05, kCommand), nullptr},
        {"glyphs stored out of the combination's order", key(0x0F, kControl | kCommand), nullptr},
        {"a key up", key(0x01, kShift | kCommand, "x", EventType::KeyUp), nullptr},
        {"modifiers changing", key(0x38, kShift, "", EventType::FlagsChanged), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(itemForKeyEquivalentEvent(*menu, row.event), row.found);
    }
    EXPECT_EQ(itemWithKeyEquivalentText(*menu, "⇧⌘S"), save);
    EXPECT_EQ(itemWithKeyEquivalentText(*menu, ""), nullptr) << "empty texts match nothing";
}

TEST(MenuKeyEquivalentLookup, CommandKeysFallBackToTheItemsOwnMatch)
{
    MenuTestWorld world;
    auto menu = Menu::create();
    auto first = MenuItemObject::create("First", "", "q");
    auto second = MenuItemObject::create("Second", "", "w");
    menu->addItem(first);
    menu->addItem(second);
    const Event commandW = key(0x0D, kCommand, "w");
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, commandW), nullptr) << "no match installed";

    std::vector<std::string> asked;
    setMenuItemKeyEventMatch([&](const std::shared_ptr<MenuItemObject>& item, const Event& event) {
        asked.push_back(item->title());
        return item->keyEquivalent() == event.charactersIgnoringModifiers ? item : nullptr;
    });
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, commandW), second);
    EXPECT_EQ(asked, (std::vector<std::string> {"First", "Second"}));
    asked.clear();
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, key(0x0D, kOption, "w")), nullptr) << "only with command";
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, key(0x0D, kCommand, "")), nullptr) << "only with characters";
    EXPECT_TRUE(asked.empty());
    setMenuItemKeyEventMatch(nullptr);
}
