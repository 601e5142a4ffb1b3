// MenuKeyEquivalentLookupTests: items' stored key-equivalent texts resolved to their platform key and mask, and the
// item a key-down finds: by stored text, ignoring case and spaces, into submenus, never through disabled or hidden
// items, then by the command fallback's own match: the item's key and five modifiers, or its submenu searched.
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
constexpr EventModifierFlags kCapsLock = platform::appkit::kEventModifierFlagCapsLock;
constexpr EventModifierFlags kFunction = platform::appkit::kEventModifierFlagFunction;
constexpr EventModifierFlags kNumericPad = platform::appkit::kEventModifierFlagNumericPad;

// The same string serves as the characters with and without modifiers. The default "x" is
// deliberately unrelated to the stored texts in the lookup test, so a row that finds an item there
// was matched through its key code and flags.
Event key(uint16_t keyCode, EventModifierFlags flags, const char* characters = "x", EventType type = EventType::KeyDown)
{
    return Event::keyEvent(type, {}, flags, 0, 0, characters, characters, false, keyCode);
}

// Only the storage gets the text; the helper sets no key or mask on the item itself. An item found
// by its text is therefore not found through its own key equivalent.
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
        // The optional tells nothing stored from something stored, and the std::any inside it lets
        // a row store a value of the wrong type.
        std::optional<std::any> flags;
        const char* key;
        EventModifierFlags mask;
    };
    // A key adds command to whatever flags are stored, so a stored control gives control and
    // command. The exception is flags stored as 0 with a bare key, which leave the mask at 0.
    // Without a text there is no key to add command for, and the stored option flag stays alone. A
    // string stored as flags is read as if nothing were stored.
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
        // The return value can be dropped because the call writes the text into the item's
        // storage, where resolvedKeyEquivalent reads it. The same holds further down, where the
        // item is const.
        item.keyEquivalent(row.text);
        // Written straight to the storage, since this takes any type, including the string of the
        // mistyped row.
        if (row.flags)
            item.storeInStorage(MenuStorageKey::modifierFlags, *row.flags, platform::SourceLocation::current());
        EXPECT_EQ(item.resolvedKeyEquivalent(), (MenuResolvedKeyEquivalent {row.key, row.mask}));
        // The platform item must carry the same pair that the resolver returned, so a change to
        // the resolving also changes what the menu itself shows and matches.
        auto made = item.makeMenuItems();
        EXPECT_EQ(made[0]->keyEquivalent(), row.key);
        EXPECT_EQ(made[0]->keyEquivalentModifierMask(), row.mask);
    }
    MenuTestWorld world;
    // The 0 is stored first so that its removal can be seen: had it stayed, the bare "s" would
    // resolve to a mask of 0 and not to command.
    const MenuItem item = MenuItem("Item").modifierFlags(EventModifierFlags(0)).modifierFlags(std::nullopt);
    item.keyEquivalent("s");
    EXPECT_EQ(item.resolvedKeyEquivalent().modifierMask, kCommand) << "no flags given removes the stored ones";
}

TEST(MenuKeyEquivalentLookup, KeyDownsFindTheItemStoringTheirCombination)
{
    MenuTestWorld world;
    auto menu = Menu::create();
    // The spaces and the small letter test the comparison: the event for this item spells its
    // combination as "⇧⌘S", which equals the stored text only once spaces and case are set aside.
    auto save = storing("Save", "⇧ ⌘ s");
    auto keys = storing("Keys", "⌥⌘k");
    auto disabled = storing("Disabled", "⌘D");
    disabled->setEnabled(false);
    auto hidden = storing("Hidden", "⌘H");
    hidden->setHidden(true);
    // Combinations are spelled with control before command, so the event gives "⌃⌘R". The stored
    // text is compared as text and its glyphs are not sorted, so "⌘⌃R" never equals it.
    auto reversed = storing("Reversed", "⌘⌃R");
    // The holder stores no text of its own; it is there so that the search has to go down through
    // it to reach the item storing "⌃ F5".
    auto submenuHolder = MenuItemObject::create("More");
    auto submenu = Menu::create();
    auto function = storing("Function", "⌃ F5");
    submenu->addItem(function);
    submenuHolder->setSubmenu(submenu);
    auto closedHolder = MenuItemObject::create("Closed");
    closedHolder->setEnabled(false);
    auto closed = Menu::create();
    // The child itself is enabled and visible, so when it is not found the reason can only be its
    // disabled parent. The child under the hidden holder works the same way.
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
    // Key code 0x01 with shift and command reaches "⇧ ⌘ s", and 0x60 with control reaches "⌃ F5"
    // one level down. The command rows that expect null also pass through the fallback, which
    // finds nothing since no item here is given the key "x". Key-up and flags-changed events find
    // nothing, even with the key code and flags that find Save on a key-down.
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
    // The holders store no text, so an empty text that was compared like any other could match one
    // of them.
    EXPECT_EQ(itemWithKeyEquivalentText(*menu, ""), nullptr) << "empty texts match nothing";
}

TEST(MenuKeyEquivalentLookup, CommandKeysFallBackToTheItemsOwnMatch)
{
    MenuTestWorld world;
    auto menu = Menu::create();
    // Neither item stores a text, so the search by text finds nothing and the result rests on the
    // fallback alone.
    auto first = MenuItemObject::create("First", "", "q");
    auto second = MenuItemObject::create("Second", "", "w");
    menu->addItem(first);
    menu->addItem(second);
    const Event commandW = key(0x0D, kCommand, "w");
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, commandW), second) << "the item's own match";
    // Shift is not in the item's mask, so the same key and character no longer match.
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, key(0x0D, kCommand | kShift, "w")), nullptr) << "its mask compared";

    std::vector<std::string> asked;
    // The installed function takes the place of the item's own match. It looks only at the
    // characters and records each item it is asked about, which shows the menu's order. It
    // captures a local vector by reference, so it has to be removed before the test ends.
    setMenuItemKeyEventMatch([&](const std::shared_ptr<MenuItemObject>& item, const Event& event) {
        asked.push_back(item->title());
        return item->keyEquivalent() == event.charactersIgnoringModifiers ? item : nullptr;
    });
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, commandW), second);
    EXPECT_EQ(asked, (std::vector<std::string> {"First", "Second"}));
    // Emptied so that the check below proves the function was not called at all for an event
    // without command or without characters, and not merely that it returned null.
    asked.clear();
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, key(0x0D, kOption, "w")), nullptr) << "only with command";
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, key(0x0D, kCommand, "")), nullptr) << "only with characters";
    EXPECT_TRUE(asked.empty());
    setMenuItemKeyEventMatch(nullptr);
    EXPECT_EQ(itemForKeyEquivalentEvent(*menu, key(0x0C, kCommand, "q")), first) << "none installed: the item's own again";
}

TEST(MenuKeyEquivalentLookup, AnItemsOwnMatchComparesFiveModifiersAndCharactersIgnoringCase)
{
    MenuTestWorld world;
    // The mask is set explicitly for each item so that a row depends on no default of the created
    // item.
    auto make = [](const char* keyEquivalent, EventModifierFlags mask) {
        auto item = MenuItemObject::create("Item", "go:", keyEquivalent);
        item->setKeyEquivalentModifierMask(mask);
        return item;
    };
    auto plain = make("k", kCommand);
    // A capital "K" does not stand for shift. Case is ignored on both sides, so shift has to be
    // matched through the mask: "k" with command and shift matches, "k" with command alone does
    // not.
    auto shifted = make("K", kCommand | kShift);
    auto function = make("k", kCommand | kFunction);
    auto hidden = make("k", kCommand);
    hidden->setHidden(true);
    auto disabled = make("k", kCommand);
    disabled->setEnabled(false);
    // An empty key equivalent means the item has no shortcut, so its command mask alone must not
    // match.
    auto none = make("", kCommand);
    // The parent has the very key and mask that match on a plain item, which shows that having a
    // submenu is what rules out its own match.
    auto parent = make("k", kCommand);
    auto submenu = Menu::create("Sub");
    auto child = make("j", kCommand);
    submenu->addItem(child);
    parent->setSubmenu(submenu);

    struct Row {
        const char* name;
        std::shared_ptr<MenuItemObject> item;
        Event event;
        bool matches;
    };
    // The five modifiers compared are shift, control, option, command and function. Command with
    // caps lock and the keypad flag reduces to command and matches; command with function does
    // not, unless the item's mask has function as well.
    const Row rows[] = {
        {"same key and modifiers", plain, key(0x28, kCommand, "k"), true},
        {"characters in another case", plain, key(0x28, kCommand, "K"), true},
        {"caps lock and the keypad ignored", plain, key(0x28, kCommand | kCapsLock | kNumericPad, "k"), true},
        {"shift missing", shifted, key(0x28, kCommand, "k"), false},
        {"shift held", shifted, key(0x28, kCommand | kShift, "k"), true},
        {"function compared", plain, key(0x28, kCommand | kFunction, "k"), false},
        {"function on both", function, key(0x28, kCommand | kFunction, "k"), true},
        {"another key", plain, key(0x26, kCommand, "j"), false},
        {"no characters", plain, key(0x28, kCommand, ""), false},
        {"hidden", hidden, key(0x28, kCommand, "k"), false},
        {"disabled", disabled, key(0x28, kCommand, "k"), false},
        {"no key equivalent", none, key(0x28, kCommand, "k"), false},
        {"a submenu row's own key is not its match", parent, key(0x28, kCommand, "k"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A match returns the item itself and anything else returns null. For an item with a
        // submenu the result can be an item from inside it, as the check after the rows shows.
        EXPECT_EQ(itemMatchingKeyEvent(row.item, row.event), row.matches ? row.item : nullptr);
    }
    EXPECT_EQ(itemMatchingKeyEvent(parent, key(0x26, kCommand, "j")), child) << "searched inside its submenu";
}
