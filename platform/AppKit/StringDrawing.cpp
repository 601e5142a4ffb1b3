// platform::appkit string drawing: word wrapping over the measurer, and aligned lines.
#include "platform/AppKit/StringDrawing.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/TextField.h"

namespace platform::appkit {

StringLines linesOfString(std::string_view text, const graphics::Font& font, CGFloat width, int lineBreakMode)
{
    StringLines result;
    const CGFloat room = std::max<CGFloat>(0, std::isfinite(width) ? width : 0);
    result.lineHeight = TextField::measure(text.empty() ? std::string_view("X") : text, font).height;
    if (lineBreakMode == kLineBreakByTruncatingTail) {
        result.lines.push_back(TextField::truncatedAtTail(std::string(text), font, room));
    } else if (lineBreakMode != kLineBreakByWordWrapping) {
        result.lines.emplace_back(text);
    } else {
        // Paragraphs at newlines, words at spaces; a line takes words while they fit.
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view paragraph = text.substr(start, end - start);
            std::string line;
            size_t at = 0;
            while (at <= paragraph.size()) {
                const size_t space = std::min(paragraph.find(' ', at), paragraph.size());
                const std::string_view word = paragraph.substr(at, space - at);
                std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
                if (!line.empty() && TextField::measure(candidate, font).width > room) {
                    result.lines.push_back(line);
                    line = std::string(word);
                } else {
                    line = std::move(candidate);
                }
                at = space + 1;
            }
            result.lines.push_back(line);
            start = end + 1;
        }
    }
    for (const std::string& line : result.lines) {
        result.widths.push_back(TextField::measure(line, font).width);
        result.size.width = std::max(result.size.width, result.widths.back());
    }
    result.size.height = result.lineHeight * CGFloat(result.lines.size());
    return result;
}

CGSize sizeWithString(std::string_view text, const graphics::Font& font, CGRect inRect, int lineBreakMode)
{
    const StringLines lines = linesOfString(text, font, CGRectStandardize(inRect).size.width, lineBreakMode);
    return {std::ceil(lines.size.width), std::ceil(lines.size.height)};
}

void drawString(graphics::DrawingContext& context, std::string_view text, const StringAttributes& attributes, CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    if (!(r.size.width > 0) || !(r.size.height > 0))
        return;
    StringLines lines = linesOfString(text, attributes.font, r.size.width, attributes.lineBreakMode);
    const size_t fitting = lines.lineHeight > 0
        ? std::max<size_t>(1, std::min(lines.lines.size(), size_t(std::floor(r.size.height / lines.lineHeight + 1e-9))))
        : lines.lines.size();
    const CGFloat height = lines.lineHeight * CGFloat(fitting);
    const CGFloat h = std::clamp<CGFloat>(attributes.horizontalAlignment, 0, 1);
    const CGFloat v = std::clamp<CGFloat>(attributes.verticalAlignment, 0, 1);
    CGFloat y = r.origin.y + (r.size.height - height) * v;
    context.save();
    context.beginPath();
    context.addRect(r);
    context.clipToPath();
    context.setFillColor(attributes.color);
    for (size_t i = 0; i < fitting; ++i) {
        const CGFloat x = r.origin.x + std::max<CGFloat>(0, r.size.width - lines.widths[i]) * h;
        // The context cuts only what its own font finds too wide for what is left of the rectangle.
        context.drawText(lines.lines[i], attributes.font, CGRectMake(x, y, CGRectGetMaxX(r) - x, lines.lineHeight));
        y += lines.lineHeight;
    }
    context.restore();
}

} // namespace platform::appkit
