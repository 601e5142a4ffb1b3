// QXFocusRingHooks: mask changes reaching the owning ring, archive layers' displays reaching it too.
#include "QXFocusRingHooks.h"

#include "platform/AppKit/ViewFocusRing.h"

#include "QXCaarLayer.h"
#include "QXInfo.h"
#include "QXMarkupFocusRingCapture.h"
#include "QXMarkupFocusRingView.h"
#include "QXPainter.h"
#include "QXView.h"

using platform::appkit::View;

namespace {

// The painter's "qxFocusRingIgnored" as its last info said, kept beside it.
const char kPainterIgnoredKey = 0;

// The owning ring ends in one of three states: its glow hidden, an update scheduled for a glow
// already showing, or its focus refreshed so that a glow may appear.
void maskChanged(View& view)
{
    if (QXMarkupFocusRingCapture::isCapturing() || QXFocusRingHooks::isIgnored(view))
        return;
    auto ring = QXMarkupFocusRingView::owningRing(view);
    if (!ring)
        return;
    // This is asked first, so a glow that should no longer show is hidden and not updated.
    if (!ring->shouldShowGlow())
        ring->hideGlow();
    else if (ring->showingGlow())
        ring->scheduleGlowUpdate(true);
    else
        ring->refreshFocus();
}

} // namespace

// A view that is not a QXView, or has no info, counts as unmarked.
bool QXFocusRingHooks::isIgnored(const View& view)
{
    const auto* markup = dynamic_cast<const QXView*>(&view);
    const auto& info = markup ? markup->vlInfo() : nullptr;
    return info && info->boolForKey("qxFocusRingIgnored", false);
}

// A ring view's own display is left out, as it says nothing new about the source.
void QXFocusRingHooks::noteLayerDisplayed(View& view)
{
    if (QXMarkupFocusRingCapture::isCapturing() || isIgnored(view) || dynamic_cast<QXMarkupFocusRingView*>(&view))
        return;
    // The news goes through the platform's call, so it also passes the hook set in install() and
    // reaches maskChanged() with the ring as its view.
    if (auto ring = QXMarkupFocusRingView::owningRing(view))
        platform::appkit::noteFocusRingMaskChanged(*ring);
}

// A painter that has had no info set since the hooks went in carries no flag, and reads as not
// ignored.
bool QXFocusRingHooks::isIgnored(const QXPainter& painter)
{
    auto flag = std::static_pointer_cast<const bool>(painter.associatedValue(&kPainterIgnoredKey));
    return flag && *flag;
}

void QXFocusRingHooks::install()
{
    QXPainter::setInfoSlot().install("qx_focusRing_vlSetInfo:",
        [](const auto& previous, QXPainter& painter, const std::shared_ptr<QXInfo>& info) {
            auto result = previous(painter, info);
            // The key is the constant's address, not its value. A null or unmarked info stores
            // false, so a painter given new info loses an earlier mark.
            painter.setAssociatedValue(
                &kPainterIgnoredKey, std::make_shared<const bool>(info && info->boolForKey("qxFocusRingIgnored", false)));
            return result;
        });
    // Such a painter stays out of a ring's captured shape, not off the screen.
    QXPainter::drawInRectSlot().install("qx_focusRing_drawIn:with:",
        [](const auto& previous, QXPainter& painter, CGRect rect, const std::optional<QXPainter::Value>& value) {
            // Returning without calling the previous implementation is what suppresses the
            // drawing.
            if (QXMarkupFocusRingCapture::isCapturing() && isIgnored(painter))
                return;
            previous(painter, rect, value);
        });
    platform::appkit::noteFocusRingMaskChangedHook().install("qx_focusRing_noteFocusRingMaskChanged",
        [](const auto& previous, View& view) {
            // The previous implementation runs first, so the ring reacts to a change the platform
            // has already handled.
            previous(view);
            maskChanged(view);
        });
    QXCaarLayer::displaySlot().install("qx_focusRing_display",
        [](const auto& previous, QXCaarLayer& layer, const std::function<void()>& super) {
            previous(layer, super);
            // The layer may have no host view, and then nobody is told. The call follows the
            // display, when the new content is in place.
            if (auto host = layer.hostView())
                QXFocusRingHooks::noteLayerDisplayed(*host);
        });
}
