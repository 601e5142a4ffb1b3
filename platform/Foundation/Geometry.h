// Geometry: points, sizes and rectangles with the platform's rectangle operations, and the flip between
// top-left (window server, Accessibility) and bottom-left (screen) coordinates.
#pragma once

// The names are the platform's, in the global namespace, because the code that
// places windows is written against them. Rectangles may have a negative width
// or height; every getter and test reads them standardized, as the platform
// does. The null rectangle (CGRectNull) is what an intersection of disjoint
// rectangles gives: it is empty and intersects nothing.
//
//     CGRect item = CGRectMake(1200, 875, 30, 25);
//     CGFloat centre = CGRectGetMidX(item);
//     bool onScreen = CGRectIntersectsRect(item, screen.frame);
//     CGRect appKit = platform::foundation::flippedRect(axFrame, primaryHeight);

#include <limits>

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    // Exact comparison of the stored fields; CGRectEqualToRect compares standardized.
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

using NSPoint = CGPoint;
using NSSize = CGSize;
using NSRect = CGRect;

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};
inline constexpr CGRect CGRectNull{{std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()},
                                   {0, 0}};
constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
constexpr CGSize CGSizeMake(CGFloat width, CGFloat height) { return {width, height}; }
constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) { return {{x, y}, {width, height}}; }

bool CGRectIsNull(CGRect rect);
// Null, or without area.
bool CGRectIsEmpty(CGRect rect);
// The same rectangle with a non-negative width and height.
CGRect CGRectStandardize(CGRect rect);

CGFloat CGRectGetMinX(CGRect rect);
CGFloat CGRectGetMidX(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMinY(CGRect rect);
CGFloat CGRectGetMidY(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);
CGFloat CGRectGetWidth(CGRect rect);
CGFloat CGRectGetHeight(CGRect rect);

bool CGRectEqualToRect(CGRect a, CGRect b);
bool CGPointEqualToPoint(CGPoint a, CGPoint b);
bool CGSizeEqualToSize(CGSize a, CGSize b);

// True when the two share an area: rectangles that only touch along an edge,
// and empty or null ones, intersect nothing.
bool CGRectIntersectsRect(CGRect a, CGRect b);
// The common part, or CGRectNull when they do not intersect.
CGRect CGRectIntersection(CGRect a, CGRect b);
// The smallest rectangle holding both; a null one adds nothing.
CGRect CGRectUnion(CGRect a, CGRect b);
// Minimum edges inclusive, maximum edges exclusive.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
// `inner` lies wholly inside `outer` (edges may coincide).
bool CGRectContainsRect(CGRect outer, CGRect inner);
CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy);
// Shrinks each side by dx (left and right) and dy (top and bottom); grows for negative values.
// A rectangle left with a negative size is null.
CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy);
// Origin rounded down and far corner up to whole points.
CGRect CGRectIntegral(CGRect rect);

namespace platform::foundation {

// Between top-left coordinates (y downwards from the primary screen's top
// edge: the window server's window bounds, display bounds, Accessibility
// positions) and the screen coordinates windows use (y upwards from the
// primary screen's bottom edge): (x, primaryHeight − y − h, w, h). The same
// formula goes either way.
CGRect flippedRect(CGRect rect, CGFloat primaryHeight);
CGPoint flippedPoint(CGPoint point, CGFloat primaryHeight);

} // namespace platform::foundation
