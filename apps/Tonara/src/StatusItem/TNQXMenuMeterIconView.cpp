/*
 * Draws a menu-bar source's icon, tinted and centred, from the images its TNQXMenuMeterModel
 * holds. Attaching a model or moving between windows rebuilds the one observer, and each model
 * change then only marks the view for display. All choices of image, size, tint and opacity are
 * made afresh in drawRect(), so state changes need no bookkeeping here. The only thing carried
 * from one drawing to the next is the last symbol mask.
 */
#include "TNQXMenuMeterIconView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Appearance.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include "QXElement.h"
#include "TNModelSource.h"
#include "TNQXMenuMeterModel.h"
#include "TNQXModelChangeObserver.h"
#include "TNQXStatusColor.h"
#include "TNSymbolCoverage.h"

using platform::appkit::Appearance;
using platform::graphics::CompositeOperation;

namespace {

// Halves away from zero, as device pixels are met.
CGPoint iconOriginOnDevicePixels(const platform::graphics::DrawingContext& context, CGPoint origin)
{
    // At two pixels a point, an origin of 10.3 is 20.6 in device space, rounds to 21 and comes
    // back as 10.5, so the icon's edge falls on a pixel boundary and not between two.
    const CGPoint device = context.convertPointToDeviceSpace(origin);
    return context.convertPointToUserSpace(CGPointMake(std::round(device.x), std::round(device.y)));
}

} // namespace

std::shared_ptr<TNQXMenuMeterModel> TNQXMenuMeterIconView::menuMeterModel() const
{
    auto* helper = vlHelperMaybe(const_cast<TNQXMenuMeterIconView&>(*this));
    // Null both when the view has no helper and when the helper's model is of another class;
    // callers treat the two alike.
    return helper ? std::dynamic_pointer_cast<TNQXMenuMeterModel>(helper->model()) : nullptr;
}

void TNQXMenuMeterIconView::vlDidAttachToModel()
{
    QXDrawView::vlDidAttachToModel();
    // A model that comes after the window is followed as one that was there.
    followModelInWindow();
}

void TNQXMenuMeterIconView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    followModelInWindow();
}

void TNQXMenuMeterIconView::followModelInWindow()
{
    // Dropped first, so repeated calls never leave two observers, and leaving a window or losing
    // the model ends the following.
    m_modelObserver.reset();
    if (const std::shared_ptr<TNQXMenuMeterModel> model = menuMeterModel(); model && window()) {
        // The view owns the observer, so a strong capture in its callback would keep both alive
        // for good.
        std::weak_ptr<TNQXMenuMeterIconView> weak = std::static_pointer_cast<TNQXMenuMeterIconView>(shared_from_this());
        m_modelObserver = TNQXModelChangeObserver::create(model, [weak] {
            if (auto self = weak.lock())
                self->setNeedsDisplay(true);
        });
    }
    setNeedsDisplay(true);
}

void TNQXMenuMeterIconView::viewDidChangeEffectiveAppearance()
{
    QXDrawView::viewDidChangeEffectiveAppearance();
    setNeedsDisplay(true);
}

void TNQXMenuMeterIconView::viewDidChangeBackingProperties()
{
    QXDrawView::viewDidChangeBackingProperties();
    // A new backing scale also misses the kept mask, so the redraw makes one at the new
    // resolution.
    setNeedsDisplay(true);
}

CGSize TNQXMenuMeterIconView::fittedIconSize(CGSize size)
{
    if (size.width <= kIconSide && size.height <= kIconSide)
        return size;
    // The smaller factor keeps both sides within 20: 64 × 50 gives min(0.3125, 0.4), hence 20 ×
    // 15.625, rounded to 20 × 16. Smaller icons returned above are never enlarged.
    const double factor = std::min(kIconSide / size.width, kIconSide / size.height);
    return CGSizeMake(std::round(size.width * factor), std::round(size.height * factor));
}

std::shared_ptr<const platform::graphics::Bitmap> TNQXMenuMeterIconView::symbolMaskFor(const std::string& name, double scale) const
{
    // One mask is kept, for the last name and scale. A failed attempt stores nothing, so the next
    // drawing tries again.
    if (m_symbolMask && m_symbolMask->name == name && m_symbolMask->scale == scale)
        return m_symbolMask->image;
    std::shared_ptr<const platform::graphics::Bitmap> made = symbolCoverageMask(name, kSymbolHeight, bounds().size.width, scale);
    if (!made)
        return nullptr;
    m_symbolMask = SymbolMask {name, scale, made};
    return made;
}

void TNQXMenuMeterIconView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    QXDrawView::drawRect(context, dirty);
    const std::shared_ptr<const Appearance> appearance = Appearance::currentDrawingAppearance();
    const bool dark = appearance
        && appearance->bestMatchFromAppearancesWithNames({platform::appkit::kAppearanceNameDarkAqua, platform::appkit::kAppearanceNameAqua})
            == std::optional<std::string>(platform::appkit::kAppearanceNameDarkAqua);
    const std::shared_ptr<TNQXMenuMeterModel> model = menuMeterModel();
    if (!model)
        return;
    const std::optional<platform::graphics::Image> icon = model->iconImageWithDarkMode(dark);
    if (!icon)
        return;
    const platform::graphics::Color tint = statusColor("statusItem");
    const double opacity = model->iconMuted() ? 0.5 : 1;
    // The absolute value is needed because a flipped context has a negative vertical scale. Zero
    // is excluded below, where the mask's pixel size is divided by it.
    const double scale = std::abs(context.currentTransform().d);

    std::shared_ptr<const platform::graphics::Bitmap> mask;
    CGSize size = fittedIconSize(icon->size());
    const std::shared_ptr<TNModelSource> source = model->source();
    if (source && source->symbolIconName && scale != 0) {
        mask = symbolMaskFor(*source->symbolIconName, scale);
        // The mask is measured in pixels: 32 of them at scale 2 make 16 points, so each mask pixel
        // covers one device pixel.
        if (mask)
            size = CGSizeMake(mask->width() / scale, mask->height() / scale);
    }
    const CGRect box = bounds();
    const CGPoint origin = iconOriginOnDevicePixels(context,
        CGPointMake(CGRectGetMidX(box) - size.width / 2, CGRectGetMidY(box) - size.height / 2));
    const CGRect rect = CGRectMake(origin.x, origin.y, size.width, size.height);

    context.save();
    if (!dark)
        context.setShadow(platform::graphics::Shadow {CGSizeMake(0, 0), 0.5, platform::graphics::Color::black()});
    context.setAlpha(opacity);
    // The shadow and opacity set before the layer apply once to the finished icon. Without the
    // layer they would apply to the image and to the tint over it separately.
    context.beginTransparencyLayer();
    if (mask) {
        context.save();
        // Mirrors the rectangle onto itself so the mask is upright: with edges at 2 and 18, y
        // becomes 20 - y, and 2 and 18 change places.
        if (isFlipped()) {
            context.translate(0, CGRectGetMinY(rect) + CGRectGetMaxY(rect));
            context.scale(1, -1);
        }
        context.clipToMask(*mask, rect);
        context.setFillColor(tint);
        context.beginPath();
        context.addRect(rect);
        context.fillPath();
        context.restore();
    } else {
        icon->draw(context, rect, CompositeOperation::SourceOver, 1);
        if (icon->isTemplate()) {
            context.save();
            // Inside the layer only the icon's own pixels are present, so this fill colours those
            // alone; straight onto the bar it would also tint the background.
            context.setBlendMode(CompositeOperation::SourceAtop);
            context.setFillColor(tint);
            context.beginPath();
            context.addRect(rect);
            context.fillPath();
            context.restore();
        }
    }
    context.endTransparencyLayer();
    context.restore();
}
