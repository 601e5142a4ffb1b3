// TNQXMarkupPopoverWindow: the popover window of every markup popover of the application: a hide that scales out
// toward its target, sheets kept invisible while it leaves, and a warp back into its target.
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
//     popover->setAnimatesHide(false);   // this hide only
//     popover->setShown(false);
//     popover->setAnimatesHide(true);

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/QuartzCore/Transform3D.h"

#include "QXMarkupPopoverWindow.h"
#include "TNQXPopoverContentFollow.h"
#include "TNWindowWarpGenie.h"

inline constexpr const char* TNQXMarkupPopoverShownDidChangeNotification = "TNQXMarkupPopoverShownDidChange";

class TNQXMarkupPopoverWindow : public QXMarkupPopoverWindow, public TNQXPopoverContentFollow {
public:
    static constexpr const char* kScaleOutKey = "tnScaleOut";
    static constexpr const char* kFadeOutKey = "tnFadeOut";

    TNQXMarkupPopoverWindow(Key key, CGRect contentRect);
    std::string className() const override { return "TNQXMarkupPopoverWindow"; }

    // Showing cancels a scale-out or a warp and gives the sheets back; hiding is ignored while a parent's click holds
    // the popover. A change of the shown state is posted as TNQXMarkupPopoverShownDidChangeNotification.
    void setShown(bool shown) override;
    // After the base; the first in the process also starts showing a hidden popover about to present a sheet.
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // A hidden popover shows before its sheet begins.
    virtual void showForSheet();
    // Once per process: a sheet about to begin on a window whose top sheet parent is one of these popovers shows it.
    static void observeSheetsBeginning();
    void orderOut() override;
    void close() override;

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

private:
    void warpGenieDidFinish(const std::shared_ptr<TNWindowWarpGenie>& genie);
    void stopWarp();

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
};
