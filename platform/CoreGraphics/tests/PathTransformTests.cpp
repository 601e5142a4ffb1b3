// PathTransformTests: every kind of element moved by the transform, and no copy through a transform that folds the
// path flat or holds a value that is not finite.
#include "platform/CoreGraphics/PathTransform.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace platform::graphics;

TEST(PathTransform, CopyMovesEveryPointAndKeepsTheElements)
{
    Path path;
    path.moveTo(CGPointMake(1, 2));
    path.lineTo(CGPointMake(3, 4));
    path.curveTo(CGPointMake(5, 6), CGPointMake(7, 8), CGPointMake(9, 10));
    path.closePath();
    // A point goes to (2x + 10, 100 - y), so (1, 2) lands on (12, 98). The unequal scales, the
    // flip and the shift keep a swapped axis or a lost offset from passing by chance.
    const CGAffineTransform transform{2, 0, 0, -1, 10, 100};
    const auto copy = copyByTransformingPath(path, transform);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->elements().size(), 4u);
    // One point for the move, one for the line and three for the curve; the close adds none to
    // compare.
    const CGPoint expected[] = {{12, 98}, {16, 96}, {20, 94}, {24, 92}, {28, 90}};
    EXPECT_EQ(copy->elements()[0].kind, Path::Kind::Move);
    EXPECT_EQ(copy->elements()[2].kind, Path::Kind::Curve);
    EXPECT_EQ(copy->elements()[3].kind, Path::Kind::Close);
    const CGPoint got[] = {copy->elements()[0].points[0], copy->elements()[1].points[0], copy->elements()[2].points[0],
        copy->elements()[2].points[1], copy->elements()[2].points[2]};
    for (int index = 0; index < 5; ++index) {
        EXPECT_DOUBLE_EQ(got[index].x, expected[index].x);
        EXPECT_DOUBLE_EQ(got[index].y, expected[index].y);
    }
}

TEST(PathTransform, DegenerateOrNonFiniteTransformsGiveNoCopy)
{
    Path path;
    path.addRect(CGRectMake(0, 0, 4, 4));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        CGAffineTransform transform;
    };
    // The first three have a determinant of zero: {1, 2, 2, 4} gives 1·4 - 2·2 = 0 and puts every
    // point on one line. The row with the NaN has a determinant of 1, so a test of the determinant
    // alone would let it through.
    const Row rows[] = {
        {"all zero", {0, 0, 0, 0, 0, 0}},
        {"onto a line", {1, 2, 2, 4, 0, 0}},
        {"a scale of zero across", {1, 0, 0, 0, 5, 5}},
        {"not a number", {1, 0, 0, 1, nan, 0}},
        {"infinite", {std::numeric_limits<double>::infinity(), 0, 0, 1, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(copyByTransformingPath(path, row.transform));
    }
    // The result's truth says whether a copy was made, not whether it has elements.
    EXPECT_TRUE(copyByTransformingPath(Path {}, CGAffineTransformIdentity)) << "an empty path copies";
}
