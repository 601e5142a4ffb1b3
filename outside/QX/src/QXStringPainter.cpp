// QXStringPainter: the font and layout keys, and the value's text drawn aligned in the content rectangle.
#include "QXStringPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "QXInlineMarkup.h"

#include "platform/CoreGraphics/FontWeights.h"

using namespace platform::graphics;

// Turns a value into text, then draws or measures it with the font and layout read from the info.
// Drawing and measuring both go through stringFromValue() and inlineRuns(), so a size is worked
// out from the same text and fonts that get drawn. A change to either step must keep serving both
// paths.
platform::Result<void> QXStringPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    if (!painterInfo)
        return {};
    // Without a text here, string keeps what it held before.
    if (const auto* text = painterInfo->objectForKey("qxString"); text && text->string())
        string = *text->string();
    attributes.font = Font::system(painterInfo->floatForKey("qxFontSize", 13),
        fontWeightNearest(painterInfo->fontWeightForKey("qxFontWeight", kFontWeightRegular)));
    // The one family painters name: the system face with digits of one width, so counting numbers stay put.
    attributes.font.monospacedDigits = painterInfo->stringForKey("qxFontFamily") == "SystemMonoDigits";
    attributes.color = color(painterInfo->colorForKey("qxFontColor").value_or(QXColor{0, 0, 0, 1}));
    attributes.horizontalAlignment = painterInfo->floatForKey("qxHAlign", 0);
    attributes.verticalAlignment = painterInfo->floatForKey("qxVAlign", 0.5);
    attributes.lineBreakMode = static_cast<int>(painterInfo->integerForKey("qxLineBreakMode", platform::appkit::kLineBreakByTruncatingTail));
    inlineMarkup = painterInfo->boolForKey("qxUseInlineMarkup", false);
    return {};
}

std::shared_ptr<QXPainter> QXStringPainter::copy() const
{
    return copyOf(*this);
}

std::string QXStringPainter::stringFromValue(const std::optional<Value>& value) const
{
    // A fixed string wins over whatever value is passed, even none.
    if (string)
        return *string;
    if (!value)
        return {};
    if (const auto* text = value->string())
        return *text;
    // Tested ahead of numbers, so a boolean reads as a word whatever doubleValue() would make of
    // it.
    if (value->isBoolean())
        return value->boolValue().value_or(false) ? "YES" : "NO";
    if (auto number = value->doubleValue(); number && std::isfinite(*number)) {
        char formatted[32];
        // %g keeps six significant digits and drops trailing zeros: 0.50 gives "0.5" and 1234567
        // gives "1.23457e+06". The longest result fits the buffer easily.
        std::snprintf(formatted, sizeof formatted, "%g", *number);
        return formatted;
    }
    return {};
}

std::optional<std::vector<platform::appkit::StyledRun>> QXStringPainter::inlineRuns(const std::string& text) const
{
    if (!inlineMarkup || text.find('<') == std::string::npos)
        return std::nullopt;
    const std::vector<QXInlineRun> runs = QXParseInlineMarkup(text);
    const bool styled = std::any_of(runs.begin(), runs.end(), [](const QXInlineRun& run) { return run.fontWeight || run.fontSize; });
    // Without a weight or size in any run there is nothing to style, and the callers use the text
    // as it was written.
    if (!styled)
        return std::nullopt;
    std::vector<platform::appkit::StyledRun> styledRuns;
    for (const QXInlineRun& run : runs) {
        // A run takes from the painter's font whatever it does not set itself: at a base size of
        // 13, a run with only a weight stays at 13.
        Font font = Font::system(run.fontSize.value_or(attributes.font.size),
            run.fontWeight ? fontWeightNearest(*run.fontWeight) : attributes.font.weight);
        font.monospacedDigits = attributes.font.monospacedDigits;
        styledRuns.push_back({run.text, font});
    }
    return styledRuns;
}

void QXStringPainter::drawContentWithValue(const std::optional<Value>& value)
{
    DrawingContext* context = currentContext();
    if (!context)
        return;
    const std::string text = stringFromValue(value);
    const CGRect rect = contentRect();
    if (const auto runs = inlineRuns(text))
        platform::appkit::drawRuns(*context, *runs, attributes, rect);
    else
        platform::appkit::drawString(*context, text, attributes, rect);
}

CGSize QXStringPainter::textSize(const std::string& text, CGFloat width) const
{
    // The height is practically unlimited, so only the width constrains the text.
    const CGRect room = CGRectMake(0, 0, width, 1e6);
    if (const auto runs = inlineRuns(text))
        return platform::appkit::sizeWithRuns(*runs, room, attributes.lineBreakMode);
    return platform::appkit::sizeWithString(text, attributes.font, room, attributes.lineBreakMode);
}

CGSize QXStringPainter::sizeWithValue(const std::optional<Value>& value, CGRect rect) const
{
    // The text is measured in the width left between the insets, which are then added back: in a
    // width of 100 with 5 on each side it gets 90, and text 60 wide reports 70. The height of rect
    // plays no part.
    const CGSize text = textSize(stringFromValue(value), rect.size.width - insets.left - insets.right);
    return {text.width + insets.left + insets.right, text.height + insets.top + insets.bottom};
}
