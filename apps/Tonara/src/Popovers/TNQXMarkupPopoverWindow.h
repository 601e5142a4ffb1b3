// TNQXMarkupPopoverWindow: the popover window of every markup popover of the application: a hide that scales out
// toward its target, sheets kept invisible while it leaves, a warp back into its target, styles that follow the
// key state of the window it belongs to, and a frame that stays on screen, glides and follows its content.
#pragma once

// Main thread only. A hide of a shown popover runs setShown(false) → the
// base orders it out → orderOut() → the scale-out (the content layer shrinks
// toward the middle of the target's facing edge and fades; 0.2 s, 0.8 s with
// Shift alone held) → the real order-out, its sheets given their alpha back
// 0.1 s later. Animation off (the launch switch, Reduce Motion, VoiceOver) or
// animatesHide() off orders out at once. A show during a scale-out cancels
// it, and the cancelled run's late completion does nothing; an orderOut()
// during a scale-out or a warp does nothing, a close() then is carried out
// at its end. Deferred steps hold the window weakly.
//
// Styles: the appearance's, "increasedContrast" while that option is on,
// "keyWindow" while the popover looks key (its parent window looks key, it
// always does, it holds its look while it warps away, or it or a child is
// key) and no sheet of its own is up, then the content's own. They go to the
// content and to child popovers; a visible popover loses the key look 0.2 s
// late, gains it at once, and an unchanged list changes nothing.
//
//     popover->setAnimatesHide(false);   // this hide only
//     popover->setShown(false);
//     popover->setAnimatesHide(true);

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/QuartzCore/Transform3D.h"

#include "platform/Observation/NotificationCenter.h"

#include "QXMarkupAxis.h"
#include "QXMarkupPopoverWindow.h"
#include "TNGenieTarget.h"
#include "TNKeyStyledWindow.h"
#include "TNQXPopoverContentFollow.h"
#include "TNWindowWarpGenie.h"

class QXModelBase;

inline constexpr const char* TNQXMarkupPopoverShownDidChangeNotification = "TNQXMarkupPopoverShownDidChange";

class TNQXMarkupPopoverWindow : public QXMarkupPopoverWindow, public TNQXPopoverContentFollow, public TNKeyStyledWindow {
public:
    using Window = platform::appkit::Window;
    using View = platform::appkit::View;
    using Event = platform::appkit::Event;
    using Responder = platform::appkit::Responder;

    static constexpr const char* kScaleOutKey = "tnScaleOut";
    static constexpr const char* kFadeOutKey = "tnFadeOut";
    // A markup element whose info says yes keeps its effect's attached editor shown through a click on it.
    static constexpr const char* kKeepsAttachedEditorKey = "tnKeepsAttachedEditor";

    TNQXMarkupPopoverWindow(Key key, CGRect contentRect);
    ~TNQXMarkupPopoverWindow() override;
    std::string className() const override { return "TNQXMarkupPopoverWindow"; }

    // Showing cancels a scale-out or a warp and gives the sheets back; hiding is ignored while a parent's click holds
    // the popover. A change of the shown state is posted as TNQXMarkupPopoverShownDidChangeNotification.
    void setShown(bool shown) override;
    // After the base: takes mouse events and applies the styles; the first in the process also starts showing a
    // hidden popover about to present a sheet.
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // A first child that is a view lays out by constraints; then the base.
    void vlSetChildren(const QXChildren& children) override;
    // After the base, the styles again, and the style parent's when it restyles by key state.
    void setState(int state) override;
    // A hidden popover shows before its sheet begins.
    virtual void showForSheet();
    // Once per process: a sheet about to begin on a window whose top sheet parent is one of these popovers shows it.
    static void observeSheetsBeginning();
    void orderOut() override;
    // A text edit in progress is ended first, forcibly when it will not end by itself.
    void close() override;
    // Into the target when closeToTarget() takes it, else the base's close.
    void performClose(const void* sender) override;
    // Alpha changes never animate.
    void setAlphaValue(CGFloat alpha, bool animated) override;
    using QXMarkupPopoverWindow::setAlphaValue;
    // Always off while animation is (the launch switch, Reduce Motion, VoiceOver), and off while the popover shows;
    // as asked while it is hidden.
    void setViewAnimationsDisabled(bool disabled) override;
    // The base's, and from the first in the window's life the styles on each theme change.
    void observeThemeChanges() override;
    // This window and the key-styled windows above it restyle: at once on becoming key, queued on resigning.
    void becomeKeyWindow() override;
    void resignKeyWindow() override;
    // The provider's non-empty title, else the window's, else "Tonara".
    std::string accessibilityTitle() const;
    std::string accessibilitySubrole() const { return "AXDialog"; }
    // Only a titled popover has title-bar buttons.
    std::shared_ptr<View> standardWindowButton(platform::appkit::WindowButton kind) const override;

    // Styles (see above). deferKeyLoss: a visible popover losing "keyWindow" gets it taken 0.2 s later instead.
    void applyStyles(bool deferKeyLoss);
    void refreshKeyStyle() override { applyStyles(true); }
    const std::vector<std::string>& appliedStyles() const { return m_appliedStyles; }
    // The content's own style names, after the window's; a change applies the styles again.
    const std::vector<std::string>& contentStyles() const override { return m_contentStyles; }
    void setContentStyles(std::vector<std::string> styles) override;
    // The popover carries "keyWindow" whatever the key state; a change applies the styles and reinstalls the
    // content's hover tracking.
    bool alwaysAppearsKey() const { return m_alwaysAppearsKey; }
    void setAlwaysAppearsKey(bool always);
    // A sheet shown from this popover is up (its presenters set it): no "keyWindow" meanwhile.
    bool sheetPresented() const { return m_sheetPresented; }
    void setSheetPresented(bool presented) { m_sheetPresented = presented; }
    // The parent left for the length of a window drag.
    std::shared_ptr<Window> dragParent() const { return m_dragParent.lock(); }
    void setDragParent(const std::shared_ptr<Window>& parent) { m_dragParent = parent; }
    // The window whose becoming and resigning key applies the styles; none torn off.
    void observeParentKey(const std::shared_ptr<Window>& parent);
    std::shared_ptr<Window> observedParent() const { return m_observedParent.lock(); }
    // Every hover-key driver at or below `view`, depth first, makes its tracking area again.
    static void reinstallHoverTracking(View& view);

    // Frame (TNQXMarkupPopoverWindowFrame.cpp). Geometry in screen
    // coordinates; the body top-left of a frame is its left edge plus the
    // left margin and its top less the top margin. An attached popover keeps
    // its body inside the visible frame of its screen, below the menu bar,
    // and keeps the body's top-left where it was while the mouse stays down
    // inside it as its size changes; a pinned one stays below the menu bar
    // of the screen showing most of it. The content's owner glides the body
    // size (and a detached popover's top-left) in kBodyGlideDuration on a
    // smoothstep. Markup frames set while the window moves are applied once
    // per run-loop pass, the last winning. While a list's height follows its
    // rows the window follows too (TNQXPopoverContentFollow), holding back
    // the content's settle until the follow ends and invalidating only the
    // roots of the flex regions. When an animated frame change has settled
    // the flex hosts' deferred layer redisplays run.
    static constexpr double kBodyGlideDuration = 0.3;
    // Where among the main run loop's observers the markup frames held during motion are applied.
    static constexpr int64_t kSpringFrameObserverOrder = 1999999;

    struct BodyGlide {
        CGSize startSize{};
        CGSize targetSize{};
        // Both set, or the top-left does not move.
        std::optional<CGPoint> startTopLeft;
        std::optional<CGPoint> targetTopLeft;
        double startTime = 0;   // Media time.
        // None: the glide completes in one step.
        std::shared_ptr<platform::quartz::DisplayLink> link;
        std::function<void(CGSize)> contentFollows;
        std::function<void()> ended;
    };
    struct WeakView {
        std::weak_ptr<View> view;
    };
    struct ContentDragHold {
        double press = 0;   // System uptime of the press.
        CGPoint topLeft{};
    };
    struct MouseDownRecord {
        double timestamp = 0;
        CGPoint location{};   // Screen coordinates.
    };

    // The base's frame, with the body's top-left held while a press keeps it.
    CGRect frameForContentSize(CGSize size) override;
    // Marks the frame animating, holds the body under a press, keeps it on screen, then the base.
    void applyFrame(CGRect frame, bool display) override;
    // The spring for the modifiers held, the glide's top-left imposed, then the base.
    void setFrameTarget(CGRect frame, bool animated) override;
    // A size imposed from outside while the window moves is placed with the
    // content laying out for it, and the motion aimed again at the content's size.
    void setFrame(CGRect frame, bool display = true) override;
    bool contentLayoutUsesTarget() const override;
    // A pinned popover, unless the user moved it during this press, stays below the menu bar of its best screen.
    CGRect constrainFrameRect(CGRect frame, const std::shared_ptr<platform::appkit::Screen>& screen) const override;
    // Held while the window's motion moves, applied at the end of the run-loop pass.
    void vlSetFrame(CGRect frame) override;
    CGRect vlFrame() const override;
    // Held back while the window follows its content, delivered by the next update() after.
    void contentSizeDidSettle() override;
    void update() override;
    // Only the roots of the flex regions, cached while the content follows and for 1 s after their last use.
    void invalidateContentLayout() override;
    // The body given `size` at once, placed for it, any glide stopped.
    void restoreContentSize(CGSize size);

    // Starts a glide of the body to `size` (the content owner's call): the
    // top-left glides too for a detached popover, to where glideEndTopLeft()
    // says. Under Reduce Motion it completes at once. A glide running is finished first.
    void startBodyGlide(CGSize size, std::function<void(CGSize)> contentFollows, std::function<void()> ended);
    // Runs `glide` as it is given (its start time, link and top-left pair
    // included); a glide without a link completes in its first step, at once.
    void runBodyGlide(BodyGlide glide);
    // One step of the running glide (the display link's action).
    void stepBodyGlide();
    // Ends a running glide at once, without a last step.
    void finishBodyGlide();
    const std::optional<BodyGlide>& bodyGlide() const { return m_bodyGlide; }
    std::optional<CGPoint> bodyGlideTopLeft() const { return m_bodyGlideTopLeft; }
    // What a glide's starter hands it; each holds the window weakly and does nothing once it has gone.
    std::function<void(CGSize)> glideResizingContent();
    std::function<void()> glideEndClearingTopLeft();
    std::function<void()> glideEndRefitting();
    // None for an attached popover; else the body top-left, for content of
    // `contentSize` at `topLeft` (where it is when none), kept inside the best screen's visible frame below the menu bar.
    std::optional<CGPoint> glideEndTopLeft(CGSize contentSize, std::optional<CGPoint> topLeft);
    // The payload's fitting size: what its constraints say, and along a side they say nothing of, the size its flex
    // host (the payload itself, or the one it holds) has laid its content out at; the body's size without either.
    CGSize payloadFittingSize() const;
    // The body sized to the payload's fitting size (rounded) when it is more than a point off.
    void refitContent();
    // A size set from outside goes through the placement again; a window drag whose end was missed ends.
    void reapplyPlacedFrame();

    // The screen of `rect`'s largest overlap, else `fallback`, else the window's.
    std::shared_ptr<platform::appkit::Screen> bestScreen(CGRect rect, const std::shared_ptr<platform::appkit::Screen>& fallback) const;
    // The best screen's visible frame below the menu bar, as a size; the frame's size without a screen.
    CGSize availableScreenSize() const;
    // The largest content size for which the popover still fits that room.
    CGSize maxContentSize(CGSize contentSize) const;
    // After a move by the user: a pinned popover pulled back below the menu bar.
    void keepPinnedOnScreen();
    // An attached popover's body kept inside its screen's visible frame below the menu bar, a point in.
    CGRect keepBodyOnScreen(CGRect frame) const;

    // The body top-left held while the user presses inside an attached popover whose size changes.
    void beginContentDragHold();
    // The held top-left, while the same press lasts; a stale hold is dropped.
    std::optional<CGPoint> contentDragHoldTopLeft();
    // The hold ends; a shown attached popover glides back to its place.
    void endContentDragHold();
    const std::optional<ContentDragHold>& contentDragHold() const { return m_contentDragHold; }
    // Once per process, from the first show: where and when each left mouse-down happened.
    static void recordMouseDowns();
    static const std::optional<MouseDownRecord>& lastLeftMouseDown();

    // The settle check, queued `delay` seconds on unless one is queued: again
    // every 1/60 s while the window moves or follows, then it flushes the
    // redisplays deferred while a frame animated.
    void scheduleFitSettleCheck(double delay) override;
    // 1/30 s on: the follow ends once 1/30 s passed without a report.
    void scheduleFollowCheck() override;
    bool fitSettleCheckScheduled() const { return m_fitSpringSettleCheckScheduled; }
    bool settleDeferredByFollow() const { return m_settleDeferredByFollow; }
    bool followRegionRootsCached() const { return m_followRegionRoots.has_value(); }
    bool isPlacingImposedSize() const { return m_isPlacingImposedSize; }
    CGSize placedFrameSize() const { return m_placedFrameSize; }
    std::optional<CGRect> pendingSpringFrame() const { return m_pendingSpringFrame; }
    bool hasSpringFrameObserver() const { return !m_springFrameObserver.expired(); }
    // Set while a frame change animates, or a list follows; the settle check clears it.
    static bool popoverFrameAnimating();
    static void setPopoverFrameAnimating(bool animating);

    // Set by the event handling and the editor-resize observer; read here.
    bool isStartingBodyDrag() const { return m_isStartingBodyDrag; }
    void setStartingBodyDrag(bool starting) { m_isStartingBodyDrag = starting; }
    bool editorResizeDragging() const { return m_editorResizeDragging; }
    void setEditorResizeDragging(bool dragging) { m_editorResizeDragging = dragging; }
    bool isInWindowDrag() const { return m_isInWindowDrag; }

    // While a mouse-down is dispatched (the event dispatch sets it).
    bool isDispatchingMouseDown() const { return m_isDispatchingMouseDown; }
    void setDispatchingMouseDown(bool dispatching) { m_isDispatchingMouseDown = dispatching; }
    // The base's hide of the attached popovers, except: nothing during a click while a child shows a sheet or
    // records a shortcut; children leave unanimated when this popover does; the editor of the effect the click is on
    // stays.
    void hideAttachedPopovers() override;
    // A visible child window with a sheet, or marked by the shortcut recorder while it records.
    bool hasBlockingChild() const;
    // During a click: the shown, attached editor popover (a child of this window) of the effect whose element,
    // marked kKeepsAttachedEditorKey, holds the view under the click.
    std::shared_ptr<TNQXMarkupPopoverWindow> attachedEditorToKeep() const;
    // The effect model's editor popover, when its controller exists; the effects fill it, none until then.
    using AttachedEditorOfModel = std::function<std::shared_ptr<TNQXMarkupPopoverWindow>(const QXModelBase&)>;
    static void setAttachedEditorOfModel(AttachedEditorOfModel editorOf);
    // The view a click finds under a list's reorderable row: the lists fill it; until then the row itself.
    using ClickedViewInRow = std::function<std::shared_ptr<View>(const std::shared_ptr<View>& hit, CGPoint inWindow)>;
    static void setClickedViewInRow(ClickedViewInRow lookThrough);

    // The content laid out twice at its final size with animations off, so that the first frame shows the result.
    void prepareContentForShow();
    void pushAnimDisabledThroughContent();
    // The markup root: the payload, or the content view when that is no markup element of its own.
    std::shared_ptr<View> markupRoot() const;
    const std::function<std::optional<std::string>()>& accessibilityTitleProvider() const { return m_accessibilityTitleProvider; }
    void setAccessibilityTitleProvider(std::function<std::optional<std::string>()> provider)
    {
        m_accessibilityTitleProvider = std::move(provider);
    }
    // What a close toward the target goes into; installed by the popover's controller.
    void setGenieTargetProvider(std::function<std::optional<TNGenieTarget>()> provider) { m_genieTargetProvider = std::move(provider); }
    bool deallocating() const { return m_deallocating; }

    bool animatesHide() const { return m_animatesHide; }
    void setAnimatesHide(bool animates) { m_animatesHide = animates; }
    bool isScalingOut() const { return m_isScalingOut; }
    int scaleOutGeneration() const { return m_scaleOutGeneration; }
    bool scaledOutLayerNeedsReset() const { return m_scaledOutLayerNeedsReset; }
    std::optional<CGPoint> scaleOutScreenPivot() const { return m_scaleOutScreenPivot; }
    void setScaleOutScreenPivot(std::optional<CGPoint> pivot) { m_scaleOutScreenPivot = pivot; }
    bool holdsShownThroughParentClick() const { return m_holdsShownThroughParentClick; }
    void setHoldsShownThroughParentClick(bool holds) { m_holdsShownThroughParentClick = holds; }
    bool refusesShowFromChild() const { return m_refusesShowFromChild; }
    void setRefusesShowFromChild(bool refuses) { m_refusesShowFromChild = refuses; }
    bool holdsKeyLookForGenie() const { return m_holdsKeyLookForGenie; }
    // The window whose key state the styles follow without a parent; set by the controller and the hosts.
    std::shared_ptr<platform::appkit::Window> styleParent() const { return m_styleParent.lock(); }
    void setStyleParent(const std::shared_ptr<platform::appkit::Window>& parent) { m_styleParent = parent; }

    // The scale-out's length now: 0.8 s with Shift alone of the four modifiers held, else 0.2 s.
    static double scaleOutDuration();
    // Whether the interface may animate now (no launch switch, Reduce Motion or VoiceOver).
    static bool animationAllowed();
    // Starts the scale-out; false (nothing done) when it cannot run.
    bool beginScaleOut();
    // The run `generation` ends: nothing for an older run or when none runs.
    void finishScaleOut(int generation);
    void resetScaleOutLayer();
    // In the content layer's bounds: the screen pivot, else the middle of the facing edge of an attached target,
    // else the bounds' centre; limited to the bounds.
    CGPoint scaleOutPivot() const;
    // The scale by `scale` that keeps the pivot in place.
    CATransform3D scaleOutTransform(double scale) const;

    // Sheets (and their sheets) turned transparent for a hide, and given their alpha back.
    void hideAttachedSheets();
    void restoreHiddenSheets();
    // 0.1 s on, after the order-out: also when the window has gone by then.
    void restoreHiddenSheetsLater();
    struct HiddenSheet {
        std::weak_ptr<platform::appkit::Window> sheet;
        CGFloat alpha = 1;
    };
    const std::vector<HiddenSheet>& sheetsHiddenForHide() const { return m_sheetsHiddenForHide; }

    // Starts a warp into `point` (screen coordinates); false when it cannot run (VoiceOver, Reduce Motion, no screen,
    // no genie).
    bool startWarpGenie(CGPoint point, double duration);
    const std::shared_ptr<TNWindowWarpGenie>& warpGenie() const { return m_warpGenie; }
    bool warpIsRunning() const { return m_warpGenie && m_warpGenie->isRunning(); }

    // Hides a shown pinned popover toward its target: a warp into it (the receiving view squashing), or the outside
    // genie when no warp can start; a shrink toward the point when it lies inside the frame or the warp is off.
    // False (nothing done) unless the popover is pinned and shown and no genie or warp runs.
    bool closeToTarget();
    // What a close toward the target goes into: the receiving view (none: nothing plays) and a screen point.
    struct GenieAim {
        std::shared_ptr<platform::appkit::View> view;
        CGPoint point{};
    };
    GenieAim genieTarget() const;
    // The status item's button for a popover with nowhere else to go: its screen frame and the button; none while it
    // does not show. The application controller fills it.
    using StatusButtonTarget = std::function<std::optional<std::pair<CGRect, std::shared_ptr<platform::appkit::View>>>()>;
    static void setStatusButtonTarget(StatusButtonTarget target);
    // The main popover answers true: it never looks for a window under its target.
    virtual bool isApplicationMainPopover() const { return false; }
    // The first view of `window`, breadth first, whose screen rectangle matches `rect` within a point (for a rectangle
    // of no height: holds its centre, grown a point up and down); hidden views are passed over, not their subviews.
    static std::shared_ptr<platform::appkit::View> findTargetView(const platform::appkit::Window& window, CGRect rect);
    // A popover that was key and closes into a view of another visible popover hands that one the key status,
    // keeping its own key look while `hold`.
    void passKeyToTarget(const std::shared_ptr<platform::appkit::View>& view, bool wasKey, bool hold);
    // The system-style genie, for when no warp can start: the window orders out into the point, then `completion`
    // runs. It takes no time here, so isGenieing() never holds.
    bool isGenieing() const { return false; }
    void performGenieToTarget(CGPoint point, double duration, std::function<void()> completion);

    // Where on a rectangle `rect` a closing window of frame `frame` aims: its middle when they overlap, else a point
    // of the edge facing the window, kept away from the corners.
    static CGPoint genieTargetPoint(CGRect rect, CGRect frame);
    // `value` limited to [low, high] less an inset: a fifth of the span when that is at least 12, else 12 when half
    // the span is above 12, else half the span (the middle).
    static double clampIntoEdge(double value, double low, double high);

    // Resizing
    // The axes along which the user may resize the content by the window's edges; none: not resizable. The main
    // popover answers its own.
    virtual QXMarkupAxis contentResizeAxes() const { return m_contentResizeAxes; }
    void setContentResizeAxes(QXMarkupAxis axes) { m_contentResizeAxes = axes; }
    // The axes that follow a resize the system imposes (tiling, zoom); the others keep the frame's length.
    QXMarkupAxis tileResizeAxes() const { return m_tileResizeAxes; }
    void setTileResizeAxes(QXMarkupAxis axes) { m_tileResizeAxes = axes; }
    // The resizable flag follows contentResizeAxes(), and the window server is told to ask for the areas again.
    void updateResizable();
    // A live resize the content follows: the frame size it began at, the largest sizes growing away from the dragged
    // edges or about the centre, the edges dragged and the size last asked for.
    struct ContentResize {
        CGSize startSize {};
        CGSize largestSize {};
        CGSize centredLargestSize {};
        bool fromLeft = false;
        bool fromBottom = false;
        CGSize requestedSize {};
    };
    const std::optional<ContentResize>& contentResize() const { return m_contentResize; }
    // Turns the change asked of the content's size (from the live resize's start) into the change it takes.
    void setContentResizeHandler(std::function<CGSize(CGSize)> handler) { m_contentResizeHandler = std::move(handler); }
    // After a live resize ended, on the next turn while shown.
    void setContentFollowsAfterResize(std::function<void()> follow) { m_contentFollowsAfterResize = std::move(follow); }
    // A tiling resize's size change from where it began, then none when it ends.
    void setContentFollowsTileFrame(std::function<void(std::optional<CGSize>)> follow) { m_contentFollowsTileFrame = std::move(follow); }
    // The frame a tiling zoom asked for, centred on the window, when it differs from the frame the window took.
    void setContentZoomsAfterTile(std::function<void(CGRect)> zoom) { m_contentZoomsAfterTile = std::move(zoom); }
    std::optional<CGSize> tileStartFrameSize() const { return m_tileStartFrameSize; }
    std::optional<CGSize> tileRequestedFrameSize() const { return m_tileRequestedFrameSize; }
    // Once per process: editors' resize drags mark their popover while they run.
    static void observeEditorResizeDrags();
    void windowWillStartLiveResize() override;
    CGSize windowWillResize(CGSize proposed) override;
    void windowDidResize() override;
    void windowDidEndLiveResize() override;
    // The content owner's own size change during a live resize, `delta` from the size it began at.
    void resizeForContentDelta(CGSize delta);
    // A tiling resize ends: the last change and then none go to the content, then the zoom's frame when it asked one.
    void endTileFollow();
    bool tnEditorIsResizing() const override;
    // Outside the frame only on the sides without the pointer; inside at least the margin and 6 points of the body.
    void getExteriorResizeEdgeThicknesses(ResizeThicknesses& record, bool forTouch = false) const override;
    void getResizeEdgeAndCornerThicknesses(ResizeThicknesses& record, bool forTouch = false) const override;

    // Events
    // Sees every key-down first, unless a sheet is attached; true consumes it.
    void setAppKeyDownHandler(std::function<bool(const Event&, Window&)> handler) { m_appKeyDownHandler = std::move(handler); }
    // A double-click on the body, when the user's title-bar double-click zooms; true consumes it.
    void setBodyDoubleClickHandler(std::function<bool(const Event&)> handler) { m_bodyDoubleClickHandler = std::move(handler); }
    // While a click on a view that must not make its window key is dispatched.
    bool refusesKeyForClick() const { return m_refusesKeyForClick; }
    // The pointer minus the frame origin when a direct touch took the drag, and whether that drag moved the window.
    std::optional<CGPoint> touchDragGrab() const { return m_touchDragGrab; }
    bool touchDragStarted() const { return m_touchDragStarted; }
    void sendEvent(const Event& event) override;
    bool canBecomeKeyWindow() const override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    // The real frame once a self-driven drag moved the window; else the toolkit's.
    CGRect qxFrame() const override;
    // A drag of this window takes an attached popover out of its parent, and puts it back when it ends still attached.
    void windowWillDrag(Window& window) override;
    void windowDragged(Window& window, bool isEnding) override;
    bool makeFirstResponder(const std::shared_ptr<Responder>& responder) override;
    // Escape: the window's scroll-wheel hook goes first.
    virtual void cancelOperation(const void* sender);
    // Command-Z and Shift-Command-Z go to the main model's undo handling first.
    bool performKeyEquivalent(const Event& event) override;
    // The popover a window drag has taken out of `from`, while it is not torn off: `from` keeps its key look.
    static std::shared_ptr<TNQXMarkupPopoverWindow> popoverDraggedOff(const Window& from);
    // Whether the user's title-bar double-click ("AppleActionOnDoubleClick") zooms: all but "None" and "Minimize".
    static bool doubleClickZooms();

private:
    void warpGenieDidFinish(const std::shared_ptr<TNWindowWarpGenie>& genie);
    void stopWarp();
    std::vector<std::string> styleList();
    std::vector<std::shared_ptr<TNQXMarkupPopoverWindow>> childPopovers() const;

    using Observer = platform::observation::NotificationCenter::Observer;
    std::shared_ptr<Observer> m_themeObserver;
    bool m_sheetPresented = false;
    std::vector<std::string> m_contentStyles;
    std::function<std::optional<std::string>()> m_accessibilityTitleProvider;
    bool m_deallocating = false;
    std::weak_ptr<Window> m_dragParent;
    std::weak_ptr<Window> m_observedParent;
    std::vector<std::shared_ptr<Observer>> m_parentKeyObservers;
    bool m_alwaysAppearsKey = false;
    std::vector<std::string> m_appliedStyles;
    std::function<std::optional<TNGenieTarget>()> m_genieTargetProvider;
    bool m_isDispatchingMouseDown = false;

    bool m_animatesHide = true;
    bool m_isScalingOut = false;
    bool m_closeAfterScaleOut = false;
    std::optional<CGPoint> m_scaleOutScreenPivot;
    bool m_closeAfterGenie = false;
    std::shared_ptr<TNWindowWarpGenie> m_warpGenie;
    bool m_shadowBeforeScaleOut = false;
    int m_scaleOutGeneration = 0;
    bool m_scaledOutLayerNeedsReset = false;
    bool m_refusesShowFromChild = false;
    std::vector<HiddenSheet> m_sheetsHiddenForHide;
    int m_sheetHideGeneration = 0;
    bool m_holdsKeyLookForGenie = false;
    bool m_holdsShownThroughParentClick = false;
    std::weak_ptr<platform::appkit::Window> m_styleParent;

    // Frame.
    void installSpringFrameObserver();
    void installContentDragEndMonitors();
    void removeContentDragEndMonitors();
    CGPoint bodyTopLeftOf(CGRect frame) const;
    CGRect withBodyTopLeft(CGRect frame, CGPoint topLeft) const;
    std::vector<std::shared_ptr<View>> flexRegionRoots(bool mayRemember);
    std::optional<BodyGlide> m_bodyGlide;
    std::optional<CGPoint> m_bodyGlideTopLeft;
    CGSize m_placedFrameSize = CGSizeZero;
    bool m_isPlacingImposedSize = false;
    std::vector<std::shared_ptr<platform::appkit::EventMonitor>> m_contentDragEndMonitors;
    std::optional<ContentDragHold> m_contentDragHold;
    bool m_editorResizeDragging = false;
    std::optional<CGRect> m_pendingSpringFrame;
    // Live while the observer waits: the run loop holds its strong side.
    std::weak_ptr<void> m_springFrameObserver;
    bool m_settleDeferredByFollow = false;
    std::optional<std::vector<WeakView>> m_followRegionRoots;
    double m_followRegionRootsUsed = 0;
    bool m_fitSpringSettleCheckScheduled = false;

    // Resizing
    QXMarkupAxis m_contentResizeAxes;
    QXMarkupAxis m_tileResizeAxes;
    std::optional<ContentResize> m_contentResize;
    std::function<CGSize(CGSize)> m_contentResizeHandler;
    std::function<void()> m_contentFollowsAfterResize;
    std::function<void(std::optional<CGSize>)> m_contentFollowsTileFrame;
    std::function<void(CGRect)> m_contentZoomsAfterTile;
    std::optional<CGSize> m_tileStartFrameSize;
    std::optional<CGSize> m_tileRequestedFrameSize;

    // Events
    std::function<bool(const Event&, Window&)> m_appKeyDownHandler;
    std::function<bool(const Event&)> m_bodyDoubleClickHandler;
    bool m_refusesKeyForClick = false;
    std::optional<CGPoint> m_touchDragGrab;
    bool m_touchDragStarted = false;
    bool m_isStartingBodyDrag = false;
    bool m_isInWindowDrag = false;
};
