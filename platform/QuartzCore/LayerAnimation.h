// platform::quartz::LayerAnimation: an animation added to a layer by key, timed in the layer's time space; and PropertyAnimation, one that moves a key path.
#pragma once

// A layer copies an animation when it is added, so changing the caller's
// object afterwards changes nothing that runs. Times are seconds: the begin
// time is in the time space of what holds the animation (the layer, or a
// group); a begin time of 0 is filled in with the layer's time when the
// animation is added. Inside, the time runs from 0 to the duration, scaled by
// speed and shifted by the time offset. Before the begin time the animation
// shows nothing unless its fill mode fills backwards; after its duration it
// is over: removed from the layer when removedOnCompletion is set (the
// default), and still shown at its end only when the fill mode fills
// forwards. Main queue only, as layers are.
//
//     auto fade = BasicAnimation::animationWithKeyPath("opacity");
//     fade->setFromValue(0.0);
//     fade->setToValue(1.0);
//     fade->setDuration(0.3);
//     layer->addAnimation(fade, "fadeIn");

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Foundation/Geometry.h"
#include "platform/QuartzCore/Transform3D.h"

namespace platform::quartz {

// What an animation moves: "opacity" and "position.x" a number, "position"
// and "bounds.origin" a point, "bounds" a rectangle, "bounds.size" a size,
// "transform" a transform, "contents" a picture, a gradient's "colors" its
// colour stops, a shape layer's "path" a path.
using AnimationColors = std::vector<graphics::Color>;
using AnimationValue = std::variant<double, CGPoint, CATransform3D, std::shared_ptr<const graphics::Bitmap>, AnimationColors,
    CGRect, CGSize, graphics::Path>;

// The presented properties of a layer that animations act on; a gradient
// layer's own ("colors", "startPoint", "endPoint") only on a gradient layer.
struct PresentedProperties {
    CATransform3D transform = CATransform3DIdentity;
    double opacity = 1;
    CGPoint position{0, 0};
    CGRect bounds{};
    std::shared_ptr<const graphics::Bitmap> contents;
    double shadowOpacity = 0;
    std::optional<AnimationColors> colors;
    std::optional<CGPoint> startPoint;
    std::optional<CGPoint> endPoint;
    // A shape layer's own.
    std::optional<graphics::Path> path;

    // None for a key path that is not presented.
    std::optional<AnimationValue> valueForKeyPath(const std::string& keyPath) const;
    // A value of another type than the key path's is ignored.
    void setValueForKeyPath(const std::string& keyPath, const AnimationValue& value);
};

enum class FillMode { Removed, Forwards, Backwards, Both };

// The value between `from` (0) and `to` (1) at `fraction`, which may leave
// 0…1 (a spring overshoots). Colour lists blend stop by stop, paths point by
// point. Pictures, colour lists of different lengths, paths of different
// elements and values of different types do not blend: `from` until the end,
// then `to`.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double fraction);
// `value` added to `base`: sums, and for transforms `value` applied before `base`.
AnimationValue accumulate(const AnimationValue& base, const AnimationValue& value);

class LayerAnimation {
public:
    static constexpr double kDefaultDuration = 0.25;

    virtual ~LayerAnimation() = default;
    virtual std::shared_ptr<LayerAnimation> copy() const = 0;

    // 0 (the default) runs for kDefaultDuration.
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    // One run's length.
    virtual double activeDuration() const { return m_duration > 0 ? m_duration : kDefaultDuration; }
    // How many runs play one after another, fractions included; 0 (the
    // default) and anything below 1 play once; infinity repeats for ever.
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double count) { m_repeatCount = count; }
    // All runs' length: infinite when it repeats for ever.
    double totalDuration() const;
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double seconds) { m_beginTime = seconds; }
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double seconds) { m_timeOffset = seconds; }
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }

    // Seconds into the current run at `outerTime` (its holder's time), after
    // the fill mode: none while it shows nothing.
    std::optional<double> activeTime(double outerTime) const;
    // The holder's time at which it ends; infinite for a speed of 0 or less,
    // or a non-finite field.
    double endTime() const;

    // Applies what it shows at `outerTime` to `properties`.
    virtual void apply(double outerTime, PresentedProperties& properties) const = 0;

protected:
    LayerAnimation() = default;
    LayerAnimation(const LayerAnimation&) = default;

private:
    double m_duration = 0;
    double m_beginTime = 0;
    double m_timeOffset = 0;
    double m_speed = 1;
    double m_repeatCount = 0;
    FillMode m_fillMode = FillMode::Removed;
    bool m_removedOnCompletion = true;
};

// A cubic Bézier timing curve from (0, 0) to (1, 1); the default is linear.
struct TimingFunction {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    static TimingFunction linear() { return {}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // Progress at a fraction of time in 0…1.
    double value(double fraction) const;
    friend bool operator==(const TimingFunction&, const TimingFunction&) = default;
};

class PropertyAnimation : public LayerAnimation {
public:
    const std::string& keyPath() const { return m_keyPath; }
    void setKeyPath(std::string keyPath) { m_keyPath = std::move(keyPath); }
    // Added onto what the layer presents instead of replacing it.
    bool isAdditive() const { return m_additive; }
    void setAdditive(bool additive) { m_additive = additive; }
    const TimingFunction& timingFunction() const { return m_timingFunction; }
    void setTimingFunction(TimingFunction function) { m_timingFunction = function; }

    void apply(double outerTime, PresentedProperties& properties) const override;

protected:
    explicit PropertyAnimation(std::string keyPath) : m_keyPath(std::move(keyPath)) { }
    PropertyAnimation(const PropertyAnimation&) = default;
    // The value `seconds` into the animation; `current` is what is presented under it.
    virtual std::optional<AnimationValue> valueAt(double seconds, const AnimationValue& current) const = 0;

private:
    std::string m_keyPath;
    bool m_additive = false;
    TimingFunction m_timingFunction;
};

} // namespace platform::quartz
