// The section lists of the main popover: rows recycled, a dozen built ahead only once the application has settled
// after launch, the rows of expanded sources and of this list's own drag kept, and every row following the scroll
// view's width at once.
#include <gtest/gtest.h>

#include <memory>

#include "QXListDropSession.h"
#include "QXView.h"
#include "TNAppModelSource.h"
#include "TNQXSourceListView.h"
#include "TNStartupSettled.h"
#include "apps/Tonara/tests/Lists/ListTesting.h"

using namespace listtesting;

namespace {

// Classes are registered before the info is applied. Rows are 20 points high, and the frame may
// start without height because the list's content decides it.
std::shared_ptr<TNQXSourceListView> makeSourceList(CGRect frame = CGRectMake(0, 0, 200, 0))
{
    TNQXListView::registerClasses();
    auto list = std::make_shared<TNQXSourceListView>(frame);
    auto taken = list->vlSetInfo(listInfo({{"qxItemHeight", 20}}));
    EXPECT_TRUE(taken.ok());
    return list;
}

// Whether the application has settled is remembered for the whole process, so it is reset on both
// sides of each test. The destructor also ends a drag that a failed check might have left open.
class SourceListView : public ::testing::Test {
protected:
    SourceListView() { TNStartupSettled::resetForTesting(); }
    ~SourceListView() override
    {
        QXListDropSession::shared().endLocalDrag();
        TNStartupSettled::resetForTesting();
    }
};

} // namespace

// Four lists cover the cases: one made early and shown, one with a count of its own, one already
// destroyed, and one made after the moment.
TEST_F(SourceListView, RowsAreBuiltAheadOnlyOnceTheApplicationHasSettled)
{
    ListWorld world;
    auto early = makeSourceList();
    world.show(early);
    early->setItems(rows(30));
    world.world.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(early->recyclesRowViews());
    EXPECT_EQ(early->prewarmRowCount(), 0) << "nothing built ahead during start-up";

    auto kept = makeSourceList();
    kept->setPrewarmRowCount(3);
    // The temporary list dies at the end of this statement unless the task queued for it holds a
    // strong reference, which is what the later check would reveal.
    std::weak_ptr<TNQXSourceListView> gone = makeSourceList();

    // No time is advanced between settling and the checks, so the waiting tasks must run inside
    // settle itself, display pass included.
    const size_t passesBefore = early->passRecords().size();
    TNStartupSettled::settle();
    EXPECT_EQ(early->prewarmRowCount(), TNQXSourceListView::kPrewarmRowCount);
    EXPECT_GT(early->passRecords().size(), passesBefore) << "a display pass runs at the moment";
    EXPECT_EQ(kept->prewarmRowCount(), 3) << "a count set meanwhile stays";
    EXPECT_TRUE(gone.expired()) << "the queued task holds no list";

    auto later = makeSourceList();
    EXPECT_TRUE(later->recyclesRowViews());
    EXPECT_EQ(later->prewarmRowCount(), TNQXSourceListView::kPrewarmRowCount) << "a list made after the moment at once";
}

// A row is kept either because its source is expanded or because this very list is dragging its
// model. Where the item passed in is null, the model is taken from the row view, so both ways of
// asking must agree.
TEST_F(SourceListView, TheRowsOfExpandedSourcesAndOfThisListsDragAreKept)
{
    auto list = makeSourceList();
    auto other = makeSourceList();
    auto expanded = TNAppModelSource::create();
    expanded->setIsExpanded(true);
    auto collapsed = TNAppModelSource::create();
    auto plain = Row::make("plain");
    auto rowShowing = [](const std::shared_ptr<QXModelBase>& model) {
        auto row = std::make_shared<QXView>(CGRectMake(0, 0, 200, 20));
        row->vlHelper().setModel(model);
        return row;
    };

    struct Case {
        const char* what;
        std::shared_ptr<TNQXListView> dragFrom;   // none: no drag
        std::shared_ptr<QXModelBase> item;
        std::shared_ptr<QXModelBase> rowModel;
        bool kept;
    };
    const Case cases[] = {
        {"an expanded source's row", nullptr, expanded, expanded, true},
        {"an expanded source's row, found through the row", nullptr, nullptr, expanded, true},
        {"a collapsed source's row", nullptr, collapsed, collapsed, false},
        {"a row dragged out of this list", list, plain, plain, true},
        {"a row dragged out of this list, found through the row", list, nullptr, plain, true},
        {"another list's drag", other, plain, plain, false},
        {"a row this list's drag does not move", list, collapsed, collapsed, false},
    };
    // The drag always carries just the plain model, so a collapsed source in the dragging list is
    // still free to be recycled. Ending the drag in each pass keeps it from deciding the next
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.dragFrom)
            QXListDropSession::shared().beginLocalDrag(c.dragFrom, {plain}, nullptr);
        auto row = rowShowing(c.rowModel);
        EXPECT_EQ(list->shouldPreserveRowView(*row, c.item), c.kept);
        QXListDropSession::shared().endLocalDrag();
    }
    expanded->setIsExpanded(false);
    auto row = rowShowing(expanded);
    EXPECT_FALSE(list->shouldPreserveRowView(*row, expanded)) << "collapsing lets it be recycled";
}

// The list and its rows are corrected separately. At 200.0005 the list stays at 200, as 0.0005 is
// too little to resize it, yet the rows still take the scroll view's exact width.
TEST_F(SourceListView, TheBoundaryLayoutPutsTheListAndEveryRowAtTheScrollViewsWidth)
{
    struct Case {
        const char* what;
        CGFloat scrollWidth;
        CGFloat expectedListWidth;
        CGFloat expectedRowWidth;
    };
    const Case cases[] = {
        {"a wider scroll view", 300, 300, 300},
        {"a difference of a thousandth resizes nothing but re-frames the rows", 200.0005, 200, 200.0005},
        // Tiling lays the list out at its own width; nothing takes the empty width.
        {"a scroll view without width leaves the list its width", 0, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListWorld world(200, 200);
        auto list = makeSourceList(CGRectMake(0, 0, 200, 0));
        world.show(list);
        list->setItems(rows(4));
        world.world.advance(std::chrono::milliseconds(100));
        std::vector<std::shared_ptr<platform::appkit::View>> shown;
        std::vector<CGRect> before;
        for (const auto& subview : list->subviews()) {
            if (!subview->isHidden()) {
                shown.push_back(subview);
                before.push_back(subview->frame());
            }
        }
        // Four visible rows are required before going on, because the loop below pairs each with
        // its earlier frame by index.
        ASSERT_EQ(shown.size(), 4u);
        const CGFloat height = list->frame().size.height;
        // Out of step, as while the popover's boundary moves: the scroll view resized, the rows narrower than the list.
        world.scroll->setFrameSize(CGSizeMake(c.scrollWidth, 200));
        // Puts the list back to 200 after the scroll view's resize may have changed it. In the
        // first case the three widths then differ: 300 for the scroll view, 200 for the list and
        // 150 for the rows.
        list->setFrameSize(CGSizeMake(200, height));
        for (const auto& row : shown)
            row->setFrame(CGRectMake(5, row->frame().origin.y, 150, row->frame().size.height));

        // No time passes after this call, so the new frames must be in place when it returns. The
        // rows' x of 5 has to go back to 0, while y is left alone.
        list->synchronizeBoundaryLayout();
        EXPECT_DOUBLE_EQ(list->frame().size.width, c.expectedListWidth);
        EXPECT_DOUBLE_EQ(list->frame().size.height, height) << "the height stays";
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_DOUBLE_EQ(shown[i]->frame().size.width, c.expectedRowWidth);
            EXPECT_DOUBLE_EQ(shown[i]->frame().origin.x, 0);
            EXPECT_DOUBLE_EQ(shown[i]->frame().origin.y, before[i].origin.y) << "each row keeps its place down the list";
        }
    }
}
