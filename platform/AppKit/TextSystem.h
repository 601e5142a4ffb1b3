// platform::appkit text system: attributed strings, one layout manager with its text container, the fragment
// layout behind a switch, font metrics, and strings drawn in a rectangle.
#pragma once

// Characters are the bytes of the UTF-8 text and each has one glyph, so a
// character range is its glyph range; a glyph inside a multi-byte character
// stands where that character starts. Text is measured through TextField's
// measurer (pango's, or a test's fixed advances): a glyph's x is the width
// of the text before it. The default line height of a font is the height
// the measurer gives a line; its baseline lies 0.8 of that below the line's
// top. A layout manager lays its string out in its container's width less
// the padding on both sides: by words when its paragraph style wraps
// (kLineBreakByWordWrapping), otherwise on one line per paragraph; a
// container without width or height lays nothing out, so its characters
// have no glyphs. Main
// thread, or one thread per object.
//
//     LayoutManager layout;
//     layout.setAttributedString(AttributedString("Open the guide", Font::system(13)));
//     layout.textContainer().size = {120, 40};
//     CGRect link = layout.boundingRectForGlyphRange(layout.glyphRangeForCharacterRange({9, 5}));

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/StringDrawing.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

inline constexpr int kLineBreakByClipping = 2;
inline constexpr size_t kTextNotFound = static_cast<size_t>(-1);

struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool contains(size_t index) const { return index >= location && index < end(); }
    bool operator==(const TextRange&) const = default;
};

struct ParagraphStyle {
    int lineBreakMode = kLineBreakByWordWrapping;
    bool operator==(const ParagraphStyle&) const = default;
};

using StringDrawingOptions = uint32_t;
inline constexpr StringDrawingOptions kStringDrawingUsesLineFragmentOrigin = 1 << 0;
inline constexpr StringDrawingOptions kStringDrawingUsesFontLeading = 1 << 1;
inline constexpr StringDrawingOptions kStringDrawingTruncatesLastVisibleLine = 1 << 5;

CGFloat defaultLineHeightForFont(const graphics::Font& font);
CGFloat defaultBaselineOffsetForFont(const graphics::Font& font);

// One font and paragraph style over the whole text; foreground colours over ranges, the later over the earlier.
class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(std::string string, graphics::Font font = graphics::Font::system(13),
        graphics::Color color = graphics::Color::black(), ParagraphStyle paragraphStyle = {});

    const std::string& string() const { return m_string; }
    size_t length() const { return m_string.size(); }
    const graphics::Font& font() const { return m_font; }
    void setFont(graphics::Font font) { m_font = font; }
    const ParagraphStyle& paragraphStyle() const { return m_paragraphStyle; }
    void setParagraphStyle(ParagraphStyle style) { m_paragraphStyle = style; }
    // Cut to the text; an empty or outside range changes nothing.
    void addForegroundColor(graphics::Color color, TextRange range);
    graphics::Color foregroundColorAt(size_t index) const;
    // The first literal, case-sensitive occurrence; {kTextNotFound, 0} for none or an empty needle.
    TextRange rangeOfString(std::string_view needle) const;

    // Each paragraph on a line of its own: the widest and their heights.
    CGSize size() const;
    // Lines from the rectangle's top left (kStringDrawingUsesLineFragmentOrigin),
    // else the rectangle's origin is the first line's baseline origin. Lines
    // wrap at the rectangle's width when the paragraph style wraps; those
    // below its height are left out, except the first. The last line drawn
    // is cut at the tail with an ellipsis when it does not fit and either the
    // options truncate it or the paragraph style truncates the tail.
    void drawWithRect(graphics::DrawingContext& context, CGRect rect, StringDrawingOptions options) const;

private:
    struct ColorSpan {
        TextRange range;
        graphics::Color color;
    };
    void drawLine(graphics::DrawingContext& context, size_t start, std::string_view text, CGPoint topLeft,
        CGFloat width) const;

    std::string m_string;
    graphics::Font m_font = graphics::Font::system(13);
    graphics::Color m_color = graphics::Color::black();
    ParagraphStyle m_paragraphStyle;
    std::vector<ColorSpan> m_spans;
};

struct TextContainer {
    CGSize size{1.0e7, 1.0e7};
    CGFloat lineFragmentPadding = 5;
};

// The fragment layout: one layout fragment per line, each with its one line fragment.
struct TextLineFragment {
    CGRect typographicBounds;
    CGPoint glyphOrigin;
};
struct TextLayoutFragment {
    CGRect layoutFragmentFrame;
    std::vector<TextLineFragment> textLineFragments;
};

class LayoutManager {
public:
    void setAttributedString(AttributedString string);
    const AttributedString& attributedString() const { return m_string; }
    TextContainer& textContainer();
    const TextContainer& textContainer() const { return m_container; }

    void ensureLayoutForTextContainer() const;
    size_t numberOfGlyphs() const { return m_string.length(); }
    // Cut to the glyphs laid out.
    TextRange glyphRangeForCharacterRange(TextRange range) const;
    // In container coordinates (y downwards); the zero rectangle for an empty range.
    CGRect boundingRectForGlyphRange(TextRange range) const;
    // The character whose glyph holds the point, else the nearest on the
    // nearest line; 0 for an empty text.
    size_t characterIndexForPoint(CGPoint point) const;
    // The zero rectangle past the last glyph.
    CGRect lineFragmentRectForGlyphAtIndex(size_t index) const;
    // From its line fragment's origin: x after the padding, y the baseline.
    CGPoint locationForGlyphAtIndex(size_t index) const;
    // The first line laid out, as the fragment layout gives it; none for an empty text.
    std::optional<TextLayoutFragment> firstLayoutFragment() const;

    CGFloat defaultLineHeightForFont(const graphics::Font& font) const { return appkit::defaultLineHeightForFont(font); }
    CGFloat defaultBaselineOffsetForFont(const graphics::Font& font) const
    {
        return appkit::defaultBaselineOffsetForFont(font);
    }

private:
    struct Line {
        size_t start = 0;
        size_t end = 0;   // Past its last character.
        CGFloat y = 0;
        std::vector<CGFloat> x;   // Per character of the line, and one past its end, from the padding.
    };
    const Line* lineOfGlyph(size_t index) const;

    AttributedString m_string;
    TextContainer m_container;
    mutable bool m_laidOut = false;
    mutable std::vector<Line> m_lines;
    mutable CGFloat m_lineHeight = 0;
};

} // namespace platform::appkit
