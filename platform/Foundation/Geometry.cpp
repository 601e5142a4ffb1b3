/*
 * Computes with rectangles and points passed by value, without shared state. A rectangle may be
 * null, marked by an infinite origin, or have a negative size, which describes the same area from
 * the opposite corner. The comparing and combining functions handle null first, then work on
 * standardized rectangles or on the edge getters, so both spellings of an area give the same
 * answer. CGRectIntersection reports "no overlap" as CGRectNull, and CGRectIntersectsRect is built
 * on that.
 */
#include "platform/Foundation/Geometry.h"

#include <algorithm>
#include <cmath>

bool CGRectIsNull(CGRect rect)
{
    // One infinite coordinate of either sign is enough; the size is not looked at.
    return std::isinf(rect.origin.x) || std::isinf(rect.origin.y);
}

bool CGRectIsEmpty(CGRect rect)
{
    // Compares with zero only, because a negative size still covers an area.
    return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}

CGRect CGRectStandardize(CGRect rect)
{
    if (CGRectIsNull(rect))
        return rect;
    // The origin must move before the sign flips: x 10 with width -4 becomes x 6 with width 4.
    if (rect.size.width < 0) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

CGFloat CGRectGetMinX(CGRect rect) { return CGRectStandardize(rect).origin.x; }
CGFloat CGRectGetMinY(CGRect rect) { return CGRectStandardize(rect).origin.y; }
CGFloat CGRectGetWidth(CGRect rect) { return std::fabs(rect.size.width); }
CGFloat CGRectGetHeight(CGRect rect) { return std::fabs(rect.size.height); }
CGFloat CGRectGetMaxX(CGRect rect) { return CGRectGetMinX(rect) + CGRectGetWidth(rect); }
CGFloat CGRectGetMaxY(CGRect rect) { return CGRectGetMinY(rect) + CGRectGetHeight(rect); }
CGFloat CGRectGetMidX(CGRect rect) { return CGRectGetMinX(rect) + CGRectGetWidth(rect) / 2; }
CGFloat CGRectGetMidY(CGRect rect) { return CGRectGetMinY(rect) + CGRectGetHeight(rect) / 2; }

bool CGRectEqualToRect(CGRect a, CGRect b)
{
    // Null rectangles equal each other whatever their other fields hold, and never equal a
    // rectangle that isn't null.
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}

bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a == b; }
bool CGSizeEqualToSize(CGSize a, CGSize b) { return a == b; }

CGRect CGRectIntersection(CGRect a, CGRect b)
{
    if (CGRectIsEmpty(a) || CGRectIsEmpty(b))
        return CGRectNull;
    CGFloat minX = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat maxX = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat minY = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat maxY = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Sharing just an edge is no overlap: spans 0 to 5 and 5 to 9 give 5 and 5. The negated form
    // also turns a NaN bound into null.
    if (!(minX < maxX) || !(minY < maxY))
        return CGRectNull;
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

bool CGRectIntersectsRect(CGRect a, CGRect b)
{
    return !CGRectIsNull(CGRectIntersection(a, b));
}

CGRect CGRectUnion(CGRect a, CGRect b)
{
    // Null is the neutral element, so a running union can start from CGRectNull. An empty
    // rectangle that isn't null still stretches the result to its position.
    if (CGRectIsNull(a))
        return CGRectStandardize(b);
    if (CGRectIsNull(b))
        return CGRectStandardize(a);
    CGFloat minX = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat maxX = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat minY = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat maxY = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

bool CGRectContainsPoint(CGRect rect, CGPoint point)
{
    if (CGRectIsNull(rect))
        return false;
    // The minimum edges belong to the rectangle and the maximum edges don't, so a point on the
    // border of two adjoining rectangles is in only one.
    return point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect) && point.y >= CGRectGetMinY(rect)
        && point.y < CGRectGetMaxY(rect);
}

bool CGRectContainsRect(CGRect outer, CGRect inner)
{
    if (CGRectIsNull(outer) || CGRectIsNull(inner))
        return false;
    // Edges are inclusive here, so a rectangle contains itself.
    return CGRectGetMinX(inner) >= CGRectGetMinX(outer) && CGRectGetMaxX(inner) <= CGRectGetMaxX(outer)
        && CGRectGetMinY(inner) >= CGRectGetMinY(outer) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(rect))
        return rect;
    rect = CGRectStandardize(rect);
    rect.origin.x += dx;
    rect.origin.y += dy;
    return rect;
}

CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(rect))
        return rect;
    rect = CGRectStandardize(rect);
    // Both sides move, so the size shrinks by twice the inset: width 10 inset by 3 leaves 4, by 5
    // leaves an empty rectangle, by 6 gives null. Negative insets grow it.
    CGRect inset = CGRectMake(rect.origin.x + dx, rect.origin.y + dy, rect.size.width - 2 * dx, rect.size.height - 2 * dy);
    if (inset.size.width < 0 || inset.size.height < 0)
        return CGRectNull;
    return inset;
}

CGRect CGRectIntegral(CGRect rect)
{
    if (CGRectIsNull(rect))
        return rect;
    // Rounds the edges, not the size: x 1.6 with width 2.5 ends at 4.1, so the result runs from 1
    // to 5. Rounding the width alone would stop at 4 and cut the area.
    CGFloat minX = std::floor(CGRectGetMinX(rect));
    CGFloat minY = std::floor(CGRectGetMinY(rect));
    CGFloat maxX = std::ceil(CGRectGetMaxX(rect));
    CGFloat maxY = std::ceil(CGRectGetMaxY(rect));
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

namespace platform::foundation {

CGRect flippedRect(CGRect rect, CGFloat primaryHeight)
{
    rect = CGRectStandardize(rect);
    // The far edge becomes the new origin, hence the height is subtracted too: y 100, height 200
    // in 1000 gives 700, and flipping again gives 100.
    return CGRectMake(rect.origin.x, primaryHeight - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
}

CGPoint flippedPoint(CGPoint point, CGFloat primaryHeight)
{
    // A point has no height to subtract, so this can't stand in for flippedRect on a rectangle's
    // origin.
    return CGPointMake(point.x, primaryHeight - point.y);
}

} // namespace platform::foundation
