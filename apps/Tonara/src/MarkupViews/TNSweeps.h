// TNSweeps: sampled paths handed to layers as keyframe animations (transform, opacity, scale), and the helpers sweep users share.
#pragma once

// Each layer sweep builds one keyframe animation from a path and adds it to
// the layer inside a transaction of its own, whose completion is the one
// given. All sweeps share one timing (TNSweepKeyframeAnimation): with n
// samples, key times i / (n − 1) (the divisor 1 when n ≤ 2, none when n is
// 0), a duration of (n − 1) steps (0 without duration), the path's start in
// the layer's time as begin time, and the first value shown before it. The
// animations are removed as they end; owners remove them by key to stop
// early. Main thread only.
//
//     if (TNViewIsOnScreenForAnimation(*view))
//         TNAddOpacitySweep(*view->layer(), path, 0.4, true, [weak] { ... });

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Geometry.h"
#include "platform/QuartzCore/KeyframeAnimation.h"

#include "TNSweepPath.h"

namespace platform::appkit {
class View;
}
namespace platform::quartz {
class Layer;
}

inline constexpr const char* TNTransformSweepKey = "tnTransformSweep";
inline constexpr const char* TNOpacitySweepKey = "tnOpacitySweep";

// What a scale sweep asks of the scale driver that makes it.
class TNScaleSweepSource {
public:
    virtual ~TNScaleSweepSource() = default;
    virtual CGFloat scaleX() const = 0;
    virtual CGFloat scaleY() const = 0;
    virtual std::shared_ptr<platform::appkit::View> view() const = 0;
    // None: the centre of the view's bounds.
    virtual std::optional<CGPoint> pivot() const { return std::nullopt; }
};

// The shared timing, for `keyPath` with the values given, in `layer`'s time.
std::shared_ptr<platform::quartz::KeyframeAnimation> TNSweepKeyframeAnimation(const std::string& keyPath,
    std::vector<platform::quartz::AnimationValue> values, const TNSweepPath& path, const platform::quartz::Layer& layer);

// Sample p: scaled by max(0.001, (scale − 1)·p + 1) about the middle of
// `bounds`, moved by offset·p. Not additive.
void TNAddTransformSweep(platform::quartz::Layer& layer, const TNSweepPath& path, CGFloat scale, CGSize offset,
    CGRect bounds, std::function<void()> completion = {});
// Sample p: −amount × p clamped to 0…1; additive, the presented opacity is the model's less that.
void TNAddOpacitySweep(platform::quartz::Layer& layer, const TNSweepPath& path, CGFloat amount, bool additive,
    std::function<void()> completion = {});
// Sample p: a scale by (scaleX·p, scaleY·p) about the pivot (given, else the
// source's, else the centre of its view's bounds); the identity where both
// are within 0.001 of 1, and everywhere once the source's view is gone.
void TNAddScaleSweep(platform::quartz::Layer& layer, const TNSweepPath& path, const TNScaleSweepSource& source,
    std::optional<CGPoint> pivot = std::nullopt, std::function<void()> completion = {});

// Whether sweeps may start: the view is in a visible window, has a layer, is
// not hidden nor under a hidden view, has bounds, and QX animation is not low.
bool TNViewIsOnScreenForAnimation(const platform::appkit::View& view);
// The first sublayer of the view's layer that no view draws and whose class
// name contains "ContentLayer": where the view's own drawing is.
std::shared_ptr<platform::quartz::Layer> TNSweepContentLayer(const platform::appkit::View& view);
// The presentation layer, except none without animations and none for a
// view's own layer while a "contents" animation runs on it, so that a content
// sweep is not taken for motion.
std::shared_ptr<platform::quartz::Layer> TNPresentationUnlessContentsSwept(const platform::quartz::Layer& layer);
// The cubic Bézier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) at
// `x`: the curve's parameter found by 24 halvings of 0…1, Y at the middle of
// the last interval.
double TNBezierTimingValue(double x, double x1, double y1, double x2, double y2);
