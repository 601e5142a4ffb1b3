// platform::appkit::TextField: a line of text: a label, or an editable field's shown value.
#pragma once

// Sized by its text: the intrinsic size is the text's measured size plus the
// cell's insets (2 points each side, as a label's cell has). A line too wide
// for the field is cut at its end and drawn with an ellipsis when the field
// truncates at the tail; otherwise the drawing clips it. Text is
// measured by the measurer installed for the process, pango's by default;
// tests install a fixed-advance one so that sizes do not depend on fonts.
// Main thread, except the measurer, which any thread may use.

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/Font.h"

#include <functional>
#include <string>

namespace platform::appkit {

enum class LineBreakMode { WordWrapping, Clipping, TruncatingTail };

class TextField : public View {
public:
    using Measurer = std::function<CGSize(std::string_view text, const graphics::Font& font)>;
    static constexpr CGFloat kHorizontalInset = 2;

    explicit TextField(CGRect frame) : View(frame) { }
    static std::shared_ptr<TextField> create(CGRect frame = CGRectZero) { return std::make_shared<TextField>(frame); }
    // Not editable, not selectable, without bezel or background, sized to its text.
    static std::shared_ptr<TextField> labelWithString(std::string text);
    std::string className() const override { return "NSTextField"; }

    const std::string& stringValue() const { return m_text; }
    void setStringValue(std::string text) { m_text = std::move(text); }
    const graphics::Font& font() const { return m_font; }
    void setFont(graphics::Font font) { m_font = font; }
    graphics::Color textColor() const { return m_color; }
    void setTextColor(graphics::Color color) { m_color = color; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isBezeled() const { return m_bezeled; }
    void setBezeled(bool bezeled) { m_bezeled = bezeled; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode) { m_lineBreakMode = mode; }
    bool wraps() const { return m_wraps; }
    void setWraps(bool wraps) { m_wraps = wraps; }
    bool isScrollable() const { return m_scrollable; }
    void setScrollable(bool scrollable) { m_scrollable = scrollable; }
    // The text as drawn in the field's width: the whole text, or for a field that truncates at the tail, as much of
    // it as fits with an ellipsis after it.
    std::string displayedString() const;

    bool acceptsFirstResponder() const override { return m_editable || m_selectable; }
    CGSize intrinsicContentSize() const override;
    void drawRect(graphics::DrawingContext& context, CGRect dirty) const override;

    static void setMeasurer(Measurer measurer);
    static CGSize measure(std::string_view text, const graphics::Font& font);
    // `text` as it stands when it fits in `room` points, else as much of its
    // start as fits with an ellipsis after it (whole characters only).
    static std::string truncatedAtTail(std::string text, const graphics::Font& font, CGFloat room);

private:
    std::string m_text;
    graphics::Font m_font = graphics::Font::system(13);
    graphics::Color m_color{0, 0, 0, 1};
    bool m_editable = true;
    bool m_selectable = true;
    bool m_bezeled = true;
    bool m_drawsBackground = true;
    LineBreakMode m_lineBreakMode = LineBreakMode::Clipping;
    bool m_wraps = false;
    bool m_scrollable = false;
};

} // namespace platform::appkit
