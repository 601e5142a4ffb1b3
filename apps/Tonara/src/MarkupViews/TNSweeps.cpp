// TNSweeps: the shared keyframe timing, the three layer sweeps' values, and the sweep users' helpers.
#include "TNSweeps.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXAnimationDriver.h"

using platform::quartz::AnimationValue;
using platform::quartz::KeyframeAnimation;
using platform::quartz::Layer;

namespace {

// Turns sampled paths into keyframe animations in stages: a sweep maps each sample to a transform
// or an opacity, TNSweepKeyframeAnimation puts the path's timing on those values, and
// addInTransaction hands the result to the layer under the sweep's key. Transform and scale sweeps
// share one key, so on the same layer a later one takes the place of an earlier one. The remaining
// functions keep no state: they tell whether a view can animate, pick the layer to read or sweep,
// and evaluate a timing curve.
CGAffineTransform scaledAbout(CGPoint centre, CGFloat sx, CGFloat sy, CGPoint target)
{
    // Concatenation applies the left matrix first: centre to the origin, scale, then origin to
    // target. With centre (50, 20), scale 0.5 and target (60, 20), the point (70, 20) goes to (20,
    // 0), (10, 0) and ends at (70, 20).
    return CGAffineTransformConcat(CGAffineTransformConcat(CGAffineTransformMakeTranslation(-centre.x, -centre.y),
                                       CGAffineTransformMakeScale(sx, sy)),
        CGAffineTransformMakeTranslation(target.x, target.y));
}

void addInTransaction(Layer& layer, const std::shared_ptr<KeyframeAnimation>& animation, const std::string& key,
    std::function<void()> completion)
{
    platform::quartz::Transaction::begin();
    // Set before the animation is added, since a transaction's completion block covers only
    // animations added after it.
    if (completion)
        platform::quartz::Transaction::setCompletionBlock(std::move(completion));
    layer.addAnimation(animation, key);
    platform::quartz::Transaction::commit();
}

} // namespace

std::shared_ptr<KeyframeAnimation> TNSweepKeyframeAnimation(
    const std::string& keyPath, std::vector<AnimationValue> values, const TNSweepPath& path, const Layer& layer)
{
    auto animation = KeyframeAnimation::animationWithKeyPath(keyPath);
    const size_t count = path.samples.size();
    if (count > 0) {
        // Five samples give 0, 0.25, 0.5, 0.75 and 1; a single sample gives 0 / 1 = 0 rather than
        // 0 / 0.
        const double divisor = count <= 2 ? 1.0 : double(count - 1);
        std::vector<double> keyTimes;
        for (size_t i = 0; i < count; ++i)
            keyTimes.push_back(double(i) / divisor);
        animation->setKeyTimes(std::move(keyTimes));
    }
    animation->setValues(std::move(values));
    // Counts the intervals, not the samples: 5 samples 0.01 s apart last 0.04 s. A path with
    // duration has at least two samples, so the unsigned count − 1 cannot wrap here.
    animation->setDuration(path.hasDuration() ? double(count - 1) * path.step : 0);
    animation->setBeginTime(layer.convertTime(path.start, nullptr));
    animation->setFillMode(platform::quartz::FillMode::Backwards);
    return animation;
}

void TNAddTransformSweep(
    Layer& layer, const TNSweepPath& path, CGFloat scale, CGSize offset, CGRect bounds, std::function<void()> completion)
{
    const CGPoint middle{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    std::vector<AnimationValue> values;
    for (CGFloat p : path.samples) {
        // Samples may overshoot 1, so the floor keeps the scale positive and the matrix
        // invertible: scale 0 at p = 1.2 would give −0.2 and becomes 0.001.
        const CGFloat s = std::max(CGFloat(0.001), (scale - 1) * p + 1);
        // The move comes after the scaling, so the offset is in unscaled points.
        const CGPoint target{middle.x + offset.width * p, middle.y + offset.height * p};
        values.emplace_back(CATransform3DMakeAffineTransform(scaledAbout(middle, s, s, target)));
    }
    addInTransaction(layer, TNSweepKeyframeAnimation("transform", std::move(values), path, layer), TNTransformSweepKey,
        std::move(completion));
}

void TNAddOpacitySweep(Layer& layer, const TNSweepPath& path, CGFloat amount, bool additive, std::function<void()> completion)
{
    std::vector<AnimationValue> values;
    // Unlike the transform, an overshooting sample is cut off: amount 0.4 at p = 1.1 gives −0.4,
    // not −0.44.
    for (CGFloat p : path.samples)
        values.emplace_back(double(-amount * std::clamp(p, CGFloat(0), CGFloat(1))));
    auto animation = TNSweepKeyframeAnimation("opacity", std::move(values), path, layer);
    animation->setAdditive(additive);
    addInTransaction(layer, animation, TNOpacitySweepKey, std::move(completion));
}

void TNAddScaleSweep(Layer& layer, const TNSweepPath& path, const TNScaleSweepSource& source, std::optional<CGPoint> pivot,
    std::function<void()> completion)
{
    const auto view = source.view();
    if (view && !pivot)
        pivot = source.pivot();
    // Without a view the pivot may stay empty; the loop below dereferences it only while there is
    // a view.
    if (view && !pivot) {
        const CGRect bounds = view->bounds();
        pivot = CGPoint{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    }
    std::vector<AnimationValue> values;
    for (CGFloat p : path.samples) {
        const CGFloat sx = source.scaleX() * p, sy = source.scaleY() * p;
        if (view && (std::abs(sx - 1) > 0.001 || std::abs(sy - 1) > 0.001))
            values.emplace_back(CATransform3DMakeAffineTransform(scaledAbout(*pivot, sx, sy, *pivot)));
        else
            values.emplace_back(CATransform3DIdentity);
    }
    addInTransaction(layer, TNSweepKeyframeAnimation("transform", std::move(values), path, layer), TNTransformSweepKey,
        std::move(completion));
}

bool TNViewIsOnScreenForAnimation(const platform::appkit::View& view)
{
    const auto window = view.window();
    const CGRect bounds = view.bounds();
    return window && window->isVisible() && view.layer() && !view.isHiddenOrHasHiddenAncestor() && bounds.size.width > 0
        && bounds.size.height > 0 && !QXAnimationDriver::driver()->useLowAnimation();
}

std::shared_ptr<Layer> TNSweepContentLayer(const platform::appkit::View& view)
{
    const auto& layer = view.layer();
    if (!layer)
        return nullptr;
    // Looks at direct sublayers only, and passes over a subview's layer even when its class name
    // matches.
    for (const auto& sublayer : layer->sublayers()) {
        if (!platform::appkit::ViewLayerDelegate::viewOf(*sublayer)
            && sublayer->className().find("ContentLayer") != std::string::npos)
            return sublayer;
    }
    return nullptr;
}

std::shared_ptr<Layer> TNPresentationUnlessContentsSwept(const Layer& layer)
{
    const auto keys = layer.animationKeys();
    if (keys.empty())
        return nullptr;
    // A layer that is not a view's own skips this check and gives its presentation layer even
    // while its contents animate.
    if (platform::appkit::ViewLayerDelegate::viewOf(layer)) {
        for (const auto& key : keys) {
            auto property = std::dynamic_pointer_cast<const platform::quartz::PropertyAnimation>(layer.animationForKey(key));
            if (property && property->keyPath() == "contents")
                return nullptr;
        }
    }
    return layer.presentationLayer();
}

// Bisection relies on the curve's X rising with its parameter, which holds while x1 and x2 lie in
// 0…1. An x below 0 or above 1 closes in on that end, so the result is close to 0 or 1.
double TNBezierTimingValue(double x, double x1, double y1, double x2, double y2)
{
    auto bezier = [](double t, double a, double b) {
        const double u = 1 - t;
        // The end points are 0 and 1 on both axes, so the u³ term vanishes and the t³ term has the
        // factor 1; the same lambda therefore serves X and Y.
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
        const double middle = (low + high) / 2;
        if (bezier(middle, x1, x2) < x)
            low = middle;
        else
            high = middle;
    }
    return bezier((low + high) / 2, y1, y2);
}
