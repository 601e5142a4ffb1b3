// platform::appkit::Stepper: a pair of arrows that steps a number between a minimum and a maximum, sending its action
// to its target on each step, again and again while held when it repeats.
#pragma once

// The value stays within [minValue, maxValue]: a step past a bound stops at
// it, or, with valueWraps, continues from the other bound. A click in the
// upper half steps up, in the lower half down (the view's own coordinates,
// whichever way up it is). With autorepeat a held button steps again after
// kFirstRepeatDelay and then every kRepeatInterval (on the main queue's
// clock) until no mouse button is held. Main thread.
//
//     auto stepper = std::make_shared<Stepper>(CGRectMake(0, 0, 13, 22));
//     stepper->setMinValue(-10);
//     stepper->setTarget(owner);
//     stepper->setAction("stepped:");

#include <memory>
#include <string>

#include "platform/AppKit/Control.h"
#include "platform/AppKit/View.h"

namespace platform::appkit {

enum class ControlSize { Regular, Small, Mini };

class Stepper : public View, public Control {
public:
    static constexpr double kFirstRepeatDelay = 0.5;
    static constexpr double kRepeatInterval = 0.1;

    explicit Stepper(CGRect frame = CGRectZero) : View(frame) { }
    std::string className() const override { return "NSStepper"; }

    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size) { m_controlSize = size; }
    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    double increment() const { return m_increment; }
    void setIncrement(double increment) { m_increment = increment; }
    bool valueWraps() const { return m_valueWraps; }
    void setValueWraps(bool wraps) { m_valueWraps = wraps; }
    bool autorepeat() const { return m_autorepeat; }
    void setAutorepeat(bool repeats) { m_autorepeat = repeats; }
    double doubleValue() const { return m_value; }
    // Held within the bounds.
    void setDoubleValue(double value);

    std::shared_ptr<Responder> target() const { return m_target.lock(); }
    void setTarget(std::weak_ptr<Responder> target) { m_target = std::move(target); }
    const std::string& action() const { return m_action; }
    void setAction(std::string action) { m_action = std::move(action); }

    // One step by the increment (up or down), then the action.
    void step(bool up);
    void mouseDown(const Event& event) override;

private:
    void repeatWhileHeld(bool up, double delay);

    ControlSize m_controlSize = ControlSize::Regular;
    double m_minValue = 0;
    double m_maxValue = 59;
    double m_increment = 1;
    bool m_valueWraps = true;
    bool m_autorepeat = true;
    double m_value = 0;
    std::weak_ptr<Responder> m_target;
    std::string m_action;
    uint64_t m_tracking = 0;  // Each click's own number, so that a repeat of an earlier one stops.
};

} // namespace platform::appkit
