// TNQXEffectNodeHostView: the view in an effect's editor popover that shows the effect's own editor: it embeds the
// node's editor view, sizes itself to it within what the screen leaves, scrolls it when it must be clipped, marks the
// popover while the effect is bypassed, installs the editor's keys, and lets the popover window and an Audio Unit
// editor resize each other (window edges, live resizes, the editor's own corner, a double-click zoom).
#pragma once

// Made by the markup runtime for the popover markup's "effectNodeHost"
// element, attached to the effect (or its row face). The editor is the
// node's view (PXNode::view), installed once and replaced when the node
// shows another; its size is measured from its fitting size (an axis below
// one point from its desired size) and counts only when both axes are at
// least one point. The content size is, per axis, at least 40 and at most
// the screen limit, which is finite only on an axis the editor cannot
// resize and the screen cannot hold; while a limit is finite the editor sits
// in a TNQXEffectNodeScrollView. The editor is centred on whole points.
//
// Inside a TNQXMarkupPopoverWindow other than the main popover the host
// sets the window's key handler (TNQXEffectEditorKeyboard) once per window
// and effect, adds "effectBypassed" to its content styles while the effect
// does not process (switched off, or its source's effects disabled), and,
// once an Audio Unit editor container below the editor reports its
// resizability, fills the window's resize hooks. Delayed work (the screen
// fit 0.1 s after a change, the corner drag's settle timers, its easing on
// a display link) runs on the main queue's clock and is cancelled by the
// next request. Main thread.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Dispatch/Timer.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/DisplayLink.h"

#include "QXDrawView.h"
#include "QXModelObserver.h"

class VLAUEditorResizing;

class QXModelBase;
class TNEffectModel;
class TNQXEffectEditorKeyboard;
class TNQXEffectNodeScrollView;
class TNQXMarkupPopoverWindow;

class TNQXEffectNodeHostView : public QXDrawView, public QXModelObserver {
public:
    static constexpr const char* kBypassedStyle = "effectBypassed";
    static constexpr double kMinimumSide = 40;
    static constexpr double kScreenFitDelay = 0.1;
    static constexpr double kCornerSettleDelay = 0.5;
    static constexpr double kCornerSettleAfterTake = 0.15;
    static constexpr double kCornerEaseTime = 0.05;

    struct ZoomRestore {
        CGSize bodySize {};
        CGPoint topLeft {};
    };

    explicit TNQXEffectNodeHostView(CGRect frame = CGRectZero);
    ~TNQXEffectNodeHostView() override;
    std::string className() const override { return "TNQXEffectNodeHostView"; }

    // The runtime does not lay the editor out.
    bool vlIsLeaf() const override { return true; }
    void vlDidAttachToModel() override;
    bool vlUpdateCustom() override;
    // The content size (below); asking without an editor installs one first.
    CGSize vlDesiredSize() const override;
    void viewWillMoveToWindow(const std::shared_ptr<platform::appkit::Window>& window) override;
    void viewDidMoveToWindow() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    void modelDidChange(QXModelBase& model) override;
    // The editor's controls, as if they were the host's own.
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;

    // (-1, -1) until the editor measured valid; else per axis max(40, min(limit, measured - held scroll offset)).
    CGSize contentSize() const;
    // Installs the node's editor when the node shows another (or none was installed), then measures and lays out.
    void installEditor();
    // After the editor's frame changed: measured again, and when it changed size refitted.
    void remeasure();
    // Cancels a pending fit and fits 0.1 s later.
    void scheduleScreenFit();
    // The screen limits from the room the window leaves; a busy window is asked again 0.1 s later.
    void fitToScreen();

    std::shared_ptr<TNEffectModel> observedEffect() const { return m_observedRow.lock(); }
    const std::shared_ptr<platform::appkit::View>& embeddedView() const { return m_embeddedView; }
    const std::shared_ptr<TNQXEffectNodeScrollView>& nodeScrollView() const { return m_nodeScrollView; }
    std::shared_ptr<VLAUEditorResizing> remoteContainer() const;
    CGSize measuredNodeSize() const { return m_measuredNodeSize; }
    CGSize screenSizeLimit() const { return m_screenSizeLimit; }
    bool isClippingNode() const { return m_isClippingNode; }
    const std::optional<ZoomRestore>& zoomRestore() const { return m_zoomRestore; }
    bool cornerDragActive() const { return bool(m_tileCornerDragEnd); }
    const std::shared_ptr<TNQXEffectEditorKeyboard>& keyboardHandler() const { return m_keyboardHandler; }

    // What the popover window's resize hooks call (TNQXEffectNodeHostViewResizing.cpp). A live resize's proposed
    // change of the body, answered with the change the editor took.
    CGSize liveResizeChange(CGSize change);
    // A window-edge drag's change since it began; none when it ends.
    void followTileFrame(std::optional<CGSize> change);
    // A double-click in the chrome above the editor zooms it to the screen, and the next one back; true when taken.
    bool zoomOnDoubleClick(const platform::appkit::Event& event);

protected:
    // The node's editor view; a subclass may hand over another.
    virtual std::shared_ptr<platform::appkit::View> nodeEditorView(TNEffectModel& effect);

private:
    std::shared_ptr<TNQXEffectNodeHostView> self();
    std::shared_ptr<TNEffectModel> findEffect();
    void followEffect();
    void updateBypassStyle();
    void removeBypassStyle();
    void updateKeyboardHandler();
    void clearKeyboardHandler();
    std::shared_ptr<TNQXMarkupPopoverWindow> editorPopoverWindow() const;
    std::optional<CGSize> measureEditor() const;
    void invalidateSize();
    void layoutEditor();
    bool userIsResizing() const;
    void installScrollView();
    void removeScrollView();
    void resizabilityDidChange(const platform::observation::Notification& notice);
    void observeWindow(const std::shared_ptr<platform::appkit::Window>& window);

    // Resizing (TNQXEffectNodeHostViewResizing.cpp).
    void configureWindowForRemoteView();
    void windowFrameDidResize();
    void contentFollowsWindow();
    void cornerDragChange(CGSize change, bool ended);
    void cornerDragDidTakeSize(const platform::observation::Notification& notice);
    void applyTileFrame();
    void easeTileFrame();
    void restartCornerSettleTimer(double seconds);
    void endCornerDrag();
    void endCornerDragAtOnce();
    void zoomFromCorner(CGSize from, CGSize target);
    void stepCornerZoom();

    std::shared_ptr<platform::appkit::View> m_embeddedView;
    std::weak_ptr<TNEffectModel> m_observedRow;
    std::weak_ptr<QXModelBase> m_observedSource;
    std::weak_ptr<TNQXMarkupPopoverWindow> m_styledWindow;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_nodeFrameObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_resizabilityObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_cornerDragObserver;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_windowObservers;
    std::weak_ptr<platform::appkit::View> m_remoteView;
    std::optional<CGSize> m_liveResizeStartSize;
    CGSize m_screenSizeLimit {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    std::shared_ptr<TNQXEffectNodeScrollView> m_nodeScrollView;
    std::optional<CGSize> m_selfResizeScrollOffset;
    std::optional<ZoomRestore> m_zoomRestore;
    std::optional<CGSize> m_tileStartViewSize;
    bool m_tileCornerSettling = false;
    std::function<void()> m_tileCornerDragEnd;
    std::optional<CGSize> m_pendingTileCornerChange;
    std::optional<CGSize> m_tileCornerStartFrameSize;
    CGSize m_tileCornerTaken {};
    std::optional<CGSize> m_tileCornerHeldChange;
    std::optional<CGSize> m_tileCornerSentChange;
    CGSize m_tileCornerShown {};
    std::shared_ptr<platform::quartz::DisplayLink> m_tileCornerLink;
    double m_tileCornerLinkTime = 0;
    bool m_isHoldingTileFrame = false;
    std::shared_ptr<platform::dispatch::Timer> m_tileCornerDragEndTimer;
    std::function<void(CGSize)> m_cornerZoomFollow;
    std::shared_ptr<platform::dispatch::Timer> m_cornerZoomTimer;
    struct CornerZoom {
        CGSize change {};
        double start = 0;   // System uptime.
        bool waitingForFirstTick = true;
    };
    std::optional<CornerZoom> m_cornerZoom;
    std::optional<CGSize> m_settledFittingSize;
    bool m_isClippingNode = false;
    std::weak_ptr<TNQXMarkupPopoverWindow> m_keyboardWindow;
    std::shared_ptr<TNQXEffectEditorKeyboard> m_keyboardHandler;
    CGSize m_measuredNodeSize {-1, -1};
    bool m_isInstalling = false;
    std::weak_ptr<platform::appkit::Window> m_observedWindow;
};
