// TNQXSpinnerView: the markup's busy indicator: eight spokes, each fainter than the last, turning an eighth every
// tenth of a second while its value is true.
#pragma once

// Main queue only. The value is true for a true Boolean or a number that is
// not 0; anything else, none included, stops it. It turns only while it is
// true and the view is in a window: its repeating timer runs on the main run
// loop in the common modes (so it turns while a menu tracks), holds the view
// weakly, and stops when the view leaves its window; coming back it starts
// again from the first step. Spokes are drawn in "qxSpinnerColor", or in
// "qxSpinnerSelectedColor" (white when none) while the view is selected;
// without a colour, in the named colour "content", else the label colour.
//
//     auto spinner = vlObjectFromInfo<TNQXSpinnerView>(info, "TNQXSpinnerView").value();
//     spinner->vlSetViewValue(Value(true));   // turning, once in a window

#include <memory>
#include <optional>

#include "platform/CoreGraphics/Color.h"
#include "platform/Dispatch/RunLoopTimer.h"

#include "QXDrawView.h"

class TNQXSpinnerView : public QXDrawView {
public:
    static constexpr int kSteps = 8;
    static constexpr double kInterval = 0.1;   // seconds a step
    static constexpr double kLineWidth = 1.5;

    // The spokes' ring in a view's bounds.
    struct Geometry {
        CGPoint centre;
        double outerRadius;
        double innerRadius;
    };

    explicit TNQXSpinnerView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    ~TNQXSpinnerView() override;
    std::string className() const override { return "TNQXSpinnerView"; }

    CGSize vlDesiredSize() const override { return CGSizeMake(20, 16); }
    double contentWidthForHeight(double) override { return 20; }
    double contentHeightForWidth(double) override { return 16; }
    bool vlSetViewValue(const std::optional<Value>& value) override;
    void viewDidMoveToWindow() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    bool isActive() const { return m_active; }
    int step() const { return m_step; }
    bool isTurning() const { return m_timer != nullptr; }

    static Geometry geometry(CGRect bounds);
    // Spoke `index` (0 the leading, opaque one) drawn at this alpha.
    static double spokeAlpha(int index) { return (kSteps - index) * 0.125; }
    // The colour the spokes take now.
    platform::graphics::Color spokeColor() const;

private:
    void updateTimer();
    void advance();

    std::shared_ptr<platform::dispatch::RunLoopTimer> m_timer;
    int m_step = 0;
    bool m_active = false;
};

void TNQXRegisterSpinnerView();
