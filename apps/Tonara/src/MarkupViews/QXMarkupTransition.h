// QXMarkupTransition: markup views that come in through their transition: where a view finds its transition, the gate
// that lets transitions run, the insertion that springs a newly placed view from its displaced, faded or scaled start
// to rest, and the class of removal ghosts.
#pragma once

// Main queue only. A view's transition comes from its info ("qxTransition",
// attached by the modifier run time's transition step) as an associated
// box; a view without one takes that of its single non-ghost subview, as
// markup often wraps the node that carries it in one container. The flex
// hosts ask through two slots whose originals answer no; installing the
// transitions (TNQXRegisterMarkupTransitions, then installTransitionSwizzles
// from the markup) fills them.
//
// An insertion is played as one layer sweep (transform and additive
// opacity) while its view is on screen, its model at rest at once; otherwise
// frame by frame on the QX animation driver. Either way it ends in finish(),
// which leaves the view at rest with its base opacity: the opacity set
// through vlSetOpacity() while it runs.
//
//     if (QXMarkupTransition::insertOnFirstFrame(*view, frame))
//         return;   // the insertion placed it
//     view->setFrame(frame);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include "QXAnimationDriver.h"
#include "QXSpring.h"
#include "QXMarkupTransitionGhost.h"
#include "QXTransition.h"
#include "TNSweepPath.h"

class QXInfo;

class QXMarkupTransitionInsertion final : public QXAnimationTarget,
                                          public std::enable_shared_from_this<QXMarkupTransitionInsertion> {
    struct PassKey { };

public:
    // The spring is `response` × 4 while Shift alone of the four modifiers is held.
    static std::shared_ptr<QXMarkupTransitionInsertion> create(platform::appkit::View& view,
        const QXTransition::Effect& effect, CGSize size, CGFloat response, CGFloat damping);
    QXMarkupTransitionInsertion(PassKey) { }
    ~QXMarkupTransitionInsertion() override;

    std::shared_ptr<platform::appkit::View> view() const { return m_view.lock(); }
    bool fades() const { return m_fades; }
    CGFloat scale() const { return m_scale; }
    bool hasGeometry() const { return m_hasGeometry; }
    // The displacement at the start, in the superview's coordinates and in its layer's.
    CGSize superviewOffset() const { return m_superviewOffset; }
    CGSize layerOffset() const { return m_layerOffset; }
    const QXSpring& spring() const { return m_spring; }
    bool isRunning() const { return m_running; }
    const std::optional<TNSweepPath>& sweep() const { return m_sweep; }
    uint64_t sweepGeneration() const { return m_sweepGeneration; }
    // 1 at the displaced start, 0 at rest.
    CGFloat tickProgress() const { return m_tickProgress; }
    // The sweep's value now while one plays, else tickProgress().
    CGFloat progress() const;
    CGFloat baseOpacity() const { return m_baseOpacity; }
    void setBaseOpacity(CGFloat opacity) { m_baseOpacity = opacity; }
    // 1 without a fade, else 1 − progress() within 0…1.
    CGFloat opacityFactor() const;
    // What the model shows: 1 while a sweep plays or without a fade, else 1 − tickProgress() within 0…1.
    CGFloat modelOpacityFactor() const;
    CGSize currentSuperviewOffset() const;
    // The layer transform at progress `p` for `bounds`: scaled by
    // max(0.001, (scale − 1)·p + 1) about the middle, moved by layerOffset·p.
    CGAffineTransform transformAt(CGFloat p, CGRect bounds) const;

    // Plays the insertion as a layer sweep; false (nothing changed) when the
    // view is gone, has no layer or is not on screen for animation.
    bool startSweep();
    // Shows the model state (tickProgress()) on the view and its layer.
    void applyModel();
    // Frame by frame on the QX animation driver.
    void startFrames();
    // Ends at rest; the view's association goes when it is this one.
    void finish();
    bool animateFrame(double frameTime, bool shouldStop) override;

private:
    std::weak_ptr<platform::appkit::View> m_view;
    bool m_fades = false;
    CGFloat m_scale = 1;
    bool m_hasGeometry = false;
    CGSize m_superviewOffset = CGSizeZero;
    CGSize m_layerOffset = CGSizeZero;
    QXSpring m_spring;
    CGFloat m_tickProgress = 1;
    CGFloat m_velocity = 0;
    bool m_running = false;
    std::optional<TNSweepPath> m_sweep;
    uint64_t m_sweepGeneration = 0;
    CGFloat m_baseOpacity = 1;
};

struct QXMarkupTransition {
    // Whether the transitions let `view`, not placed yet, appear through its
    // transition: it has no frame yet, has a transition whose insertion
    // fades, moves or scales, and the gate is open for it and its superview.
    static bool flexHostShouldAnimate(platform::appkit::View& view) { return flexHostShouldAnimateSlot()(view); }
    static platform::runtime::HookSlot<bool(platform::appkit::View&)>& flexHostShouldAnimateSlot();
    // Whether an insertion handled `view`'s first frame, its current one.
    static bool insertOnFirstFrame(platform::appkit::View& view) { return insertOnFirstFrameSlot()(view); }
    static platform::runtime::HookSlot<bool(platform::appkit::View&)>& insertOnFirstFrameSlot();

    // The view's fresh motion is snapped to `frame`; true when the view has a
    // transition and the gate is open, and then the view was placed (an
    // identity insertion) or its insertion started. False: the caller places it.
    static bool insertOnFirstFrame(platform::appkit::View& view, CGRect frame);

    // The info's box becomes the view's; without one the view's goes.
    static void attachFromInfo(platform::appkit::View& view, const QXInfo& info);
    static std::optional<QXTransition> boxedTransition(const platform::appkit::View& view);
    // The view's own, else that of its only non-ghost subview.
    static std::optional<QXTransition> lookup(const platform::appkit::View& view);
    static std::shared_ptr<QXMarkupTransitionInsertion> runningInsertion(const platform::appkit::View& view);
    static void setRunningInsertion(platform::appkit::View& view, std::shared_ptr<QXMarkupTransitionInsertion> insertion);
    // Closed by the launch switch, Reduce Motion, VoiceOver, a view outside
    // any window, an element of the view or the container whose animations
    // are off, or the view's QX window with view animations off.
    static bool animationsAllowed(platform::appkit::View& view, platform::appkit::View* container);
    // The displacement of `effect` for a view of `size` in `superview`
    // (none: unflipped, left to right), in the superview's coordinates.
    static CGSize displacement(const QXTransition::Effect& effect, CGSize size, const platform::appkit::View* superview);
    // An offset in `superview`'s coordinates as its layer sees it (as it is
    // when zero or without a layer).
    static CGSize offsetInLayer(CGSize offset, const platform::appkit::View* superview);
    // Shift alone of Shift, Control, Option and Command: transitions play four times slower.
    static CGFloat slowMotionFactor();

    // A ghost of `view` playing `transition`'s removal in `container`; none
    // when the removal is the identity, the gate is closed, the view is hidden
    // (or under a hidden view), nearly transparent, under a point wide or
    // high, or cannot cache its drawing. Starts where a running insertion is.
    static std::shared_ptr<QXMarkupTransitionGhost> makeGhost(
        platform::appkit::View& view, const QXTransition& transition, platform::appkit::View& container);
    // Adds the ghost ordered against `relativeTo` (only while that is still
    // the container's subview) and starts it unless it runs already.
    static void placeGhost(platform::appkit::View& container, platform::appkit::WindowOrderingMode place,
        const std::shared_ptr<platform::appkit::View>& relativeTo, const std::shared_ptr<QXMarkupTransitionGhost>& ghost);
    static std::vector<std::shared_ptr<QXMarkupTransitionGhost>> ghostSubviews(const platform::appkit::View& view);
    // Ghosts not finished that left the container come back into it, ordered by `place`.
    static void readdGhosts(const std::vector<std::shared_ptr<QXMarkupTransitionGhost>>& ghosts,
        platform::appkit::View& container, platform::appkit::WindowOrderingMode place);
};

// Fills the modifier run time's transition step and hands the markup the
// installer of the transitions' exchanges (hiding and replacing children
// leave ghosts, an opacity set during an insertion becomes its base). Main thread.
void TNQXRegisterMarkupTransitions();
// The install itself (what installTransitionSwizzles runs once): the views'
// hiding, children and opacity, the windows' key-view steps (two layers), the
// elements' frames and, unless "TNGlideOnAppear" is set, appear suppression.
void TNQXInstallTransitionExchanges();
// Each exchange installed, in order, as "class selector replacement".
const std::vector<std::string>& TNQXInstalledTransitionExchanges();
// Takes the exchanges out again, so that one test's installation does not reach the next.
void TNQXResetTransitionExchangesForTesting();
