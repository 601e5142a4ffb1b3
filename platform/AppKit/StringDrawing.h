// platform::appkit string drawing: a string's lines and size in a rectangle, and the string drawn there, aligned.
#pragma once

// Text is measured through TextField's measurer (pango's, or a test's fixed
// advances) and drawn with the context's text call. The line-break modes are
// the system's numbers: 0 wraps by words at the rectangle's width, 4 keeps
// one line and cuts it at the tail with an ellipsis, any other keeps one
// line clipped to the rectangle. Alignment runs 0 (left, top) to 1 (right,
// bottom). Any thread, with a context of its own.
//
//     auto size = sizeWithString("Speakers", Font::system(13), CGRectMake(0, 0, 60, 100), 0);
//     drawString(context, "Speakers", {Font::system(13), Color::black(), 0.5, 0.5, 4}, CGRectMake(0, 0, 60, 16));

#include <string>
#include <string_view>
#include <vector>

#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

inline constexpr int kLineBreakByWordWrapping = 0;
inline constexpr int kLineBreakByTruncatingTail = 4;

struct StringAttributes {
    graphics::Font font = graphics::Font::system(13);
    graphics::Color color = graphics::Color::black();
    CGFloat horizontalAlignment = 0;
    CGFloat verticalAlignment = 0;
    int lineBreakMode = kLineBreakByTruncatingTail;
};

struct StringLines {
    std::vector<std::string> lines;
    std::vector<CGFloat> widths;
    CGFloat lineHeight = 0;
    // The widest line, and every line's height.
    CGSize size{0, 0};
};

// A word wider than the width keeps a line of its own; a negative width is 0.
StringLines linesOfString(std::string_view text, const graphics::Font& font, CGFloat width, int lineBreakMode);
// The size the string takes in the rectangle's width (its height unbounded).
CGSize sizeWithString(std::string_view text, const graphics::Font& font, CGRect inRect, int lineBreakMode);
// Lines that do not fit the rectangle's height are left out; the rest are placed by the alignment.
void drawString(graphics::DrawingContext& context, std::string_view text, const StringAttributes& attributes, CGRect rect);

// Text whose parts are set in fonts of their own (a bold word among regular
// ones): the runs follow one another as one text would, wrapping by words
// across runs in mode 0, and each line is as high as its tallest part.
struct StyledRun {
    std::string text;
    graphics::Font font;
};
struct StyledLine {
    std::vector<StyledRun> parts; // Neighbours of one font joined.
    std::vector<CGFloat> widths;
    CGFloat width = 0;
    CGFloat height = 0;
};
std::vector<StyledLine> linesOfRuns(const std::vector<StyledRun>& runs, CGFloat width, int lineBreakMode);
CGSize sizeWithRuns(const std::vector<StyledRun>& runs, CGRect inRect, int lineBreakMode);
// As drawString, each part in its font; attributes.font is not used. In mode 4
// a line too wide is cut with an ellipsis where it leaves the rectangle.
void drawRuns(graphics::DrawingContext& context, const std::vector<StyledRun>& runs, const StringAttributes& attributes, CGRect rect);

} // namespace platform::appkit
