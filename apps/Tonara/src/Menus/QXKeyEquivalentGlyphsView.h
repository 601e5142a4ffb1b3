// QXKeyEquivalentGlyphsView: a keyboard shortcut drawn in markup as the menus draw their key-equivalent column.
#pragma once

// Its value is the shortcut's text ("⌥⌘K"); it shows the glyph list of that
// text, centred in the view's width (from its left edge when narrower),
// each glyph centred in its cell, in the markup's "qxKeyEquivalentColor"
// for the styles above it, else the label colour. Main queue only.
//
//     view->vlSetViewValue(Value("⌥⌘K"));   // true; the same text again: false, and no redisplay

#include <optional>
#include <string>
#include <vector>

#include "MenuKeyEquivalentGlyphs.h"
#include "QXDrawView.h"
#include "platform/CoreGraphics/Color.h"

class QXKeyEquivalentGlyphsView : public QXDrawView {
public:
    QXKeyEquivalentGlyphsView();
    std::string className() const override { return "QXKeyEquivalentGlyphsView"; }

    const KeyEquivalentGlyphs& components() const { return m_components; }
    const platform::graphics::Color& color() const { return m_color; }

    // The glyphs joined by single spaces.
    std::optional<Value> vlViewValue() const override;
    // A text's glyphs; anything else counts as empty. False when the glyphs are the same.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    CGSize vlDesiredSize() const override;
    std::vector<std::string> vlUpdateCustomStyles() const override;

protected:
    void drawContent() const override;

private:
    KeyEquivalentGlyphs m_components;
    mutable platform::graphics::Color m_color;   // Follows the styles at each style update.
};

// Makes the view from markup's "QXKeyEquivalentGlyphsView".
void registerKeyEquivalentGlyphsView();
