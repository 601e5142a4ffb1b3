// QXMarkupDisclosureView: markup content shown and hidden without squeezing it: a moving edge of what holds it uncovers
// or covers it (the clip-away), its content built when first shown where the markup defers it, and laid out again
// for a main window whose width changed while it was hidden.
#pragma once

// Main queue only. vlSetHidden() on a disclosure is its show or hide
// request: with animations allowed (none of the launch switch, Reduce
// Motion, VoiceOver, a forced full update anywhere, a first unanimated
// state, its own or its parent's or its window's animations off), a parent
// that hugs along its flow, a layout that is not anchored, the view on
// screen and no markup transition of its own, it clips away; a request
// arriving mid-clip only turns the running clip. Anything else hides or
// shows at once through the runtime. A disclosure clipping its content is in
// the process-wide table (clippingDisclosures, held weakly) and owns one
// ClipAwayPoller exactly while the clip runs.
//
//     disclosure->vlSetHidden(true, true);    // clipping away: isClipAwayActive(), isExiting()
//     disclosure->vlSetHidden(false, true);   // the same clip turned: it reveals now
//     disclosure->endClipAway();              // settled shown

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QXAnimationDriver.h"
#include "QXDrawView.h"

class QXMarkupDisclosureView;

// Looks at one clipping disclosure once per display frame while its clip
// runs: one clip step a frame, and leaves the animation driver once the clip
// has ended or its disclosure is gone. Made only for a disclosure.
class ClipAwayPoller final : public QXAnimationTarget {
public:
    explicit ClipAwayPoller(std::weak_ptr<QXMarkupDisclosureView> disclosure)
        : m_disclosure(std::move(disclosure))
    {
    }
    std::shared_ptr<QXMarkupDisclosureView> disclosure() const { return m_disclosure.lock(); }
    bool animateFrame(double frameTime, bool shouldStop) override;

private:
    std::weak_ptr<QXMarkupDisclosureView> m_disclosure;
};

class QXMarkupDisclosureView : public QXDrawView {
public:
    static constexpr const char* kEagerContentDefault = "TNEagerDisclosureContent";

    explicit QXMarkupDisclosureView(CGRect frame = CGRectZero);
    std::string className() const override { return "QXMarkupDisclosureView"; }

    // Deferred content ("qxDeferContent") leaves the children unmade until first shown.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlUpdateCustom() override;
    bool vlIsLeaf() const override;
    CGSize vlDesiredSize() const override;
    double contentHeightForWidth(double width) override;
    double contentWidthForHeight(double height) override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    void viewDidHide() override;
    void viewDidUnhide() override;
    // Hidden, or clipping away towards hidden.
    bool disclosureIsHidden() const { return isHidden() || (m_clipAwayActive && m_desiredHidden); }

    // While its content is clipped away in steps.
    bool isClipAwayActive() const { return m_clipAwayActive; }
    void setClipAwayActive(bool active) { m_clipAwayActive = active; }
    // The running clip hides (true) or reveals.
    bool isExiting() const { return m_exiting; }
    // A reveal owed: the disclosure shows at full opacity once placed.
    bool pendingAnimatedReveal() const { return m_pendingAnimatedReveal; }
    void setPendingAnimatedReveal(bool pending) { m_pendingAnimatedReveal = pending; }
    bool desiredHidden() const { return m_desiredHidden; }
    std::optional<bool> pushedHidden() const { return m_pushedHidden; }
    bool contentDeferred() const { return m_contentDeferred; }
    bool catchUpWhenUncovered() const { return m_catchUpWhenUncovered; }
    std::optional<int64_t> hiddenAtWidthChange() const { return m_hiddenAtWidthChange; }
    double clipBeganAt() const { return m_clipBeganAt; }
    const std::shared_ptr<ClipAwayPoller>& clipPoller() const { return m_clipPoller; }
    CGFloat fullContentHeight() const { return m_fullContentHeight; }
    CGFloat fullContentWidth() const { return m_fullContentWidth; }
    void setFullContentSize(CGSize size)
    {
        m_fullContentWidth = size.width;
        m_fullContentHeight = size.height;
    }

    // Whether a show or hide may animate now.
    bool animationsAllowed();
    // Whether the parent closes up behind the view as it clips: it hugs along its flow, the view is not anchored.
    bool parentCollapses();
    // In a visible window, in a superview with room and a visible rectangle.
    bool isOnScreen() const;
    // The parent flows horizontally: the clip runs along the width.
    bool mainAxisIsWidth() const;

    // Every view below gets a full update; scroll views and lists are left alone.
    void forceFullUpdate();
    // A forced full update runs somewhere in the process: no disclosure animates.
    static bool forcedFullUpdateInProgress();

    // While clipping, the layout's placement is cut to the clip frame and the
    // opacity is the part uncovered. The runtime's vlSetFrame() is not
    // virtual: every placement by the layout comes through flexLayoutPlace(),
    // which is, and comes before the element's frame exchange as a clip must.
    void flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring) override;
    void vlSetOpacity(double opacity) override;

    // The clip-away (QXMarkupDisclosureViewClipAway.cpp). Beginning one while
    // one runs only turns it, its start time reset; ending one never hides
    // the view (finishHiding() does, then ends it).
    void beginClipAway(bool exiting);
    void endClipAway();
    void finishHiding();
    // The frame of the clipping view for a placement proposed in its
    // superview's layout coordinates (top left, y downwards): the content's
    // full size cut off where the moving container's space ends.
    CGRect clipFrame(CGRect proposed);
    // Places the view at its clip frame now, from its siblings' edges.
    void applyClipFrame();
    // The part of the full extent the view shows, 0…1.
    double visibleFraction() const;
    // One frame of the clip: the bindings read again, the clip frame applied,
    // and the clip ended once it has fully closed or opened, or stalled.
    virtual void clipStep();
    // Takes the current bounds as the full size where they have any.
    void captureFullSize();
    // The content's natural size, laid out once at it.
    void measureFullContent();
    // Vertical flows: the visible children laid out at the available width; answers the content's height.
    CGFloat relayoutContent();
    int contentRelayouts() const { return m_contentRelayouts; }
    CGFloat leadingGap() const { return m_leadingGap; }
    int clipStallFrames() const { return m_clipStallFrames; }

    static void addClippingDisclosure(const std::shared_ptr<QXMarkupDisclosureView>& disclosure);
    static void removeClippingDisclosure(const QXMarkupDisclosureView& disclosure);
    static bool isClippingDisclosure(const QXMarkupDisclosureView& disclosure);
    // One clip step of every clipping disclosure that is `view` or lies under it.
    static void stepClippingDisclosures(platform::appkit::View& view);
    // The clip frame applied again to every clipping disclosure below `view`
    // (a list row whose height changed calls it after placing itself).
    static void reseatClippingDisclosures(platform::appkit::View& view);

    // Heard when a disclosure's effective hidden state changes: its window's focus rings are evaluated again.
    using HiddenStateListener = std::function<void(QXMarkupDisclosureView&)>;
    static void setHiddenStateListener(HiddenStateListener listener);
    // Heard with a disclosure that uncovered its content at a new main-window width: the followers of the width's
    // progress in it are told.
    using WidthProgressListener = std::function<void(platform::appkit::View&)>;
    static void setWidthProgressListener(WidthProgressListener listener);
    // The "TNEagerDisclosureContent" default is read once; tests set the flag, or with none have it read again.
    static void setEagerContentForTesting(std::optional<bool> eager);

private:
    void applyHidden(bool hidden);
    void setHiddenThroughRuntime(bool hidden, bool animated);
    bool buildDeferredContent();
    void pushHiddenState();
    void setOpacity(double opacity);
    void catchUpWithWidth();
    // The followers told and pending layouts marked again, the content laid out: a catch-up repeated.
    void repeatWidthCatchUp();
    void ensurePoller();
    CGFloat extent() const;
    CGFloat fullExtent() const;
    // The first moving list row or host above (clip frame, step 2), or none.
    std::shared_ptr<platform::appkit::View> movingContainer() const;
    bool containerMoves() const;
    CGFloat availableWidth();
    void remeasureChangedChildren();
    void checkEndOfHide();
    void checkEndOfReveal();
    static void installHiddenRequest();

    bool m_clipAwayActive = false;
    bool m_exiting = false;
    bool m_pendingAnimatedReveal = false;
    CGFloat m_fullContentHeight = 0;
    CGFloat m_fullContentWidth = 0;
    bool m_desiredHidden = true;
    std::optional<bool> m_pushedHidden;
    int m_clipStallFrames = 0;
    std::shared_ptr<ClipAwayPoller> m_clipPoller;
    std::optional<int64_t> m_hiddenAtWidthChange;
    bool m_catchUpWhenUncovered = false;
    bool m_contentDeferred = false;
    bool m_applyingFirstState = false;
    double m_clipBeganAt = 0;
    CGFloat m_leadingGap = 0;
    // Set while a request goes on to the runtime's own hide or show.
    bool m_passThrough = false;
    // Set while the content is laid out at its full size: the view's own node is placed there too, and stays put.
    bool m_layingOutContent = false;
    // A step's own layout pass steps the clipping disclosures again: not this one.
    bool m_inClipStep = false;
    int m_contentRelayouts = 0;
};

// Binds "QXMarkupDisclosureView" to its maker; once per process.
void QXRegisterDisclosureView();
