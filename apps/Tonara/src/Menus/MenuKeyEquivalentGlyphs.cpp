// The key-equivalent glyphs: lists from stored texts and items' keys, their widths, their drawing, their view.
#include "MenuKeyEquivalentGlyphs.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "MenuItemObjectStorage.h"
#include "MenuStorageKey.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/StringDrawing.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/TextSystem.h"

namespace {

using platform::appkit::EventModifierFlags;

// Turns a menu item's key equivalent into a list of glyph strings, modifiers first and key last,
// and lays that list out as a row of cells. Measuring and drawing both take their cell widths from
// cellWidth, so the width given to layout agrees with how far the drawing advances. The view only
// keeps a list and a colour and hands them to the static drawing routine, which works without a
// view too. A function key is recognised by its place at the end of the list, so the order of the
// list matters to both measuring and drawing.
constexpr CGFloat kMinimumCellWidth = 13;
constexpr CGFloat kFunctionKeyCellWidth = 16;
constexpr CGFloat kCellGap = 2;

struct ModifierGlyph {
    const char* glyph;
    EventModifierFlags mask;
};
// The order here is the order shown: both list builders walk this table, so a text written "⌘⌥s"
// still gives ⌥ before ⌘.
constexpr std::array<ModifierGlyph, 4> kModifierGlyphs {{
    {"⌃", platform::appkit::kEventModifierFlagControl},
    {"⌥", platform::appkit::kEventModifierFlagOption},
    {"⇧", platform::appkit::kEventModifierFlagShift},
    {"⌘", platform::appkit::kEventModifierFlagCommand},
}};

std::string withoutModifierGlyphs(std::string_view text)
{
    std::string result(text);
    for (const std::string_view removed : {"⌃", "⌥", "⇧", "⌘", " "}) {
        // The search resumes where the erased text stood, since the rest has moved up into its
        // place; repeated glyphs or spaces in a row all go.
        for (size_t at = result.find(removed); at != std::string::npos; at = result.find(removed, at))
            result.erase(at, removed.size());
    }
    return result;
}

std::string uppercased(std::string_view text)
{
    std::string result;
    // The root locale keeps the result independent of the user's language: "i" becomes "I" under
    // Turkish settings too. The text may grow, as "ß" becomes "SS".
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(result);
    return result;
}

size_t characterCount(std::string_view text)
{
    // Counts code points, not bytes: "⌘" takes three bytes in UTF-8 but counts as one.
    return size_t(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size()))).countChar32());
}

CGFloat measuredWidth(std::string_view text, const platform::graphics::Font& font)
{
    return platform::appkit::TextField::measure(text, font).width;
}

CGFloat cellWidth(const KeyEquivalentGlyphs& glyphs, size_t index)
{
    if (isFunctionKeyName(glyphs, index))
        return kFunctionKeyCellWidth;
    // Rounded up before the minimum applies: 9.2 becomes 10 and then 13, while 14.1 becomes 15.
    return std::max(std::ceil(measuredWidth(glyphs[index], keyEquivalentGlyphFont())), kMinimumCellWidth);
}

} // namespace

const platform::graphics::Font& keyEquivalentGlyphFont()
{
    static const platform::graphics::Font font = platform::graphics::Font::system(13);
    return font;
}

CGFloat keyEquivalentLineHeight()
{
    // The font's ascender less its descender, with its leading: one line as the text system lays it out.
    return std::ceil(platform::appkit::defaultLineHeightForFont(keyEquivalentGlyphFont()));
}

bool isFunctionKeyName(const KeyEquivalentGlyphs& glyphs, size_t index)
{
    // The place is tested first and written as index + 1, so an empty list neither wraps the
    // unsigned size nor has an element read. A lone "F" is an ordinary letter key.
    return index + 1 == glyphs.size() && characterCount(glyphs[index]) >= 2 && glyphs[index].starts_with("F");
}

KeyEquivalentGlyphs keyEquivalentComponents(platform::appkit::MenuItemObject& item)
{
    const MenuComponentStorage storage = menuStorage(item);
    const auto* stored = menuStorageValue<std::string>(storage, MenuStorageKey::keyEquivalent);
    const std::string raw = stored ? *stored : std::string();
    std::string key = uppercased(withoutModifierGlyphs(raw));
    // A stored text of modifiers alone, such as "⌥", ends up empty here and takes its key from the
    // item; its modifiers still count below, because raw is kept.
    if (key.empty()) {
        const std::string& own = item.keyEquivalent();
        if (own.empty() || own == " ")
            return {};
        key = uppercased(own);
    }
    KeyEquivalentGlyphs glyphs;
    const EventModifierFlags mask = item.keyEquivalentModifierMask();
    for (const ModifierGlyph& modifier : kModifierGlyphs) {
        // Mask and stored text are joined, not chosen between: stored "⌥s" on an item whose mask
        // is Command gives ⌥, ⌘, S.
        if ((mask & modifier.mask) || raw.find(modifier.glyph) != std::string::npos)
            glyphs.emplace_back(modifier.glyph);
    }
    glyphs.push_back(std::move(key));
    return glyphs;
}

KeyEquivalentGlyphs keyEquivalentComponentsFromText(std::string_view text)
{
    if (text.empty() || text == " ")
        return {};
    KeyEquivalentGlyphs glyphs;
    for (const ModifierGlyph& modifier : kModifierGlyphs) {
        if (text.find(modifier.glyph) != std::string_view::npos)
            glyphs.emplace_back(modifier.glyph);
    }
    // The whole text is counted, modifiers included: "s" gives ⌘ S, but "⌥s" is two characters and
    // gets no Command added.
    if (characterCount(text) == 1 && std::find(glyphs.begin(), glyphs.end(), "⌘") == glyphs.end())
        glyphs.emplace_back("⌘");
    glyphs.push_back(uppercased(withoutModifierGlyphs(text)));
    return glyphs;
}

CGFloat keyEquivalentGlyphsWidth(const KeyEquivalentGlyphs& glyphs)
{
    // Without this return, size() - 1 below would wrap round to a huge unsigned number.
    if (glyphs.empty())
        return 0;
    CGFloat width = kCellGap * CGFloat(glyphs.size() - 1);
    for (size_t index = 0; index < glyphs.size(); ++index)
        width += cellWidth(glyphs, index);
    return width;
}

MenuKeyEquivalentView::MenuKeyEquivalentView(CGRect frame)
    : View(frame)
    , m_textColor(platform::appkit::SystemColors::systemGrayColor())
{
    setFlipped(true);
}

void MenuKeyEquivalentView::setComponents(KeyEquivalentGlyphs components)
{
    if (components == m_components)
        return;
    m_components = std::move(components);
    setNeedsDisplay(true);
}

void MenuKeyEquivalentView::setTextColor(platform::appkit::DynamicColor color)
{
    if (color == m_textColor)
        return;
    m_textColor = std::move(color);
    setNeedsDisplay(true);
}

// An empty list has no width but still the height of one line.
CGSize MenuKeyEquivalentView::intrinsicContentSize() const
{
    return {keyEquivalentGlyphsWidth(m_components), keyEquivalentLineHeight()};
}

void MenuKeyEquivalentView::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    // The colour is resolved at each drawing, so it follows the appearance the view has at that
    // moment.
    const auto appearance = effectiveAppearance();
    drawKeyEquivalent(context, m_components, appearance ? m_textColor.resolvedFor(*appearance) : m_textColor.resolved(),
        false, bounds(), 0);
}

void MenuKeyEquivalentView::drawKeyEquivalent(platform::graphics::DrawingContext& context,
    const KeyEquivalentGlyphs& glyphs, const platform::graphics::Color& color, bool centred, CGRect rect, CGFloat startX)
{
    const CGFloat height = rect.size.height;
    // Measured down from the top: a height of 22 gives round(4.5) + 13 = 18.
    const CGFloat baseline = std::round((height - 13) / 2) + 13;
    CGFloat x = startX;
    for (size_t index = 0; index < glyphs.size(); ++index) {
        const std::string& glyph = glyphs[index];
        const bool functionKey = isFunctionKeyName(glyphs, index);
        platform::graphics::Font font = keyEquivalentGlyphFont();
        if (functionKey) {
            const CGFloat natural = std::ceil(measuredWidth(glyph, font));
            // A name 20 points wide gets the scale 0.8, so 13 becomes 10.4 and is rounded down to
            // 10; rounding up could outgrow the cell. The scale never enlarges, and a width below
            // 1 is kept out of the division.
            const CGFloat scale = natural < 1 ? 1 : std::min(kFunctionKeyCellWidth / natural, CGFloat(1));
            font = platform::graphics::Font::system(std::floor(13 * scale * 2) / 2);
        }
        const CGSize size = platform::appkit::TextField::measure(glyph, font);
        // A function key's name is set from the baseline, not centred: in a height of 22, text 13
        // high starts at 1 + (18 - 13) = 6, where centring would give 4.5.
        const CGFloat y = functionKey ? (size.height - 11) / 2 + (baseline - size.height) : (height - size.height) / 2;
        const CGFloat cell = cellWidth(glyphs, index);
        // Never negative, so a glyph wider than its cell doesn't start in the gap before it.
        const CGFloat offset = centred ? std::max((cell - size.width) / 2, CGFloat(0)) : 0;
        platform::appkit::StringAttributes attributes;
        attributes.font = font;
        attributes.color = color;
        attributes.lineBreakMode = 2;   // Clipped, never cut with an ellipsis.
        // Up to the edge, not just the measured width: a font that finds the glyph a little wider than the
        // measurer did would otherwise draw an ellipsis in its place.
        const CGFloat room = std::max(size.width, CGRectGetMaxX(rect) - (x + offset));
        platform::appkit::drawString(context, glyph, attributes, CGRectMake(x + offset, y, room, size.height));
        x += cell + kCellGap;
    }
}
