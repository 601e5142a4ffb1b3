// TNScrollView: the application's thin overlay scroll bars, drawn in place of the platform's on every scroll view:
// shown once content has overflowed for a moment, faded after the last change, wider under the pointer, tinted with
// the theme accent in the key window; the markup scroll view with indicator insets and bounce only where content
// overflows, made from markup with its document and laid out with the markup around it; and the scroll views'
// category that forces overlay style and routes wheel events.
#pragma once

// TNOverlayScroller draws one knob layer on a clear track. A knob update
// shows the scroller only when the content has overflowed the viewport for
// kShowDelay (a recheck then), and, unless the pointer is over the strip,
// the system setting "AppleShowScrollBars" (standard defaults) is "Always"
// or the scroller is alwaysVisible, fades it kFadeOutDelay later over
// kFadeOutDuration (kSlowFadeOutDuration while Shift alone is held). While
// the pointer is over the strip or the knob is dragged the knob is
// kHoverKnobThickness thick and the strip takes the hits.
//
// layoutOverlayScrollers() places the scrollers of any scroll view 12
// points thick at its trailing and bottom edges inside the indicator
// insets, and TNQXScrollView bounces only along the axes whose content
// overflows. TNScrollExchanges::vlDoSwizzle() (the start-up scan) makes
// every scroll view overlay-styled, lets flashScrollers drive overlay
// scrollers, records each wheel event's time (scrollHasSettled) and hands
// a plain scroll view's wheel events to the runtime's wheeler. Main thread.
//
//     auto scroll = TNQXScrollView::create(CGRectMake(0, 0, 200, 300));
//     scroll->setVerticalScroller(TNOverlayScroller::create());
//     scroll->setDocumentView(tallList);   // the knob shows 0.18 s later, fades 1.5 s after

#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/ScrollView.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXFlexLayout.h"
#include "QXObjectFromInfo.h"
#include "QXScrollView.h"
#include "QXView.h"
#include "QXScroller.h"

namespace platform::dispatch {
class WorkItem;
}
namespace platform::quartz {
class Layer;
}

class TNOverlayScroller : public QXScroller, public QXInfoReceiving {
public:
    static constexpr CGFloat kKnobThickness = 6;
    static constexpr CGFloat kHoverKnobThickness = 8;
    static constexpr CGFloat kMargin = 2;
    // The pointer strip's width and the least thickness of the scroller.
    static constexpr CGFloat kStripWidth = 12;
    static constexpr double kShowDelay = 0.18;
    static constexpr double kKnobAnimation = 0.2;
    static constexpr double kFadeOutDelay = 1.5;
    static constexpr double kFadeOutDuration = 2.0;
    static constexpr double kSlowFadeOutDuration = 8.0;
    static constexpr double kKeyKnobAlpha = 0.5;
    static constexpr double kOtherKnobAlpha = 0.25;
    static constexpr const char* kShowScrollBarsKey = "AppleShowScrollBars";

    // Observes the system's preferred style from the start.
    static std::shared_ptr<TNOverlayScroller> create();
    TNOverlayScroller();
    ~TNOverlayScroller() override;
    std::string className() const override { return "TNOverlayScroller"; }

    // The class's answers: overlay, taking no room beside the content.
    static platform::appkit::ScrollerStyle preferredScrollerStyle() { return platform::appkit::ScrollerStyle::Overlay; }
    static CGFloat scrollerWidth(platform::appkit::ScrollerStyle) { return 0; }
    static bool isCompatibleWithOverlayScrollers() { return true; }

    bool acceptsFirstResponder() const override { return false; }
    bool canBecomeKeyView() const override { return false; }
    bool vlIsSelfPlaced() const { return true; }
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>&) override { return {}; }

    bool alwaysVisible() const { return m_alwaysVisible; }
    void setAlwaysVisible(bool visible) { m_alwaysVisible = visible; }
    const std::shared_ptr<platform::quartz::Layer>& knobLayer() const { return m_knobLayer; }
    bool isMouseInside() const { return m_mouseInside; }
    bool isDragging() const { return m_dragging; }
    // Whether the scroller is shown (the content overflowed long enough).
    bool contentOverflowingViewport() const { return m_overflowing; }
    bool hasPendingStabilityRecheck() const { return m_pendingRecheck != nullptr; }
    // The enclosing scroll view, when the superview is one.
    std::shared_ptr<platform::appkit::ScrollView> scrollView() const;
    // In the bounds: the trailing strip, at least kStripWidth wide, where the pointer counts as over the scroller.
    CGRect pointerStrip() const;

    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override;
    void setDoubleValue(double value) override;
    void setKnobProportion(double proportion) override;
    CGRect rectForPart(platform::appkit::ScrollerPart part) const override;
    void updateTrackingAreas() override;
    void mouseDown(const platform::appkit::Event& event) override;
    void mouseEntered(const platform::appkit::Event& event) override;
    void mouseExited(const platform::appkit::Event& event) override;
    void trackKnob(const platform::appkit::Event& event) override;
    void viewDidChangeEffectiveAppearance() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;

    // Places, sizes and colours the knob, shows or hides the scroller and schedules its fade.
    void updateKnob(bool animated);
    void fadeOut();

private:
    struct Overflow {
        bool viewport = false;
        bool overflowing = false;
    };
    Overflow overflowTest() const;
    void refreshMouseInside();
    double thickness() const { return m_mouseInside || m_dragging ? kHoverKnobThickness : kKnobThickness; }

    bool m_alwaysVisible = false;
    std::shared_ptr<platform::quartz::Layer> m_knobLayer;
    std::optional<platform::appkit::TrackingArea> m_trackingArea;
    bool m_mouseInside = false;
    bool m_dragging = false;
    bool m_overflowing = false;
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingRecheck;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_styleObserver;
};

// From markup, a TNQXScrollView takes its document from the info: the
// "qxDocumentView" of compiled markup, else the child of "qxChildren" whose
// "qxRole" is "document" (finalised markup); what it makes there is bound
// and laid out with the markup around it, and the scroll view itself is laid
// out by its "qxFlex" among its QX siblings (QXFlexPlacedView), measured by
// its document.
class TNQXScrollView : public QXScrollView, public QXInfoReceiving, public QXFlexLayoutOwner, public QXFlexPlacedView {
public:
    static std::shared_ptr<TNQXScrollView> create(CGRect frame = CGRectZero);
    explicit TNQXScrollView(CGRect frame);
    std::string className() const override { return "TNQXScrollView"; }

    const platform::appkit::EdgeInsets& scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(platform::appkit::EdgeInsets insets);
    bool scrollBounceDisabled() const { return m_bounceDisabled; }
    void setScrollBounceDisabled(bool disabled);
    // CACurrentMediaTime() of the last change of the clip view's origin; 0 before any.
    double lastScrollTime() const { return m_lastScrollTime; }
    // The least visible height the vertical scroller's overflow test takes:
    // a list's own viewport (the list scroll view answers it); none here.
    virtual std::optional<CGFloat> viewportHeight() const { return std::nullopt; }
    // The viewport height a list is asked to show at most (the list scroll view keeps one), none here; setting it
    // answers whether the scroll view took it.
    virtual std::optional<CGFloat> preferredViewportHeight() const { return std::nullopt; }
    virtual bool setPreferredViewportHeight(CGFloat /*height*/) { return false; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // The info's "qxViewName", as a markup view keeps its own.
    const std::string& vlName() const { return m_vlName; }

    // The layout side: the node ("qxFlex" of the info), made on first use.
    const std::shared_ptr<QXFlexLayout>& vlFlexLayout() override;
    std::vector<std::shared_ptr<QXView>> vlMarkupChildren() const override;
    bool vlIsFlexHidden() const override { return isHidden(); }
    // The document's height; no width of its own (-1), since the document takes the scroll view's.
    double contentWidthForHeight(double height) override;
    double contentHeightForWidth(double width) override;
    // Placement frames are in the superview's coordinates from its top left, y downwards.
    void flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring) override;

    platform::appkit::ScrollerStyle scrollerStyle() const override { return platform::appkit::ScrollerStyle::Overlay; }
    void tile() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void reflectScrolledClipView() override;
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityHitTest(CGPoint point) override;

    // Bounce (automatic) only along an axis whose content overflows, none with bounce disabled.
    void updateElasticity();

private:
    // The document the info describes, made and put in place; none when it describes none.
    [[nodiscard]] platform::Result<void> loadDocument(const QXInfo& info);

    std::shared_ptr<QXFlexLayout> m_flexLayout;
    platform::appkit::EdgeInsets m_indicatorInsets;
    bool m_bounceDisabled = false;
    std::string m_vlName;
    double m_lastScrollTime = 0;
    CGPoint m_lastClipOrigin {0, 0};
};

// The first view below `root`, depth first, whose markup name is `name`: a markup view's, or a markup scroll
// view's, which the markup views' own lookup (vlSubviewWithName) does not see; none when absent.
std::shared_ptr<platform::appkit::View> TNQXSubviewWithName(platform::appkit::View& root, const std::string& name);

// The overlay placement of any scroll view's scrollers (the indicator insets of a TNQXScrollView, none otherwise).
void layoutOverlayScrollers(platform::appkit::ScrollView& scroll);
// Shows the overlay scrollers of `scroll` through their own knob update, the platform's flash unused.
void flashOverlayScrollers(platform::appkit::ScrollView& scroll);

class TNScrollExchanges {
public:
    static void vlDoSwizzle();
    static void restoreForTesting();
};

// The timestamp of the last wheel event any scroll view saw (0 before any).
double lastScrollWheelTime();
// Whether `event` comes more than 0.3 s after that last wheel event.
bool scrollHasSettled(const platform::appkit::Event& event);

// Binds the scroll view and scroller classes to their names, once.
void TNQXRegisterScrollViews();
