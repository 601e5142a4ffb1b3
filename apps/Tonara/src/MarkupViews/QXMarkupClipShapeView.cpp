// QXMarkupClipShapeView: the mask made, sized and scaled, and the painters that decide between layer and drawing.
#include "QXMarkupClipShapeView.h"

#include <mutex>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXElement.h"
#include "QXFlippedView.h"
#include "QXMarkupClipMaskLayer.h"
#include "TNQXFlexSpacerView.h"

using platform::quartz::Transaction;

namespace {

// Without a window or a main screen, the scale of the displays this runs on.
constexpr CGFloat kFallbackMaskScale = 2;

// A key counts as present even when the painter stored under it is null, which drawMask() checks
// for itself. A view without a helper has no painters.
bool hasPainter(platform::appkit::View& view, const char* key)
{
    auto* helper = vlHelperMaybe(view);
    return helper && helper->cachedPainters().count(key);
}

} // namespace

QXMarkupClipShapeView::QXMarkupClipShapeView(CGRect frame)
    : QXDrawView(frame)
{
}

platform::Result<void> QXMarkupClipShapeView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXDrawView::vlSetInfo(info);
    if (!taken)
        return taken;
    // Reached only after the base class has taken the info: on a failure the return above leaves
    // the painter list and the full-update flag untouched here.
    vlHelper().setPainterList({"qxBackPainter", "qxForePainter", "qxClipPainter"});
    vlHelper().setForceFullUpdate(true);
    return {};
}

void QXMarkupClipShapeView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    updateClipMask();
}

void QXMarkupClipShapeView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    QXDrawView::drawRect(context, dirty);
    // Drawing does not change what the view is; the mask beside it follows the drawing.
    const_cast<QXMarkupClipShapeView*>(this)->updateClipMask();
}

// The clip painter is not asked about, since it draws into the mask: a view with that painter
// alone still updates its layer.
bool QXMarkupClipShapeView::wantsUpdateLayer() const
{
    auto& self = const_cast<QXMarkupClipShapeView&>(*this);
    return !hasPainter(self, "qxBackPainter") && !hasPainter(self, "qxForePainter") && !hasPainter(self, "qxExtraPainter");
}

void QXMarkupClipShapeView::updateLayer()
{
    // Contents left from an earlier drawRect() would otherwise stay visible after the view has
    // lost its own painters.
    if (auto own = layer())
        own->setContents(nullptr);
    updateClipMask();
}

void QXMarkupClipShapeView::updateClipMask()
{
    auto own = layer();
    const CGRect area = bounds();
    // Written as !(x > 0) so that a NaN size is refused along with zero and negative ones. A mask
    // made earlier keeps its last frame and picture here.
    if (!own || !(area.size.width > 0) || !(area.size.height > 0) || !hasPainter(*this, "qxClipPainter"))
        return;
    if (!m_clipMaskLayer) {
        m_clipMaskLayer = QXMarkupClipMaskLayer::create();
        // shared_from_this() needs the view to be owned by a shared pointer already, so this must
        // not run from the constructor. The mask holds its owner weakly, so the two do not keep
        // each other alive.
        m_clipMaskLayer->setOwner(std::static_pointer_cast<QXMarkupClipShapeView>(shared_from_this()));
        m_clipMaskLayer->setNeedsDisplayOnBoundsChange(true);
        own->setMask(m_clipMaskLayer);
    }
    // The nested transaction keeps the disabled actions to this one frame change; other changes of
    // the same turn animate as before.
    Transaction::begin();
    Transaction::setDisableActions(true);
    m_clipMaskLayer->setFrame(CGRectMake(0, 0, area.size.width, area.size.height));
    Transaction::commit();
    CGFloat scale = kFallbackMaskScale;
    if (auto owner = window())
        scale = owner->backingScaleFactor();
    else if (auto screen = platform::appkit::Screen::mainScreen())
        scale = screen->backingScaleFactor();
    // At scale 2 a mask of 64 by 64 points is drawn with 128 by 128 pixels.
    m_clipMaskLayer->setContentsScale(scale);
    m_clipMaskLayer->setNeedsDisplay();
}

void TNQXRegisterClipShapeViews()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXMarkupClipShapeView", [] { return std::make_shared<QXMarkupClipShapeView>(); });
        QXRegisterInfoClass("QXFlippedView", [] { return std::make_shared<QXFlippedView>(); });
        QXRegisterInfoClass("TNQXFlexSpacerView", [] { return std::make_shared<TNQXFlexSpacerView>(); });
    });
}
