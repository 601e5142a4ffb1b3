// QXListHelpersTests: the context menu at a row's centre, rows found by key in a window, context-menu tracking,
// the pass's order helper and the fixed row heights.
#include "QXListHelpers.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuDelegate.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include "ListTesting.h"
#include "QXAnimationDriver.h"
#include "QXListAccessibilityRowView.h"
#include "QXMarkupDisclosureView.h"

#include <gtest/gtest.h>

using namespace listtesting;
using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using platform::appkit::View;

namespace {

// A control inside a row that answers a secondary click with its own menu.
class MenuControl : public QXListItemView, public QXContextMenuSupplying {
public:
    using QXListItemView::QXListItemView;
    // Gives the same menu for whatever event arrives, so a test can compare it by identity. Null,
    // the initial value, means that the control has no menu.
    std::shared_ptr<Menu> menuForEvent(const platform::appkit::Event&) override { return menu; }
    std::shared_ptr<Menu> menu;
};

// One item is enough for a menu to count without a delegate.
std::shared_ptr<Menu> menuWithItem()
{
    auto menu = Menu::create();
    menu->addItem(MenuItemObject::create("Rename"));
    return menu;
}

// Null when the list has no view for r0 or the view is of another class, so most callers check it
// before use.
std::shared_ptr<QXListAccessibilityRowView> firstRow(TNQXListView& list)
{
    return std::dynamic_pointer_cast<QXListAccessibilityRowView>(list.rowViewForKey("r0"));
}

} // namespace

TEST(QXListHelpers, TheCentreMenuIsTheRowsOwnThenTheFirstControlsThatCounts)
{
    auto delegate = std::make_shared<platform::appkit::MenuDelegate>();
    struct Row {
        const char* name;
        // Functions instead of finished menus, so each case builds its own inside the loop and no
        // menu is shared between rows.
        std::function<std::shared_ptr<Menu>()> rowMenu;
        std::function<std::shared_ptr<Menu>()> controlMenu;
        int answer; // 0 none, 1 the row's, 2 the control's.
    };
    // In the first case the control's menu has an item and the row's does not, yet the row's wins
    // through its delegate. In the last, the row's empty menu has no delegate and is passed over
    // for the control's.
    const Row rows[] = {
        {"an empty menu with a delegate counts", [&] { auto m = Menu::create(); m->setDelegate(delegate); return m; }, menuWithItem, 1},
        {"a control's empty menu without a delegate does not", [] { return nullptr; }, [] { return Menu::create(); }, 0},
        {"a control's menu with an item does", [] { return Menu::create(); }, menuWithItem, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each case, so no menu, control or tracked row carries over from the one
        // before.
        ListWorld world(100);
        auto list = makeList(listInfo({{"qxItemHeight", 40}}));
        world.show(list);
        list->setItems(listtesting::rows(2));
        auto rowView = firstRow(*list);
        ASSERT_NE(rowView, nullptr);
        // Kept so that the answer can be compared by identity: an equally empty menu from
        // elsewhere would not pass.
        auto own = row.rowMenu();
        rowView->setMenu(own);
        // Covers the full 200 by 40 points of the row, its centre included.
        auto control = std::make_shared<MenuControl>(CGRectMake(0, 0, 200, 40));
        control->menu = row.controlMenu();
        rowView->addSubview(control);

        auto menu = rowView->contextMenuAtCentre();
        EXPECT_EQ(menu, row.answer == 0 ? nullptr : row.answer == 1 ? own : control->menu);
        EXPECT_EQ(list->activeContextMenuRow(), nullptr) << "a lookup is not a menu the list tracks";
        // The probe flag belongs to the class and not to this row. Left on after the lookup, it
        // would still be on for the next case.
        EXPECT_FALSE(QXListAccessibilityRowView::accessibilityMenuProbeActive());
    }
}

TEST(QXListHelpers, TheListMarksTheRowWhoseMenuTracksUntilItEnds)
{
    ListWorld world(100);
    auto list = makeList(listInfo({{"qxItemHeight", 40}}));
    world.show(list);
    list->setItems(rows(2));
    auto row = firstRow(*list);
    ASSERT_NE(row, nullptr);
    // The middle of a row of 200 by 40 points. Converting to a null view gives window coordinates,
    // which the mouse event takes.
    const CGPoint centre = row->convertPointToView(CGPointMake(100, 20), nullptr);
    // The menu is not set on the row, so the notices below cannot lead to the row through it. The
    // list has to remember the row from the press.
    auto menu = menuWithItem();
    // The tracking notices are posted by hand; no menu opens in this test.
    auto& centreOfNotices = platform::observation::NotificationCenter::defaultCenter();

    (void)platform::appkit::Event::passLocalMonitors(platform::appkit::Event::mouseEvent(
        platform::appkit::EventType::RightMouseDown, centre, 0, 0, world.window->windowNumber(), 1, 1));
    // Checked before the world runs: the press itself records the row, so it is known by the time
    // a menu reports that it began.
    EXPECT_EQ(list->pendingContextMenuRow(), row);
    centreOfNotices.post("NSMenuDidBeginTrackingNotification", menu);
    // Lets work put off by the notice finish before the state is read.
    world.world.runUntilIdle();
    EXPECT_EQ(list->activeContextMenuRow(), row);
    EXPECT_TRUE(row->contextMenuShowing());
    centreOfNotices.post("NSMenuDidEndTrackingNotification", menu);
    world.world.runUntilIdle();
    EXPECT_EQ(list->activeContextMenuRow(), nullptr);
    EXPECT_FALSE(row->contextMenuShowing());

    (void)platform::appkit::Event::passLocalMonitors(platform::appkit::Event::mouseEvent(
        platform::appkit::EventType::RightMouseDown, centre, 0, 0, world.window->windowNumber(), 1, 1));
    // No begin notice follows this press. The pending row has to be dropped once the world is
    // idle, or a menu opened later could be taken for this row's.
    world.world.runUntilIdle();
    EXPECT_EQ(list->pendingContextMenuRow(), nullptr) << "a click whose menu never opened leaves no pending row";
}

TEST(QXListHelpers, RowViewForKeySkipsHiddenAndLiftedRowsAndGoesOnToTheNextList)
{
    ListWorld world(100);
    auto first = makeList(listInfo({{"qxItemHeight", 20}}));
    auto second = makeList(listInfo({{"qxItemHeight", 20}}));
    world.show(first);
    // Added after the scroll view that holds the first list, so the second is the later subview of
    // the content view.
    world.window->contentView()->addSubview(second);
    second->setFrame(CGRectMake(0, 0, 200, 100));
    // Both lists get the same items, so the key r0 exists twice in the window and the search order
    // decides.
    const auto items = rows(2);
    first->setItems(items);
    second->setItems(items);
    auto inFirst = firstRow(*first);
    auto inSecond = firstRow(*second);

    // Searched from the last subview down: the second list comes first, then the scroll view's.
    EXPECT_EQ(TNQXListView::rowView("r0", *world.window), inSecond);
    inSecond->setHidden(true);
    EXPECT_EQ(TNQXListView::rowView("r0", *world.window), inFirst) << "a hidden row is skipped";
    // Adding a view to a new superview takes it out of the old one. The row is still in the window
    // and visible, but not inside its list. With the second list's row still hidden, nothing is
    // left to find.
    world.window->contentView()->addSubview(inFirst); // Lifted out of its list, as into a drag's overlay.
    EXPECT_EQ(TNQXListView::rowView("r0", *world.window), nullptr);
    EXPECT_EQ(TNQXListView::rowView("nothing", *world.window), nullptr);
}

TEST(QXListHelpers, RowOrderDiffersOnlyWhereBothHaveViews)
{
    auto a = View::create();
    auto b = View::create();
    auto c = View::create();
    // c has no counterpart in the first order, so its presence is no difference; a row without a
    // view yet must not count as a move.
    EXPECT_FALSE(rowOrderDiffers({a, b}, {a, b, c}));
    EXPECT_TRUE(rowOrderDiffers({a, b}, {b, a}));
    EXPECT_FALSE(rowOrderDiffers({}, {a}));
}

TEST(QXListHelpers, TheApplicationsListModelsHaveFixedHeights)
{
    // The heights are written out as numbers, so changing a constant fails here instead of quietly
    // altering the rows.
    EXPECT_EQ(QXListFixedRowHeights::kOutputGroupDevice, 24);
    EXPECT_EQ(QXListFixedRowHeights::kHeadphoneEQBrowserRow, 22);
    EXPECT_EQ(QXListFixedRowHeights::symbolBrowserItem(true), 40);
    EXPECT_EQ(QXListFixedRowHeights::symbolBrowserItem(false), 62);
}

TEST(QXListHelpers, ARowWhoseHeightChangesReseatsTheDisclosuresClippingInIt)
{
    ListWorld world;
    // Comes before the object is made, since the info below names the class by a string.
    QXRegisterDisclosureView();
    auto row = std::make_shared<QXListAccessibilityRowView>(CGRectMake(0, 0, 200, 100));
    // Flipped, y grows downward: the view above ends at 30, and that is where the disclosure is
    // seated.
    row->setFlipped(true);
    world.window->contentView()->addSubview(row);
    auto above = std::make_shared<QXListItemView>(CGRectMake(0, 0, 200, 30));
    row->addSubview(above);
    auto made = vlObjectFromInfo<QXMarkupDisclosureView>(
        QXInfo::infoWithDictionary(Value(Dictionary{{"nsClass", Value(QXClass("QXMarkupDisclosureView"))}})), "QXMarkupDisclosureView");
    ASSERT_TRUE(made.ok());
    auto disclosure = made.value();
    row->addSubview(disclosure);
    disclosure->setFrame(CGRectMake(0, 30, 200, 40));
    disclosure->vlSetHidden(false, true);
    disclosure->beginClipAway(false);
    // The re-seating concerns disclosures that are clipping, so the rest of the test means nothing
    // unless this one is.
    ASSERT_TRUE(QXMarkupDisclosureView::isClippingDisclosure(*disclosure));
    // The clip is stepped by this test alone, past the hold at its start.
    if (const auto& poller = disclosure->clipPoller())
        QXAnimationDriver::driver()->stopAnimatingObject(poller.get());
    // Taken out of the clipping ones while the 400 ms pass, then put back, so that time alone does
    // not move the clip.
    QXMarkupDisclosureView::removeClippingDisclosure(*disclosure);
    world.world.advance(std::chrono::milliseconds(400));
    QXMarkupDisclosureView::addClippingDisclosure(disclosure);
    // The full height of 40 is the one expected again after the re-seating.
    disclosure->setFullContentSize(CGSizeMake(200, 40));

    // The view above now ends at 50 while the disclosure still starts at 30. The overlap is
    // wanted: it shows whether a later change of the row's frame re-seats anything.
    above->setFrame(CGRectMake(0, 0, 200, 50));
    row->setFrame(CGRectMake(0, 0, 200, 100));
    EXPECT_EQ(disclosure->frame().origin.y, 30) << "the same height re-seats nothing";
    // Growing from 100 to 120 sets off the re-seating, and the disclosure moves from 30 to 50.
    row->setFrame(CGRectMake(0, 0, 200, 120));
    EXPECT_TRUE(CGRectEqualToRect(disclosure->frame(), CGRectMake(0, 50, 200, 40))) << "below the view above it again";
    // Ends the clipping begun above, so the disclosure is not left among the clipping ones for
    // later tests.
    disclosure->endClipAway();
}
