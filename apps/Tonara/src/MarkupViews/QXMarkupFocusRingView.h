// QXMarkupFocusRingView: the application's own focus indication: a soft glow in the accent colour around one source
// view, when it shows, how it reveals the source and appears, and where its overlay goes so the user sees it.
#pragma once

// A ring has exactly one source. Markup keys or a notification focus attach
// a ring to a view (the view's associated ring, not in the view tree); a
// ring the markup places in the tree takes its content child, else its
// topmost sibling. The glow shows while keyboard navigation puts the first
// responder in the source (or always, with "qxAlwaysDrawsFocusRing"), while
// a model key is true, or while a notification focuses it, and only in the
// key window of an active application. Its image comes from the ring's
// renderer (QXMarkupFocusRingGlow.h); this class places it on an overlay
// high in the window, clipped to what can be seen of the source, and keeps
// it there through frame, bounds, scroll and window-size changes, one update
// per run-loop pass or animation frame. Main thread only; handlers and
// completions hold the ring weakly.
//
//     QXMarkupFocusRingView::applyFocusRingOptions(*button, *info);   // "qxDrawsFocusRing" gives it a ring
//     auto ring = QXMarkupFocusRingView::associatedRing(*button);
//     ring->refreshFocus();   // after the focus conditions changed

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/ViewWindowObservation.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXDrawView.h"
#include "QXMarkupFocusRingGlow.h"
#include "QXModelObserver.h"

class FocusGlowClipView;
class FocusGlowOverlayView;
class FocusRingWindowHub;
class QXFocusRingSplash;
class QXInfo;
class QXModelBase;

namespace platform::appkit {
class Responder;
class Window;
}
namespace platform::quartz {
class ShapeLayer;
}

class QXMarkupFocusRingView : public QXDrawView, public QXModelObserver, public QXFocusGlowRingAccess {
public:
    static std::shared_ptr<QXMarkupFocusRingView> create(CGRect frame = CGRectZero);
    // Through create(): the ring must be shared before it is bound.
    explicit QXMarkupFocusRingView(CGRect frame = CGRectZero);
    ~QXMarkupFocusRingView() override;
    std::string className() const override { return "QXMarkupFocusRingView"; }

    // The ring attached to `view`, or none.
    static std::shared_ptr<QXMarkupFocusRingView> associatedRing(const platform::appkit::View& view);
    // The focus keys of `info` applied to `view`: its platform ring turned
    // off ("qxFocusEffectDisabled"), a first-responder ring attached and bound
    // ("qxDrawsFocusRing"), or an attached ring switched off for first
    // responders and refreshed.
    static void applyFocusRingOptions(platform::appkit::View& view, const QXInfo& info);
    // The ring that outlines `view`: the view itself when it is a ring, else
    // the first ring attached to it or to a view above it; none otherwise.
    static std::shared_ptr<QXMarkupFocusRingView> owningRing(const platform::appkit::View& view);
    // What a ring wrapping content outlines: through rings with subviews, each
    // one's first subview, down to the first view that is not such a ring.
    static std::shared_ptr<platform::appkit::View> sourceView(const std::shared_ptr<platform::appkit::View>& view);
    // Scrolls `view` into its scroll view's sight, in 0.2 s while animations
    // are allowed and at once otherwise; nothing when it needs no scroll.
    static void revealAnimated(platform::appkit::View& view);
    // Turns a notification focus on `view` on or off, attaching a ring when
    // one is needed; a view that is itself a ring is left alone.
    static void setNotificationFocused(bool on, platform::appkit::View& view);

    // Makes `source` the ring's source and follows the window it is in
    // (joining that window's hub at once).
    void bindSource(const std::shared_ptr<platform::appkit::View>& source);
    // The bound source, else the first subview that is not the glow's, else
    // the topmost sibling that is neither the ring nor the glow's; none otherwise.
    std::shared_ptr<platform::appkit::View> resolvedSource() const;
    // `view` and everything below it (the glow's own views excepted) draw no platform ring.
    void clearSystemFocusRings(platform::appkit::View& view);
    // Evaluates the focus again: model key, glow, and a splash when the model
    // key has just turned true on a ring that was not tabbed to.
    void refreshFocus();
    // The model key's value on the source's model: true for a true Bool or non-zero number.
    bool modelFocused() const;
    // Observes the model the source's element is bound to now.
    void rebindModel();
    // The source entered, left or changed its window.
    void sourceWindowChanged();
    void joinHub(platform::appkit::Window& window);
    // The show rules, in order; the first that applies decides.
    bool shouldShowGlow() const;
    bool firstResponderInSource() const;
    // Whether a ring below `view` (in the tree, or attached to a view there)
    // takes `responder` for itself.
    bool responderClaimedByNestedRing(const platform::appkit::View& view, const platform::appkit::Responder& responder) const;
    // Shows, reveals, keeps or hides the glow as shouldShowGlow() says.
    void updateGlow();
    // Scrolls the source into view while tab navigation is on; true when an
    // animated scroll started (the glow then waits for its end).
    bool revealSource();
    void showGlow();
    void hideGlow();

    // Placement: the host the glow's views go in, and the clips and overlay in it.
    std::shared_ptr<platform::appkit::View> glowHost() const;
    // The popover's background in `host` when it is drawn as a shape layer: its path is the popover's outline.
    static std::shared_ptr<platform::quartz::ShapeLayer> popoverBackgroundShape(platform::appkit::View& host);
    // For a popover-shaped host, its direct subview that holds the source.
    std::shared_ptr<platform::appkit::View> popoverClipChild(const platform::appkit::View& host) const;
    void installGlowViews() override;
    void layoutGlow(CGSize pointSize) override;
    // Observes the geometry of the source, the clip views above it, the ring and the window.
    void latchSource();
    void unlatchSource();
    // A frame, bounds or window-size notice: a scroll moves the glow at once;
    // every notice asks for one update at the end of the pass or frame.
    void geometryChanged(const platform::observation::Notification& notification);
    void scheduleGlowUpdate(bool recapture);
    void runGlowUpdate();
    void reflowGlow();

    // The markup view's part.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // True when every subview is the glow's own.
    bool vlIsSelfPlaced() const override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;
    // A layout pass of the ring: the source's platform rings off, the glow reflowed; run after each new frame.
    void layout();
    void viewFrameDidChange(CGRect oldFrame) override;
    bool acceptsFirstResponder() const override { return false; }
    bool canBecomeKeyView() const override { return false; }
    void modelDidChange(QXModelBase& model) override;

    // The glow's side for the renderer.
    std::shared_ptr<platform::appkit::View> glowSource() override { return resolvedSource(); }
    platform::appkit::View& glowRingView() override { return *this; }
    std::shared_ptr<platform::appkit::View> glowOverlay() override;
    bool isShowingGlow() const override { return m_showingGlow; }
    bool glowDrawsForFirstResponder() const override { return m_drawsForFirstResponder; }
    bool glowNotificationFocused() const override { return m_notificationFocused; }
    bool glowHeldForSplash() const override { return !m_splashHold.expired(); }
    void clearSplashHold() override { m_splashHold.reset(); }
    bool isGlowHeldBy(const void* splash) const override;
    bool glowAnimationsAllowed() const override;

    QXFocusGlowRendering& renderer() { return *m_renderer; }

    // Fields, for the hub, the splash and tests.
    const std::shared_ptr<FocusGlowOverlayView>& loadedGlowView() const { return m_loadedGlowView; }
    const std::shared_ptr<FocusGlowClipView>& loadedGlowClip() const { return m_loadedGlowClip; }
    const std::shared_ptr<FocusGlowClipView>& loadedScrollClip() const { return m_loadedScrollClip; }
    std::shared_ptr<platform::appkit::Window> hubWindow() const { return m_hubWindow.lock(); }
    std::shared_ptr<QXModelBase> observedModel() const { return m_observedModel.lock(); }
    std::shared_ptr<platform::appkit::View> latchedSourceView() const { return m_latchedSourceView.lock(); }
    bool showingGlow() const { return m_showingGlow; }
    const std::optional<std::string>& focusedKeyPath() const { return m_focusedKeyPath; }
    bool splashesOnModelFocus() const { return m_splashesOnModelFocus; }
    bool lastModelFocused() const { return m_lastModelFocused; }
    bool hasPendingGlowUpdate() const { return m_pendingGlowUpdate.has_value(); }
    bool pendingRecapture() const { return m_pendingRecapture; }
    int revealGeneration() const { return m_revealGeneration; }
    bool revealingScroll() const { return m_revealingScroll; }
    bool focusEffectDisabled() const { return m_focusEffectDisabled; }
    void setFocusEffectDisabled(bool disabled) { m_focusEffectDisabled = disabled; }
    std::shared_ptr<QXFocusRingSplash> splashHold() const { return m_splashHold.lock(); }
    void setSplashHold(const std::shared_ptr<QXFocusRingSplash>& splash) { m_splashHold = splash; }
    bool alwaysDrawsFocusRing() const { return m_alwaysDrawsFocusRing; }
    void setAlwaysDrawsFocusRing(bool always) { m_alwaysDrawsFocusRing = always; }
    bool drawsForFirstResponder() const { return m_drawsForFirstResponder; }
    void setDrawsForFirstResponder(bool draws) { m_drawsForFirstResponder = draws; }
    bool notificationFocused() const { return m_notificationFocused; }

    // The overlay's alpha while the glow shows and no splash holds it.
    static constexpr CGFloat kShownGlowAlpha = 0.7;
    // How long a reveal scroll takes, in seconds.
    static constexpr double kRevealDuration = 0.2;

private:
    std::shared_ptr<QXMarkupFocusRingView> self();
    // Watches the window of `view` (none: the observation only ends).
    void observeWindowOf(platform::appkit::View* view);
    std::shared_ptr<FocusRingWindowHub> currentHub() const;
    void leaveHub();
    void cancelPendingGlowUpdate();
    bool isGlowView(const platform::appkit::View& view) const;

    std::shared_ptr<FocusGlowOverlayView> m_loadedGlowView;
    std::shared_ptr<FocusGlowClipView> m_loadedGlowClip;
    std::shared_ptr<FocusGlowClipView> m_loadedScrollClip;
    // The glow's image and appear spring; holds the ring's side by reference.
    std::shared_ptr<QXFocusGlowRendering> m_renderer;
    std::weak_ptr<platform::appkit::Window> m_hubWindow;
    std::shared_ptr<platform::appkit::ViewWindowObservation> m_windowObservation;
    std::weak_ptr<QXModelBase> m_observedModel;
    std::weak_ptr<platform::appkit::View> m_boundSource;
    std::weak_ptr<platform::appkit::View> m_latchedSourceView;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_latchObservers;
    bool m_showingGlow = false;
    std::optional<std::string> m_focusedKeyPath;
    bool m_splashesOnModelFocus = false;
    bool m_lastModelFocused = false;
    // The token of the before-waiting observer that runs the next update.
    std::optional<uint64_t> m_pendingGlowUpdate;
    bool m_pendingRecapture = false;
    int m_revealGeneration = 0;
    bool m_revealingScroll = false;
    bool m_focusEffectDisabled = false;
    std::weak_ptr<QXFocusRingSplash> m_splashHold;
    bool m_alwaysDrawsFocusRing = false;
    bool m_drawsForFirstResponder = true;
    bool m_notificationFocused = false;
};

// Binds "QXMarkupFocusRingView" to its maker and the focus keys of every
// markup view to applyFocusRingOptions(); once per process.
void QXRegisterFocusRingView();
