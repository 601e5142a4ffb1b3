// QXMarkupScaleDriver: a markup view scaled between an on and an off scale through its layer's transform, on a
// spring or a timed cubic curve, played as one layer sweep while on screen or stepped frame by frame otherwise.
#pragma once

// Main queue only. Attached from the info (when "qxScale", "qxScaleX" or
// "qxScaleY" is there), held by its view, holding the view weakly. The
// model (currentScale) is where the view is for layout and hit testing: a
// sweep sets it to the end at once and lets Core Animation show the way.
// onSettled runs once, when the motion it was given with ends. Without a
// layer the scale shows only through the draw wrapper's baked drawing
// (TNQXTransformedDrawing.h), which bakeScale() answers.
//
//     QXMarkupScaleDriver::attachIfNeededTo(*button, *info);   // "qxScale" 0.9, value-driven
//     driver->valueDidUpdate(Value(true));                     // pressed: springs to 0.9
//     driver->animateToOffWithCompletion([weak] { ... });      // scales away, then calls

#include <functional>
#include <memory>
#include <optional>

#include "platform/Observation/NotificationCenter.h"

#include "QXAnimationDriver.h"
#include "QXMarkupDriver.h"
#include "QXSpring.h"
#include "TNSweepPath.h"
#include "TNSweeps.h"

class QXInfo;

class QXMarkupScaleDriver final : public QXMarkupDriver,
                                  public QXAnimationTarget,
                                  public TNScaleSweepSource,
                                  public std::enable_shared_from_this<QXMarkupScaleDriver> {
public:
    static std::shared_ptr<QXMarkupScaleDriver> driverFor(const platform::appkit::View& view);
    static void attachIfNeededTo(platform::appkit::View& view, const QXInfo& info);
    ~QXMarkupScaleDriver() override;

    void valueDidUpdate(const std::optional<Value>& value);
    bool isValueDriven() const override { return m_valueDriven; }
    void setValueDriven(bool driven) { m_valueDriven = driven; }
    bool hasSeenValue() const override { return m_hasSeenValue; }
    void setHasSeenValue(bool seen) { m_hasSeenValue = seen; }
    void takeValue(const std::optional<Value>& value) override { valueDidUpdate(value); }

    // Scales to the off scale and calls `completion` (may be empty) when
    // there; at once when already there and still.
    void animateToOffWithCompletion(std::function<void()> completion);
    // How long a caller keeps a removed view while it scales away.
    double removalDurationForBackup() const;
    void refreshTransform();
    // The scale the draw wrapper draws with, 1 when the layer scales already.
    double bakeScale() const;
    void setContentsHaveBakedScale(bool baked) { m_contentsHaveBakedScale = baked; }
    bool contentsHaveBakedScale() const { return m_contentsHaveBakedScale; }

    double currentScale() const { return m_currentScale; }
    void setCurrentScale(double scale) { m_currentScale = scale; }
    double targetScale() const { return m_targetScale; }
    double onScale() const { return m_onScale; }
    double offScale() const { return m_offScale; }
    bool usesTimedCurve() const { return m_useTimed; }
    double timedDuration() const { return m_timedDuration; }
    const QXSpring& spring() const { return m_spring; }
    bool isMoving() const { return m_moving; }
    const std::optional<TNSweepPath>& layerSweep() const { return m_layerSweep; }
    // A point in the view's bounds the scale keeps in place; none: the middle.
    using PivotProvider = std::function<CGPoint()>;
    void setPivotProvider(PivotProvider provider) { m_pivotProvider = std::move(provider); }

    bool animateFrame(double frameTime, bool shouldStop) override;

    CGFloat scaleX() const override { return m_scaleX; }
    CGFloat scaleY() const override { return m_scaleY; }
    std::shared_ptr<platform::appkit::View> view() const override { return m_view.lock(); }
    std::optional<CGPoint> pivot() const override;

private:
    enum class Towards { On, Off };
    void animateTo(double target, Towards towards, std::function<void()> completion);
    bool tryLayerSweep(Towards towards);
    void cancelLayerSweep();
    void applyTransform();
    void finish();
    void callSettled();
    double slowFactor() const;
    bool layerSweepRunning() const { return m_layerSweep.has_value(); }

    std::weak_ptr<platform::appkit::View> m_view;
    double m_onScale = 1;
    double m_offScale = 1;
    double m_onResponse = 0.25, m_onDamping = 0.9;
    double m_offResponse = 0.25, m_offDamping = 0.9;
    bool m_useTimed = false;
    double m_onDuration = 0.12, m_offDuration = 0.35;
    bool m_animateInitial = false;
    bool m_valueDriven = false;
    bool m_hasSeenValue = false;
    double m_currentScale = 1, m_targetScale = 1;
    double m_velocity = 0;
    QXSpring m_spring = QXSpringMake(0.25, 0.9);
    double m_timedFrom = 1, m_timedElapsed = 0, m_timedDuration = 0.12;
    bool m_moving = false;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_frameObserver;
    std::function<void()> m_onSettled;
    std::optional<TNSweepPath> m_layerSweep;
    uint64_t m_layerSweepGeneration = 0;
    double m_scaleX = 1, m_scaleY = 1;
    PivotProvider m_pivotProvider;
    bool m_contentsHaveBakedScale = false;
};
