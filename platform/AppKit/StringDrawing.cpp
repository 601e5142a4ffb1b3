// platform::appkit string drawing: word wrapping over the measurer, and aligned lines.
#include "platform/AppKit/StringDrawing.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/AppKit/TextField.h"

namespace platform::appkit {

// Breaks text into lines, measures them and draws them aligned in a rectangle, once for a string
// in one font and once for runs with fonts of their own. The size and draw functions of each set
// start from the same line breaker, so equal widths and modes give equal breaks. Drawing then
// keeps the lines that fit the height, places the block by the vertical alignment and each line by
// the horizontal one, and clips to the rectangle. A plain string has one height for all its lines;
// runs have a height per line. Nothing is kept between calls.
StringLines linesOfString(std::string_view text, const graphics::Font& font, CGFloat width, int lineBreakMode)
{
    StringLines result;
    // An infinite or NaN width becomes 0, so it does not mean "unbounded": in word wrapping it
    // breaks before each word that follows another.
    const CGFloat room = std::max<CGFloat>(0, std::isfinite(width) ? width : 0);
    // One height, measured from the whole text, serves for each line. An empty text borrows the
    // height of "X", so it still takes up a line.
    result.lineHeight = TextField::measure(text.empty() ? std::string_view("X") : text, font).height;
    if (lineBreakMode == kLineBreakByTruncatingTail) {
        result.lines.push_back(TextField::truncatedAtTail(std::string(text), font, room));
    } else if (lineBreakMode != kLineBreakByWordWrapping) {
        result.lines.emplace_back(text);
    } else {
        // Paragraphs at newlines, words at spaces; a line takes words while they fit.
        size_t start = 0;
        // The test is <= so that an empty text, or one ending in a newline, still gives a last
        // empty line: "a\n" gives "a" and "".
        while (start <= text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view paragraph = text.substr(start, end - start);
            std::string line;
            size_t at = 0;
            while (at <= paragraph.size()) {
                const size_t space = std::min(paragraph.find(' ', at), paragraph.size());
                const std::string_view word = paragraph.substr(at, space - at);
                std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
                // The whole candidate is measured, not a sum of word widths, so the result is what
                // the measurer says of the joined text. An empty line skips the test; otherwise a
                // word wider than the room would push an empty line ahead of itself.
                if (!line.empty() && TextField::measure(candidate, font).width > room) {
                    result.lines.push_back(line);
                    line = std::string(word);
                } else {
                    line = std::move(candidate);
                }
                // Steps over the space itself, so a space where a line breaks belongs to neither
                // line. Two spaces in a row yield an empty word, which keeps the second space
                // inside a line.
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
    // Rounded up to whole points, so the rectangle a caller makes from this size is not a fraction
    // too small for the text.
    return {std::ceil(lines.size.width), std::ceil(lines.size.height)};
}

void drawString(graphics::DrawingContext& context, std::string_view text, const StringAttributes& attributes, CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    // Written as a negated test so that a NaN side also returns here, before any context state is
    // saved.
    if (!(r.size.width > 0) || !(r.size.height > 0))
        return;
    StringLines lines = linesOfString(text, attributes.font, r.size.width, attributes.lineBreakMode);
    // Counts whole lines: at a line height of 16, a height of 40 holds 2 and a height of 48 holds
    // 3. The small addend keeps an exact multiple from losing a line to rounding. At least one
    // line is kept, even when it is too tall, and a zero line height skips the division.
    const size_t fitting = lines.lineHeight > 0
        ? std::max<size_t>(1, std::min(lines.lines.size(), size_t(std::floor(r.size.height / lines.lineHeight + 1e-9))))
        : lines.lines.size();
    const CGFloat height = lines.lineHeight * CGFloat(fitting);
    const CGFloat h = std::clamp<CGFloat>(attributes.horizontalAlignment, 0, 1);
    const CGFloat v = std::clamp<CGFloat>(attributes.verticalAlignment, 0, 1);
    // When the one line kept is taller than the rectangle the difference is negative: a height of
    // 10, a line of 16 and a centred alignment start it 3 above the origin, and the clip cuts both
    // edges evenly.
    CGFloat y = r.origin.y + (r.size.height - height) * v;
    // The clip and fill colour set below last until the matching restore, so the caller's context
    // state comes back.
    context.save();
    context.beginPath();
    context.addRect(r);
    context.clipToPath();
    context.setFillColor(attributes.color);
    for (size_t i = 0; i < fitting; ++i) {
        // A line wider than the rectangle starts at its left edge whatever the alignment. A
        // 40-wide line centred in 60 starts 10 in, leaving 50 for the text call.
        const CGFloat x = r.origin.x + std::max<CGFloat>(0, r.size.width - lines.widths[i]) * h;
        // The context cuts only what its own font finds too wide for what is left of the rectangle.
        context.drawText(lines.lines[i], attributes.font, CGRectMake(x, y, CGRectGetMaxX(r) - x, lines.lineHeight));
        y += lines.lineHeight;
    }
    context.restore();
}

namespace {

// A line being filled: its parts, neighbours of one font joined.
void appendPart(StyledLine& line, std::string_view text, const graphics::Font& font)
{
    // Empty text adds no part, so placeWord can take "no parts" to mean that nothing stands on the
    // line yet.
    if (text.empty())
        return;
    if (!line.parts.empty() && line.parts.back().font == font)
        line.parts.back().text += text;
    else
        line.parts.push_back({std::string(text), font});
}

// Measures the parts only now, after neighbours were joined, so widths holds one entry for each
// part drawn. Call it once per line: it appends to widths, moves the line into the list and leaves
// a fresh one for the caller to fill.
void finishLine(StyledLine& line, const graphics::Font& lastFont, std::vector<StyledLine>& lines)
{
    line.width = 0;
    line.height = 0;
    for (const StyledRun& part : line.parts) {
        const CGSize size = TextField::measure(part.text, part.font);
        line.widths.push_back(size.width);
        line.width += size.width;
        line.height = std::max(line.height, size.height);
    }
    // An empty line (a blank paragraph) is as high as the font it was left in.
    if (line.parts.empty())
        line.height = TextField::measure("X", lastFont).height;
    lines.push_back(std::move(line));
    line = StyledLine {};
}

// One word: the pieces of the runs between two spaces.
struct StyledWord {
    std::vector<StyledRun> pieces;
    // The sum of the pieces' widths, added to as each piece is gathered, so placing the word needs
    // no second measuring.
    CGFloat width = 0;
};

} // namespace

// Runs are cut at spaces and newlines, but the end of a run does not end a word: "Vol" in bold
// followed by "ume" in regular moves to the next line as one. Outside word wrapping the runs make
// a single line, newlines included.
std::vector<StyledLine> linesOfRuns(const std::vector<StyledRun>& runs, CGFloat width, int lineBreakMode)
{
    std::vector<StyledLine> lines;
    StyledLine line;
    graphics::Font lastFont = runs.empty() ? graphics::Font::system(13) : runs.front().font;
    if (lineBreakMode != kLineBreakByWordWrapping) {
        for (const StyledRun& run : runs)
            appendPart(line, run.text, run.font);
        if (!runs.empty())
            lastFont = runs.back().font;
        finishLine(line, lastFont, lines);
        return lines;
    }
    const CGFloat room = std::max<CGFloat>(0, std::isfinite(width) ? width : 0);
    CGFloat lineWidth = 0;
    StyledWord word;
    // The space before the word being gathered, in its run's font; none at a line's start.
    std::optional<graphics::Font> spaceBefore;
    const auto placeWord = [&] {
        if (!line.parts.empty() || spaceBefore) {
            const CGFloat space = spaceBefore ? TextField::measure(" ", *spaceBefore).width : 0;
            // With room for 60, 40 already used and a space of 4, a word of 15 fits (59) while one
            // of 20 does not (64). The latter closes the line, drops the space and starts the next
            // one. An empty line is not closed, so an overlong word stays whole.
            if (!line.parts.empty() && lineWidth + space + word.width > room) {
                finishLine(line, lastFont, lines);
                lineWidth = 0;
            } else if (spaceBefore) {
                appendPart(line, " ", *spaceBefore);
                lineWidth += space;
            }
        }
        for (const StyledRun& piece : word.pieces)
            appendPart(line, piece.text, piece.font);
        lineWidth += word.width;
        word = StyledWord {};
    };
    for (const StyledRun& run : runs) {
        lastFont = run.font;
        size_t at = 0;
        while (at <= run.text.size()) {
            const size_t stop = std::min(run.text.find_first_of(" \n", at), run.text.size());
            if (stop > at) {
                const std::string_view piece = std::string_view(run.text).substr(at, stop - at);
                word.pieces.push_back({std::string(piece), run.font});
                word.width += TextField::measure(piece, run.font).width;
            }
            // Leaves before placeWord, so a word still open at the end of this run can go on in
            // the next.
            if (stop == run.text.size())
                break;
            placeWord();
            if (run.text[stop] == '\n') {
                // The font passed is that of the run holding the newline, which gives a blank
                // paragraph its height.
                finishLine(line, lastFont, lines);
                lineWidth = 0;
                spaceBefore.reset();
            } else {
                spaceBefore = run.font;
            }
            at = stop + 1;
        }
    }
    // The last word has no space or newline after it to place it. The finishLine that follows
    // means that even an empty list of runs gives one line.
    placeWord();
    finishLine(line, lastFont, lines);
    return lines;
}

CGSize sizeWithRuns(const std::vector<StyledRun>& runs, CGRect inRect, int lineBreakMode)
{
    CGSize size {0, 0};
    for (const StyledLine& line : linesOfRuns(runs, CGRectStandardize(inRect).size.width, lineBreakMode)) {
        size.width = std::max(size.width, line.width);
        size.height += line.height;
    }
    return {std::ceil(size.width), std::ceil(size.height)};
}

void drawRuns(graphics::DrawingContext& context, const std::vector<StyledRun>& runs, const StringAttributes& attributes, CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    if (!(r.size.width > 0) || !(r.size.height > 0))
        return;
    const std::vector<StyledLine> lines = linesOfRuns(runs, r.size.width, attributes.lineBreakMode);
    // The lines that fit the height, at least one.
    size_t fitting = 0;
    CGFloat height = 0;
    // Lines differ in height, so they are added up one by one: 16, 20 and 16 in a height of 40
    // keep two lines (36), as the third would reach 52.
    while (fitting < lines.size() && (fitting == 0 || height + lines[fitting].height <= r.size.height + 1e-9))
        height += lines[fitting++].height;
    const CGFloat h = std::clamp<CGFloat>(attributes.horizontalAlignment, 0, 1);
    const CGFloat v = std::clamp<CGFloat>(attributes.verticalAlignment, 0, 1);
    CGFloat y = r.origin.y + (r.size.height - height) * v;
    context.save();
    context.beginPath();
    context.addRect(r);
    context.clipToPath();
    context.setFillColor(attributes.color);
    for (size_t index = 0; index < fitting; ++index) {
        const StyledLine& line = lines[index];
        CGFloat x = r.origin.x + std::max<CGFloat>(0, r.size.width - line.width) * h;
        for (size_t part = 0; part < line.parts.size(); ++part) {
            // What is left for this part shrinks as x moves on; once it is used up, the remaining
            // parts are skipped.
            const CGFloat room = CGRectGetMaxX(r) - x;
            if (room <= 0)
                break;
            const StyledRun& piece = line.parts[part];
            const CGFloat pieceHeight = TextField::measure(piece.text, piece.font).height;
            // The parts of a line share its foot.
            const CGRect box = CGRectMake(x, y + line.height - pieceHeight, room, pieceHeight);
            // Only the part that crosses the right edge is shortened: parts of 40 and 30 in a
            // width of 60 leave 20 for the second, which is cut to that, and the loop then ends so
            // nothing follows the ellipsis.
            const bool cut = attributes.lineBreakMode == kLineBreakByTruncatingTail && line.widths[part] > room;
            context.drawText(cut ? TextField::truncatedAtTail(piece.text, piece.font, room) : piece.text, piece.font, box);
            if (cut)
                break;
            x += line.widths[part];
        }
        y += line.height;
    }
    context.restore();
}

} // namespace platform::appkit
