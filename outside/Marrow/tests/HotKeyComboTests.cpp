// HotKeyComboTests: which key codes and modifiers make a combination, its dictionary form, and the archive it is stored in.
#include "MWDictionaryUnarchiving.h"
#include "MWHotKeyCombo.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/KeyedArchiver.h"

using namespace platform::appkit;
using platform::foundation::Dictionary;
using platform::foundation::KeyedArchiver;
using platform::foundation::Value;

// Tests a hot key combination from its making to its display. The factory initWithKeyCode accepts
// or refuses a key code and modifier mask; the combination then goes to a dictionary and back,
// through a keyed archive and back, and into readable text. Refusals come as an empty optional, so
// each table states whether a combination is expected before its contents are compared.
TEST(HotKeyCombo, AKeyCodeWithTheFourModifierKeysMakesACombination)
{
    struct Row {
        const char* name;
        // Wider than any key code, so that -1 and the value past the maximum reach the factory as
        // they are and do not wrap into a valid code.
        int64_t keyCode;
        uint64_t modifiers;
        bool made;
    };
    // A flag outside the four refuses the whole combination. Command with caps lock is not quietly
    // reduced to command.
    const Row rows[] = {
        {"command-A", kVK_ANSI_A, kEventModifierFlagCommand, true},
        {"all four modifiers", kVK_Space, MWHotKeyCombo::kModifierMask, true},
        {"a key alone", kVK_Escape, 0, true},
        {"shift held alone", kVK_Shift, kEventModifierFlagShift, true},
        {"the last key code", MWHotKeyCombo::kMaxKeyCode, 0, true},
        {"a key code past the keyboard's", MWHotKeyCombo::kMaxKeyCode + 1, 0, false},
        {"a negative key code", -1, kEventModifierFlagCommand, false},
        {"caps lock is no hot key modifier", kVK_ANSI_A, kEventModifierFlagCommand | kEventModifierFlagCapsLock, false},
        {"nor is the function key", kVK_ANSI_A, kEventModifierFlagFunction, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto combo = MWHotKeyCombo::initWithKeyCode(row.keyCode, row.modifiers);
        ASSERT_EQ(combo.has_value(), row.made);
        if (combo) {
            EXPECT_EQ(combo->keyCode(), row.keyCode);
            EXPECT_EQ(combo->modifiers(), row.modifiers);
        }
    }
}

TEST(HotKeyCombo, TheDictionaryFormRoundTripsAndIsReadStrictly)
{
    const auto combo = MWHotKeyCombo::initWithKeyCode(kVK_ANSI_S, kEventModifierFlagCommand | kEventModifierFlagOption);
    ASSERT_TRUE(combo);
    const Value plist = combo->plistRepresentation();
    // The key code of S is 1, and the modifiers are command 0x100000 plus option 0x80000, which
    // makes 0x180000. These key names and numbers are the stored form, so changing them would make
    // saved combinations unreadable.
    EXPECT_EQ(plist, Value(Dictionary {{"keyCode", 1}, {"modifiers", 0x180000}}));
    EXPECT_EQ(MWHotKeyCombo::hotKeyComboFromPlistRepresentation(plist), combo);

    struct Row {
        const char* name;
        Value plist;
        bool made;
    };
    // Types are matched strictly: 1.0 and true are refused although both could convert to 1. The
    // ranges are those of the factory, so 0x80 fails as a key code and 0x1000000 as a modifier.
    // The largest unsigned value must be refused without passing through a signed number, where it
    // would turn into -1.
    const Row rows[] = {
        {"other keys beside are ignored", Value(Dictionary {{"keyCode", 1}, {"modifiers", 0x100000}, {"extra", "x"}}), true},
        {"not a dictionary", Value(platform::foundation::Array {1, 0x100000}), false},
        {"no key code", Value(Dictionary {{"modifiers", 0x100000}}), false},
        {"no modifiers", Value(Dictionary {{"keyCode", 1}}), false},
        {"a key code as text", Value(Dictionary {{"keyCode", "1"}, {"modifiers", 0}}), false},
        {"a key code as a real", Value(Dictionary {{"keyCode", 1.0}, {"modifiers", 0}}), false},
        {"a key code as a boolean", Value(Dictionary {{"keyCode", true}, {"modifiers", 0}}), false},
        {"a key code past the keyboard's", Value(Dictionary {{"keyCode", 0x80}, {"modifiers", 0}}), false},
        {"negative modifiers", Value(Dictionary {{"keyCode", 1}, {"modifiers", -1}}), false},
        {"modifiers past the four", Value(Dictionary {{"keyCode", 1}, {"modifiers", 0x1000000}}), false},
        {"modifiers past any signed number",
            Value(Dictionary {{"keyCode", 1}, {"modifiers", std::numeric_limits<uint64_t>::max()}}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MWHotKeyCombo::hotKeyComboFromPlistRepresentation(row.plist).has_value(), row.made);
    }
}

TEST(HotKeyCombo, ACombinationStoredAsAnArchiveReadsBack)
{
    const auto combo = MWHotKeyCombo::initWithKeyCode(kVK_ANSI_Z, kEventModifierFlagControl);
    ASSERT_TRUE(combo);
    auto archive = KeyedArchiver::archivedData(combo->plistRepresentation());
    ASSERT_TRUE(archive);
    // The combination's dictionary holds only integers, which is why it passes the property-list
    // check of the unarchiver. The result is a Dictionary and has to be wrapped in a Value again
    // before it can be read as a combination.
    auto plist = vlUnsecureUnarchivedFromData(*archive);
    ASSERT_TRUE(plist) << plist.error().message;
    EXPECT_EQ(MWHotKeyCombo::hotKeyComboFromPlistRepresentation(Value(*plist)), combo);
}

TEST(HotKeyCombo, TheSpacedDescriptionListsTheModifiersInOrderThenTheKey)
{
    struct Row {
        const char* name;
        // Narrower than in the first table, because each row here is a valid combination and
        // refusal is not under test.
        uint16_t keyCode;
        uint64_t modifiers;
        std::string text;
    };
    // The text order is control, option, shift, command, then the key, whatever order the flags
    // were combined in. A modifier key's own code adds no text: for shift held alone the one
    // symbol comes from the flag. Spaces stand between parts only, so a key without modifiers has
    // none in front.
    const Row rows[] = {
        {"command-shift-S", kVK_ANSI_S, kEventModifierFlagCommand | kEventModifierFlagShift, "⇧ ⌘ S"},
        {"all four, in their order", 0x28, MWHotKeyCombo::kModifierMask, "⌃ ⌥ ⇧ ⌘ K"},
        {"a key alone", kVK_ANSI_Q, 0, "Q"},
        {"a digit and punctuation", 0x12, kEventModifierFlagOption, "⌥ 1"},
        {"the comma", 0x2B, kEventModifierFlagCommand, "⌘ ,"},
        {"a function key keeps its name", 0x60, kEventModifierFlagCommand, "⌘ F5"},
        {"the last function key", 0x5A, 0, "F20"},
        {"the space bar by name", kVK_Space, kEventModifierFlagControl, "⌃ Space"},
        {"return by its glyph", kVK_Return, kEventModifierFlagCommand, "⌘ ↩"},
        {"an arrow", kVK_LeftArrow, kEventModifierFlagOption, "⌥ ←"},
        {"a modifier key alone has no name", kVK_Shift, kEventModifierFlagShift, "⇧"},
        {"nothing at all", kVK_Command, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto combo = MWHotKeyCombo::initWithKeyCode(row.keyCode, row.modifiers);
        ASSERT_TRUE(combo.has_value());
        EXPECT_EQ(combo->spacedDescription(), row.text);
    }
}
