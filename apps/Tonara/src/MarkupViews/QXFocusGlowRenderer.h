// QXFocusGlowRenderer: a focus ring's glow made from its source's own drawing: the capture, the halo rendered off
// the main thread, the image put on the overlay, the appear spring and the hold while a splash flies in.
#pragma once

// One per ring, owned by the ring, which places the overlay the image goes
// on. Main thread, except the static rendering functions, which any thread
// may call: the glow queue runs them for renders that must not block the
// main thread, and the main thread runs them for the first image of a glow,
// which shows at once.
//
// The source's shape is captured the first way that draws something
// (QXFocusGlowSourceCapture.h) and kept until the source's size or lightness
// changes or the ring asks for a new one. The halo is a soft band along the
// outline, outside the shape, in the accent colour; its blur shrinks from 10
// to 3 points as the glow appears.
//
// While the glow appears, and for kResizeSettle after the source's size
// changed, the shown image is stretched through its one-pixel centre while
// the new one renders on the glow queue: one render runs per ring and one
// waits, a newer request replacing the waiting one. A result comes back to
// the main queue and shows only when no later decision (a synchronous
// render, a lost capture or source, the glow hidden) made it stale.
//
//     auto renderer = QXFocusGlowRenderer::create(ring);   // ring: QXFocusGlowRingAccess
//     renderer->startAppearAnimation(0);                    // the first image now, then one a frame
//     ...
//     renderer->stopAppear();
//     renderer->forgetRenders();

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Foundation/Geometry.h"

#include "QXMarkupFocusRingGlow.h"

namespace platform::appkit {
class View;
}
namespace platform::dispatch {
class Queue;
}
namespace platform::filters {
class FilterContext;
}
namespace platform::quartz {
class LayerAnimation;
}

class FocusRingBlurDriver;

// The source's shape, in pixels, as captured.
struct QXFocusGlowCapture {
    std::shared_ptr<const platform::graphics::Bitmap> image;
    CGSize bounds = CGSizeZero;   // The source's bounds size in points when captured.
    CGFloat scale = 1;            // Image pixels per point: the image's width over the bounds' width.
    bool dark = false;            // The source looked dark.
    std::optional<CGRect> ink;    // The ink box in the source's bounds, found when first asked for.
};

// What one render needs, all of it immutable: a render may run on the glow queue.
struct QXFocusGlowRequest {
    QXFocusGlowCapture capture;
    CGFloat blurRadius = 0;   // Points.
    platform::graphics::Color accent;
};

struct QXFocusGlowImage {
    std::shared_ptr<const platform::graphics::Bitmap> image;
    CGFloat scale = 1;   // Pixels per point.
};

class QXFocusGlowRenderer final : public QXFocusGlowRendering,
                                  public std::enable_shared_from_this<QXFocusGlowRenderer> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // A view and the shadow taken off it while the glow shows.
    struct HiddenShadow {
        std::weak_ptr<platform::appkit::View> view;
        platform::graphics::Shadow shadow;
    };

    // How long after the source's size changed it still counts as resizing.
    static constexpr double kResizeSettle = 0.25;
    // Points of room for the halo around the source, on every side.
    static constexpr CGFloat kGlowPadding = 20;
    // The overlay's opacity once the glow has appeared.
    static constexpr CGFloat kGlowOpacity = 0.7;
    static constexpr const char* kGlowQueueLabel = "QXMarkupFocusRingView.glow";
    static constexpr const char* kSplashBounceKey = "splashBounce";

    static std::shared_ptr<QXFocusGlowRenderer> create(QXFocusGlowRingAccess& ring);
    QXFocusGlowRenderer(PassKey, QXFocusGlowRingAccess& ring);
    ~QXFocusGlowRenderer() override;
    QXFocusGlowRenderer(const QXFocusGlowRenderer&) = delete;
    QXFocusGlowRenderer& operator=(const QXFocusGlowRenderer&) = delete;

    // The serial queue queued renders run on (user-interactive) and the filter
    // context it shares with the main thread; made on first use and kept for
    // the process. Any thread.
    static const std::shared_ptr<platform::dispatch::Queue>& glowQueue();
    static const std::shared_ptr<platform::filters::FilterContext>& glowContext();

    // The render decision: a glow for the source as it is now, at the current
    // appear progress. `live` (a frame of the appear animation) lets the shown
    // image stretch while the new one renders on the glow queue.
    void renderGlow(bool live) override;

    // The source's capture, taken again when its size or lightness changed;
    // none for empty bounds or when nothing could be captured (the kept one
    // then stays as it was).
    std::optional<QXFocusGlowCapture> captureSource(platform::appkit::View& source);
    const std::optional<QXFocusGlowCapture>& cachedCapture() const { return m_cachedCapture; }
    void clearCapture() override { m_cachedCapture.reset(); }
    std::optional<CGSize> capturedBoundsSize() const override;
    // Hiding's part: the capture and every pending render dropped.
    void forgetRenders() override;

    // Starts the appear animation `elapsed` seconds in: the first image now,
    // the overlay's opacity springing to kGlowOpacity, the blur following the
    // same spring frame by frame on the animation driver.
    void startAppearAnimation(double elapsed) override;
    // One frame of the appear animation (the blur driver's); true when done.
    bool stepAppear(bool stop);
    // The driver lets the blur driver go; the progress is at rest.
    void stopAppear() override;
    bool isDrivingAppear() const;
    CGFloat appearProgress() const override { return m_appearProgress; }
    void setAppearProgress(CGFloat progress) override { m_appearProgress = progress; }

    // A splash flies toward the ring: the glow waits invisible at the start of its appear.
    void holdForSplash() override;
    // Ends the hold of `splash` (the ring's hold by another splash is left
    // alone): the glow appears `elapsed` seconds in, bounced by the factory's
    // animation, or, where animation is off, shows whole at once.
    void endSplashHold(const void* splash, const BounceFactory& bounce, double elapsed) override;

    // The glow shown now and its rectangle in `view`; none while it is hidden,
    // held for a splash, or has no image.
    std::optional<CurrentGlowImage> currentGlowImage(const platform::appkit::View& view) override;
    // The box of the source's ink in its bounds; none without a capture.
    std::optional<CGRect> sourceInkRect() override;
    // The glow shows for keyboard focus: shown, following the first
    // responder, not for a notification, and neither the source nor a view
    // above it hidden.
    bool showsTabFocus() override;

    // Takes the shadows off the source and the two levels below it, giving
    // back first all that was taken once one of those views left the source.
    void hideSourceShadows(platform::appkit::View& source);
    void restoreSourceShadows() override;
    const std::vector<HiddenShadow>& hiddenSourceShadows() const { return m_hiddenSourceShadows; }

    // The glow image's size in points, as last laid out.
    CGSize glowPointSize() const override { return m_glowPointSize; }
    // Grows whenever renders started earlier became worthless.
    uint64_t glowGeneration() const { return m_glowGeneration; }
    bool glowRenderBusy() const { return m_glowRenderBusy; }
    const std::optional<QXFocusGlowRequest>& queuedGlowRender() const { return m_queuedGlowRender; }

    // Any thread. The halo for `request`: the capture grown by kGlowPadding
    // points on every side, at the capture's scale. None for a capture without
    // pixels or a scale that is not positive, or a size past the bitmap bounds.
    static std::optional<QXFocusGlowImage> renderGlowImage(const QXFocusGlowRequest& request);
    // Any thread. The image with every alpha multiplied by `factor` (colours
    // kept), through the shared filter context; none when the filter fails.
    static std::shared_ptr<const platform::graphics::Bitmap> boostAlpha(const platform::graphics::Bitmap& image,
                                                                        float factor);

private:
    void submitGlowRender(QXFocusGlowRequest request);
    void finishGlowRender(uint64_t generation, std::optional<QXFocusGlowImage> image, bool dark);
    void applyGlowImage(const QXFocusGlowImage& image, bool dark);
    void setOverlayContents(std::shared_ptr<const platform::graphics::Bitmap> contents);
    void dropPendingRenders();

    QXFocusGlowRingAccess& m_ring;
    std::shared_ptr<FocusRingBlurDriver> m_blurDriver;
    std::optional<QXFocusGlowCapture> m_cachedCapture;
    std::vector<HiddenShadow> m_hiddenSourceShadows;
    CGSize m_glowPointSize = CGSizeZero;
    std::optional<CGSize> m_glowSourceSize;   // The capture size of the last render.
    double m_resizingUntil = 0;               // Media time.
    bool m_glowRenderBusy = false;
    std::optional<QXFocusGlowRequest> m_queuedGlowRender;
    uint64_t m_glowGeneration = 0;
    double m_appearStart = 0;                 // Animation-driver time.
    double m_appearTempo = 1;
    CGFloat m_appearProgress = 1;
};
