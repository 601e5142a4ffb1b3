// TNQXTransformedDrawing: the draw wrapper's steps, the inactive-window opacity and the runtime's steps filled.
#include "TNQXTransformedDrawing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include "QXInfo.h"
#include "QXMarkupAnimationDriver.h"
#include "QXMarkupFocusRingCapture.h"
#include "QXMarkupAppearDrivers.h"
#include "QXMarkupHideOnKeyDriver.h"
#include "QXMarkupHoverKeyDriver.h"
#include "QXMarkupRotationDriver.h"
#include "QXMarkupScaleDriver.h"
#include "QXView.h"
#include "SetAlphaValueCancellingGlide.h"
#include "TNQXModifierRuntime.h"

using platform::appkit::View;
using platform::graphics::DrawingContext;

namespace {

constexpr double kRotationThreshold = 0.05;   // Degrees; below it the drawing is not turned.
// A scale within 0.001 of 1 is drawn unscaled: 1.0005 is left alone, 1.002 is baked.
constexpr double kSameScale = 0.001;

// Set on a view while the wrapper draws it transformed, or translucent: a
// nested wrapped drawing (a subclass's calling its superclass's) applies neither again.
const char kTransformedDrawInProgress = 0;
// Only the addresses of these two serve as keys, so both can hold 0 and still be told apart. They
// are separate because a view may need its alpha applied without being transformed.
const char kAlphaDrawInProgress = 0;

bool flag(const View& view, const void* key)
{
    return view.associatedObject(key) != nullptr;
}

// Clearing stores null, which is what flag() tests for, so the presence of the object is the flag
// and its value is not read.
void setFlag(const View& view, const void* key, bool on)
{
    // The flags are drawing state, not the view's: the view is drawn as a const object.
    const_cast<View&>(view).setAssociatedObject(key, on ? std::make_shared<bool>(true) : nullptr);
}

// Null for a view that is not a markup view or has no info; the caller then treats
// "qxFocusRingIgnored" as false.
const QXInfo* infoOf(const View& view)
{
    const auto* markup = dynamic_cast<const QXView*>(&view);
    return markup && markup->vlInfo() ? markup->vlInfo().get() : nullptr;
}

void drawWithOpacity(const View& view, DrawingContext& context, CGFloat alpha, const std::function<void()>& own)
{
    // The flag keeps a nested drawing from fading twice: at alpha 0.5 a superclass's part would
    // otherwise come out at 0.25. With a layer the alpha is left to the layer, for the same
    // reason.
    if (alpha < 1 && !view.layer() && !flag(view, &kAlphaDrawInProgress)) {
        setFlag(view, &kAlphaDrawInProgress, true);
        context.save();
        context.setAlpha(alpha);
        own();
        context.restore();
        setFlag(view, &kAlphaDrawInProgress, false);
        return;
    }
    own();
}

} // namespace

// Runs in stages: decide whether to draw at all, ask the drivers for angle and scale, draw through
// drawWithOpacity() inside the transform, then report the redraw to the focus ring. The early
// returns skip that report as well.
void TNQXDrawTransformed(const View& view, DrawingContext& context, CGRect, const std::function<void()>& own)
{
    const QXInfo* info = infoOf(view);
    const bool ignored = info && info->boolForKey("qxFocusRingIgnored", false);
    const bool capturing = QXMarkupFocusRingCapture::isCapturing();
    if (capturing && ignored)
        return;
    const CGFloat alpha = view.alphaValue();
    if (!(alpha > 0) && !view.layer())
        return;

    // A nested call keeps the transform already on the context and does not consult the drivers
    // again, so one pass ticks the rotation once.
    if (flag(view, &kTransformedDrawInProgress)) {
        drawWithOpacity(view, context, alpha, own);
    } else {
        double degrees = 0;
        if (auto rotation = QXMarkupRotationDriver::driverFor(view)) {
            rotation->noteVisibleDraw();
            // Ticked before the angle is read, so this pass draws the angle that belongs to it.
            rotation->tickSweep();
            degrees = rotation->drawDegrees();
        }
        double scale = 1;
        bool baked = false;
        if (auto scaling = QXMarkupScaleDriver::driverFor(view)) {
            scale = scaling->bakeScale();
            baked = std::abs(scale - 1) > kSameScale;
            // Told on every outer drawing, also with false, so the driver does not go on believing
            // in a baked scale after the scale returns to 1.
            scaling->setContentsHaveBakedScale(baked);
        }
        const bool rotated = std::abs(degrees) > kRotationThreshold;
        if (rotated || baked) {
            const CGRect bounds = view.bounds();
            const CGFloat midX = bounds.size.width / 2, midY = bounds.size.height / 2;
            // Must be set before the own drawing runs, since that is what may reach a superclass's
            // wrapped drawing, and cleared afterwards so the next pass is transformed again.
            setFlag(view, &kTransformedDrawInProgress, true);
            context.save();
            // The steps act on points in reverse order. With bounds of 100 by 40, the last
            // translate takes the middle (50, 20) to (0, 0), scale and rotation leave it there,
            // and this one puts it back, so the middle stays fixed.
            context.translate(midX, midY);
            if (rotated)
                context.rotate(degrees * std::numbers::pi / 180);
            if (baked)
                context.scale(scale, scale);
            context.translate(-midX, -midY);
            drawWithOpacity(view, context, alpha, own);
            context.restore();
            setFlag(view, &kTransformedDrawInProgress, false);
        } else {
            drawWithOpacity(view, context, alpha, own);
        }
    }

    // Drawing done for a capture is not reported, or capturing would itself announce a change; the
    // ring's own view is left out so that its redraw does not set off another.
    if (!capturing && !ignored && view.className() != QXMarkupFocusRingCapture::kFocusRingViewClassName)
        QXMarkupFocusRingCapture::maskChangedSlot()(view);
}

void TNQXApplyInactiveOpacity(View& view, const QXInfo& info)
{
    const bool inactive = info.hasKey("qxInactiveOpacity");
    if (!info.hasKey("qxOpacity") && !inactive)
        return;
    // Both factors are rounded to single precision before use. With 0.8 and an inactive 0.5 the
    // view gets about 0.4 without the "keyWindow" style and about 0.8 with it; an absent
    // "qxOpacity" counts as 1.
    double opacity = float(info.floatForKey("qxOpacity", 1.0));
    if (inactive) {
        const auto* markup = dynamic_cast<const QXView*>(&view);
        const auto styles = markup ? markup->vlParentStyles() : std::vector<std::string> {};
        // A view that is not a markup view has an empty style list here, so it takes the inactive
        // opacity.
        if (std::find(styles.begin(), styles.end(), "keyWindow") == styles.end())
            opacity *= float(info.floatForKey("qxInactiveOpacity", 1.0));
    }
    if (setAlphaValueCancellingGlide(view, opacity))
        view.setNeedsDisplay(true);
}

void TNQXRegisterViewMotion()
{
    // Taken by reference, so the assignments land in the runtime's own table. A step someone
    // filled earlier wins, and a second call changes nothing.
    auto& callouts = modifierCallouts();
    if (!callouts.inactiveOpacity)
        callouts.inactiveOpacity = &TNQXApplyInactiveOpacity;
    if (!callouts.rotationDriver)
        callouts.rotationDriver = &QXMarkupRotationDriver::attachIfNeededTo;
    if (!callouts.scaleDriver)
        callouts.scaleDriver = &QXMarkupScaleDriver::attachIfNeededTo;
    if (!callouts.animationDriver)
        callouts.animationDriver = &QXMarkupAnimationDriver::attachIfNeededTo;
    if (!callouts.drawWrapper)
        callouts.drawWrapper = &TNQXDrawTransformed;
    if (!callouts.hideOnKeyDriver)
        callouts.hideOnKeyDriver = &QXMarkupHideOnKeyDriver::attachIfNeededTo;
    // One slot serves three drivers, so a step already present here keeps all three from being
    // attached by this function.
    if (!callouts.appearDisappearHoverDrivers)
        callouts.appearDisappearHoverDrivers = [](View& view, const QXInfo& info) {
            QXMarkupOnAppearDriver::attachIfNeededTo(view, info);
            QXMarkupOnDisappearDriver::attachIfNeededTo(view, info);
            QXMarkupHoverKeyDriver::attachIfNeededTo(view, info);
        };
}
