// QXSliderView: the runtime's horizontal slider: range, default value, detents and step, the knob and its
// track, values from positions, drags through its dragger, the wheel, the arrow keys and assistive
// increments.
#pragma once

// Main queue only. The info gives the range ("qxRangeMin", "qxRangeMax",
// 0…1 unless set), the default value ("qxDefaultValue", kept as markup gave
// it), the detents ("qxDetents": numbers joined by ',' or an array of
// numbers, in their order), the step ("qxStepSize", a twentieth of the range
// unless set) and the knob's size ("qxLogicalKnobSize" {"w", "h"}, 20 × 20
// unless set). The knob value is the shown value read as a number, clamped to
// the range; the knob glides to a new value over the knob painter's glide
// time unless animations are off for the slider or its element's
// animDisabled() is set.
//
// A mouse-down starts a drag through the dragger makeDragger() makes,
// registered as the runtime's event hook (QXEventHook) until the mouse goes
// up; each position is turned into a value (valueFromPosition), snapped to
// a detent near it (applyDetentsToValue), set as the knob value and written
// to the model uncommitted; the mouse-up commits the last one, so one drag
// gives one commit. The wheel and the arrow keys move the value one step and
// commit it. Values written are first passed through clampedValue(), which a
// subclass may narrow.
//
// To assistive technologies it is a slider whose value is the knob value;
// increments and decrements move one step and announce the change. Its
// label, title, help, value description and role description are answered by
// what its class answers with in its member table (QXClassMembers.h), so
// that code may add to or exchange them for every slider; the slider's own
// answers are the ones named own…().
//
//     auto slider = vlObjectFromInfo<QXSliderView>(info, "QXSliderView").value();
//     slider->mouseDown(press);   // the knob jumps under the pointer, the model hears it uncommitted
//     slider->mouseUp(release);   // committed

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXDrawView.h"

class QXEventHook;
class QXSliderDragger;

class QXSliderView : public QXDrawView {
public:
    explicit QXSliderView(CGRect frame = CGRectZero);
    ~QXSliderView() override;
    std::string className() const override { return "QXSliderView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlIsLeaf() const override { return true; }
    bool vlLockable() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    // Whether `event` (a click; none for focus by other means) should give
    // the slider the focus: whether it accepts it.
    virtual bool handleFocusForEvent(const platform::appkit::Event* event)
    {
        (void)event;
        return acceptsFirstResponder();
    }

    double rangeMin() const { return m_rangeMin; }
    double rangeMax() const { return m_rangeMax; }
    // A range given by code over the info's, read the right way up; the knob is clamped to it, and the
    // step is a twentieth of it unless the info sets one.
    void setRange(double minimum, double maximum);
    double stepSize() const { return m_stepSize; }
    const std::vector<double>& detents() const { return m_detents; }
    // The default value set by code, else as the info gives it, of whatever kind; none when neither gives one.
    std::optional<Value> defaultViewValue() const;
    void setDefaultViewValue(std::optional<Value> value) { m_defaultViewValue = std::move(value); }
    CGSize knobSize() const { return m_knobSize; }

    // The value the knob stands for.
    virtual double knobValue() const { return m_knobValue; }
    virtual void setKnobValue(double value);
    // Where the knob is drawn now (bounds coordinates, from the top left).
    CGRect knobRect() const;
    // The value whose knob would be centred at `point` (bounds coordinates), within the range.
    virtual double valueFromPosition(CGPoint point) const;
    // `value`, or the detent it lies within 4 points of on the track.
    virtual double applyDetentsToValue(double value) const;
    // `value` within the range; where every written value passes.
    virtual double clampedValue(double value) const;
    // The centre of the knob standing for `value` (bounds coordinates), within the range.
    CGPoint positionFromValue(double value) const;
    // Where the track is drawn (bounds coordinates).
    CGRect trackRect() const { return bounds(); }
    // The info's "qxVertical": the slider is laid out along its height. This
    // runtime maps values and draws along the width all the same.
    bool vertical() const { return m_vertical; }
    // Where the knob is shown ("animKnobPosition"), apart from the value it
    // stands for: the knob at `value`, gliding there over the knob painter's
    // glide time when `animated` and animations are on, else at once.
    void showKnobAtValue(double value, bool animated);

    // The dragger a new drag uses: the class the info names under "qxDragger"
    // ("nsClass") when it makes a QXSliderDragger, else a plain one.
    virtual std::shared_ptr<QXSliderDragger> makeDragger();
    // The dragger of the drag under way, or none.
    const std::shared_ptr<QXSliderDragger>& activeDragger() const { return m_dragger; }

    bool vlSetViewValue(const std::optional<Value>& value) override;

    void mouseDown(const platform::appkit::Event& event) override;
    void mouseDragged(const platform::appkit::Event& event) override;
    void mouseUp(const platform::appkit::Event& event) override;
    // One step per event, up for a wheel moved up or right.
    void scrollWheel(const platform::appkit::Event& event) override;
    // The arrow keys step; other keys go on up the chain, as does every key a
    // superview adopting PXTypedEntryClaiming claims.
    void keyDown(const platform::appkit::Event& event) override;

    std::string accessibilityRole() const override;
    std::optional<Value> accessibilityValue() const override;
    std::optional<std::string> accessibilityTitle() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<std::string> accessibilityHelp() const override;
    std::optional<std::string> accessibilityRoleDescription() const override;
    // The value in words, none where nothing says it.
    virtual std::optional<std::string> accessibilityValueDescription() const;
    // One step up or down, announced; false while locked.
    virtual bool accessibilityPerformIncrement();
    virtual bool accessibilityPerformDecrement();

    // What the slider answers itself, before any member was added over them:
    // the info's "axValue" (or its bound twin) when it is a text, and the
    // info's "axRoleDescription" (or its twin).
    std::optional<std::string> ownAccessibilityValueDescription() const;
    std::optional<std::string> ownAccessibilityRoleDescription() const;

protected:
    void drawContent() const override;
    // The track painter over `area`, drawn with the knob's fraction of the range.
    virtual void drawTrack(CGRect area, double fraction) const;
    // Writes `value` (clamped) to the model, committed or not; a slider
    // without a model to take it shows the value all the same.
    void writeValue(double value, bool commit);
    // Moves the value by `steps` steps and commits it.
    void stepBy(double steps);

private:
    double fractionOf(double value) const;
    void endDrag(const platform::appkit::Event* event);

    double m_rangeMin = 0;
    double m_rangeMax = 1;
    double m_stepSize = 0.05;
    std::vector<double> m_detents;
    CGSize m_knobSize = CGSizeMake(20, 20);
    double m_knobValue = 0;
    bool m_vertical = false;
    std::optional<Value> m_defaultViewValue;
    std::shared_ptr<QXSliderDragger> m_dragger;
    std::shared_ptr<QXEventHook> m_hook;
};
