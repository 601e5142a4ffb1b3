// QXFocusRingHooks: mask changes reaching the owning ring, archive layers' displays reaching it too.
#include "QXFocusRingHooks.h"

#include "platform/AppKit/ViewFocusRing.h"

#include "QXCaarLayer.h"
#include "QXInfo.h"
#include "QXMarkupFocusRingCapture.h"
#include "QXMarkupFocusRingView.h"
#include "QXView.h"

using platform::appkit::View;

namespace {

void maskChanged(View& view)
{
    if (QXMarkupFocusRingCapture::isCapturing() || QXFocusRingHooks::isIgnored(view))
        return;
    auto ring = QXMarkupFocusRingView::owningRing(view);
    if (!ring)
        return;
    if (!ring->shouldShowGlow())
        ring->hideGlow();
    else if (ring->showingGlow())
        ring->scheduleGlowUpdate(true);
    else
        ring->refreshFocus();
}

} // namespace

bool QXFocusRingHooks::isIgnored(const View& view)
{
    const auto* markup = dynamic_cast<const QXView*>(&view);
    const auto& info = markup ? markup->vlInfo() : nullptr;
    return info && info->boolForKey("qxFocusRingIgnored", false);
}

void QXFocusRingHooks::noteLayerDisplayed(View& view)
{
    if (QXMarkupFocusRingCapture::isCapturing() || isIgnored(view) || dynamic_cast<QXMarkupFocusRingView*>(&view))
        return;
    if (auto ring = QXMarkupFocusRingView::owningRing(view))
        platform::appkit::noteFocusRingMaskChanged(*ring);
}

void QXFocusRingHooks::install()
{
    platform::appkit::noteFocusRingMaskChangedHook().install("qx_focusRing_noteFocusRingMaskChanged",
        [](const auto& previous, View& view) {
            previous(view);
            maskChanged(view);
        });
    QXCaarLayer::displaySlot().install("qx_focusRing_display",
        [](const auto& previous, QXCaarLayer& layer, const std::function<void()>& super) {
            previous(layer, super);
            if (auto host = layer.hostView())
                QXFocusRingHooks::noteLayerDisplayed(*host);
        });
}
