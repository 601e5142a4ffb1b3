// The key-equivalent glyphs of menu rows: which glyph strings a key equivalent shows, how wide they are drawn, how
// they are drawn, and the view of a hosted row that shows them.
#pragma once

// Modifiers come first, in the order Control, Option, Shift, Command; the
// key last, upper-cased. Every glyph takes a cell at least 13 points wide,
// 2 apart; a function key's name (F5, F12) standing last takes a 16-point
// cell and is drawn in a smaller font, in half-point steps, to fit it. The
// glyph font is the 13-point system font. Main thread.
//
//     keyEquivalentComponents("⌘⌥s");                       // {"⌥", "⌘", "S"}
//     keyEquivalentGlyphsWidth({"⌘", "F5"});                 // 13 + 16 + 2

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/DynamicColor.h"
#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Font.h"

namespace platform::appkit {
class MenuItemObject;
}

using KeyEquivalentGlyphs = std::vector<std::string>;

// The glyphs of the item's stored key-equivalent text, else of its own key and mask.
KeyEquivalentGlyphs keyEquivalentComponents(platform::appkit::MenuItemObject& item);
// The glyphs of a key-equivalent text; a single character means Command.
KeyEquivalentGlyphs keyEquivalentComponentsFromText(std::string_view text);
// The width the glyphs take when drawn; 0 for none.
CGFloat keyEquivalentGlyphsWidth(const KeyEquivalentGlyphs& glyphs);
const platform::graphics::Font& keyEquivalentGlyphFont();
// ceil(ascender - descender + leading) of the glyph font.
CGFloat keyEquivalentLineHeight();
// Last, at least two characters, beginning with "F".
bool isFunctionKeyName(const KeyEquivalentGlyphs& glyphs, size_t index);

class MenuKeyEquivalentView : public platform::appkit::View {
public:
    explicit MenuKeyEquivalentView(CGRect frame = CGRectZero);
    std::string className() const override { return "MenuKeyEquivalentView"; }

    const KeyEquivalentGlyphs& components() const { return m_components; }
    // A changed list re-measures and redraws the view; the same list changes nothing.
    void setComponents(KeyEquivalentGlyphs components);
    const platform::appkit::DynamicColor& textColor() const { return m_textColor; }
    // Redraws when the colour differs.
    void setTextColor(platform::appkit::DynamicColor color);

    CGSize intrinsicContentSize() const override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // Draws the glyphs from `startX` and from the top of a rect `rect.size.height`
    // high (its origin is not added), each centred in its cell when `centred`.
    static void drawKeyEquivalent(platform::graphics::DrawingContext& context, const KeyEquivalentGlyphs& glyphs,
        const platform::graphics::Color& color, bool centred, CGRect rect, CGFloat startX);

private:
    KeyEquivalentGlyphs m_components;
    platform::appkit::DynamicColor m_textColor;
};
