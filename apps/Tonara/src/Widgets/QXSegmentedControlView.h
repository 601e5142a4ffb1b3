// QXSegmentedControlView: a row of equal segment buttons over a track, with a capsule behind the selected one that
// glides to a new choice.
#pragma once

// Main thread. The control takes no clicks, keys or assistive focus of its
// own: its segments (TNQXSegmentButtonView, each with "qxSegmentValue" and
// "qxTitle") edit the model, and the model's new value comes back as the
// control's view value, which moves the capsule. The track is the back
// painter; the capsule, the fore painter, is drawn by an overlay above the
// segments that clicks pass through, with the titles over it in white while
// the control is in the key window and its scene is active. On screen the
// glide (0.15 s, 0.6 s while Shift alone is held, easing out along a cubic)
// is rendered ahead, one frame per frame of the screen, and played as the
// overlay's contents; off screen the overlay is redrawn every frame of the
// animation driver. The first placement, a change of the segments, and any
// change while animations are off (from launch, by Reduce Motion or while
// VoiceOver runs) place the capsule at once. A hidden segment takes no slot.
//
//     auto control = vlObjectFromInfo<QXSegmentedControlView>(info, "QXSegmentedControlView").value();
//     control->vlSetViewValue(Value("right"));   // the capsule glides to the segment whose value is "right"

#include <memory>
#include <optional>
#include <vector>

#include "QXDrawView.h"

class QXAnimationTarget;
class TNContentsSweep;
class QXSegmentedControlView : public QXDrawView {
public:
    static constexpr double kDefaultFontSize = 13;
    // The titles' weight, between regular and medium: drawn in the nearer named weight, medium.
    static constexpr double kTitleWeight = 0.18;

    // Draws the capsule above the segments and lets every click through to them.
    class CapsuleOverlay : public QXDrawView {
    public:
        explicit CapsuleOverlay(CGRect frame = CGRectZero) : QXDrawView(frame) { }
        std::string className() const override { return "QXSegmentedControlView.CapsuleOverlay"; }
        bool vlIsSelfPlaced() const override { return true; }
        std::shared_ptr<platform::appkit::View> hitTest(CGPoint) override { return nullptr; }
        void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

        std::weak_ptr<QXSegmentedControlView> host;
    };

    explicit QXSegmentedControlView(CGRect frame = CGRectZero);
    ~QXSegmentedControlView() override;
    std::string className() const override { return "QXSegmentedControlView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // A new frame: the overlay covers the bounds and the segments are laid out again in them.
    void viewFrameDidChange(CGRect oldFrame) override;
    void layoutChildren(
        const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool animated) override;
    void updateConstraints() override;
    std::optional<Value> vlViewValue() const override { return m_boundValue; }
    bool vlSetViewValue(const std::optional<Value>& value) override;
    void vlSetNeedsDisplay(bool needs = true) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    using QXDrawView::vlAnimate;
    // The animation driver's frame while the element animates; true when done.
    bool vlAnimate(double frameTime);

    // The subviews that are views, shown, and not placed by themselves, in order.
    std::vector<std::shared_ptr<platform::appkit::View>> visibleSegments() const;
    void layoutSegments(
        const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool animated);
    // None: the visible segments now.
    void syncSelection(const std::optional<std::vector<std::shared_ptr<platform::appkit::View>>>& segments = std::nullopt);
    // By value, else the first that is on, else 0.
    size_t selectedSegmentIndex(const std::vector<std::shared_ptr<platform::appkit::View>>& segments) const;
    void moveCapsule(CGFloat index, double glideTime);
    // Where the timed glide has the capsule now (advancing it; ending it once its time is up).
    CGFloat glidePosition();
    // The capsule, and the titles over it, in `bounds` of the overlay.
    void drawCapsule(CGRect bounds);
    // One frame of the sweep: the capsule drawn over the overlay's bounds at `position`.
    void renderCapsuleFrame(CGFloat position);

    // Two absent values, or two present equal ones.
    static bool valuesMatch(const std::optional<Value>& a, const std::optional<Value>& b);
    static bool isSegmentOn(platform::appkit::View& segment);
    // The view a segment stands for: the segment with its focus-ring wrappers looked through.
    static std::shared_ptr<platform::appkit::View> sourceView(const std::shared_ptr<platform::appkit::View>& segment);

    CGFloat shownIndex() const { return m_shownIndex; }
    CGFloat targetIndex() const { return m_targetIndex; }
    double sweepStart() const { return m_sweepStart; }
    double glideTime() const { return m_glideTime; }
    bool hasPlacedCapsule() const { return m_hasPlacedCapsule; }
    CGFloat capsuleSegmentCount() const { return m_capsuleSegmentCount; }
    const std::shared_ptr<CapsuleOverlay>& capsuleOverlay();
    // None until the first glide on screen.
    TNContentsSweep* capsuleSweep() const { return m_capsuleSweep.get(); }
    const std::optional<CGFloat>& renderIndex() const { return m_renderIndex; }

private:
    TNContentsSweep& sweep();
    void redrawOverlay();
    void drawSegmentTitle(platform::appkit::View& segment, CGRect slot) const;
    void startFrames();

    CGFloat m_shownIndex = 0;
    CGFloat m_targetIndex = 0;
    CGFloat m_sweepFrom = 0;
    double m_sweepStart = 0;
    double m_glideTime = 0;
    bool m_hasPlacedCapsule = false;
    std::optional<Value> m_boundValue;
    CGFloat m_capsuleSegmentCount = 1;
    // Held weakly and compared by owner, so that a new view at a freed one's address is not taken for it.
    std::vector<std::weak_ptr<platform::appkit::View>> m_aimedSegments;
    std::shared_ptr<CapsuleOverlay> m_capsuleOverlay;
    std::unique_ptr<TNContentsSweep> m_capsuleSweep;
    std::optional<CGFloat> m_renderIndex;
    std::shared_ptr<QXAnimationTarget> m_frames;
};
