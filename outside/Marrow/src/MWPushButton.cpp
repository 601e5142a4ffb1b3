/*
 * Draws the button in three layers, fill, outline and centred title, with colours chosen by
 * whether Return is its key equivalent and whether it is enabled.
 */
#include "MWPushButton.h"

#include "platform/AppKit/StringDrawing.h"
#include "platform/CoreGraphics/Path.h"

using platform::graphics::Color;

void MWPushButton::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    const bool isDefault = keyEquivalent() == "\r";
    // Scales every colour below, so a disabled button fades as a whole: its title's 0.85 black
    // becomes about 0.38.
    const double alpha = isEnabled() ? 1 : 0.45;
    const CGRect bezel = CGRectInset(bounds(), 1, 4);
    platform::graphics::Path path;
    path.addRoundedRect(bezel, 6);
    context.beginPath();
    context.addPath(path);
    context.setFillColor(isDefault ? Color::deviceRGB(0.04, 0.47, 0.98, alpha) : Color::white(alpha));
    context.fillPath();
    // The same path is added again for the outline, which is stroked over the fill's edge.
    context.beginPath();
    context.addPath(path);
    context.setStrokeColor(Color::black(0.18 * alpha));
    context.setLineWidth(1);
    context.strokePath();
    platform::appkit::StringAttributes attributes;
    attributes.font = platform::graphics::Font::system(13);
    attributes.color = isDefault ? Color::white(alpha) : Color::black(0.85 * alpha);
    attributes.horizontalAlignment = 0.5;
    attributes.verticalAlignment = 0.5;
    platform::appkit::drawString(context, title(), attributes, bezel);
}
