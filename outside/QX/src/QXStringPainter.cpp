// QXStringPainter: the font and layout keys, and the value's text drawn aligned in the content rectangle.
#include "QXStringPainter.h"

#include <cmath>
#include <cstdio>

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
    attributes.color = color(painterInfo->colorForKey("qxFontColor").value_or(QXColor{0, 0, 0, 1}));
    attributes.horizontalAlignment = painterInfo->floatForKey("qxHAlign", 0);
    attributes.verticalAlignment = painterInfo->floatForKey("qxVAlign", 0.5);
    attributes.lineBreakMode = static_cast<int>(painterInfo->integerForKey("qxLineBreakMode", platform::appkit::kLineBreakByTruncatingTail));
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

void QXStringPainter::drawContentWithValue(const std::optional<Value>& value)
{
    DrawingContext* context = currentContext();
    if (!context)
        return;
    platform::appkit::drawString(*context, stringFromValue(value), attributes, contentRect());
}

CGSize QXStringPainter::sizeWithValue(const std::optional<Value>& value, CGRect rect) const
{
    const CGRect inner = CGRectMake(0, 0, rect.size.width - insets.left - insets.right, rect.size.height);
    const CGSize text = platform::appkit::sizeWithString(stringFromValue(value), attributes.font, inner, attributes.lineBreakMode);
    return {text.width + insets.left + insets.right, text.height + insets.top + insets.bottom};
}
