// GeometryTests: edges of standardized rectangles, intersection at the edges and with null or empty
// rectangles, and the flip between top-left and bottom-left coordinates.
#include "platform/Foundation/Geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(Geometry, EdgesReadNegativeSizesStandardized)
{
    // Starting at (10, 20) and running backwards, this covers x from 6 to 10 and y from 14 to 20.
    // The getters answer for that area, with a positive width and height.
    const CGRect rect = CGRectMake(10, 20, -4, -6);
    EXPECT_EQ(CGRectGetMinX(rect), 6);
    EXPECT_EQ(CGRectGetMaxX(rect), 10);
    EXPECT_EQ(CGRectGetMidX(rect), 8);
    EXPECT_EQ(CGRectGetMinY(rect), 14);
    EXPECT_EQ(CGRectGetMaxY(rect), 20);
    EXPECT_EQ(CGRectGetMidY(rect), 17);
    EXPECT_EQ(CGRectGetWidth(rect), 4);
    EXPECT_EQ(CGRectGetHeight(rect), 6);
    EXPECT_TRUE(CGRectEqualToRect(rect, CGRectMake(6, 14, 4, 6)));
    // CGRectEqualToRect standardizes both sides first, while == compares the stored fields, so the
    // same area written in two ways differs here.
    EXPECT_FALSE(rect == CGRectMake(6, 14, 4, 6));
}

TEST(Geometry, IntersectionNeedsASharedArea)
{
    const CGRect screen = CGRectMake(0, 0, 100, 50);
    struct Case {
        const char* name;
        CGRect other;
        bool intersects;
        CGRect common;
    };
    // Rectangles that merely touch share an edge but no area, and so do not intersect; the same
    // goes for one of zero width lying inside. The negative size runs from 5 back to -5 on both
    // axes, which leaves 0 to 5 in common with the screen.
    const Case cases[] = {
        {"inside", CGRectMake(10, 10, 5, 5), true, CGRectMake(10, 10, 5, 5)},
        {"overlapping the right edge", CGRectMake(90, 40, 20, 20), true, CGRectMake(90, 40, 10, 10)},
        {"touching the right edge", CGRectMake(100, 0, 10, 10), false, CGRectNull},
        {"touching the top edge", CGRectMake(0, 50, 10, 10), false, CGRectNull},
        {"apart", CGRectMake(-30, 0, 10, 10), false, CGRectNull},
        {"zero width inside", CGRectMake(10, 10, 0, 5), false, CGRectNull},
        {"negative size overlapping", CGRectMake(5, 5, -10, -10), true, CGRectMake(0, 0, 5, 5)},
        {"null", CGRectNull, false, CGRectNull},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CGRectIntersectsRect(screen, row.other), row.intersects);
        // Asked both ways round, since the answer must not depend on the order of the arguments.
        EXPECT_EQ(CGRectIntersectsRect(row.other, screen), row.intersects);
        // No intersection is expected as CGRectNull, not as a rectangle of zero size; the two are
        // not equal, as the next test shows.
        EXPECT_TRUE(CGRectEqualToRect(CGRectIntersection(screen, row.other), row.common));
    }
}

TEST(Geometry, NullRectangleIsEmptyAndAddsNothingToAUnion)
{
    EXPECT_TRUE(CGRectIsNull(CGRectNull));
    EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
    EXPECT_TRUE(CGRectIsEmpty(CGRectMake(1, 1, 0, 4)));
    // Empty and null are different: CGRectZero has a position but no area, CGRectNull has neither.
    EXPECT_FALSE(CGRectIsNull(CGRectZero));
    EXPECT_TRUE(CGRectEqualToRect(CGRectUnion(CGRectNull, CGRectMake(1, 2, 3, 4)), CGRectMake(1, 2, 3, 4)));
    // The union spans x from 0 to 5 and y from -2 to 1, hence a size of 5 by 3.
    EXPECT_TRUE(CGRectEqualToRect(CGRectUnion(CGRectMake(0, 0, 1, 1), CGRectMake(4, -2, 1, 1)), CGRectMake(0, -2, 5, 3)));
    EXPECT_FALSE(CGRectContainsPoint(CGRectNull, CGPointZero));
    EXPECT_FALSE(CGRectEqualToRect(CGRectNull, CGRectZero));
}

TEST(Geometry, ContainmentOffsetInsetAndIntegral)
{
    const CGRect rect = CGRectMake(0, 0, 10, 10);
    EXPECT_TRUE(CGRectContainsPoint(rect, CGPointMake(0, 0)));
    // The minimum edges belong to a rectangle and the maximum edges do not, so adjacent rectangles
    // never share a point. Containment of rectangles, below, does allow the edges to coincide.
    EXPECT_FALSE(CGRectContainsPoint(rect, CGPointMake(10, 5)));
    EXPECT_TRUE(CGRectContainsRect(rect, rect));
    EXPECT_FALSE(CGRectContainsRect(rect, CGRectMake(5, 5, 6, 1)));
    EXPECT_TRUE(CGRectEqualToRect(CGRectOffset(rect, 3, -2), CGRectMake(3, -2, 10, 10)));
    // The inset applies to both sides of an axis: 10 - 2 * 2 = 6 wide and 10 - 2 * 3 = 4 high.
    EXPECT_TRUE(CGRectEqualToRect(CGRectInset(rect, 2, 3), CGRectMake(2, 3, 6, 4)));
    EXPECT_TRUE(CGRectEqualToRect(CGRectInset(rect, -1, -1), CGRectMake(-1, -1, 12, 12)));
    // Taking 6 from each side would leave a width of -2; the result is null rather than a
    // rectangle with a negative size.
    EXPECT_TRUE(CGRectIsNull(CGRectInset(rect, 6, 0)));
    // Edges move outward to whole numbers: x from 0.5..1.5 to 0..2, y from -0.5..0.5 to -1..1.
    EXPECT_TRUE(CGRectEqualToRect(CGRectIntegral(CGRectMake(0.5, -0.5, 1, 1)), CGRectMake(0, -1, 2, 2)));
}

TEST(Geometry, FlipUsesThePrimaryHeightAndUndoesItself)
{
    // A menu-bar item 24 points high at the top of a 900-point primary screen.
    const CGRect topLeft = CGRectMake(1200, 0, 30, 24);
    // The new y is the screen height less the old y and the rectangle's own height: 900 - 0 - 24 =
    // 876. Applied again, 900 - 876 - 24 = 0 restores the first.
    const CGRect bottomLeft = platform::foundation::flippedRect(topLeft, 900);
    EXPECT_EQ(bottomLeft, CGRectMake(1200, 876, 30, 24));
    EXPECT_EQ(platform::foundation::flippedRect(bottomLeft, 900), topLeft);
    // A screen above the primary one has negative top-left y.
    EXPECT_EQ(platform::foundation::flippedRect(CGRectMake(0, -1080, 1920, 1080), 900), CGRectMake(0, 900, 1920, 1080));
    // A point has no height to subtract, so y is simply 900 - 100.
    EXPECT_EQ(platform::foundation::flippedPoint(CGPointMake(5, 100), 900), CGPointMake(5, 800));
}

} // namespace
