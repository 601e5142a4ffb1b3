// TNQXMuteMarkPainter: the tinted mark's bitmap, its spring, and the widened erase beneath it.
#include "TNQXMuteMarkPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "TNQXStatusColor.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

using platform::appkit::SymbolImage;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::CompositeOperation;
using platform::graphics::DrawingContext;

namespace {

constexpr int kGapDirections = 12;

// The image at its own size, centred in `square`, coloured through a layer: drawn, then covered with `color` where
// it is opaque, so that every part of a many-layered symbol takes the one colour.
void drawTinted(DrawingContext& context, const SymbolImage& image, Color color, CGRect square)
{
    // Image and `square` share a middle, and the image is neither stretched nor shrunk, so a
    // symbol larger than `square` reaches past its edges.
    const CGSize size = image.size();
    const CGRect placed = CGRectMake(CGRectGetMidX(square) - size.width / 2, CGRectGetMidY(square) - size.height / 2,
        size.width, size.height);
    // SourceAtop colours whatever is already opaque in its destination. The layer makes the image
    // the sole destination, so the fill can't tint earlier drawing inside `placed`.
    context.beginTransparencyLayer();
    context.setFillColor(color);
    image.draw(context, placed);
    context.save();
    context.setBlendMode(CompositeOperation::SourceAtop);
    context.setFillColor(color);
    context.beginPath();
    context.addRect(placed);
    context.fillPath();
    context.restore();
    context.endTransparencyLayer();
}

} // namespace

// The length of the transformed x unit vector, which a rotation leaves unchanged. Doubling,
// rounding and halving gives steps of a half: 1.3 becomes 2.6, then 3, then 1.5, while 0.5 is
// raised to 1.
double TNQXMuteMarkPainter::deviceScale(const CGAffineTransform& transform)
{
    const double length = std::hypot(transform.a, transform.b);
    return std::max(1.0, std::round(length * 2) / 2);
}

// Half the side is rounded up before doubling, which forces an even result: scale 1 gives 7.5, 8,
// 16, and scale 2 gives 15, 15, 30.
int TNQXMuteMarkPainter::bitmapSide(double scale)
{
    return 2 * int(std::ceil(kMarkSide / 2 * scale));
}

double TNQXMuteMarkPainter::growth(double progress)
{
    const double late = progress - 1;
    return 1 + 2.4 * late * late * late + 1.4 * late * late;
}

void TNQXMuteMarkPainter::drawInRect(CGRect rect, const std::optional<Value>& value)
{
    const double progress = value && value->isNumber() ? std::clamp(value->doubleValue().value_or(0), 0.0, 1.0) : 0.0;
    DrawingContext* context = currentContext();
    if (!(progress > 0) || !context)
        return;
    const std::shared_ptr<SymbolImage> plain = SymbolImage::systemSymbol(symbolName);
    const std::shared_ptr<SymbolImage> symbol = plain ? plain->withConfiguration(symbolConfiguration) : nullptr;
    if (!symbol)
        return;
    const Color tint = statusColor("statusItem");

    const double scale = deviceScale(context->currentTransform());
    const int pixels = bitmapSide(scale);
    // Back in points from whole pixels, so it can exceed kMarkSide: at scale 1 the 16 pixels make
    // 16 points.
    const double side = pixels / scale;
    // Rounded in device space, because whole user points need not be whole pixels. With an even
    // side the bitmap's edges then land on pixel boundaries too.
    const CGPoint middle = context->convertPointToDeviceSpace(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)));
    const CGPoint centre = context->convertPointToUserSpace(CGPointMake(std::round(middle.x), std::round(middle.y)));

    auto made = Bitmap::create(pixels, pixels);
    if (!made)
        return;
    Bitmap mark = std::move(*made);
    {
        platform::graphics::CairoDrawingContext markContext(mark, scale);
        drawTinted(markContext, *symbol, tint, CGRectMake(0, 0, side, side));
    }

    const CGRect target = CGRectMake(centre.x - side / 2, centre.y - side / 2, side, side);
    const double grown = growth(progress);
    context->save();
    // Images here are drawn upright in the context's own downward y, so the growth needs no flip of its own.
    context->translate(centre.x, centre.y);
    // Scaling between the two translations grows the mark about `centre`. The erase below runs
    // under the same transform, so the gap grows with the mark.
    context->scale(grown, grown);
    context->translate(-centre.x, -centre.y);

    context->save();
    context->setBlendMode(CompositeOperation::DestinationOut);
    context->setAlpha(progress);
    // The layer joins the overlapping copies into one shape that is erased once at `progress`.
    // Erased one by one at 0.5, two overlapping copies would already remove 0.75.
    context->beginTransparencyLayer();
    // Copies 30 degrees apart, each kGap from the middle; direction 3, for example, is shifted by
    // (0, 1.5). The unshifted copy after the loop fills the centre.
    for (int direction = 0; direction < kGapDirections; ++direction) {
        const double angle = direction * 2 * std::numbers::pi / kGapDirections;
        context->drawImage(mark, CGRectOffset(target, kGap * std::cos(angle), kGap * std::sin(angle)));
    }
    context->drawImage(mark, target);
    context->endTransparencyLayer();
    context->restore();

    if (drawsMark())
        context->drawImage(mark, target);
    context->restore();
}
