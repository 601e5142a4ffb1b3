// QXMarkupFocusRingGlow: what a focus ring and the renderer of its glow ask of each other.
#pragma once

// The ring decides when its glow shows and where it goes; the renderer
// captures the source's shape, makes the glow image, puts it on the ring's
// overlay and runs the glow's appear spring. Each ring owns one renderer,
// made by focusGlowRendererFactory() with the ring's side, which outlives
// the renderer. Main thread, except what a renderer does on its own queue.
//
//     auto renderer = focusGlowRendererFactory()(ring);   // a ring does this once
//     renderer->renderGlow(false);

#include <functional>
#include <memory>
#include <optional>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}
namespace platform::graphics {
class Bitmap;
}
namespace platform::quartz {
class LayerAnimation;
}

// The ring's side.
class QXFocusGlowRingAccess {
public:
    virtual ~QXFocusGlowRingAccess() = default;

    // The view the glow outlines; null without one.
    virtual std::shared_ptr<platform::appkit::View> glowSource() = 0;
    // The ring itself, whose appearance and window stand in for a missing source's.
    virtual platform::appkit::View& glowRingView() = 0;
    // The view whose layer shows the glow image; made on first use, never null.
    virtual std::shared_ptr<platform::appkit::View> glowOverlay() = 0;
    virtual bool isShowingGlow() const = 0;
    virtual bool glowDrawsForFirstResponder() const = 0;
    virtual bool glowNotificationFocused() const = 0;
    // A splash flying toward the ring holds its glow back.
    virtual bool glowHeldForSplash() const = 0;
    // The splash holding the glow is `splash` (by identity): another splash's end leaves the hold alone.
    virtual bool isGlowHeldBy(const void* splash) const = 0;
    // Whether the glow may animate: the animation gate (the switch, Reduce Motion, VoiceOver) is open.
    virtual bool glowAnimationsAllowed() const = 0;
    virtual void clearSplashHold() = 0;
    // Puts the overlay (and the clips it needs) in the glow's host.
    virtual void installGlowViews() = 0;
    // Places a glow image of `pointSize` on the source; nothing unless both sides are positive.
    virtual void layoutGlow(CGSize pointSize) = 0;
};

// The renderer's side.
class QXFocusGlowRendering {
public:
    virtual ~QXFocusGlowRendering() = default;

    // Makes and shows the glow image for the source as it is now; `live`
    // while the appear spring runs, when an image already shown may be
    // stretched while the new one is made elsewhere.
    virtual void renderGlow(bool live) = 0;
    // The next render captures the source again.
    virtual void clearCapture() = 0;
    // The source's bounds size at the capture the renderer holds; none without one.
    virtual std::optional<CGSize> capturedBoundsSize() const = 0;
    // The size, in points, of the image last shown.
    virtual CGSize glowPointSize() const = 0;
    // Gives back the shadows taken from the source while it was captured.
    virtual void restoreSourceShadows() = 0;
    // The glow hid: no render started before may show anything, and the next starts afresh.
    virtual void forgetRenders() = 0;

    // Starts the appear spring `elapsed` seconds in.
    virtual void startAppearAnimation(double elapsed) = 0;
    // Keeps the glow invisible at the start of its appear while a splash flies toward the ring.
    virtual void holdForSplash() = 0;
    // Stops the appear spring where it is, its progress set to the end.
    virtual void stopAppear() = 0;
    virtual CGFloat appearProgress() const = 0;
    virtual void setAppearProgress(CGFloat progress) = 0;

    // The glow image on screen and where it lies, for a splash leaving it.
    struct CurrentGlowImage {
        std::shared_ptr<const platform::graphics::Bitmap> image;
        CGRect rect = CGRectZero;   // In the view asked about.
    };
    // Makes the animation a splash bounces the glow with, from the glow's size
    // and the offset of the source's ink centre from the overlay layer's position.
    using BounceFactory =
        std::function<std::shared_ptr<const platform::quartz::LayerAnimation>(CGSize size, CGPoint offset)>;

    // Ends the hold of `splash` (the ring's hold by another splash is left
    // alone): the glow appears `elapsed` seconds in, bounced by the factory's
    // animation, or, where animation is off, shows whole at once.
    virtual void endSplashHold(const void* splash, const BounceFactory& bounce, double elapsed) = 0;
    // The glow shown now and its rectangle in `view`; none while it is hidden,
    // held for a splash, or has no image.
    virtual std::optional<CurrentGlowImage> currentGlowImage(const platform::appkit::View& view) = 0;
    // The box of the source's ink in its bounds; none without a capture.
    virtual std::optional<CGRect> sourceInkRect() = 0;
    // The glow shows for keyboard focus: shown, following the first
    // responder, not for a notification, and neither the source nor a view
    // above it hidden.
    virtual bool showsTabFocus() = 0;
};

using QXFocusGlowRendererFactory = std::function<std::shared_ptr<QXFocusGlowRendering>(QXFocusGlowRingAccess&)>;
// The maker every ring takes its renderer from; replaceable (tests put a fake in).
QXFocusGlowRendererFactory& focusGlowRendererFactory();
