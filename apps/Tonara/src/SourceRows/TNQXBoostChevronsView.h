// TNQXBoostChevronsView: the column of chevrons on a row's boost toggle, drawn in one pass at rest and surging
// chevron by chevron when boost turns on or off; TNQXBoostChevronView, one chevron of it.
#pragma once

// Main thread. At rest the column is flattened: it draws its chevrons itself
// and their layers are hidden. A change of the bound boost state (not the
// first value after attaching to a model) gives each chevron its layer and
// plays a staggered surge on them: turning on, from the bottom up, each grows
// to 1.3 and rises 3 points while its opacity dips by half; turning off, from
// the top down, each shrinks to 0.85 and sinks 2 points while a white flash
// over all of them fades at once. Each chevron's surge lasts D = 0.36 s and
// starts S = 0.06 s after the one before (the flash lasts 0.15 s), all four
// times as long while Shift alone is held; T + 0.05 s after the start (T the
// whole surge, (n − 1) S + D) the column flattens again, unless a newer surge
// started meanwhile. Without a window, or with Reduce Motion, the state
// changes without a surge.
//
//     column->vlSetViewValue(Value(true));   // the surge runs; flattened again after 0.53 s

#include <memory>
#include <optional>
#include <vector>

#include "QXDrawView.h"

namespace platform::quartz {
class Layer;
}

class TNQXBoostChevronView : public QXDrawView {
public:
    explicit TNQXBoostChevronView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXBoostChevronView"; }

    // The symbol a point higher (half a point at a device scale of 2 or more), optically centred.
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    void vlSetNeedsDisplay(bool needs = true) override;
    bool vlUpdateContentSize() override;
    void viewDidChangeBackingProperties() override;

private:
    // A flattened column draws this chevron: it redraws with it.
    void markFlattenedColumn();
};

class TNQXBoostChevronsView : public QXDrawView {
public:
    // One surge's timing, by the scale factor A (4 while Shift alone is held, else 1).
    struct SurgeTiming {
        double duration;   // D, of each chevron
        double stagger;    // S, between neighbours
        double tintFade;   // F, of the white flash
        // T: the whole surge of `count` chevrons.
        double total(size_t count) const;
        // When the column flattens again after the start.
        double reflattenAfter(size_t count) const { return total(count) + kReflattenMargin; }
        static SurgeTiming forScale(double scale);
    };
    static constexpr double kReflattenMargin = 0.05;
    static constexpr const char* kSurgeKey = "tnBoostSurge";
    static constexpr const char* kTintFadeKey = "tnBoostTintFade";

    explicit TNQXBoostChevronsView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXBoostChevronsView"; }

    const std::optional<bool>& isOn() const { return m_isOn; }
    bool flattened() const { return m_flattened; }
    int surgeGeneration() const { return m_surgeGeneration; }
    // The white flashes of the last surge, one over each chevron.
    const std::vector<std::shared_ptr<platform::quartz::Layer>>& tints() const { return m_tints; }
    // The chevron subviews, from the highest on screen down.
    std::vector<std::shared_ptr<platform::appkit::View>> sortedChevrons() const;
    // The timing a surge started now would take.
    static SurgeTiming currentTiming();

    void vlDidAttachToModel() override;
    // The value's truth (a number or a Boolean; anything else is off); always false.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    void viewDidMoveToWindow() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    void surge(bool on);
    void reflatten(int generation);
    void syncLayerVisibility();
    void removeTints();
    void addTintFade(TNQXBoostChevronView& chevron, double start, double fade);
    // Hides or shows every chevron's layer at once, redrawing the column in the same step.
    void setFlattenedNow(bool flattened);

    std::optional<bool> m_isOn;
    bool m_flattened = true;
    int m_surgeGeneration = 0;
    std::vector<std::shared_ptr<platform::quartz::Layer>> m_tints;
};

// The column's and the chevron's classes, for the boost toggle's markup; once.
void TNQXRegisterBoostChevronViews();
