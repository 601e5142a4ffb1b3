// PXSwitchPainters: the switches' geometry and their drawing.
#include "PXSwitchPainters.h"

#include <cmath>
#include <numbers>

#include "QXObjectFromInfo.h"

using namespace platform::graphics;

namespace {

// The standard size of the system font, which the large horizontal switch writes in.
constexpr double kSystemFontSize = 13;

const Color kOutline = Color::black(0.5);

Shadow thumbShadow()
{
    // Cast downwards on screen, as every control's.
    return Shadow {CGSizeMake(0, 1), 2, Color::black(0.5)};
}

void fillRect(DrawingContext& context, CGRect rect, const std::optional<QXColor>& color)
{
    if (!color)
        return;
    context.setFillColor(QXPainter::color(*color));
    context.beginPath();
    context.addRect(rect);
    context.fillPath();
}

}   // namespace

void PXBaseSwitchPainter::registerInfoClasses()
{
    QXRegisterInfoClass("PXHorizontalSwitchPainter", [] { return std::make_shared<PXHorizontalSwitchPainter>(); });
    QXRegisterInfoClass(
        "PXHorizontalSwitchLargePainter", [] { return std::make_shared<PXHorizontalSwitchLargePainter>(); });
    QXRegisterInfoClass("PXVerticalSwitchPainter", [] { return std::make_shared<PXVerticalSwitchPainter>(); });
    QXRegisterInfoClass("PXVerticalSwitchLargePainter", [] { return std::make_shared<PXVerticalSwitchLargePainter>(); });
}

// A base failure is passed on before any field here changes, and a null info succeeds with the
// fields left as they are. Otherwise every field is assigned, so a second info replaces the first
// completely: without "qxOnText" the text goes back to "On".
platform::Result<void> PXBaseSwitchPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    if (!painterInfo)
        return {};
    onColor = painterInfo->colorForKey("qxOnColor");
    onText = painterInfo->stringForKey("qxOnText", "On");
    offColor = painterInfo->colorForKey("qxOffColor");
    offText = painterInfo->stringForKey("qxOffText", "Off");
    textColor = painterInfo->colorForKey("qxTextColor");
    thumbColor = painterInfo->colorForKey("qxThumbColor");
    return {};
}

std::optional<CGSize> PXBaseSwitchPainter::defaultSizeWithValue(const std::optional<Value>&) const
{
    return std::nullopt;
}

// Draws in three passes: the track with its fills and texts, then the thumb with its shadow, then
// the thumb's outline. Each pass has its own save and restore, so the track's rotation and clip do
// not reach the thumb, and the shadow does not reach the outline.
void PXBaseSwitchPainter::drawInRect(CGRect, const std::optional<Value>& value)
{
    DrawingContext* context = currentContext();
    // A Boolean is a number here too (on is 1), as model values come.
    if (!context || !value || !(value->isNumber() || value->isBoolean()))
        return;
    const auto fraction = value->doubleValue();
    // A fraction that is no real number has no place on the track.
    if (!fraction || !std::isfinite(*fraction))
        return;
    const Layout layout = layoutForFraction(static_cast<float>(*fraction));

    context->save();
    // Only the vertical layouts set this. The quarter turn maps a track point (x, y) to (origin.x
    // - y, origin.y + x), so their fills can be written as for a horizontal track.
    if (layout.turnOrigin) {
        context->translate(layout.turnOrigin->x, layout.turnOrigin->y);
        context->rotate(std::numbers::pi / 2);
    }
    // The clip is set inside the layer, so fills and texts are composed as one picture cut to the
    // rounded track.
    context->beginTransparencyLayer();
    context->beginPath();
    context->addRoundedRect(layout.clip, layout.clipRadius);
    context->clipToPath();
    fillRect(*context, layout.offFill, offColor);
    // On goes over off: in three of the layouts the two rectangles overlap by one unit, and this
    // order decides which colour shows there.
    fillRect(*context, layout.onFill, onColor);
    const Font font = Font::system(layout.fontSize);
    if (layout.offTextClip)
        drawText(*context, offText, *layout.offTextClip, layout.textBoxHeight, font);
    if (layout.onTextClip)
        drawText(*context, onText, *layout.onTextClip, layout.textBoxHeight, font);
    context->endTransparencyLayer();
    context->restore();

    if (thumbColor) {
        context->save();
        context->setShadow(thumbShadow());
        context->setFillColor(color(*thumbColor));
        context->beginPath();
        context->addEllipse(layout.thumb);
        context->fillPath();
        context->restore();
    }
    context->save();
    context->setStrokeColor(kOutline);
    context->setLineWidth(0.5);
    context->beginPath();
    context->addEllipse(layout.thumb);
    context->strokePath();
    context->restore();
}

void PXBaseSwitchPainter::drawText(
    DrawingContext& context, const std::string& text, CGRect clip, double boxHeight, const Font& font) const
{
    context.save();
    context.beginPath();
    context.addRect(clip);
    context.clipToPath();
    // Text taller than the box is held to the box height, so the offset below cannot go under 0.5.
    // A text 15 high in a box of 21 starts at (21 - 15) / 2 + 0.5 = 3.5.
    const double height = std::min(context.measureText(text, font).height, boxHeight);
    if (textColor)
        context.setFillColor(color(*textColor));
    context.drawText(text, font, CGRectMake(clip.origin.x, (boxHeight - height) / 2 + 0.5, clip.size.width, height));
    context.restore();
}

std::optional<CGSize> PXHorizontalSwitchPainter::defaultSizeWithValue(const std::optional<Value>&) const
{
    return CGSizeMake(52, 25);
}

PXBaseSwitchPainter::Layout PXHorizontalSwitchPainter::layoutForFraction(double fraction) const
{
    // The travel of 29 is the 50 wide clip less the 21 wide thumb, so the thumb runs from x = 1 to
    // x = 30 and ends flush with the clip at 51.
    const double t = 29 * fraction;
    Layout layout;
    layout.clip = CGRectMake(1, 1, 50, 21);
    layout.clipRadius = 10;
    // The fills meet under the thumb's centre at t + 11.5: off starts at t + 11 and on ends at t +
    // 12. Both are long enough to cover the clip at the ends of the travel: at fraction 0 off
    // reaches 72, at fraction 1 on starts at -3.
    layout.offFill = CGRectMake(11 + t, 1, 61, 21);
    layout.onFill = CGRectMake(t - 32, 1, 44, 21);
    layout.offTextClip = CGRectMake(25 + t, 1, 25, 21);
    layout.onTextClip = CGRectMake(t - 19, 1, 21, 21);
    layout.textBoxHeight = 21;
    layout.fontSize = 12;
    layout.thumb = CGRectMake(t + 1, 1, 21, 21);
    return layout;
}

std::optional<CGSize> PXHorizontalSwitchLargePainter::defaultSizeWithValue(const std::optional<Value>&) const
{
    return CGSizeMake(58, 29);
}

PXBaseSwitchPainter::Layout PXHorizontalSwitchLargePainter::layoutForFraction(double fraction) const
{
    const double t = 31 * fraction;
    Layout layout;
    layout.clip = CGRectMake(1, 1, 56, 25);
    layout.clipRadius = 12.5;
    layout.offFill = CGRectMake(13 + t, 1, 47, 25);
    layout.onFill = CGRectMake(t - 32, 1, 46, 25);
    layout.offTextClip = CGRectMake(30 + t, 1, 25, 25);
    layout.onTextClip = CGRectMake(t - 20, 1, 21, 25);
    layout.textBoxHeight = 25;
    layout.fontSize = kSystemFontSize;
    layout.thumb = CGRectMake(t + 1, 1, 25, 25);
    return layout;
}

PXBaseSwitchPainter::Layout PXVerticalSwitchPainter::layoutForFraction(double fraction) const
{
    const double t = 29 * fraction;
    Layout layout;
    // Turned about (22, 1), the track covers x 1 to 22 and y 1 to 51, the same column in which the
    // unrotated thumb moves. A change to the origin or the clip must keep the two aligned.
    layout.turnOrigin = CGPointMake(22, 1);
    layout.clip = CGRectMake(0, 0, 50, 21);
    layout.clipRadius = 10;
    layout.offFill = CGRectMake(11 + t, 0, 61, 21);
    layout.onFill = CGRectMake(t - 32, 0, 44, 21);
    layout.thumb = CGRectMake(1, t + 1, 21, 21);
    return layout;
}

PXBaseSwitchPainter::Layout PXVerticalSwitchLargePainter::layoutForFraction(double fraction) const
{
    const double t = 31 * fraction;
    Layout layout;
    layout.turnOrigin = CGPointMake(21, 1);
    // The y of -5 goes with the origin at x = 21: the turned track spans x from 21 - 20 = 1 to 21
    // + 5 = 26, which is the thumb's own column.
    layout.clip = CGRectMake(0, -5, 56, 25);
    layout.clipRadius = 12.5;
    layout.offFill = CGRectMake(12 + t, -5, 48, 25);
    layout.onFill = CGRectMake(t - 36, -5, 48, 25);
    layout.thumb = CGRectMake(1, t + 1, 25, 25);
    return layout;
}
