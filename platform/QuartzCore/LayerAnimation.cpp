// platform::quartz::LayerAnimation: active time under fill modes, blending of values, and property animations applied.
#include "platform/QuartzCore/LayerAnimation.h"

#include <cmath>
#include <limits>

namespace platform::quartz {

// Works out what an animation contributes to a layer's presented values at one moment.
// PropertyAnimation::apply drives it: activeTime turns the holder's time into seconds within a
// run, the key path lookup fetches the value presented so far, the subclass's valueAt makes a new
// value from both, and the setter stores it. A none from the first three leaves the properties as
// they were. An additive animation builds on what earlier calls left there, so the order of
// application can show in the result.
std::optional<AnimationValue> PresentedProperties::valueForKeyPath(const std::string& keyPath) const
{
    if (keyPath == "transform")
        return transform;
    if (keyPath == "opacity")
        return opacity;
    if (keyPath == "position")
        return position;
    if (keyPath == "position.y")
        return position.y;
    if (keyPath == "position.x")
        return position.x;
    if (keyPath == "bounds")
        return bounds;
    if (keyPath == "bounds.size")
        return bounds.size;
    if (keyPath == "bounds.origin")
        return bounds.origin;
    // An optional property that is not set falls through to none, which makes apply skip the
    // animation.
    if (keyPath == "path" && path)
        return *path;
    // A null picture is still a value here, so contents can be animated on a layer that has none
    // yet.
    if (keyPath == "contents")
        return contents;
    if (keyPath == "shadowOpacity")
        return shadowOpacity;
    if (keyPath == "colors" && colors)
        return *colors;
    if (keyPath == "startPoint" && startPoint)
        return *startPoint;
    if (keyPath == "endPoint" && endPoint)
        return *endPoint;
    return std::nullopt;
}

// The type is tested before each std::get, which would throw on a mismatch. Optional properties
// are written only when already set, so an animation cannot give a path or gradient colours to a
// layer without them.
void PresentedProperties::setValueForKeyPath(const std::string& keyPath, const AnimationValue& value)
{
    if (keyPath == "transform" && std::holds_alternative<CATransform3D>(value))
        transform = std::get<CATransform3D>(value);
    else if (keyPath == "opacity" && std::holds_alternative<double>(value))
        opacity = std::get<double>(value);
    else if (keyPath == "position" && std::holds_alternative<CGPoint>(value))
        position = std::get<CGPoint>(value);
    else if (keyPath == "position.y" && std::holds_alternative<double>(value))
        position.y = std::get<double>(value);
    else if (keyPath == "position.x" && std::holds_alternative<double>(value))
        position.x = std::get<double>(value);
    else if (keyPath == "bounds" && std::holds_alternative<CGRect>(value))
        bounds = std::get<CGRect>(value);
    else if (keyPath == "bounds.size" && std::holds_alternative<CGSize>(value))
        bounds.size = std::get<CGSize>(value);
    else if (keyPath == "bounds.origin" && std::holds_alternative<CGPoint>(value))
        bounds.origin = std::get<CGPoint>(value);
    else if (keyPath == "path" && path && std::holds_alternative<graphics::Path>(value))
        path = std::get<graphics::Path>(value);
    else if (keyPath == "contents" && std::holds_alternative<std::shared_ptr<const graphics::Bitmap>>(value))
        contents = std::get<std::shared_ptr<const graphics::Bitmap>>(value);
    else if (keyPath == "shadowOpacity" && std::holds_alternative<double>(value))
        shadowOpacity = std::get<double>(value);
    else if (keyPath == "colors" && colors && std::holds_alternative<AnimationColors>(value))
        colors = std::get<AnimationColors>(value);
    else if (keyPath == "startPoint" && startPoint && std::holds_alternative<CGPoint>(value))
        startPoint = std::get<CGPoint>(value);
    else if (keyPath == "endPoint" && endPoint && std::holds_alternative<CGPoint>(value))
        endPoint = std::get<CGPoint>(value);
}

namespace {

double mix(double a, double b, double fraction)
{
    // The fraction is not clamped: from 10 to 20 at 1.2 gives 22, which lets a spring overshoot.
    return a + (b - a) * fraction;
}

CGPoint mixPoints(CGPoint a, CGPoint b, double fraction)
{
    return CGPoint{mix(a.x, b.x, fraction), mix(a.y, b.y, fraction)};
}

// Point by point when both have the same elements; none otherwise.
std::optional<graphics::Path> mixPaths(const graphics::Path& a, const graphics::Path& b, double fraction)
{
    const auto& left = a.elements();
    const auto& right = b.elements();
    // Equal lengths let the loop index both lists with one counter.
    if (left.size() != right.size())
        return std::nullopt;
    graphics::Path blended;
    for (size_t i = 0; i < left.size(); ++i) {
        // A mismatch part-way drops what was blended so far, and interpolate then switches between
        // the whole paths instead.
        if (left[i].kind != right[i].kind)
            return std::nullopt;
        const auto& p = left[i].points;
        const auto& q = right[i].points;
        switch (left[i].kind) {
        case graphics::Path::Kind::Move: blended.moveTo(mixPoints(p[0], q[0], fraction)); break;
        case graphics::Path::Kind::Line: blended.lineTo(mixPoints(p[0], q[0], fraction)); break;
        case graphics::Path::Kind::Curve:
            blended.curveTo(mixPoints(p[0], q[0], fraction), mixPoints(p[1], q[1], fraction), mixPoints(p[2], q[2], fraction));
            break;
        case graphics::Path::Kind::Close: blended.closePath(); break;
        }
    }
    return blended;
}

} // namespace

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double fraction)
{
    // Past this test both values hold the same type, which every std::get on `to` below relies on.
    // Values that cannot blend switch at 1, and switch back if an overshooting fraction drops
    // below 1 again.
    if (from.index() != to.index() || std::holds_alternative<std::shared_ptr<const graphics::Bitmap>>(from))
        return fraction < 1 ? from : to;
    if (auto* a = std::get_if<double>(&from))
        return mix(*a, std::get<double>(to), fraction);
    if (auto* a = std::get_if<CGPoint>(&from))
        return mixPoints(*a, std::get<CGPoint>(to), fraction);
    if (auto* a = std::get_if<CGSize>(&from)) {
        const CGSize b = std::get<CGSize>(to);
        return CGSize{mix(a->width, b.width, fraction), mix(a->height, b.height, fraction)};
    }
    if (auto* a = std::get_if<CGRect>(&from)) {
        const CGRect b = std::get<CGRect>(to);
        return CGRectMake(mix(a->origin.x, b.origin.x, fraction), mix(a->origin.y, b.origin.y, fraction),
            mix(a->size.width, b.size.width, fraction), mix(a->size.height, b.size.height, fraction));
    }
    if (auto* a = std::get_if<graphics::Path>(&from)) {
        if (auto blended = mixPaths(*a, std::get<graphics::Path>(to), fraction))
            return *blended;
        return fraction < 1 ? from : to;
    }
    if (auto* a = std::get_if<AnimationColors>(&from)) {
        const AnimationColors& b = std::get<AnimationColors>(to);
        if (a->size() != b.size())
            return fraction < 1 ? from : to;
        AnimationColors blended;
        for (size_t i = 0; i < a->size(); ++i) {
            const graphics::Color& x = (*a)[i];
            const graphics::Color& y = b[i];
            // Channels are not clamped either: 0.5 to 1 at 1.2 gives 1.1.
            blended.push_back(graphics::Color{mix(x.red, y.red, fraction), mix(x.green, y.green, fraction),
                mix(x.blue, y.blue, fraction), mix(x.alpha, y.alpha, fraction), x.space});
        }
        return blended;
    }
    // Element by element: exact for translations and scales, which is what layers here animate.
    const CATransform3D& a = std::get<CATransform3D>(from);
    // Only the transform is left by now. A type added to AnimationValue needs its own branch
    // above, or the std::get here throws.
    const CATransform3D& b = std::get<CATransform3D>(to);
    CATransform3D result;
    // Treats the matrix as sixteen numbers in a row starting at m11. A scale from 1 to 2 at 0.5
    // gives 1.5 on the diagonal.
    const CGFloat* left = &a.m11;
    const CGFloat* right = &b.m11;
    CGFloat* out = &result.m11;
    for (int i = 0; i < 16; ++i)
        out[i] = mix(left[i], right[i], fraction);
    return result;
}

AnimationValue accumulate(const AnimationValue& base, const AnimationValue& value)
{
    // Unlike interpolate, a mismatch keeps the base, so a wrongly typed additive value changes
    // nothing.
    if (base.index() != value.index())
        return base;
    if (auto* a = std::get_if<double>(&base))
        return *a + std::get<double>(value);
    if (auto* a = std::get_if<CGPoint>(&base)) {
        const CGPoint b = std::get<CGPoint>(value);
        return CGPoint{a->x + b.x, a->y + b.y};
    }
    // The order matters: with a base that scales by 2, a value that translates by 10 moves the
    // layer by 20.
    if (auto* a = std::get_if<CATransform3D>(&base))
        return CATransform3DConcat(std::get<CATransform3D>(value), *a);
    if (auto* a = std::get_if<CGSize>(&base)) {
        const CGSize b = std::get<CGSize>(value);
        return CGSize{a->width + b.width, a->height + b.height};
    }
    if (auto* a = std::get_if<CGRect>(&base)) {
        const CGRect b = std::get<CGRect>(value);
        return CGRectMake(a->origin.x + b.origin.x, a->origin.y + b.origin.y, a->size.width + b.size.width, a->size.height + b.size.height);
    }
    // Pictures, colour lists and paths have no sum, so the value replaces the base even for an
    // additive animation.
    return value;
}

double LayerAnimation::totalDuration() const
{
    // A count of 2.5 with runs of 2 seconds totals 5 seconds; a count of 0.5 still plays one full
    // run.
    const double runs = m_repeatCount > 1 || std::isinf(m_repeatCount) ? m_repeatCount : 1;
    return std::isinf(runs) ? std::numeric_limits<double>::infinity() : activeDuration() * runs;
}

std::optional<double> LayerAnimation::activeTime(double outerTime) const
{
    const double duration = activeDuration();
    const double total = totalDuration();
    // Speed scales the time since the beginning, and the offset is added unscaled: at 12, with a
    // begin time of 10, speed 2 and offset 0.5, the local time is 4.5.
    double local = (outerTime - m_beginTime) * m_speed + m_timeOffset;
    // A NaN would fail both comparisons below and come out of fmod as the active time.
    if (!std::isfinite(local))
        return std::nullopt;
    if (local < 0) {
        if (m_fillMode != FillMode::Backwards && m_fillMode != FillMode::Both)
            return std::nullopt;
        return 0.0;
    }
    // The end itself already counts as over, so without a forward fill nothing shows at exactly
    // the total. An infinite total is never reached.
    if (local >= total) {
        if (m_fillMode != FillMode::Forwards && m_fillMode != FillMode::Both)
            return std::nullopt;
        // Held where the last run stops: its end, or part-way for a fractional count.
        const double last = std::fmod(total, duration);
        // With runs of 2 seconds, 2.5 of them total 5 and hold at 1. Three total 6, where fmod
        // gives 0, so the duration is returned to hold the end of the run and not its start.
        return last > 0 ? last : duration;
    }
    return std::fmod(local, duration);
}

double LayerAnimation::endTime() const
{
    // Solves activeTime's formula for the moment local time reaches the total: begin 10, total 3,
    // offset 1 and speed 2 end at 11.
    const double end = m_beginTime + (totalDuration() - m_timeOffset) / m_speed;
    // Written as a negation so that a NaN speed is caught too. Repeating for ever also lands here,
    // through the infinite end.
    if (!(m_speed > 0) || !std::isfinite(end))
        return std::numeric_limits<double>::infinity();
    return end;
}

double TimingFunction::value(double fraction) const
{
    if (fraction <= 0)
        return 0;
    if (fraction >= 1)
        return 1;
    // With both control points on the diagonal, x and y are the same polynomial, so no search is
    // needed.
    if (x1 == y1 && x2 == y2)
        return fraction;   // Linear, exactly.
    // One coordinate of the curve at parameter t. The end points 0 and 1 are built in, which is
    // why there is no u cubed term.
    auto bezier = [](double t, double a, double b) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    // Time is the curve's x, so the parameter giving that x is found by halving. This needs x to
    // rise with t, as it does for x1 and x2 within 0…1. Forty halvings narrow it to about 1e-12.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        if (bezier(mid, x1, x2) < fraction)
            low = mid;
        else
            high = mid;
    }
    // For easeInEaseOut, t = 0.25 gives x of about 0.274 and y of about 0.156: 27% of the time
    // shows 16% of the progress.
    return bezier((low + high) / 2, y1, y2);
}

void PropertyAnimation::apply(double outerTime, PresentedProperties& properties) const
{
    const auto active = activeTime(outerTime);
    if (!active)
        return;
    const auto current = properties.valueForKeyPath(m_keyPath);
    if (!current)
        return;
    // The timing function is not applied here; a valueAt that wants easing has to use it itself.
    auto value = valueAt(*active, *current);
    if (!value)
        return;
    properties.setValueForKeyPath(m_keyPath, m_additive ? accumulate(*current, *value) : *value);
}

} // namespace platform::quartz
