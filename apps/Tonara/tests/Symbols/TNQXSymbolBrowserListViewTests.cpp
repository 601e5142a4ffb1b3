// The icon grid list read as a table: cells and columns of short rows, headers across the row, elements kept across
// a search, row selection, the focus guard on the virtual clock and the results fade.
#include <gtest/gtest.h>

#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXElement.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "SymbolBrowserTesting.h"
#include "TNQXSymbolBrowserListView.h"
#include "TNQXSymbolBrowserRowView.h"
#include "VoiceOverFocusGuard.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/LayerAnimation.h"

using namespace std::chrono_literals;

namespace {

// Runs while the program's statics are set up, so the bundle path is in place before the first
// fixture creates its browser. GoogleTest owns the environment and deletes it; the pointer is kept
// only to have something to initialise.
[[maybe_unused]] auto* const stagedBundle = ::testing::AddGlobalTestEnvironment(new StagedBundleEnvironment);

TNQXListView::Items itemsOf(const TNQXSymbolBrowserModel& browser)
{
    return TNQXListView::Items(browser.rowItems()->begin(), browser.rowItems()->end());
}

// The order of the members matters: the world is declared first, so it exists before the browser,
// the window and the list and is destroyed after them.
struct Grid : ::testing::Test {
    platform::testing::World world;
    std::shared_ptr<TNQXSymbolBrowserModel> browser = TNQXSymbolBrowserModel::create();
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 400, 351));
    std::shared_ptr<TNQXSymbolBrowserListView> list = std::make_shared<TNQXSymbolBrowserListView>(CGRectMake(0, 0, 400, 351));

    Grid()
    {
        // The list gets its browser before its items; the test that builds a second list keeps the
        // same order.
        list->vlHelper().setBaseModel(browser);
        window->contentView()->addSubview(list);
        list->setItems(itemsOf(*browser));
    }
    // VoiceOver's state and the modifiers are shared by the whole process and would leak into the
    // next test. Running until idle drains work still queued, such as the second half of an
    // announcement, while the list and window are alive: members are destroyed after this body.
    ~Grid() override
    {
        MWSetVoiceOverActive(false);
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        world.runUntilIdle();
    }
    // The list is handed its rows here, after the text is set, because itemsOf reads the rows
    // which that text produced.
    void search(const std::string& text)
    {
        browser->setSearchText(text);
        list->setItems(itemsOf(*browser));
    }
    // Returns the first match in row order, or null when no row shows the symbol. Cells without a
    // model are passed over before the name is read.
    std::shared_ptr<TNQXSymbolBrowserListView::Cell> cellOf(const std::string& symbol)
    {
        for (const auto& row : list->gridRows())
            for (const auto& cell : row->cells)
                if (auto model = cell->cellModel(); model && model->symbolName() == symbol)
                    return cell;
        return nullptr;
    }
    // Reads the selection from the browser model and not from the list, so it shows whether an
    // accessibility request got through to the model. No selection reads as an empty string.
    std::string highlighted()
    {
        auto cell = browser->selectedCell();
        return cell ? cell->symbolName() : std::string();
    }
};

} // namespace

TEST_F(Grid, AShortRowHasACellPerIconAndAHeaderSpansItsRow)
{
    search("speaker");
    const auto& rows = list->gridRows();
    ASSERT_EQ(rows.size(), size_t(list->accessibilityRowCount()));
    EXPECT_EQ(list->accessibilityColumnCount(), 5);
    EXPECT_EQ(list->accessibilityRole(), "AXTable");
    EXPECT_EQ(list->accessibilityRoleDescription(), "grid");
    EXPECT_EQ(list->accessibilityLabel(), "Icons");
    ASSERT_GE(rows.size(), 2u);
    ASSERT_TRUE(rows[0]->isHeader);
    EXPECT_EQ(rows[0]->cells.size(), 1u);
    EXPECT_EQ(rows[0]->cells[0]->accessibilityLabel(), "Suggested Icons");
    // The range is a start and a length: from column 0 across 5. That is why all five column
    // lookups below return the header's one cell.
    EXPECT_EQ(rows[0]->cells[0]->columnIndexRange(), (TNQXAccessibilityRange {0, 5}));
    for (long column = 0; column < 5; ++column)
        EXPECT_EQ(list->accessibilityCellForColumn(column, 0), rows[0]->cells[0]) << "column " << column;

    const auto& shortRow = rows[1];
    // The checks on the gap need a row with fewer than five icons. If the symbol lists changed and
    // filled this row, column 4 would hold a cell.
    ASSERT_LT(shortRow->cells.size(), 5u) << "the fixture: the suggested speakers fill less than a row";
    for (size_t i = 0; i < shortRow->cells.size(); ++i) {
        EXPECT_EQ(shortRow->cells[i]->column, long(i));
        // The header takes row 0, so the first icon row starts at 1 with a length of 1.
        EXPECT_EQ(shortRow->cells[i]->rowIndexRange(), (TNQXAccessibilityRange {1, 1}));
        EXPECT_EQ(shortRow->cells[i]->accessibilityIndex(), long(i));
        EXPECT_EQ(shortRow->cells[i]->accessibilityHelp(), shortRow->cells[i]->cellModel()->symbolName());
    }
    // A missing icon at the end of a row gives null, not a filler cell, and so does the row index
    // one past the last.
    EXPECT_EQ(list->accessibilityCellForColumn(4, 1), nullptr);
    EXPECT_EQ(list->accessibilityCellForColumn(0, long(rows.size())), nullptr);
    EXPECT_EQ(list->gridColumns().size(), 5u);
    // The children are the rows plus the five column elements, which exist although this row
    // doesn't fill them.
    EXPECT_EQ(list->accessibilityChildren()->size(), rows.size() + 5);

    search("no-symbol-has-this");
    EXPECT_EQ(list->accessibilityRowCount(), 0);
    // The column count is fixed and does not fall to 0 along with the rows.
    EXPECT_EQ(list->accessibilityColumnCount(), 5);
}

TEST_F(Grid, ElementsKeepTheirIdentityAcrossASearch)
{
    // Holding the pointer keeps the old cell alive, so a rebuilt cell could not pass by landing at
    // the same address.
    auto star = cellOf("star.fill");
    ASSERT_NE(star, nullptr);
    search("star");
    EXPECT_EQ(cellOf("star.fill"), star);
    // Taken as a copy on purpose: a reference would be compared with itself and prove nothing
    // about a rebuild.
    const auto rows = list->gridRows();
    list->gridRows();
    EXPECT_EQ(list->gridRows(), rows) << "the same row list: no rebuild";
}

TEST_F(Grid, SelectingARowFallsBackToItsLastCellBeforeTheFocusedColumn)
{
    search("fill");
    const auto& rows = list->gridRows();
    // A full row, so that the focus can sit in column 4, and a short one.
    auto full = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row->cells.size() == 5; });
    // Headers have to be left out here, since their single cell would pass for a short row.
    auto shortRow = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return !row->isHeader && row->cells.size() < 5; });
    ASSERT_NE(full, rows.end());
    ASSERT_NE(shortRow, rows.end());
    // Focus starts in column 4, which the short row lacks. If that row has three icons, selecting
    // it moves the focus to column 2, its last.
    list->giveFocus(*(*full)->cells[4]);
    EXPECT_EQ(list->focusedCell(), (*full)->cells[4]);
    (*shortRow)->setAccessibilitySelected(true);
    EXPECT_EQ(list->focusedCell(), (*shortRow)->cells.back());
    EXPECT_TRUE((*shortRow)->isAccessibilitySelected());
    EXPECT_EQ(list->accessibilitySelectedRows(), std::vector<std::shared_ptr<TNQXSymbolBrowserListView::Row>> {*shortRow});
    (*full)->setAccessibilitySelected(false);
    EXPECT_EQ(list->focusedCell(), (*shortRow)->cells.back()) << "deselecting is ignored";
}

TEST_F(Grid, AKeyboardMoveIsProtectedFromVoiceOversEchoForSixTenthsOfASecond)
{
    MWSetVoiceOverActive(true);
    browser->focus("star.fill");
    list->announceFocusedCell();
    // The announcement itself starts the protection. It covers the list as a whole, so a request
    // from another of its cells is refused.
    EXPECT_TRUE(VoiceOverFocusGuard::protects(*list));
    auto pencil = cellOf("pencil");
    ASSERT_NE(pencil, nullptr);
    // The clock is virtual, so the limit can be tested exactly: at 599 ms the guard still holds,
    // and at 600 ms it is already over.
    world.advance(599ms);
    pencil->setAccessibilitySelected(true);
    EXPECT_EQ(highlighted(), "star.fill") << "within 0.6 s another cell's request is ignored";
    world.advance(1ms);
    EXPECT_FALSE(VoiceOverFocusGuard::protects(*list));
    pencil->setAccessibilitySelected(true);
    EXPECT_EQ(highlighted(), "pencil");

    // The announcement's second half, on the next turn: VoiceOver's focus to the cell, the layout on the window.
    const size_t before = platform::appkit::AccessibilityNotifications::posted().size();
    // Nothing is compared until the queue has run, as part of the announcement waits for the next
    // turn. Counting from the size taken before leaves out what the earlier steps posted.
    list->announceFocusedCell();
    world.runUntilIdle();
    const auto posted = platform::appkit::AccessibilityNotifications::posted();
    std::vector<std::string> names;
    for (size_t i = before; i < posted.size(); ++i)
        names.push_back(posted[i].name);
    // The whole list is compared, so the order counts too, and one notification more or less
    // fails.
    EXPECT_EQ(names, (std::vector<std::string> {"AXSelectedCellsChanged", "AXSelectedRowsChanged", "AXFocusedUIElementChanged", "AXLayoutChanged"}));
    EXPECT_EQ(window->firstResponder().get(), static_cast<platform::appkit::Responder*>(list.get()));
    EXPECT_EQ(list->accessibilityFocusedUIElement(), cellOf("pencil"));
}

TEST_F(Grid, ASearchsResultsFadeInAndShiftSlowsTheFade)
{
    // The fade is looked for on the enclosing scroll view's layer, so the list moves into a scroll
    // view that has a layer, in a window on screen.
    auto scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 400, 351));
    list->removeFromSuperview();
    window->contentView()->addSubview(scroll);
    scroll->addSubview(list);
    scroll->adoptBackingLayer();
    window->orderFront();
    ASSERT_TRUE(window->isVisible());
    struct Case {
        const char* name;
        std::string text;
        uint64_t modifiers;
        std::optional<double> duration;
    };
    // Shift alone makes the fade four times as long, 0.18 * 4 = 0.72. With Option held as well it
    // is back to 0.18, so testing just the Shift bit would be wrong.
    const Case cases[] = {
        {"a search", "star", 0, 0.18},
        {"with Shift alone", "pencil", platform::appkit::kEventModifierFlagShift, 0.72},
        {"with Shift and Option", "tv", platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagOption, 0.18},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Clearing first makes sure that the fade found below comes from this case's search. The
        // modifiers have to be set before the search too, since the duration is settled while the
        // items are being replaced.
        scroll->layer()->removeAllAnimations();
        ModifierFlagMonitor::shared().modifiersPressed.set(each.modifiers);
        search(each.text);
        auto fade = scroll->layer()->animationForKey("TNQXSymbolBrowserResults");
        ASSERT_NE(fade, nullptr);
        EXPECT_DOUBLE_EQ(fade->duration(), *each.duration);
    }
    scroll->layer()->removeAllAnimations();
    // The rows are the same as before and only this flag differs, so it alone decides that no fade
    // is added.
    browser->setRowItemsChangedBySearch(false);
    list->setItems(itemsOf(*browser));
    EXPECT_EQ(scroll->layer()->animationForKey("TNQXSymbolBrowserResults"), nullptr) << "not from a search: no fade";
}

// Doesn't use the Grid fixture, whose constructor always sets a browser. Without one the rows, the
// focus and type select must give empty answers instead of reading a missing model.
TEST(GridWithoutBrowser, TheTableIsEmpty)
{
    platform::testing::World world;
    auto list = std::make_shared<TNQXSymbolBrowserListView>(CGRectMake(0, 0, 400, 351));
    EXPECT_TRUE(list->gridRows().empty());
    EXPECT_EQ(list->focusedCell(), nullptr);
    EXPECT_FALSE(list->typeSelect("s"));
    EXPECT_TRUE(list->animatesItemChanges() == false && list->recyclesRowViews());
}

TEST_F(Grid, TheRowAndIconViewsHandHitTestsToTheTable)
{
    auto row = std::make_shared<TNQXSymbolBrowserRowView>(CGRectMake(0, 0, 400, 62));
    auto host = std::make_shared<TNQXSymbolBrowserIconHostView>(CGRectMake(0, 0, 80, 62));
    row->addSubview(host);
    EXPECT_FALSE(row->isAccessibilityElement());
    EXPECT_TRUE(row->accessibilityChildren()->empty());
    EXPECT_TRUE(host->isAccessibilityElement());
    // A point that hits nothing shows the fallback: null while the row stands alone, the list's
    // own object once it is inside a list.
    const CGPoint nowhere = CGPointMake(-1000, -1000);
    EXPECT_EQ(row->accessibilityHitTest(nowhere), nullptr) << "outside a grid list: the base row's answer";
    list->addSubview(row);
    EXPECT_EQ(row->accessibilityHitTest(nowhere), list->accessibilityObjectPointer()) << "over no row: the list";
    EXPECT_EQ(host->accessibilityHitTest(nowhere), list->accessibilityObjectPointer());
}

TEST_F(Grid, HitTestsFindTheCellTheRowOverItsGapsAndTheListElsewhere)
{
    // A list of two rows from the start, so that all of it lies inside the window: the header and the star's row.
    list->removeFromSuperview();
    browser->setSearchText("star");
    // Replaces the fixture's list, with the search already set, so this list never holds the
    // longer unfiltered rows.
    list = std::make_shared<TNQXSymbolBrowserListView>(CGRectMake(0, 0, 400, 351));
    list->vlHelper().setBaseModel(browser);
    window->contentView()->addSubview(list);
    list->setItems(itemsOf(*browser));
    const auto& rows = list->gridRows();
    ASSERT_EQ(rows.size(), 2u);
    const auto& shortRow = rows[1];
    const CGRect rowRect = list->rowScreenRect(shortRow->rowKey());
    // With an empty rectangle the probes below would all fall on one x and could not tell a cell
    // from a gap.
    ASSERT_FALSE(CGRectIsEmpty(rowRect));
    ASSERT_EQ(list->visibleGridRows().size(), 2u);
    // Columns share the width equally. In a row 400 wide a fifth is 80: the first probe is 40 in,
    // the middle of column 0, and the second is 280 in, the middle of column 3, where this row has
    // no icon.
    const double fifth = rowRect.size.width / 5;
    const double y = CGRectGetMidY(rowRect);
    EXPECT_EQ(list->accessibilityHitTest(CGPointMake(rowRect.origin.x + fifth / 2, y)), shortRow->cells[0]);
    EXPECT_EQ(list->accessibilityHitTest(CGPointMake(rowRect.origin.x + 3.5 * fifth, y)), shortRow) << "over the gap after the icon";
    const CGRect header = list->rowScreenRect(rows[0]->rowKey());
    EXPECT_EQ(list->accessibilityHitTest(CGPointMake(rowRect.origin.x + 3.5 * fifth, CGRectGetMidY(header))), rows[0]->cells[0])
        << "a header's one cell spans its row";
    EXPECT_EQ(list->accessibilityHitTest(CGPointMake(CGRectGetMidX(rowRect), CGRectGetMinY(rowRect) - 100)), list->accessibilityObjectPointer())
        << "away from the rows";
}
