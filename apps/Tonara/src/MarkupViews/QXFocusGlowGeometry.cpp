// QXFocusGlowGeometry: where a focus ring's glow may show, and the spring its glow appears with.
#include "QXFocusGlowGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/View.h"

#include "QXFocusGlowClippingHost.h"

using platform::appkit::ClipView;
using platform::appkit::View;

namespace {

// Where the walk up the tree starts: the source's superview, or the ring's
// when the source hangs loose (or is missing).
std::shared_ptr<View> firstAncestor(const View* source, const View* ring)
{
    if (source)
        if (auto superview = source->superview())
            return superview;
    return ring ? ring->superview() : nullptr;
}

// An edge moves in by this much before it counts as cutting the source, so a
// source resting on a clip view's edge after rounding keeps its full glow.
constexpr CGFloat kCutTolerance = 0.5;

} // namespace

std::shared_ptr<View> QXFocusGlowGeometry::clippingHostAncestor(const View* source, const View* ring)
{
    for (auto view = firstAncestor(source, ring); view; view = view->superview())
        if (dynamic_cast<const QXFocusGlowClippingHost*>(view.get()))
            return view;
    return nullptr;
}

std::vector<std::shared_ptr<View>> QXFocusGlowGeometry::enclosingClipViews(const View* source, const View* ring)
{
    std::vector<std::shared_ptr<View>> clips;
    for (auto view = firstAncestor(source, ring); view; view = view->superview())
        if (dynamic_cast<const ClipView*>(view.get()))
            clips.push_back(view);
    return clips;
}

CGRect QXFocusGlowGeometry::visibleGlowRect(const View* source, const View* ring, const View& container)
{
    const View* shape = source ? source : ring;
    if (!shape)
        return CGRectZero;
    const CGRect s = shape->convertRectToView(shape->bounds(), &container);
    const CGRect bounds = container.bounds();
    CGFloat minX = CGRectGetMinX(bounds), maxX = CGRectGetMaxX(bounds);
    CGFloat minY = CGRectGetMinY(bounds), maxY = CGRectGetMaxY(bounds);

    if (auto host = clippingHostAncestor(source, ring)) {
        const CGRect h = host->convertRectToView(host->bounds(), &container);
        if (!CGRectIntersectsRect(s, h))
            return CGRectZero;
        minX = std::max(minX, CGRectGetMinX(h));
        maxX = std::min(maxX, CGRectGetMaxX(h));
        minY = std::max(minY, CGRectGetMinY(h));
        maxY = std::min(maxY, CGRectGetMaxY(h));
    }

    for (const auto& clip : enclosingClipViews(source, ring)) {
        const CGRect c = clip->convertRectToView(clip->bounds(), &container);
        if (!CGRectIntersectsRect(s, c))
            return CGRectZero;
        if (CGRectGetMinX(c) - kCutTolerance > CGRectGetMinX(s))
            minX = std::max(minX, CGRectGetMinX(c));
        if (CGRectGetMaxX(c) + kCutTolerance < CGRectGetMaxX(s))
            maxX = std::min(maxX, CGRectGetMaxX(c));
        if (CGRectGetMinY(c) - kCutTolerance > CGRectGetMinY(s))
            minY = std::max(minY, CGRectGetMinY(c));
        if (CGRectGetMaxY(c) + kCutTolerance < CGRectGetMaxY(s))
            maxY = std::min(maxY, CGRectGetMaxY(c));
    }

    if (maxX > minX && maxY > minY)
        return CGRectMake(minX, minY, maxX - minX, maxY - minY);
    return CGRectZero;
}

CGRect QXFocusGlowGeometry::centredGlowFrame(CGRect sourceRect, CGSize size)
{
    return CGRectMake(CGRectGetMidX(sourceRect) - size.width / 2, CGRectGetMidY(sourceRect) - size.height / 2,
                      size.width, size.height);
}

CGFloat QXFocusGlowGeometry::appearProgress(double elapsed)
{
    // Critically damped would be 2 * sqrt(380) ≈ 39; at 32 the spring rings a
    // little, which the clamp keeps from overshooting the resting glow.
    constexpr double kDecay = 16;                       // damping / (2 * mass)
    constexpr double kFrequency = 11.135528725660045;   // sqrt(380 - 16 * 16)
    constexpr double kSineWeight = 1.4368424162141988;  // kDecay / kFrequency
    const double t = std::max(elapsed, 0.0);
    const double p = 1 - std::exp(-kDecay * t) * (std::cos(kFrequency * t) + kSineWeight * std::sin(kFrequency * t));
    return static_cast<CGFloat>(std::clamp(p, 0.0, 1.0));
}

CGRect QXFocusGlowGeometry::centreSlice(size_t pixelWidth, size_t pixelHeight)
{
    const auto width = static_cast<CGFloat>(std::max<size_t>(pixelWidth, 1));
    const auto height = static_cast<CGFloat>(std::max<size_t>(pixelHeight, 1));
    return CGRectMake(0.5, 0.5, 1 / width, 1 / height);
}
