// QXListDropTargetTests: heights from the models, the gap the pointer chooses and the line's height, and which of
// the registered lists under a point a drag targets.
#include "QXListDropTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ListDropTesting.h"

using namespace droptesting;
using listtesting::Row;
using platform::appkit::View;

namespace {

// Members are destroyed in reverse order of declaration, so the world and its lists go first and
// the drop reset ends last.
struct TargetTest : ::testing::Test {
    DropReset reset;
    listtesting::ListWorld world;
};

// Rows of 20, 0 (hidden) and 30 points below a top of 4 and an inset of 6, 2 points apart.
std::shared_ptr<TNQXListView> spacedList()
{
    // Row a runs from 10 (top 4 plus inset 6) to 30, and c from 32 to 62. The hidden b takes
    // neither height nor spacing, so there is one gap of 2 points, not two.
    auto list = listtesting::makeList(listtesting::listInfo({{"qxTopHeight", 4}, {"qxInterItemHeight", 2},
        {"qxContentInsets", Dictionary{{"t", 6}}}}));
    list->setItems(TNQXListView::Items{Row::make("a", 20), Row::make("b", 0), Row::make("c", 30)});
    return list;
}

// A model whose height is a tenth of the width it is given.
class WidthRow : public QXModelTree, public QXListItemHeightProviding {
public:
    // Negative, so the fixed height alone would end in the default 22. A result of 20 therefore
    // shows that the width was asked for.
    CGFloat qxListItemHeight() const override { return -1; }
    CGFloat qxListItemHeightForWidth(CGFloat width) const override { return width / 10; }
};

// The list accepts one identifier and has no owner, which is enough for choosing a target. No drop
// is carried out on it here.
std::shared_ptr<TNQXListView> acceptingList(CGRect frame)
{
    auto list = registeredList({{"qxListDropTypeIdentifiers", identifiers({"com.example.row"})}}, nullptr, frame);
    return list;
}

} // namespace

TEST_F(TargetTest, TheGapFollowsTheRowsMidpointsWithHiddenRowsBeforeIt)
{
    auto list = spacedList();
    // Shadows the model Row within this test; spacedList still builds the model ones.
    struct Row {
        CGFloat y;
        long gap;
    };
    // The midpoints are 20 for a (10 to 30) and 47 for c (32 to 62). A pointer exactly on a
    // midpoint already counts as below it, hence the pairs 19.9 and 20, 46.9 and 47. Past a the
    // answer is 2 and not 1: the hidden b stays before the gap.
    const Row rows[] = {{-5, 0}, {19.9, 0}, {20, 2}, {46.9, 2}, {47, 3}, {500, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.y);
        EXPECT_EQ(QXListDropTarget::gapIndexIn(*list, row.y), row.gap);
    }
}

TEST_F(TargetTest, TheMarkerSitsAtTheTopHalfwayIntoTheSpacingOrBelowTheLastRow)
{
    auto list = spacedList();
    // Gap 0 is at 4 + 6 = 10. Gaps 1 and 2 lie on either side of the hidden b and share 30 + 2/2 =
    // 31. Gap 3 is the end of c at 62.
    const CGFloat expected[] = {10, 31, 31, 62, 62};
    // Three rows have gaps 0 to 3; 4 is one too many and must give the same line as the end.
    for (long gap = 0; gap < 5; ++gap) {
        SCOPED_TRACE(gap);
        EXPECT_EQ(QXListDropTarget::markerYIn(*list, gap), expected[gap]);
    }
    // This list has not been given items at all, a different state from the empty vector set
    // further down. Both must answer gap 0.
    auto empty = listtesting::makeList(listtesting::listInfo({{"qxTopHeight", 4}, {"qxContentInsets", Dictionary{{"t", 6}}}}));
    for (CGFloat y : {-10.0, 0.0, 300.0})
        EXPECT_EQ(QXListDropTarget::gapIndexIn(*empty, y), 0);
    EXPECT_EQ(QXListDropTarget::markerYIn(*empty, 0), 10);
    empty->setItems(TNQXListView::Items{});
    EXPECT_EQ(QXListDropTarget::gapIndexIn(*empty, 100), 0);
}

TEST_F(TargetTest, AnswersThatAreNegativeOrNotANumberTakeTheDefaultHeight)
{
    // The content width is 240 - 10 - 30 = 200, from which the width row makes 20. The full width
    // would give 24.
    auto list = listtesting::makeList(listtesting::listInfo({{"qxContentInsets", Dictionary{{"l", 10}, {"r", 30}}}}),
        CGRectMake(0, 0, 240, 0));
    struct Case {
        const char* name;
        std::shared_ptr<QXModelBase> model;
        CGFloat height;
    };
    // Zero is a real answer and hides the row; replacing it with the default, as for a negative
    // one, would bring hidden rows back.
    const Case cases[] = {
        {"negative", Row::make("n", -3), 22},
        {"not a number", Row::make("nan", std::numeric_limits<CGFloat>::quiet_NaN()), 22},
        {"zero: hidden", Row::make("z", 0), 0},
        {"its own", Row::make("o", 14), 14},
        {"no provider", std::make_shared<QXModelTree>(), 22},
        {"by the content width", std::make_shared<WidthRow>(), 20},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // NaN equals nothing, itself included, so a height passed through unchecked would fail
        // this comparison too.
        EXPECT_EQ(QXListDropTarget::rowHeight(each.model, *list), each.height);
    }
}

TEST_F(TargetTest, TheInnermostOfNestedListsIsChosenEvenWhenLarger)
{
    auto outer = acceptingList(CGRectMake(0, 0, 100, 100));
    // Larger than the list it goes into, so that choosing by size alone would give the wrong list.
    auto inner = acceptingList(CGRectMake(0, 0, 180, 180));
    world.window->contentView()->addSubview(outer);
    outer->setFrame(CGRectMake(0, 0, 100, 100));
    outer->addSubview(inner);
    inner->setFrame(CGRectMake(0, 0, 180, 180));
    // The point lies within both lists, so both are candidates for the drag.
    const CGPoint point = screenPoint(*outer, CGPointMake(50, 50));
    EXPECT_EQ(QXListDropTarget::targetList({"com.example.row"}, nullptr, point), inner);
    // The outer list comes first and is smaller, 10000 square points against 32400. Nesting has to
    // outrank both order and size.
    EXPECT_EQ(QXListDropTarget::preferredList({outer, inner}), inner);
    EXPECT_EQ(QXListDropTarget::targetList({"com.example.other"}, nullptr, point), nullptr) << "neither accepts";

    // Side by side, overlapping: the smaller wins, the earlier of equals.
    auto small = acceptingList(CGRectMake(0, 0, 50, 50));
    // These two are in no view hierarchy, so nesting cannot decide: 2500 square points beat the
    // outer list's 10000, and between equals the order of the candidates counts.
    auto same = acceptingList(CGRectMake(0, 0, 50, 50));
    EXPECT_EQ(QXListDropTarget::preferredList({outer, small}), small);
    EXPECT_EQ(QXListDropTarget::preferredList({small, same}), small);
    EXPECT_EQ(QXListDropTarget::preferredList({same, small}), same);
    EXPECT_EQ(QXListDropTarget::preferredList({}), nullptr);
}

TEST_F(TargetTest, AScrollViewsMarginsTargetItsListAndPointsOutsideItDoNot)
{
    auto list = acceptingList(CGRectMake(0, 0, 200, 0));
    world.show(list);
    list->setItems(listtesting::rows(2));
    // The list starts with no height; the wait lets it take its rows' height before the frame is
    // read.
    world.world.advance(std::chrono::milliseconds(100));
    ASSERT_LT(list->frame().size.height, 100) << "two rows leave the scroll view's lower part empty";
    // The window's content is not flipped: 5 points up from the scroll view's bottom.
    const CGPoint margin = screenPoint(*world.window->contentView(), CGPointMake(100, 5));
    EXPECT_EQ(QXListDropTarget::targetList({"com.example.row"}, nullptr, margin), list);
    // The margin is below both rows in the list's own coordinates, so a drop there goes after the
    // last one.
    EXPECT_EQ(QXListDropTarget::gapIndexIn(*list, list->convertPointFromView(world.window->convertPointFromScreen(margin), nullptr).y), 2);

    // A long list scrolled down reaches above its scroll view, which alone decides.
    world.scroll->setFrame(CGRectMake(0, 0, 200, 100));
    list->setItems(listtesting::rows(20));
    world.world.advance(std::chrono::milliseconds(100));
    // The list's first 200 points now lie above the visible part. The point tested next is 50
    // points over the scroll view's top edge, which is 150 in the list.
    world.scrollTo(200);
    const CGPoint above = screenPoint(*world.window->contentView(), CGPointMake(100, 150));
    const CGPoint inList = list->convertPointFromView(world.window->convertPointFromScreen(above), nullptr);
    // Without this the two checks below could pass simply because the point missed the list.
    ASSERT_TRUE(CGRectContainsPoint(list->bounds(), inList)) << "the list itself holds the point";
    EXPECT_FALSE(QXListDropTarget::listShowsScreenPoint(*list, above));
    EXPECT_EQ(QXListDropTarget::targetList({"com.example.row"}, nullptr, above), nullptr);

    // Outside a scroll view a list shows what its visible part shows, and nothing while hidden.
    auto loose = acceptingList(CGRectMake(0, 0, 60, 60));
    world.window->contentView()->addSubview(loose);
    // From 120 up it is clear of the scroll view, which ends at 100.
    loose->setFrame(CGRectMake(0, 120, 60, 60));
    const CGPoint onLoose = screenPoint(*loose, CGPointMake(30, 30));
    EXPECT_TRUE(QXListDropTarget::listShowsScreenPoint(*loose, onLoose));
    // The point stays the same, so the changed answer comes from the hiding alone.
    loose->setHidden(true);
    EXPECT_FALSE(QXListDropTarget::listShowsScreenPoint(*loose, onLoose));
}
