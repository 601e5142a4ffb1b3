// TNQXMainPopoverWindow: the main popover's window: it hangs one point below the menu bar centred under the status
// item, keeps its shown and pinned state across launches, stays open while something needs it, dims behind an overlay
// while the application is inactive, stills its views while resized and resizes only in height.
#pragma once

// Main thread only. The controller builds it from markup and installs it
// once (install(model)); the application controller and the status item
// show and hide it. Its state follows TNQXMainPopoverState::shared(): shown
// on show, not shown on hide; pinned exactly in state 2. A pinned popover
// that hides falls back to state 1, so the next show attaches it again.
//
// The application's own pieces it calls (the application controller, the
// main model) sit above this layer: they fill applicationHooks() when they
// start, and until they do nothing is asked of them.
//
//     popover->install(model);
//     popover->attachToRect(button, buttonEdgeInWindow);   // attached, below the button
//     popover->hideIfAllowed(true);                          // unless a save panel or a modal window needs it

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Subject.h"

#include "QXView.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMarkupPopoverWindow.h"

class QXModelBase;
class TNQXMainPopoverController;

// The faint wash over the main popover's content while the application is inactive: layer-backed, its corners on the
// continuous curve, no accessibility element, and clicks pass through it to the content below.
class TNQXInactiveOverlayView : public platform::appkit::View {
public:
    static constexpr double kAlpha = 0.2;
    static constexpr const char* kColourName = "windowBackground";

    TNQXInactiveOverlayView();
    // Made only in code.
    [[noreturn]] static std::shared_ptr<TNQXInactiveOverlayView> initWithCoder();
    std::string className() const override { return "TNQXInactiveOverlayView"; }

    CGFloat cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(CGFloat radius) { m_cornerRadius = radius; }

    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    bool isAccessibilityElement() const override { return false; }
    bool wantsUpdateLayer() const override { return true; }
    // The catalogue's "windowBackground" (the system's window background without one) at kAlpha, under the view's appearance.
    void updateLayer() override;
    // What updateLayer() gives the layer, for the view's appearance now.
    platform::graphics::Color washColour() const;

private:
    CGFloat m_cornerRadius = 0;
};

class TNQXMainPopoverWindow : public TNQXMarkupPopoverWindow {
public:
    // How long the application must stay inactive before the overlay shows.
    static constexpr double kOverlayDelay = 0.2;
    // In the standard defaults: true applies an imposed width with the rest of the frame, gliding or not.
    static constexpr const char* kNoImposedWidthPauseKey = "TNNoImposedWidthPause";
    // Joins all applications' spaces, stays out of full-screen tiling, rides along full-screen spaces and moves to the active space.
    static constexpr platform::appkit::WindowCollectionBehavior kCollectionBehavior =
        platform::appkit::kWindowCollectionBehaviorCanJoinAllApplications
        | platform::appkit::kWindowCollectionBehaviorFullScreenDisallowsTiling
        | platform::appkit::kWindowCollectionBehaviorFullScreenAuxiliary | platform::appkit::kWindowCollectionBehaviorMoveToActiveSpace;

    // The application's pieces above this layer, filled as they start.
    struct ApplicationHooks {
        // The application controller shows the main popover (activating the application when asked).
        std::function<void(bool activate)> showMainPopoverWithActivate;
        // The application controller gives its windows their levels again.
        std::function<void()> updateWindowLevels;
        // The shared main model's keyboard commands; true when it took the key.
        std::function<bool(const Event&, Window&)> mainModelHandleKeyDown;
        // The main popover's window, made and installed first when it does not exist yet.
        std::function<std::shared_ptr<Window>()> mainPopoverWindow;
    };
    static ApplicationHooks& applicationHooks();

    TNQXMainPopoverWindow(Key key, CGRect contentRect);
    ~TNQXMainPopoverWindow() override;
    std::string className() const override { return "TNQXMainPopoverWindow"; }
    // Markup can name the class from now on; once is enough.
    static void registerInfoClass();

    TNQXMainPopoverState& mainState() const { return m_mainState; }
    // Each change of mainState().isShown() as this window shows and hides, sent once the state holds it.
    platform::combine::PassthroughSubject<bool> mainStateShownChanges;
    std::shared_ptr<TNQXMainPopoverController> controller() const { return m_controller.lock(); }
    void setController(const std::shared_ptr<TNQXMainPopoverController>& controller) { m_controller = controller; }

    // Once, by the controller: mouse-moved events, the environment on the
    // payload (the model under its class; this window under its own, the
    // platform window's and the toolkit window's), the payload bound to the
    // model, animations off when animation is, the collection behaviour,
    // pinning on tear-off, the state handlers, a pinned state restored with
    // its saved frame (consumed from the state), the stationary flag and the inactive overlay.
    void install(const std::shared_ptr<QXModelBase>& model);
    bool installed() const { return m_installed; }
    // A frame kept from an earlier run, given without redisplay after it is moved onto a screen and below its menu bar.
    void placeRestoredFrame(CGRect frame);
    // Shows it, attached to its current target or floating.
    void show(bool attached);
    // The target `rect` of `view` (its window's coordinates) and shown attached; without a view in a window, no
    // target and shown floating where its frame, moved onto a screen, has its top-left.
    void attachToRect(const std::shared_ptr<View>& view, CGRect rect);
    // Hidden unless it is not shown or canHide() says no; animated only when asked and animation is allowed.
    void hideIfAllowed(bool animated);
    // False while a shortcut recording runs in it, the application has a modal window, its sheet is a save or open
    // panel, or a visible child has a sheet or records a shortcut.
    bool canHide() const;

    // While set every view animation inside stops, and the content root's own animation switch is held off.
    bool qxMotionSuppressed() const { return m_motionSuppressed; }
    void setQxMotionSuppressed(bool suppressed);
    const std::optional<bool>& savedRootAnimationDisabled() const { return m_savedRootAnimationDisabled; }

    // The vertical resize turned into the controller's calls: begin, each
    // height change from the start (apply false only asks), and end.
    using ResizeCallback = std::function<CGFloat(CGFloat heightDelta, bool apply)>;
    void setBeginResizeCallback(std::function<void()> callback) { m_beginResize = std::move(callback); }
    void setResizeCallback(ResizeCallback callback) { m_resize = std::move(callback); }
    void setEndResizeCallback(std::function<void()> callback) { m_endResize = std::move(callback); }
    CGSize resizeStartSize() const { return m_resizeStartSize; }
    bool isInLiveResizeSession() const { return m_inLiveResizeSession; }
    std::optional<CGFloat> tileResizeHeight() const { return m_tileResizeHeight; }

    // Installed by the status item: presents the popover attached to it.
    void setPresentsFromStatusItem(std::function<void()> presents) { m_presentsFromStatusItem = std::move(presents); }

    std::shared_ptr<TNQXInactiveOverlayView> inactiveOverlay() const { return m_inactiveOverlay.lock(); }

    // Observable as "level", so that the windows levelled beside it follow the level it settles on.
    void setLevel(platform::appkit::WindowLevel level) override;
    // Where a warp for a source's row starts or ends while the popover shows it; none for a row it does not show.
    // Whoever shows the rows fills it.
    using RowGenieTargets = std::function<std::optional<TNGenieTarget>(const QXModelBase* source)>;
    void setRowGenieTargets(RowGenieTargets targets) { m_rowTargets = std::move(targets); }
    std::optional<TNGenieTarget> rowGenieTarget(const QXModelBase* source) const;
    bool isPlacingImposedWidth() const { return m_placingImposedWidth; }

    // Overrides.
    bool tnAttachesTopMiddleOnly() const override { return true; }
    // One point below the lower edge of the menu bar of the screen holding the target's centre (else the window's);
    // no limit without a screen.
    double tnAttachedBodyMaxY() const override;
    bool isApplicationMainPopover() const override { return true; }
    void contentSizeDidSettle() override;
    bool contentLayoutUsesTarget() const override;
    // A width change while the frame glides: x and width at once, y and height gliding on.
    void setFrame(CGRect frame, bool display = true) override;
    using TNQXMarkupPopoverWindow::setFrame;
    // A height less than a point off a gliding frame's target snaps to it.
    void applyFrame(CGRect frame, bool display) override;
    void sendEvent(const Event& event) override;
    void windowWillStartLiveResize() override;
    CGSize windowWillResize(CGSize proposed) override;
    void windowDidResize() override;
    void windowDidEndLiveResize() override;
    // The popover's own frame for a body of `size`, margins and pointer room included.
    CGRect frameForContentSizeWithSize(CGSize size) { return frameForContentSize(size); }
    // Vertical while the window is resizable; never horizontal.
    QXMarkupAxis contentResizeAxes() const override;
    void showForSheet() override;

protected:
    // The status item hands its button's lower edge, a segment of no height; the toolkit counts only rectangles with
    // an area as targets, so such a segment stands as the point-high strip above it.
    CGRect targetRect() const override;

private:
    void applyStationaryRule();
    void setMainStateShown(bool shown);
    void installInactiveOverlay();
    void syncOverlayFrame();
    void finishTileResize();
    static bool noImposedWidthPause();

    TNQXMainPopoverState& m_mainState;
    std::weak_ptr<TNQXMainPopoverController> m_controller;
    bool m_motionSuppressed = false;
    std::function<void()> m_beginResize = [] { };
    ResizeCallback m_resize = [](CGFloat, bool) -> CGFloat { return 0; };
    std::function<void()> m_endResize = [] { };
    std::optional<bool> m_savedRootAnimationDisabled;
    CGSize m_resizeStartSize = CGSizeZero;
    bool m_inLiveResizeSession = false;
    std::optional<CGFloat> m_tileResizeHeight;
    std::unordered_set<platform::combine::AnyCancellable> m_cancellables;
    bool m_placingImposedWidth = false;
    std::weak_ptr<TNQXInactiveOverlayView> m_inactiveOverlay;
    std::function<void()> m_presentsFromStatusItem;
    std::optional<bool> m_toldMainStateShown;
    bool m_installed = false;
    RowGenieTargets m_rowTargets;
    // Each deactivation's deferred show carries the count it was made at; an activation in between makes it stale.
    uint64_t m_activityChanges = 0;
};
