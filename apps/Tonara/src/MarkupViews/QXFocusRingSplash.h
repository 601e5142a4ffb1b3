// QXFocusRingSplash: the short animation that shows where keyboard focus lands: the old glow left behind as a ghost
// that fades, the new ring landing with a bounce, and a ring of accent colour rippling out of it.
#pragma once

// A splash draws on an overlay laid over a container (the window's content
// view) and runs on the shared animation driver, one tick a frame; it holds
// its ring and container weakly, the ring holds it weakly as the splash its
// glow waits for. With a drain (the glow of the ring focus left, Tab going
// from ring to ring) the ghost fades over 0.11 s, the ring lands at 0.08 s
// and the ripple runs from 0.11 s to 0.35 s; without one (a notification or
// a model focus) the ring lands on the first frame and the ripple runs from
// 0.03 s to 0.27 s. It ends early when its ring stops showing a tab focus
// (a notification's splash goes on while its ring is notification-focused),
// leaves the container's window, or is cancelled; ending takes the overlay
// away and lets the ring's glow appear. Main thread.
//
//     auto drain = QXFocusRingSplash::makeDrain(*previous, *window->contentView());
//     if (auto splash = QXFocusRingSplash::create(drain, next, window->contentView(), false))
//         hub keeps splash;   // splash->cancel() when the next one starts

#include <memory>
#include <optional>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Geometry.h"

#include "QXAnimationDriver.h"

class QXMarkupFocusRingView;

namespace platform::quartz {
class KeyframeAnimation;
}

class QXFocusRingSplash final : public QXAnimationTarget, public std::enable_shared_from_this<QXFocusRingSplash> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The glow of the ring focus left, and its frame in the container.
    struct Drain {
        std::shared_ptr<const platform::graphics::Bitmap> image;
        CGRect frame = CGRectZero;
    };

    // The overlay and its two layers: it lies over the container, flipped as it is, and lets every click through.
    class OverlayView final : public platform::appkit::View {
    public:
        // Layer-backed once shared: its layer's delegate is the view, which keeps the layer from animating by itself.
        static std::shared_ptr<OverlayView> create();
        explicit OverlayView(CGRect frame = CGRectZero) : View(frame) { }
        std::string className() const override { return "SplashOverlayView"; }
        std::shared_ptr<platform::appkit::View> hitTest(CGPoint) override { return nullptr; }
    };

    static constexpr double kTempo = 1.0;
    static constexpr double kLandWithDrain = 0.08;
    static constexpr double kGhostFade = 0.11;
    static constexpr double kRippleDelay = 0.03;
    static constexpr double kRippleDuration = 0.24;
    static constexpr double kHoldElapsed = 0.06;
    static constexpr CGFloat kGhostOpacity = 0.7;
    static constexpr double kBounceDuration = 0.45;
    static constexpr int kBounceKeyframes = 49;

    // Splashes run only while the focus moves with Tab and animations are allowed.
    static bool isEnabled();
    // Animations are allowed (the switch, Reduce Motion, VoiceOver) and the process is no design-time preview.
    static bool animates();

    // None when the ring has no source, or its source and the container are
    // in different windows (both in none is accepted). Runs its first tick at
    // once and, unless that finished it, joins the animation driver.
    static std::shared_ptr<QXFocusRingSplash> create(std::optional<Drain> drain,
        const std::shared_ptr<QXMarkupFocusRingView>& target, const std::shared_ptr<platform::appkit::View>& container,
        bool forNotification);
    // The ring's glow as it shows now and its frame in the container; none
    // without a glow, or when the source and the container are in different windows.
    static std::optional<Drain> makeDrain(QXMarkupFocusRingView& ring, const platform::appkit::View& container);
    // The ripple around `ripple` (in the container's coordinates) blurred by
    // `blurRadius`: its mask covers `bounds` (two points of room, whole points)
    // at the container's window's backing scale (2 without a window), and the
    // image the glow renderer makes of it spreads kGlowPadding past that. None
    // when nothing can be drawn.
    struct Ripple {
        std::shared_ptr<const platform::graphics::Bitmap> image;
        CGFloat scale = 1;
        CGRect bounds = CGRectZero;
    };
    static std::optional<Ripple> rippleImage(CGRect ripple, CGFloat blurRadius, const platform::appkit::View& container);
    // The squash and spring back the ring's glow lands with: `size` is the
    // glow's, `offset` its centre's from the layer's position.
    static std::shared_ptr<platform::quartz::KeyframeAnimation> bounceAnimation(CGSize size, CGPoint offset,
                                                                                double tempo = kTempo);

    QXFocusRingSplash(PassKey, std::optional<Drain> drain, const std::shared_ptr<QXMarkupFocusRingView>& target,
        const std::shared_ptr<platform::appkit::View>& container, bool forNotification);
    ~QXFocusRingSplash() override;
    QXFocusRingSplash(const QXFocusRingSplash&) = delete;
    QXFocusRingSplash& operator=(const QXFocusRingSplash&) = delete;

    // Ends the splash now; a finished one only leaves the driver.
    void cancel();
    bool animateFrame(double frameTime, bool shouldStop) override;

    bool forNotification() const { return m_forNotification; }
    bool landed() const { return m_landed; }
    bool finished() const { return m_finished; }
    double start() const { return m_start; }
    double landAt() const { return m_landAt; }
    const std::optional<Drain>& drain() const { return m_drain; }
    std::shared_ptr<QXMarkupFocusRingView> target() const { return m_target.lock(); }
    const std::shared_ptr<OverlayView>& overlay() const { return m_overlay; }
    const std::shared_ptr<OverlayView>& ghostView() const { return m_ghostView; }
    const std::shared_ptr<OverlayView>& rippleView() const { return m_rippleView; }
    // The backing scale the ripple was last drawn at.
    CGFloat rippleScale() const { return m_rippleScale; }

private:
    void begin();
    // One frame at the driver's clock; true when the splash is done.
    bool tick();
    void finish();
    bool shouldAbort(const QXMarkupFocusRingView& ring, const platform::appkit::View& container) const;
    void drawRipple(CGRect ripple, CGFloat blurRadius, const platform::appkit::View& container);

    const bool m_forNotification;
    const std::optional<Drain> m_drain;
    std::weak_ptr<QXMarkupFocusRingView> m_target;
    std::weak_ptr<platform::appkit::View> m_container;
    const std::shared_ptr<OverlayView> m_overlay;
    const std::shared_ptr<OverlayView> m_ghostView;
    const std::shared_ptr<OverlayView> m_rippleView;
    const double m_tempo = kTempo;
    const double m_start;
    const double m_landAt;
    bool m_landed = false;
    bool m_finished = false;
    CGFloat m_rippleScale = 0;
};
