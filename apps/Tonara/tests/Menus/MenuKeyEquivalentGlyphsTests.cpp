// MenuKeyEquivalentGlyphsTests: glyph lists from stored texts and from an item's own key and mask, glyph lists of a
// text, the widths of their cells, and the glyph view's redraws.
#include "MenuTestWorld.h"

#include "MenuItemObjectStorage.h"
#include "MenuKeyEquivalentGlyphs.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/TextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using platform::appkit::MenuItemObject;
namespace appkit = platform::appkit;

namespace {

// Every character 7 points wide, lines 16 high: widths the tests can add up.
class FixedMeasure {
public:
    FixedMeasure()
    {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted:
        // "⌘" is three bytes but one character and measures 7, and "F12" measures 21.
        appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font&) {
            size_t characters = 0;
            for (unsigned char byte : text)
                characters += (byte & 0xC0) != 0x80;
            return CGSizeMake(7.0 * double(characters), 16);
        });
    }
    // The measurer is set on the TextField class and not on one field, so it would outlive the
    // test. Clearing it here keeps the fixed widths out of tests that run later.
    ~FixedMeasure() { appkit::TextField::setMeasurer(nullptr); }
};

} // namespace

TEST(MenuKeyEquivalentGlyphs, AnItemsGlyphsComeFromItsStoredTextElseItsOwnKey)
{
    MenuTestWorld world;
    struct Case {
        const char* name;
        const char* stored;   // Null: nothing stored.
        const char* key;
        appkit::EventModifierFlags mask;
        KeyEquivalentGlyphs expected;
    };
    const appkit::EventModifierFlags command = appkit::kEventModifierFlagCommand;
    // The result follows the fixed order ⌃⌥⇧⌘ and not the stored order: "⌘⌥k" gives ⌥, ⌘, K. In
    // the row with "⌥⌘" and key "m" the mask is 0, so both modifiers can only come from the text
    // while the letter comes from the item. Without a letter from either side, or with a space as
    // the key, the list is empty, so no lone modifiers are shown.
    const Case cases[] = {
        {"stored text, modifiers in order", "⌘⌥k", "k", command, {"⌥", "⌘", "K"}},
        {"a function key with command", "F5", "", command, {"⌘", "F5"}},
        {"no stored text: the item's key", nullptr, "q", command, {"⌘", "Q"}},
        {"all four from the mask", nullptr, "x",
            appkit::kEventModifierFlagShift | appkit::kEventModifierFlagControl | appkit::kEventModifierFlagOption | command,
            {"⌃", "⌥", "⇧", "⌘", "X"}},
        {"modifiers alone take the item's key", "⌥⌘", "m", 0, {"⌥", "⌘", "M"}},
        {"modifiers alone and no key", "⌥⌘", "", command, {}},
        {"a space key", nullptr, " ", command, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = MenuItemObject::create("Row", {}, c.key);
        item->setKeyEquivalentModifierMask(c.mask);
        // A null text leaves the storage untouched, which is what sends the lookup to the item's
        // own key and mask.
        if (c.stored) {
            MenuComponentStorage storage;
            storage[MenuStorageKey::keyEquivalent] = std::string(c.stored);
            setMenuStorage(*item, storage);
        }
        EXPECT_EQ(keyEquivalentComponents(*item), c.expected);
    }
}

TEST(MenuKeyEquivalentGlyphs, ATextsGlyphsTakeABareKeyAsCommand)
{
    struct Case {
        const char* text;
        KeyEquivalentGlyphs expected;
    };
    // Command is added only when the text has no modifier at all: "k" gives ⌘K, but "⇧k" stays ⇧K.
    // A lone "⌘" keeps an empty string in the key's place, whereas an item with modifiers alone
    // and no key gives an empty list. Blank and empty texts give no glyphs.
    const Case cases[] = {
        {"k", {"⌘", "K"}},
        {"⇧k", {"⇧", "K"}},
        {"⌘⌥s", {"⌥", "⌘", "S"}},
        {"⌘", {"⌘", ""}},
        {" ", {}},
        {"", {}},
        {"⌃⌥ F12", {"⌃", "⌥", "F12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keyEquivalentComponentsFromText(c.text), c.expected);
    }
}

TEST(MenuKeyEquivalentGlyphs, CellsAreAtLeastTheMinimumAndAFunctionKeyOnlyLastTakesItsOwn)
{
    FixedMeasure measure;
    struct Case {
        const char* name;
        KeyEquivalentGlyphs glyphs;
        CGFloat width;
    };
    // A cell is as wide as its text but at least 13, with 2 between cells. "K" measures 7 and is
    // raised to 13, while "Tab" measures 21 and keeps it. A function key in the last place takes a
    // flat 16 whatever its text measures, so "F12" is 16 there but 21 when another glyph follows
    // it.
    const Case cases[] = {
        {"none", {}, 0},
        {"narrow glyphs take the minimum", {"⌘", "K"}, 13 + 2 + 13},
        {"a function key last", {"⌘", "F5"}, 13 + 2 + 16},
        {"a long function key still 16", {"⌘", "F12"}, 13 + 2 + 16},
        {"the same text not last is text", {"F12", "K"}, 21 + 2 + 13},
        {"a wide key", {"⌘", "Tab"}, 13 + 2 + 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyEquivalentGlyphsWidth(c.glyphs), c.width);
    }
}

TEST(MenuKeyEquivalentView, RedrawsOnlyForANewListOrColourAndMeasuresItsGlyphs)
{
    FixedMeasure measure;
    MenuKeyEquivalentView view;
    EXPECT_TRUE(view.isFlipped());
    EXPECT_EQ(view.textColor(), appkit::SystemColors::systemGrayColor());
    view.setComponents({"⌘", "K"});
    EXPECT_TRUE(view.needsDisplay());
    // The flag is cleared by hand so that the check below sees only what the two repeated setters
    // do. The colour set again is the view's default, so it counts as unchanged although no setter
    // was called for it before.
    view.setNeedsDisplay(false);
    view.setComponents({"⌘", "K"});
    view.setTextColor(appkit::SystemColors::systemGrayColor());
    EXPECT_FALSE(view.needsDisplay()) << "the same list and colour change nothing";
    view.setTextColor(appkit::SystemColors::labelColor());
    EXPECT_TRUE(view.needsDisplay());
    // Two 7-point glyphs, each raised to the minimum: 13 + 2 + 13 = 28, the same sum as
    // keyEquivalentGlyphsWidth gives for this list.
    EXPECT_EQ(view.intrinsicContentSize().width, 28);
    EXPECT_EQ(view.intrinsicContentSize().height, keyEquivalentLineHeight());
    EXPECT_EQ(keyEquivalentLineHeight(), 16) << "ceil of the 13-point font's ascender, descender and leading";
}
