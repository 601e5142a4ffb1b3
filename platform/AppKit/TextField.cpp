// platform::appkit::TextField: labels, the process's text measurer and drawing.
#include "platform/AppKit/TextField.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <cmath>
#include <mutex>

namespace platform::appkit {
namespace {

struct MeasurerSlot {
    std::mutex lock;
    TextField::Measurer measurer;   // Guarded by lock; empty: pango's.
};

// The static is set up once, on first use, even when several threads arrive together.
MeasurerSlot& slot()
{
    static auto* shared = new MeasurerSlot;   // Never destroyed: text is measured while the process exits.
    return *shared;
}

CGSize measureWithPango(std::string_view text, const graphics::Font& font)
{
    auto bitmap = graphics::Bitmap::create(1, 1);
    // Without a bitmap the text counts as having no size, so callers get zeros and no error.
    if (!bitmap)
        return {0, 0};
    graphics::CairoDrawingContext context(*bitmap);
    return context.measureText(text, font);
}

} // namespace

std::shared_ptr<TextField> TextField::labelWithString(std::string text)
{
    auto label = create();
    label->setStringValue(std::move(text));
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    // Done after the text is set, since the size comes from it. setStringValue leaves the frame
    // alone, so a later change of text needs a new size.
    label->setFrameSize(label->intrinsicContentSize());
    return label;
}

void TextField::setMeasurer(Measurer measurer)
{
    std::lock_guard lock(slot().lock);
    slot().measurer = std::move(measurer);
}

CGSize TextField::measure(std::string_view text, const graphics::Font& font)
{
    Measurer measurer;
    {
        // Only the copy is made under the lock. A measurer that itself calls measure() or
        // setMeasurer() would otherwise deadlock on the mutex.
        std::lock_guard lock(slot().lock);
        measurer = slot().measurer;
    }
    return measurer ? measurer(text, font) : measureWithPango(text, font);
}

CGSize TextField::intrinsicContentSize() const
{
    const CGSize text = measure(m_text, m_font);
    // Rounded up so that the text never gets less than its measured width: 40.2 becomes 41, plus 4
    // for the insets makes 45.
    return {std::ceil(text.width) + 2 * kHorizontalInset, std::ceil(text.height)};
}

std::string TextField::displayedString() const
{
    const CGFloat room = bounds().size.width - 2 * kHorizontalInset;
    if (m_lineBreakMode != LineBreakMode::TruncatingTail || m_wraps)
        return m_text;
    return truncatedAtTail(m_text, m_font, room);
}

std::string TextField::truncatedAtTail(std::string text, const graphics::Font& font, CGFloat room)
{
    if (measure(text, font).width <= room)
        return text;
    static constexpr std::string_view kEllipsis = "…";
    std::string kept = std::move(text);
    while (!kept.empty()) {
        // Whole characters go: a UTF-8 sequence's continuation bytes, then its first byte.
        while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80)
            kept.pop_back();
        if (!kept.empty())
            kept.pop_back();
        // With 10 points for each character and room for 40, "Hello" is tried as "Hell…" (50) and
        // ends as "Hel…" (40). If nothing fits, the ellipsis is returned alone, even where it is
        // wider than the room.
        if (measure(kept + std::string(kEllipsis), font).width <= room)
            break;
    }
    return kept + std::string(kEllipsis);
}

void TextField::drawRect(graphics::DrawingContext& context, CGRect) const
{
    const CGRect area = bounds();
    if (m_drawsBackground) {
        context.setFillColor(graphics::Color{1, 1, 1, 1});
        context.beginPath();
        context.addRect(area);
        context.fillPath();
    }
    // Set after the background, whose white fill would otherwise colour the text.
    context.setFillColor(m_color);
    context.drawText(displayedString(), m_font, CGRectInset(area, kHorizontalInset, 0));
}

} // namespace platform::appkit
