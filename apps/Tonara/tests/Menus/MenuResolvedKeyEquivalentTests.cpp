// MenuResolvedKeyEquivalentTests: key-equivalent texts resolved to a key and a modifier mask.
#include "MenuResolvedKeyEquivalent.h"

#include <gtest/gtest.h>

using namespace platform::appkit;

namespace {

constexpr EventModifierFlags kCommand = kEventModifierFlagCommand;
constexpr EventModifierFlags kShift = kEventModifierFlagShift;
constexpr EventModifierFlags kOption = kEventModifierFlagOption;
constexpr EventModifierFlags kControl = kEventModifierFlagControl;

} // namespace

TEST(MenuResolvedKeyEquivalent, GlyphsBecomeModifiersAndTheKeyTakesCommand)
{
    struct Row {
        const char* name;
        std::string text;
        // Nothing stored and flags stored as 0 are different inputs: a bare "s" resolves to
        // command in the first case and to no modifier in the second.
        std::optional<EventModifierFlags> stored;
        std::string key;
        EventModifierFlags mask;
    };
    // A stored 0 holds command back only for a bare key. With "⌥x" the glyph counts, and the mask
    // becomes option and command. Repeated glyphs set the same bit, so the two ⇧ in "⇧⌃⇧⌥k" count
    // once. A lone "⌘" gives a mask with an empty key, and an empty text returns the stored flags
    // without adding command.
    const Row rows[] = {
        {"command and shift glyphs, a capital key", "⌘⇧S", std::nullopt, "s", kCommand | kShift},
        {"a bare key gets command", "s", std::nullopt, "s", kCommand},
        {"flags stored as empty: a bare key", "s", EventModifierFlags{0}, "s", 0},
        {"empty stored flags and a glyph: command as well", "⌥x", EventModifierFlags{0}, "x", kOption | kCommand},
        {"option alone brings command", "⌥x", std::nullopt, "x", kOption | kCommand},
        {"stored flags start the mask", "k", kControl, "k", kControl | kCommand},
        {"glyphs in any order and number", "⇧⌃⇧⌥k", std::nullopt, "k", kShift | kControl | kOption | kCommand},
        {"spaces around and between", " ⌘ K ", std::nullopt, "k", kCommand},
        {"a glyph alone: no key", "⌘", std::nullopt, "", kCommand},
        {"empty text keeps the stored flags", "", kShift, "", kShift},
        {"empty text, nothing stored", "", std::nullopt, "", 0},
        {"a tab and a line break are trimmed", "\t⌘j\n", std::nullopt, "j", kCommand},
        {"a key other than a letter", "⌘,", std::nullopt, ",", kCommand},
        {"a key beyond ASCII is lowered too", "⌘É", std::nullopt, "é", kCommand},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MenuResolvedKeyEquivalent::resolve(row.text, row.stored), (MenuResolvedKeyEquivalent{row.key, row.mask}));
    }
}

TEST(MenuResolvedKeyEquivalent, FunctionKeysInEitherCaseBecomeTheirCharacters)
{
    struct Row {
        const char* name;
        std::string text;
        std::string key;
    };
    // The characters run on from U+F704 for F1, so Fn is U+F704 + (n − 1): F5 is U+F708 and F19 is
    // U+F716. Texts outside F1 to F19, or with a leading zero, are treated as ordinary keys and
    // only put in lower case, so "F05" gives "f05".
    const Row rows[] = {
        {"F1", "F1", "\uF704"},
        {"F5", "F5", "\uF708"},
        {"f5 in lower case", "f5", "\uF708"},
        {"F19, the last", "⌘F19", "\uF716"},
        {"F20 is no function key", "F20", "f20"},
        {"F0 is none", "F0", "f0"},
        {"a leading zero is none", "F05", "f05"},
        {"F alone is a letter", "F", "f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Nothing is stored, so each key brings command by itself; the "⌘" written before F19 sets
        // the same bit and leaves the expected mask the same.
        EXPECT_EQ(MenuResolvedKeyEquivalent::resolve(row.text, std::nullopt), (MenuResolvedKeyEquivalent{row.key, kCommand}));
    }
}
