// installSymbolPainterPixelSnap: the hook on the symbol painter's drawing, and the snap of the image's origin.
#include "SymbolPainterPixelSnap.h"

#include <cmath>

#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"

#include "QXSystemSymbolPainter.h"

using platform::graphics::GraphicsContext;

namespace {

// Hooks the symbol painter's drawing so that each rectangle passes through pixelSnappedSymbolRect
// before the painter's own code runs with it. The hook sits in the method's slot under one key,
// and a process-wide flag turns a second install away. The reset undoes both, so the two have to
// change together.
constexpr const char* kSnapHookKey = "installSymbolPainterPixelSnap";

// Once per process; tests reset it.
bool& installed()
{
    static bool flag = false;
    return flag;
}

// Halves away from zero, as the platform rounds a point to a pixel.
double roundedToWhole(double coordinate)
{
    // The addend is the largest double below 0.5: with a full 0.5, the input 0.49999999999999994
    // would round up to 1 instead of 0. 2.5 still gives 3, and -2.5 gives -3.
    return std::trunc(coordinate + std::copysign(0.49999999999999994, coordinate));
}

} // namespace

CGRect pixelSnappedSymbolRect(const QXSystemSymbolPainter* painter, CGRect rect)
{
    const auto current = GraphicsContext::current();
    if (!painter || !current || !current->drawingContext() || !painter->symbolImage)
        return rect;
    const CGSize natural = painter->symbolImage->naturalSize();
    if (!(natural.width > 0) || !(natural.height > 0))
        return rect;
    const QXEdgeInsets& inset = painter->backgroundInset;
    const double boxWidth = inset.left + natural.width + inset.right;
    const double boxHeight = inset.top + natural.height + inset.bottom;
    const double x0 = CGRectGetMinX(rect) + (rect.size.width - boxWidth) * painter->alignment.x;
    const double y0 = CGRectGetMinY(rect) + (rect.size.height - boxHeight) * painter->alignment.y;
    // A 10-point image without insets, centred in a 15-point width from 0, starts at 2.5; at one
    // pixel per point that rounds to 3, and the rectangle moves by 0.5.
    const CGPoint origin = CGPointMake(x0 + (boxWidth - natural.width) * 0.5, y0 + (boxHeight - natural.height) * 0.5);
    const auto& context = *current->drawingContext();
    const CGPoint device = context.convertPointToDeviceSpace(origin);
    const CGPoint snapped
        = context.convertPointToUserSpace(CGPointMake(roundedToWhole(device.x), roundedToWhole(device.y)));
    return CGRectOffset(rect, snapped.x - origin.x, snapped.y - origin.y);
}

void installSymbolPainterPixelSnap()
{
    if (installed())
        return;
    // Set before the lookup, so a class without the method is not asked again on later calls.
    installed() = true;
    auto* slot = QXSystemSymbolPainter::instanceMethodSlot("drawInRect:withValue:");
    if (!slot)
        return;
    slot->install(kSnapHookKey,
        [](const auto& previous, QXSystemSymbolPainter& painter, CGRect rect, const std::optional<platform::foundation::Value>& value) {
            previous(painter, pixelSnappedSymbolRect(&painter, rect), value);
        });
}

void resetSymbolPainterPixelSnapForTesting()
{
    QXSystemSymbolPainter::drawSlot().restore(kSnapHookKey);
    installed() = false;
}
