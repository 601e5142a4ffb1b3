// MarkupFlexHostView: the host of a markup subtree inside the platform's views, with the process-wide patches its
// layout relies on: fresh motions remembered, and layer redisplays skipped or held while boundaries move.
#pragma once

// Main queue only; the flags and tables here are plain process-wide state.
// The first host to take its info installs, once per process, the plain
// views' layer update (TNQXLayerPainting.h), the fresh-motion exchange on
// QXMotion's "markFresh" and the two layer redisplay patches: one over the
// platform's per-layer visible-rectangle change ("NS_viewVisibleRectDidChange"),
// which skips layers that displayed completely at their size and hidden
// markup views and, while a boundary moves or a popover follows its content,
// holds the rest until the movement ends; one over "display" of
// "NSViewBackingLayer" in its member table, which records whether a layer
// displayed completely (reached by the layers that route their display
// through the table, the containers' among them). A missing member leaves its
// patch out, and the views behave as the platform's.
//
//     MarkupFlexHostView::setBoundaryMoveInProgress(true);
//     ...                                              // visible-rectangle changes held
//     MarkupFlexHostView::setBoundaryMoveInProgress(false);
//     MarkupFlexHostView::flushDeferredLayerRedisplays();

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ObjectRuntime/HookSlot.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXFlexHostView.h"

namespace platform::quartz {
class Layer;
}
class QXMarkupEnvironmentValues;
class QXModelBase;
class QXMotion;

// Adopted by views below a host that follow its boundary while it moves (lists that lay their rows out
// at the host's width).
class MarkupBoundaryLayoutSynchronizing {
public:
    virtual ~MarkupBoundaryLayoutSynchronizing() = default;
    // Follows the host's new size, after each layout synchronised to the moving boundary.
    virtual void synchronizeBoundaryLayout() = 0;
    // Once, when a synchronisation first needs its participants.
    virtual void boundaryLayoutWillBegin() = 0;
    // When the synchronisation ends.
    virtual void boundaryLayoutDidEnd() = 0;
};

class MarkupFlexHostView : public QXFlexHostView {
public:
    // A reference that lets its object go.
    template<typename T>
    struct Weak {
        std::weak_ptr<T> value;
    };
    // What the layout pass keeps from one pass to the next: the boundary
    // synchronisation, the window fit, the views pinned to the bottom and the
    // queued re-runs. A host starts at rest, with nothing collected.
    struct BoundaryLayoutState {
        bool boundarySettleCheckScheduled = false;
        CGSize lastSynchronizedBoundarySize = CGSizeZero;   // Zero: no synchronised layout yet.
        bool boundarySyncPending = false;
        bool isSynchronizingBoundaryLayout = false;
        // None until the first pass that needs them; held weakly.
        std::optional<std::vector<Weak<platform::appkit::View>>> bottomPinnedViews;
        int consecutiveLayoutRerings = 0;
        bool didFlushRevealThisFitSpring = false;
        std::optional<CGFloat> windowFitDestinationHeight;
        // The participants of the current synchronisation; none between synchronisations.
        std::optional<std::vector<std::shared_ptr<MarkupBoundaryLayoutSynchronizing>>> boundarySynchronizers;
    };

    explicit MarkupFlexHostView(CGRect frame = CGRectZero)
        : QXFlexHostView(frame)
    {
    }
    std::string className() const override { return "MarkupFlexHostView"; }

    // The process's patches, installed once, then the base's part; the
    // environment values of "qxEnvironmentValues" kept and applied.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // The base's part, then the element attached to the environment's model.
    void vlDidAttachToModel() override;
    // Applies the environment values again in the new window and follows its key state.
    void viewDidMoveToWindow() override;
    // In a runtime popover's content view the host is placed by constraints, not by an autoresizing mask.
    void viewWillMoveToSuperview(platform::appkit::View* superview) override;
    ~MarkupFlexHostView() override;

    // The window whose key state the host follows: its own, unless that is a
    // runtime window or a markup view above styles the host. On a change it
    // hears the window become and resign key and the application's key hold
    // change ("TNKeyAppearanceHoldDidChange"), each restyling the subtree
    // (restyleSubtreeSlot(), not forced), holding the host weakly; then it
    // restyles once at once: in a menu item as on a change, else every view
    // below updated in full.
    void updateHostWindowKeyObservation();
    std::shared_ptr<platform::appkit::Window> observedHostWindow() const { return m_observedHostWindow.lock(); }
    // Design-time previews have no pointer hover of their own: outside a
    // runtime window, a host in a preview host tracks the pointer over its
    // bounds (entered and exited, moved, always, in the visible rectangle) and
    // marks the view under it as hovered, its window accepting mouse-moved
    // events meanwhile; leaving the area ends the hover. Nothing happens
    // outside previews.
    // The debug lines go to the "Tonara" debugger, when it is active.
    void updateTrackingAreas() override;
    void mouseEntered(const platform::appkit::Event& event) override;
    void mouseMoved(const platform::appkit::Event& event) override;
    void mouseExited(const platform::appkit::Event& event) override;
    void viewWillMoveToWindow(const std::shared_ptr<platform::appkit::Window>& window) override;
    void updatePreviewHoverTracking();
    const std::optional<platform::appkit::TrackingArea>& previewTrackingArea() const { return m_previewTrackingArea; }
    // The view under the pointer at the event's window location, hovered from now on.
    void trackPreviewHover(const platform::appkit::Event& event);
    std::shared_ptr<platform::appkit::View> previewHoverView() const { return m_previewHoverView.lock(); }
    // The old view's hover ends and the new one's begins, each updated; nothing for the same view.
    void setPreviewHoverView(const std::shared_ptr<platform::appkit::View>& view);
    // The view's markup name, else its class's name; "none" for no view.
    static std::string hoverDescription(platform::appkit::View* view);
    // Animations on again for the host and every view below it.
    void enablePreviewAnimations();

    // "restyleSubtree:force:": the restyle that follows styles into a subtree.
    // The widgets' restyle fills it once the application starts; until then
    // every view below is updated in full.
    static platform::runtime::HookSlot<void(platform::appkit::View&, bool)>& restyleSubtreeSlot();

    // Told the new size after every frame change; the declarative-view and menu-item hostings set it.
    const std::function<void(CGSize)>& onBoundarySizeChange() const { return m_onBoundarySizeChange; }
    void setOnBoundarySizeChange(std::function<void(CGSize)> change) { m_onBoundarySizeChange = std::move(change); }
    // Set by a client that starts an animated change of the host's boundary;
    // the host clears it itself once the movement has stopped. Every
    // assignment starts the synchronisation afresh: set, the filling
    // children take the bounds and a settle check is queued; cleared, the
    // participants hear the end. A root host holds layer redisplays
    // meanwhile, and runs the held ones when it ends.
    bool synchronizeLayoutToBoundaryWhileMoving() const { return m_synchronizeLayoutToBoundaryWhileMoving; }
    void setSynchronizeLayoutToBoundaryWhileMoving(bool synchronize);
    BoundaryLayoutState& boundaryLayoutState() { return m_boundaryLayout; }
    const BoundaryLayoutState& boundaryLayoutState() const { return m_boundaryLayout; }

    // The layout side. The runtime places views and its motions carry them
    // frame by frame through setFrame, so every frame change is the host's
    // placement ("vlSetFrame:"): after the base's part, the filling children
    // take the bounds; while synchronising and moving, a synchronised layout
    // is owed to the next pass; a settle check is queued; at rest (and no
    // outer host synchronising) fresh views are laid out in place and the
    // clipping disclosures below step; then onBoundarySizeChange hears the size.
    void viewFrameDidChange(CGRect oldFrame) override;
    // The pass, in one of three cases: synchronising while moving (the owed
    // synchronised layout, the pinned views), moving without synchronising
    // or under a synchronising host (the base's layout, fresh views revealed
    // once per window fit), or at rest (a synchronisation that has just ended
    // is finished, fresh views laid out, the base's layout, the boundary
    // filled, the pinned views placed, a re-run queued while the layout
    // stays dirty).
    void layout() override;
    // The host's own motion moves, or its window is fitting.
    bool isMoving() const;
    // A root host's runtime window animates, or its markup popover follows its content.
    bool windowIsFitting() const;
    // The outermost host is another one, and it synchronises.
    bool outerHostSynchronizesBoundary() const;
    // Its superview is none or takes no part in flex layout.
    bool isRootHost() const;
    // Every subview, ghosts aside, that fills the host (any, while
    // synchronising) is brought to the origin at `size`: a moving motion
    // retargeted there and finished, a resting one seeded there; then its
    // anchored, stretched descendants follow.
    void fillBoundary(CGSize size);
    // Subviews anchored and stretched on both axes take `view`'s bounds, and so on below them.
    static void fillAnchoredDescendants(platform::appkit::View& view);
    // Above zero only while a synchronised layout runs (transitions place without animation then).
    static int boundarySyncDepth();
    // Lays out at `width` × `height` (the window fit's height, else at least
    // the measured one), then the participants follow, the clipping
    // disclosures step and held redisplays run; nothing for a change under
    // half a point, nested, or without the switch.
    void synchronizeBoundary(CGFloat width, CGFloat height);
    // Collects the participants below the host once (depth first) and tells
    // them the synchronisation begins, then each one in sight follows.
    void runBoundarySynchronizers();
    // Queues one check, holding the host weakly, that ends a synchronisation whose movement has stopped.
    void scheduleBoundarySettleCheck();

    // Fresh views below appear where they are, at full opacity, and the
    // layout runs at once with animation: at the host's own height under an
    // outer host of another height, at the window fit's height while the
    // runtime window animates, else at least at the measured height. Not
    // while this host or an outer one synchronises.
    void layoutForFreshMotions();
    // Every fresh view at or below `view` placed where it is, fully opaque,
    // unless the transitions take it; a disclosure's clip or owed reveal follows.
    static void flushRevealOfFreshMotions(platform::appkit::View& view);
    // A root host in an animating runtime window records its height (unless
    // the window lays out for its target); none otherwise. Unchanged while
    // the main popover places an imposed width.
    void updateWindowFitDestinationHeight();
    bool needsBaseLayoutForWindowFit() const;
    // Views marked "qxPinnedToWindowBottom" (collected once) keep their
    // layout distance from the host's actual bottom while the layout height
    // differs, the window animates or the host synchronises, else go back to
    // their layout place; moved only when more than 0.25 off or still moving.
    void layoutBottomPinnedViews();
    // Queued, holding the host weakly: a root host in a runtime window asks
    // it to fit the content's height when it differs by more than half a
    // point and the host does not synchronise.
    void scheduleContentFitCheck();
    // While the layout stays dirty, one more pass is queued, at most three in a row.
    void scheduleLayoutRerun();

    const std::shared_ptr<const QXMarkupEnvironmentValues>& markupEnvironmentValues() const { return m_markupEnvironmentValues; }
    // The model the subtree is attached to, if it still lives.
    std::shared_ptr<QXModelBase> markupEnvironmentModel() const { return m_markupEnvironmentModel.lock(); }
    // Attaches the environment to the host for lookups below it; a host the
    // markup made attaches its element to the environment's model, a host
    // code made binds its subtree to that model, once per model, with its
    // animations off meanwhile. Nothing without environment values.
    void applyEnvironmentValues();
    // Gives the host's element the environment's model and moves the
    // element's change observation from the model before to it.
    void attachElementToEnvironmentModel();
    // What assistive technologies find below the host: the markup subtree's
    // elements as the accessibility host collects them (hidden, transparent
    // and ignored views left out).
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    // Placed by its superview when that is a leaf of the markup.
    bool vlIsSelfPlaced() const override;
    // The base's styles, then, each only once: "increasedContrast" while that
    // option is on; a menu item hosting view's mode name and "menuHighlighted";
    // for a host without superview, the styles of content a menu item builds
    // now; else "keyWindow" while the host counts as key.
    std::vector<std::string> vlParentStyles() const override;
    // Key for its styles: never in a runtime window or below a markup view;
    // in a preview host, a key window, one the application holds as key, or a
    // menu item, yes.
    bool countsAsKeyHost() const;

    // The size Auto Layout fits the host to: its flex fitting size, else the
    // platform's. The platform's fittingSize() is not virtual: code that sizes
    // hosts calls this one.
    CGSize fittingSize() const;
    // The desired size rounded, raised by the host's own greater-or-equal
    // width and height constraints and fixed by required equal ones; none
    // inside another flex layout, without a desired size on both axes, or
    // with a constraint of another attribute or relation.
    std::optional<CGSize> flexFittingSize() const;

    // Whether `child`, a view right below a host, fills that host: the host
    // must be the outermost one or right below it; a child anchored and
    // stretched on both axes fills it, else the only child not a ghost nor so
    // anchored, at the origin exactly.
    static bool fillsHostBoundary(const platform::appkit::View& child);
    // A markup view whose flex layout is anchored and stretched on both axes.
    static bool isAnchoredAndStretched(platform::appkit::View& view);
    // The host's bounds at the origin when `child` fills it and both sides are positive.
    static std::optional<CGRect> boundaryFrame(const platform::appkit::View& child);

    // Whether a motion marked fresh lies below `host`: a motion whose owner
    // cannot be read counts as lying under every host; motions no longer
    // fresh are forgotten. Installs the fresh-motion exchange first.
    static bool hasFreshMotion(const platform::appkit::View& host);
    // Once per process: "tn_markFresh" added to QXMotion and exchanged with
    // "markFresh" (through its slot): a fresh motion gets a visible opacity
    // target, then is remembered.
    static void installFreshMotionExchange();
    // Once per process (the attempt counts): the two layer redisplay patches.
    static void installLayerRedisplayPatches();
    // For a test that installs the patches over stand-ins of its own: takes
    // out the visible-rectangle patch and its held layers, and lets the next
    // install run again; the display record, once added, stays.
    static void restoreLayerRedisplayPatchesForTesting();
    // Runs or drops the held visible-rectangle changes: a view gone runs its
    // change, a hidden view's is dropped, one still wholly visible as before
    // stays held, one partly visible runs once.
    static void flushDeferredLayerRedisplays();
    // Empties the held changes without running them.
    static void clearDeferredLayerRedisplays();
    static size_t deferredLayerRedisplayCount();

    // A root host synchronises its layout to a moving boundary.
    static bool boundaryMoveInProgress();
    static void setBoundaryMoveInProgress(bool inProgress);
    // A markup popover window follows its content.
    static bool popoverFollowInProgress();
    static void setPopoverFollowInProgress(bool inProgress);
    // True only while the platform's own visible-rectangle change of a layer runs.
    static bool visibleRectChangeInProgress();

    // The layer's bounds size at its last complete display, if any.
    static std::optional<CGSize> completedDisplaySize(const platform::quartz::Layer& layer);
    // Whether the layer's view was last seen wholly inside its visible rectangle, if it was looked at.
    static std::optional<bool> fullyVisibleFlag(const platform::quartz::Layer& layer);

private:
    void synchronizeFlagDidChange();
    std::weak_ptr<MarkupFlexHostView> weakHost();
    // The model of the environment: of its entries' models the last.
    std::shared_ptr<QXModelBase> environmentModel() const;

    std::shared_ptr<const QXMarkupEnvironmentValues> m_markupEnvironmentValues;
    std::weak_ptr<QXModelBase> m_markupEnvironmentModel;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_hostWindowKeyObservers;
    std::weak_ptr<platform::appkit::Window> m_observedHostWindow;
    std::optional<platform::appkit::TrackingArea> m_previewTrackingArea;
    std::weak_ptr<platform::appkit::View> m_previewHoverView;
    std::function<void(CGSize)> m_onBoundarySizeChange;
    bool m_synchronizeLayoutToBoundaryWhileMoving = false;
    BoundaryLayoutState m_boundaryLayout;
};

// The outermost host at or above `view`, or none.
std::shared_ptr<MarkupFlexHostView> outermostMarkupFlexHost(const platform::appkit::View& view);
// The nearest host at or above `view`, or none.
std::shared_ptr<MarkupFlexHostView> enclosingMarkupFlexHost(const platform::appkit::View& view);

// Binds the host to its declared descriptor, once.
void TNQXRegisterMarkupFlexHostView();
