// TNQXExcludedStripeView: the layer contents by the source's exclusion, and the shared picture.
#include "TNQXExcludedStripeView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/QuartzCore/Layer.h"

#include "QXElement.h"
#include "QXModelBase.h"
#include "TNQXLayerPainting.h"

using platform::graphics::Bitmap;

namespace {

// The platform's layer contents placements (NSViewLayerContentsPlacement): the contents pinned to a corner, unscaled.
constexpr int64_t kPlacementBottomLeft = 9;
constexpr int64_t kPlacementTopLeft = 11;

// One mutable record for the whole process, allocated once and left undestroyed, so no exit-time
// destructor can run ahead of a view that still reads it. Nothing locks it. The functions below
// hand out references to this same object, so a reference kept across a later excludedStripeImage
// call shows the newer picture.
TNQXExcludedStripeView::StripeImage& stripeImage()
{
    static auto& image = *new TNQXExcludedStripeView::StripeImage;
    return image;
}

} // namespace

const TNQXExcludedStripeView::StripeImage& TNQXExcludedStripeView::currentStripeImage()
{
    return stripeImage();
}

void TNQXExcludedStripeView::resetStripeImageForTesting()
{
    stripeImage() = {};
}

const TNQXExcludedStripeView::StripeImage& TNQXExcludedStripeView::excludedStripeImage(CGSize size, double scale)
{
    StripeImage& cached = stripeImage();
    // The scale must match exactly, and both dimensions must be covered: a picture of 1600 × 60
    // does not serve a view of 300 × 80.
    if (cached.bitmap && cached.scale == scale && cached.size.width >= size.width && cached.size.height >= size.height)
        return cached;
    // Each dimension takes the larger of the request and the former picture, so rows of different
    // shapes do not replace each other's picture in turn: 1800 × 40 after 1600 × 60 makes 1800 ×
    // 60, which serves both.
    const double wide = cached.bitmap ? std::max(size.width, cached.size.width) : size.width;
    const double tall = cached.bitmap ? std::max(size.height, cached.size.height) : size.height;
    // Rounded up to whole cells: 1602 points wide give 321 columns and cover 1605. The covered
    // size, not the requested one, is what later calls are compared with.
    const int columns = int(std::ceil(std::max(kMinimumWidth, wide) / kCellSize));
    const int rows = int(std::ceil(std::max(kMinimumHeight, tall) / kCellSize));
    const CGSize covered = CGSizeMake(kCellSize * columns, kCellSize * rows);
    auto bitmap = Bitmap::create(int(std::ceil(scale * covered.width)), int(std::ceil(scale * covered.height)));
    if (!bitmap) {
        // No picture at all rather than a stale one of the wrong size or scale: the view shows nothing.
        cached = {};
        return cached;
    }
    {
        // The inner block ends the drawing context before the bitmap it draws into is moved into
        // the cache.
        platform::graphics::CairoDrawingContext context(*bitmap, scale);
        context.beginPath();
        // Line number index joins the points where x + y = 5 × index, so the far corner needs
        // index = columns + rows. For 1600 × 60 that is 320 + 12 = 332; stopping at columns would
        // leave a bare triangle at the end.
        for (int index = 0; index <= columns + rows; ++index) {
            context.moveTo(CGPointMake(kCellSize * index, 0));
            context.lineTo(CGPointMake(0, kCellSize * index));
        }
        context.setLineWidth(kLineWidth);
        context.setStrokeColor(platform::graphics::Color::grey(0.5, kAlpha));
        context.strokePath();
    }
    // A new bitmap takes the cache's place and the former one is not drawn over, so a holder of
    // the old shared pointer keeps an intact picture.
    cached = {std::make_shared<const Bitmap>(std::move(bitmap).value()), covered, scale};
    return cached;
}

// The layer is adopted whatever the base class answers, and the base's result is passed on
// unchanged.
platform::Result<void> TNQXExcludedStripeView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto base = QXDrawView::vlSetInfo(info);
    adoptBackingLayer();
    return base;
}

// False when there is no element, no model, or a value that is not held as a bool; a number under
// the key does not count as excluded. The const_cast is there only because the helper lookup takes
// a non-const view.
bool TNQXExcludedStripeView::sourceExcluded() const
{
    QXElement* element = vlHelperMaybe(const_cast<TNQXExcludedStripeView&>(*this));
    const std::shared_ptr<QXModelBase> model = element ? element->model() : nullptr;
    if (!model)
        return false;
    const platform::observation::AnyValue excluded = model->valueForKey("excludedSource");
    const bool* flag = excluded.get<bool>();
    return flag && *flag;
}

void TNQXExcludedStripeView::updateLayer()
{
    const std::shared_ptr<platform::quartz::Layer>& layer = this->layer();
    if (!layer)
        return;
    // The picture depends on the size only as far as the view outgrows it, which the frame change watches.
    setResizeRedraw(false, *this);
    // Contents from an earlier excluded state must be taken off here; vlUpdateCustom reads empty
    // contents as "not striped".
    if (!sourceExcluded()) {
        layer->setContents(nullptr);
        return;
    }
    // Without a window the layer's present scale stands in.
    const std::shared_ptr<platform::appkit::Window> shownIn = window();
    const double scale = shownIn ? shownIn->backingScaleFactor() : layer->contentsScale();
    // The shared picture is usually far larger than the row, so without the mask the unscaled
    // contents would spill over neighbouring views.
    layer->setMasksToBounds(true);
    layer->setContentsScale(scale);
    // Pinned to the view's origin corner and never scaled: a larger shared picture is cut at the bounds.
    setLayerContentsPlacement(isFlipped() ? kPlacementTopLeft : kPlacementBottomLeft);
    layer->setContents(excludedStripeImage(bounds().size, scale).bitmap);
}

void TNQXExcludedStripeView::vlDidAttachToModel()
{
    QXDrawView::vlDidAttachToModel();
    setNeedsDisplay(true);
}

// The layer's contents serve as the record of what was last shown, so no separate flag is kept: a
// redraw is asked for only when they disagree with the model. If no bitmap could be made for an
// excluded source, they still disagree, and each further update asks again.
bool TNQXExcludedStripeView::vlUpdateCustom()
{
    const bool changed = QXDrawView::vlUpdateCustom();
    if (const auto& shown = layer()) {
        const bool hasContents = shown->contents() != nullptr;
        if (hasContents != sourceExcluded())
            setNeedsDisplay(true);
    }
    return changed;
}

void TNQXExcludedStripeView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    const StripeImage& image = currentStripeImage();
    // With no picture made yet, or nothing to show, there is nothing to outgrow.
    if (!image.bitmap || !sourceExcluded())
        return;
    const CGSize size = frame().size;
    // Either dimension is enough: a frame of 1700 × 40 against a picture of 1600 × 60 asks for
    // drawing because of its width.
    if (size.width > image.size.width || size.height > image.size.height)
        setNeedsDisplay(true);
}
