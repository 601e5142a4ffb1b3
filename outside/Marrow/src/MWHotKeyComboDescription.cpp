// MWHotKeyCombo: the combination's text, from our own tables of modifier glyphs and key names (the US layout's keys by position).
#include "MWHotKeyCombo.h"

#include <array>
#include <string_view>

#include "platform/AppKit/Event.h"

namespace {

// One modifier bit and the text that stands for it.
struct ModifierGlyph {
    uint64_t flag;
    std::string_view glyph;
};
// The row order is the output order, since spacedDescription() walks the rows from first to last.
// Moving a row changes the text of each combination that has that modifier and another.
constexpr std::array<ModifierGlyph, 4> kModifierGlyphs{{
    {platform::appkit::kEventModifierFlagControl, "\u2303"},
    {platform::appkit::kEventModifierFlagOption, "\u2325"},
    {platform::appkit::kEventModifierFlagShift, "\u21E7"},
    {platform::appkit::kEventModifierFlagCommand, "\u2318"},
}};

// One virtual key code and its text. The names view string literals, so a view handed out by
// keyName() stays valid for the whole run.
struct KeyName {
    uint16_t keyCode;
    std::string_view name;
};
// Letters are upper-case already: a key's name is never changed after the table.
constexpr KeyName kKeyNames[] = {
    {0x00, "A"}, {0x01, "S"}, {0x02, "D"}, {0x03, "F"}, {0x04, "H"}, {0x05, "G"}, {0x06, "Z"}, {0x07, "X"},
    {0x08, "C"}, {0x09, "V"}, {0x0A, "\u00A7"}, {0x0B, "B"}, {0x0C, "Q"}, {0x0D, "W"}, {0x0E, "E"}, {0x0F, "R"},
    {0x10, "Y"}, {0x11, "T"}, {0x12, "1"}, {0x13, "2"}, {0x14, "3"}, {0x15, "4"}, {0x16, "6"}, {0x17, "5"},
    {0x18, "="}, {0x19, "9"}, {0x1A, "7"}, {0x1B, "-"}, {0x1C, "8"}, {0x1D, "0"}, {0x1E, "]"}, {0x1F, "O"},
    {0x20, "U"}, {0x21, "["}, {0x22, "I"}, {0x23, "P"}, {0x25, "L"}, {0x26, "J"}, {0x27, "'"}, {0x28, "K"},
    {0x29, ";"}, {0x2A, "\\"}, {0x2B, ","}, {0x2C, "/"}, {0x2D, "N"}, {0x2E, "M"}, {0x2F, "."}, {0x32, "`"},
    // The keypad's keys read as what they type.
    {0x41, "."}, {0x43, "*"}, {0x45, "+"}, {0x4B, "/"}, {0x4E, "-"}, {0x51, "="}, {0x52, "0"}, {0x53, "1"},
    {0x54, "2"}, {0x55, "3"}, {0x56, "4"}, {0x57, "5"}, {0x58, "6"}, {0x59, "7"}, {0x5B, "8"}, {0x5C, "9"},
    // Special keys.
    {0x24, "\u21A9"}, {0x30, "\u21E5"}, {0x31, "Space"}, {0x33, "\u232B"}, {0x35, "\u238B"}, {0x47, "\u2327"},
    {0x4C, "\u2324"}, {0x72, "Help"}, {0x73, "\u2196"}, {0x74, "\u21DE"}, {0x75, "\u2326"}, {0x77, "\u2198"},
    {0x79, "\u21DF"}, {0x7B, "\u2190"}, {0x7C, "\u2192"}, {0x7D, "\u2193"}, {0x7E, "\u2191"},
    {0x7A, "F1"}, {0x78, "F2"}, {0x63, "F3"}, {0x76, "F4"}, {0x60, "F5"}, {0x61, "F6"}, {0x62, "F7"}, {0x64, "F8"},
    {0x65, "F9"}, {0x6D, "F10"}, {0x67, "F11"}, {0x6F, "F12"}, {0x69, "F13"}, {0x6B, "F14"}, {0x71, "F15"},
    {0x6A, "F16"}, {0x40, "F17"}, {0x4F, "F18"}, {0x50, "F19"}, {0x5A, "F20"},
};

// An empty view stands for a code without a row, such as 0x7F, and appendPart() then adds nothing
// for it.
std::string_view keyName(uint16_t keyCode)
{
    // The rows are grouped by kind and not sorted by code (0x24 stands after 0x5C), so a binary
    // search would miss some.
    for (const KeyName& entry : kKeyNames) {
        if (entry.keyCode == keyCode)
            return entry.name;
    }
    return {};
}

void appendPart(std::string& text, std::string_view part)
{
    // Tested before the space is added: otherwise a combination whose key has no name would end in
    // a space.
    if (part.empty())
        return;
    // The space goes in front of a part, and only when something precedes it, so the text neither
    // starts nor ends with one.
    if (!text.empty())
        text += ' ';
    text += part;
}

} // namespace

// For key code 0x01 with shift and command, the control and option rows are skipped, the text
// grows to "⇧", then "⇧ ⌘", and the key makes it "⇧ ⌘ S". Code 0x60 without modifiers gives just
// "F5", and 0x7F without modifiers gives an empty string.
std::string MWHotKeyCombo::spacedDescription() const
{
    std::string text;
    for (const ModifierGlyph& modifier : kModifierGlyphs) {
        if (m_modifiers & modifier.flag)
            appendPart(text, modifier.glyph);
    }
    appendPart(text, keyName(m_keyCode));
    return text;
}
