// platform::appkit text system: line layout over the measurer, glyph geometry, and drawing by colour runs.
#include "platform/AppKit/TextSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/TextField.h"

namespace platform::appkit {
namespace {

// True for any byte but a UTF-8 continuation byte (binary 10xxxxxx). The end of the text counts as
// a start too, so advances() also measures the full width.
bool startsCharacter(std::string_view text, size_t index)
{
    return index >= text.size() || (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

// The x of every character of `text` and of its end, the width of what comes before each.
std::vector<CGFloat> advances(std::string_view text, const graphics::Font& font)
{
    std::vector<CGFloat> x(text.size() + 1, 0);
    CGFloat at = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // Continuation bytes repeat the x of their character's first byte. With 10 points for each
        // character, the four bytes of "aéb" give 0, 10, 10, 20 and the end 30. Every character
        // costs a measurement of the whole text before it.
        if (startsCharacter(text, i))
            at = i == 0 ? 0 : TextField::measure(text.substr(0, i), font).width;
        x[i] = at;
    }
    return x;
}

} // namespace

CGFloat defaultLineHeightForFont(const graphics::Font& font)
{
    // A fixed sample with a tall letter and a descender, so the line height depends on the font
    // and not on the text shown.
    return TextField::measure("Hg", font).height;
}

CGFloat defaultBaselineOffsetForFont(const graphics::Font& font)
{
    return defaultLineHeightForFont(font) * 0.8;
}

AttributedString::AttributedString(std::string string, graphics::Font font, graphics::Color color,
    ParagraphStyle paragraphStyle)
    : m_string(std::move(string))
    , m_font(font)
    , m_color(color)
    , m_paragraphStyle(paragraphStyle)
{
}

void AttributedString::addForegroundColor(graphics::Color color, TextRange range)
{
    // Tested first so that the subtraction below cannot wrap. Comparing the length with what is
    // left also copes with a huge length, where location + length could overflow.
    if (range.location >= m_string.size() || range.length == 0)
        return;
    range.length = std::min(range.length, m_string.size() - range.location);
    m_spans.push_back({range, color});
}

graphics::Color AttributedString::foregroundColorAt(size_t index) const
{
    // Walked from the newest span back, so the first hit is the colour added last.
    for (auto span = m_spans.rbegin(); span != m_spans.rend(); ++span) {
        if (span->range.contains(index))
            return span->color;
    }
    return m_color;
}

TextRange AttributedString::rangeOfString(std::string_view needle) const
{
    // find() would report an empty needle as found at 0.
    if (needle.empty())
        return {kTextNotFound, 0};
    const size_t at = m_string.find(needle);
    if (at == std::string::npos)
        return {kTextNotFound, 0};
    return {at, needle.size()};
}

CGSize AttributedString::size() const
{
    CGSize size{0, 0};
    const CGFloat lineHeight = defaultLineHeightForFont(m_font);
    size_t start = 0;
    // The comparison includes the end, so an empty text still has one line and "a\n" has two.
    // Nothing wraps here, whatever the paragraph style says.
    while (start <= m_string.size()) {
        const size_t end = std::min(m_string.find('\n', start), m_string.size());
        if (end > start)
            size.width = std::max(size.width, TextField::measure(std::string_view(m_string).substr(start, end - start), m_font).width);
        size.height += lineHeight;
        start = end + 1;
    }
    return size;
}

void AttributedString::drawLine(graphics::DrawingContext& context, size_t start, std::string_view text,
    CGPoint topLeft, CGFloat width) const
{
    // Runs of one colour each, placed by the width of what comes before them.
    size_t runStart = 0;
    while (runStart < text.size()) {
        // Spans are indexed by the whole string, while `text` is one line or a cut copy of it;
        // `start` turns one index into the other.
        const graphics::Color color = foregroundColorAt(start + runStart);
        size_t runEnd = runStart + 1;
        // Continuation bytes join the run whatever their colour, so a span that begins inside a
        // character cannot split its bytes between two draws.
        while (runEnd < text.size() && (!startsCharacter(text, runEnd) || foregroundColorAt(start + runEnd) == color))
            ++runEnd;
        const CGFloat x = runStart == 0 ? 0 : TextField::measure(text.substr(0, runStart), m_font).width;
        context.setFillColor(color);
        const std::string_view run = text.substr(runStart, runEnd - runStart);
        context.drawText(run, m_font, CGRectMake(topLeft.x + x, topLeft.y, std::max<CGFloat>(1, width - x) + 1,
            defaultLineHeightForFont(m_font)));
        runStart = runEnd;
    }
}

void AttributedString::drawWithRect(graphics::DrawingContext& context, CGRect rect, StringDrawingOptions options) const
{
    const CGFloat lineHeight = defaultLineHeightForFont(m_font);
    CGPoint top = rect.origin;
    // Here the origin is the first baseline, so step up to the top of that line; all that follows
    // works from line tops.
    if (!(options & kStringDrawingUsesLineFragmentOrigin))
        top.y -= defaultBaselineOffsetForFont(m_font);
    const CGFloat width = std::max<CGFloat>(0, rect.size.width);
    const bool truncates = (options & kStringDrawingTruncatesLastVisibleLine)
        || m_paragraphStyle.lineBreakMode == kLineBreakByTruncatingTail;
    // Tail truncation is laid out as clipping, one line for each paragraph, and the cut is made
    // while drawing. Wrapping needs a positive width.
    const int mode = m_paragraphStyle.lineBreakMode == kLineBreakByWordWrapping && width > 0
        ? kLineBreakByWordWrapping : kLineBreakByClipping;

    LayoutManager layout;
    // The copy leaves the colour spans out, as layout does not use them. Byte indices stay the
    // same, so drawLine() can look colours up in this string.
    layout.setAttributedString(AttributedString(m_string, m_font, m_color, ParagraphStyle{mode}));
    layout.textContainer() = TextContainer{{mode == kLineBreakByWordWrapping ? width : 1.0e7, 1.0e7}, 0};
    layout.ensureLayoutForTextContainer();

    size_t index = 0;
    CGFloat y = 0;
    context.save();
    while (index < m_string.size()) {
        const CGRect line = layout.lineFragmentRectForGlyphAtIndex(index);
        size_t end = index;
        // Glyphs of one line share one fragment rectangle, and the next line differs in y, so
        // equal rectangles mark where the line ends.
        while (end < m_string.size() && CGRectEqualToRect(layout.lineFragmentRectForGlyphAtIndex(end), line))
            ++end;
        y = line.origin.y;
        // The next line would end two line heights below y. With lines of 16 in a height of 40,
        // the line at 0 has a successor (32) and the line at 16 has none (48), so two are drawn. A
        // height of zero or less sets no limit.
        const bool nextFits = rect.size.height <= 0 || y + 2 * lineHeight <= rect.size.height + 0.001;
        const bool last = end >= m_string.size() || !nextFits;
        std::string_view text = std::string_view(m_string).substr(index, end - index);
        while (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        if (last && truncates && width > 0 && (end < m_string.size() || TextField::measure(text, m_font).width > width)) {
            // The ellipsis takes the colour of the last character kept.
            std::string cut = TextField::truncatedAtTail(std::string(text) + (end < m_string.size() ? "\u2026" : ""), m_font, width);
            // The ellipsis takes three bytes in UTF-8. It is split off because it has no place in
            // the string, and so no colour of its own.
            const size_t kept = cut.size() >= 3 && cut.compare(cut.size() - 3, 3, "\u2026") == 0 ? cut.size() - 3 : cut.size();
            drawLine(context, index, std::string_view(cut).substr(0, kept), {top.x, top.y + y}, width);
            if (kept < cut.size()) {
                const CGFloat x = TextField::measure(std::string_view(cut).substr(0, kept), m_font).width;
                context.setFillColor(foregroundColorAt(kept == 0 ? index : index + kept - 1));
                context.drawText("\u2026", m_font, CGRectMake(top.x + x, top.y + y, width - x + 1, lineHeight));
            }
        } else {
            drawLine(context, index, text, {top.x, top.y + y}, mode == kLineBreakByWordWrapping ? width : 1.0e7);
        }
        if (last)
            break;
        index = end;
    }
    // Undoes the fill colours set for the runs, so the caller's drawing state is unchanged.
    context.restore();
}

void LayoutManager::setAttributedString(AttributedString string)
{
    m_string = std::move(string);
    m_laidOut = false;
}

TextContainer& LayoutManager::textContainer()
{
    // The caller may change the container through the reference, so the layout is dropped in
    // advance. Ask for it again for each change: one made through a kept reference after a new
    // layout goes unnoticed.
    m_laidOut = false;
    return m_container;
}

void LayoutManager::ensureLayoutForTextContainer() const
{
    if (m_laidOut)
        return;
    // Set before the early return below, so a container without room counts as laid out, with no
    // lines.
    m_laidOut = true;
    m_lines.clear();
    const std::string& text = m_string.string();
    const graphics::Font& font = m_string.font();
    m_lineHeight = defaultLineHeightForFont(font);
    // A container without room lays nothing out.
    if (!(m_container.size.width > 0) || !(m_container.size.height > 0))
        return;
    const CGFloat room = std::max<CGFloat>(0, m_container.size.width - 2 * m_container.lineFragmentPadding);
    const bool wraps = m_string.paragraphStyle().lineBreakMode == kLineBreakByWordWrapping;

    size_t start = 0;
    while (start < text.size()) {
        size_t paragraphEnd = std::min(text.find('\n', start), text.size());
        // The newline belongs to the line it ends, so lines follow each other without gaps. A
        // newline at the very end opens no further line, unlike in size().
        size_t end = paragraphEnd < text.size() ? paragraphEnd + 1 : paragraphEnd;
        if (wraps) {
            // Words while they fit; a word wider than the room keeps a line of its own.
            size_t lineEnd = start;
            size_t at = start;
            while (at < paragraphEnd) {
                size_t space = std::min(text.find(' ', at), paragraphEnd);
                size_t wordEnd = space < paragraphEnd ? space + 1 : paragraphEnd;
                const std::string_view candidate = std::string_view(text).substr(start, space - start);
                // The first word is taken unmeasured, which makes every line advance. The space
                // after a word joins the line but is not measured. With 10 points for each
                // character and room for 60, "one two six" breaks into "one ", "two " and "six",
                // since "one two" needs 70.
                if (lineEnd > start && TextField::measure(candidate, font).width > room)
                    break;
                lineEnd = wordEnd;
                at = wordEnd;
            }
            // When all words fit, `end` stays past the newline; otherwise the line stops after its
            // last whole word.
            if (lineEnd < paragraphEnd)
                end = lineEnd;
        }
        Line line;
        line.start = start;
        line.end = end;
        line.y = CGFloat(m_lines.size()) * m_lineHeight;
        line.x = advances(std::string_view(text).substr(start, end - start), font);
        m_lines.push_back(std::move(line));
        start = end;
    }
}

const LayoutManager::Line* LayoutManager::lineOfGlyph(size_t index) const
{
    ensureLayoutForTextContainer();
    for (const Line& line : m_lines) {
        if (index >= line.start && index < line.end)
            return &line;
    }
    return nullptr;
}

TextRange LayoutManager::glyphRangeForCharacterRange(TextRange range) const
{
    ensureLayoutForTextContainer();
    // Lines cover the text from 0 without gaps, so the end of the last one is the number of glyphs
    // laid out.
    const size_t length = m_lines.empty() ? 0 : m_lines.back().end;
    if (range.location >= length)
        return {length, 0};
    return {range.location, std::min(range.length, length - range.location)};
}

CGRect LayoutManager::boundingRectForGlyphRange(TextRange range) const
{
    range = glyphRangeForCharacterRange(range);
    CGRect result = CGRectNull;
    for (size_t i = range.location; i < range.end(); ++i) {
        const Line* line = lineOfGlyph(i);
        if (!line)
            continue;
        const size_t at = i - line->start;
        const CGRect glyph = CGRectMake(m_container.lineFragmentPadding + line->x[at], line->y,
            line->x[at + 1] - line->x[at], m_lineHeight);
        // Starting from the null rectangle keeps the container's origin out of the union. A range
        // over several lines gives one rectangle around them all.
        result = CGRectIsNull(result) ? glyph : CGRectUnion(result, glyph);
    }
    return CGRectIsNull(result) ? CGRectZero : result;
}

size_t LayoutManager::characterIndexForPoint(CGPoint point) const
{
    ensureLayoutForTextContainer();
    if (m_lines.empty())
        return 0;
    // A negative y is caught before the conversion to an unsigned row, which would be undefined.
    // With three lines of 16, y 40 gives row 2, and y 100 gives 6, held to 2.
    const size_t row = point.y < 0 ? 0 : std::min(m_lines.size() - 1, size_t(point.y / m_lineHeight));
    const Line& line = m_lines[row];
    const CGFloat x = point.x - m_container.lineFragmentPadding;
    for (size_t i = line.start; i < line.end; ++i) {
        // The first glyph whose right edge lies beyond x wins, so a point left of the text gives
        // the line's first character.
        if (x < line.x[i - line.start + 1])
            return i;
    }
    return line.end > line.start ? line.end - 1 : line.start;
}

CGRect LayoutManager::lineFragmentRectForGlyphAtIndex(size_t index) const
{
    const Line* line = lineOfGlyph(index);
    if (!line)
        return CGRectZero;
    // As wide as the whole container, padding included, and the same for each glyph of the line;
    // drawWithRect() relies on that to find line ends.
    return CGRectMake(0, line->y, m_container.size.width, m_lineHeight);
}

CGPoint LayoutManager::locationForGlyphAtIndex(size_t index) const
{
    const Line* line = lineOfGlyph(index);
    if (!line)
        return {0, 0};
    // The y counts from the top of the glyph's own line; add the line fragment's origin for
    // container coordinates.
    return {m_container.lineFragmentPadding + line->x[index - line->start], defaultBaselineOffsetForFont(m_string.font())};
}

std::optional<TextLayoutFragment> LayoutManager::firstLayoutFragment() const
{
    ensureLayoutForTextContainer();
    if (m_lines.empty())
        return std::nullopt;
    const Line& line = m_lines.front();
    TextLayoutFragment fragment;
    fragment.layoutFragmentFrame = CGRectMake(0, line.y, m_container.size.width, m_lineHeight);
    // Bounds are relative to the fragment's frame and hug the text: 70 points of text with a
    // padding of 5 give 80, while the frame spans the container.
    fragment.textLineFragments.push_back({CGRectMake(0, 0, line.x.back() + 2 * m_container.lineFragmentPadding, m_lineHeight),
        CGPointMake(m_container.lineFragmentPadding, defaultBaselineOffsetForFont(m_string.font()))});
    return fragment;
}

} // namespace platform::appkit
