// QXStringPainter: the font and layout keys, and the value's text drawn aligned in the content rectangle.
#include "QXStringPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "QXInlineMarkup.h"

#include "platform/CoreGraphics/FontWeights.h"

using namespace platform::graphics;

platform::Result<void> QXStringPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    if (!painterInfo)
        return {};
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
    if (string)
        return *string;
    if (!value)
        return {};
    if (const auto* text = value->string())
        return *text;
    if (value->isBoolean())
        return value->boolValue().value_or(false) ? "YES" : "NO";
    if (auto number = value->doubleValue(); number && std::isfinite(*number)) {
        char formatted[32];
        std::snprintf(formatted, sizeof formatted, "%g", *number);
        return formatted;
    }
    return {};
}

std::optional<std::vector<QXStringPainter::PlacedRun>> QXStringPainter::inlineRuns(const std::string& text) const
{
    if (!inlineMarkup || text.find('<') == std::string::npos)
        return std::nullopt;
    const std::vector<QXInlineRun> runs = QXParseInlineMarkup(text);
    const bool styled = std::any_of(runs.begin(), runs.end(), [](const QXInlineRun& run) { return run.fontWeight || run.fontSize; });
    if (!styled)
        return std::nullopt;
    std::vector<PlacedRun> placed;
    const CGRect unbounded = CGRectMake(0, 0, 1e6, 1e6);
    for (const QXInlineRun& run : runs) {
        const Font font = Font::system(run.fontSize.value_or(attributes.font.size),
            run.fontWeight ? fontWeightNearest(*run.fontWeight) : attributes.font.weight);
        placed.push_back({run.text, font,
            platform::appkit::sizeWithString(run.text, font, unbounded, platform::appkit::kLineBreakByTruncatingTail)});
    }
    return placed;
}

void QXStringPainter::drawContentWithValue(const std::optional<Value>& value)
{
    DrawingContext* context = currentContext();
    if (!context)
        return;
    const std::string text = stringFromValue(value);
    const CGRect rect = contentRect();
    const auto runs = inlineRuns(text);
    if (!runs) {
        platform::appkit::drawString(*context, text, attributes, rect);
        return;
    }
    CGFloat width = 0;
    for (const PlacedRun& run : *runs)
        width += run.size.width;
    // One line: the runs side by side, the whole placed as one text would be.
    CGFloat x = rect.origin.x + std::max<CGFloat>(0, rect.size.width - width) * attributes.horizontalAlignment;
    for (const PlacedRun& run : *runs) {
        platform::appkit::StringAttributes each = attributes;
        each.font = run.font;
        each.horizontalAlignment = 0;
        each.lineBreakMode = platform::appkit::kLineBreakByTruncatingTail;
        const CGFloat room = CGRectGetMaxX(rect) - x;
        if (room <= 0)
            break;
        platform::appkit::drawString(*context, run.text, each, CGRectMake(x, rect.origin.y, std::min(run.size.width, room), rect.size.height));
        x += run.size.width;
    }
}

CGSize QXStringPainter::sizeWithValue(const std::optional<Value>& value, CGRect rect) const
{
    if (const auto runs = inlineRuns(stringFromValue(value))) {
        CGSize line{0, 0};
        for (const PlacedRun& run : *runs)
            line = {line.width + run.size.width, std::max(line.height, run.size.height)};
        return {line.width + insets.left + insets.right, line.height + insets.top + insets.bottom};
    }
    const CGRect inner = CGRectMake(0, 0, rect.size.width - insets.left - insets.right, rect.size.height);
    const CGSize text = platform::appkit::sizeWithString(stringFromValue(value), attributes.font, inner, attributes.lineBreakMode);
    return {text.width + insets.left + insets.right, text.height + insets.top + insets.bottom};
}
