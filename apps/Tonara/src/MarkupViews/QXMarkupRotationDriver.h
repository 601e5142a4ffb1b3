// QXMarkupRotationDriver: a markup view drawn rotated: by a fixed angle, by an angle that follows its Boolean value,
// or by one more step at each new number, sprung frame by frame or played as a pre-rendered content sweep.
#pragma once

// Main queue only. Attached from the info (whenever "qxRotationDegrees" is
// there), held by its view, holding the view weakly; the view's draw
// wrapper (TNQXTransformedDrawing.h) rotates its drawing by drawDegrees().
// The first value never animates. While the view is on screen with a layer
// a change is sampled ahead and its frames rendered once into the view's
// content sweep; otherwise the driver steps at 60 Hz on QXAnimationDriver's
// frames. A view never drawn while its window was visible, hidden, or in an
// invisible window jumps to its new angle, as every change does while
// animations are off from launch.
//
//     QXMarkupRotationDriver::attachIfNeededTo(*chevron, *info);   // "qxRotationDegrees" 90, value-driven
//     chevron->vlSetViewValue(Value(true));                      // springs to 90°

#include <memory>
#include <optional>

#include "platform/Foundation/Geometry.h"

#include "QXAnimationDriver.h"
#include "QXMarkupDriver.h"
#include "QXSpring.h"

class QXInfo;
class TNContentsSweep;

class QXMarkupRotationDriver final : public QXMarkupDriver,
                                     public QXAnimationTarget,
                                     public std::enable_shared_from_this<QXMarkupRotationDriver> {
public:
    static std::shared_ptr<QXMarkupRotationDriver> driverFor(const platform::appkit::View& view);
    static void attachIfNeededTo(platform::appkit::View& view, const QXInfo& info);
    ~QXMarkupRotationDriver() override;

    void valueDidUpdate(const std::optional<Value>& value);
    bool isValueDriven() const override { return m_valueDriven; }
    void setValueDriven(bool driven) { m_valueDriven = driven; }
    bool hasSeenValue() const override { return m_hasSeenValue; }
    void setHasSeenValue(bool seen) { m_hasSeenValue = seen; }
    void takeValue(const std::optional<Value>& value) override { valueDidUpdate(value); }

    double currentDegrees() const { return m_currentDegrees; }
    void setCurrentDegrees(double degrees) { m_currentDegrees = degrees; }
    double targetDegrees() const { return m_targetDegrees; }
    double velocity() const { return m_velocity; }
    // The angle of the frame a sweep renders, else the model's.
    double drawDegrees() const { return m_renderDegrees.value_or(m_currentDegrees); }
    double onDegrees() const { return m_onDegrees; }
    bool isMoving() const { return m_moving; }
    bool hasDrawnVisibly() const { return m_hasDrawnVisibly; }
    const QXSpring& spring() const { return m_spring; }
    TNContentsSweep* sweep() const { return m_sweep.get(); }

    // What the draw wrapper calls before it draws the view.
    void noteVisibleDraw();
    void tickSweep();

    bool animateFrame(double frameTime, bool shouldStop) override;

private:
    bool canAnimate() const;
    void makeSpring();
    void startMoving();
    void stopMoving();
    void cancelSweep();
    void redraw();
    void renderFrame(CGFloat degrees);

    std::weak_ptr<platform::appkit::View> m_view;
    double m_onDegrees = 0;
    double m_springResponse = 0.25;
    double m_springDamping = 0.9;
    bool m_valueDriven = false;
    bool m_repeatsOnChange = false;
    bool m_hasSeenValue = false;
    std::optional<Value> m_lastToken;   // A number, in repeat mode.
    bool m_hasDrawnVisibly = false;
    double m_currentDegrees = 0;
    double m_targetDegrees = 0;
    double m_velocity = 0;
    QXSpring m_spring = QXSpringMake(0.25, 0.9);
    bool m_moving = false;
    std::unique_ptr<TNContentsSweep> m_sweep;
    std::optional<double> m_renderDegrees;
};
