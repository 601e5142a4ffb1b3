// MenuWindowTests: an open menu shows its rows in a visible window of its own, as rows of a table sized by its
// delegate; an item's view enters that window and leaves it at the close; a submenu opens beside its row; the
// table names the item of each row unless its private member is missing.
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuGeometry.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/TableView.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::appkit;

namespace {

// Hears the windows it enters and leaves.
class RowView : public View {
public:
    explicit RowView(CGRect frame) : View(frame) { }
    // Reads the window after the move has happened, so entering logs the new window's class name
    // and leaving logs "none"; the entries keep the order of the moves.
    void viewDidMoveToWindow() override { windows.push_back(window() ? window()->className() : "none"); }
    std::vector<std::string> windows;
};

// Answers heights by row index from a fixed list and gives none for a row past its end, so one
// short list can try given, zero, negative and absent heights on a table.
class FixedHeights : public TableViewDelegate {
public:
    explicit FixedHeights(std::vector<double> heights) : m_heights(std::move(heights)) { }
    std::optional<double> tableViewHeightOfRow(TableView&, int row) override
    {
        // The cast turns a negative row into a very large index, so this one comparison turns away
        // both ends; with three heights, row 3 gets no answer instead of a read past the vector.
        if (size_t(row) >= m_heights.size())
            return std::nullopt;
        return m_heights[size_t(row)];
    }

private:
    std::vector<double> m_heights;
};

// "Output": Speakers (a view 260 × 30), a separator, Hidden (hidden), Devices ▸ (Headphones).
struct Fixture {
    // The members below are already built when this body runs, so the session is created on a menu
    // that is still empty; the items only have to be in place before a test calls open().
    Fixture()
    {
        // Text is 7 wide per character and 16 high whatever the font, so widths can be worked out
        // by hand: "Devices" has 7 characters and measures 49.
        TextField::setMeasurer([](std::string_view text, const platform::graphics::Font&) {
            return CGSizeMake(7.0 * double(text.size()), 16);
        });
        auto speakers = MenuItemObject::create("Speakers");
        speakers->setView(row);
        output->addItem(speakers);
        output->addItem(MenuItemObject::separatorItem());
        // Hidden keeps its place in the menu though it gets no row, so the two numberings part
        // here: Devices is item 3 of the menu but row 2 of the table.
        auto hidden = MenuItemObject::create("Hidden");
        hidden->setHidden(true);
        output->addItem(hidden);
        auto devices = MenuItemObject::create("Devices");
        devices->setSubmenu(inner);
        output->addItem(devices);
        inner->addItem(MenuItemObject::create("Headphones"));
    }
    // The measurer is set on the class and not on one field, so it would outlive the fixture and
    // reach later tests if it were left in place.
    ~Fixture() { TextField::setMeasurer(nullptr); }

    // Declared first, so it is built before the view, the menus and the session and destroyed
    // after them.
    platform::testing::World world;
    std::shared_ptr<RowView> row = std::make_shared<RowView>(CGRectMake(0, 0, 260, 30));
    std::shared_ptr<Menu> output = Menu::create("Output");
    std::shared_ptr<Menu> inner = Menu::create("Devices");
    std::shared_ptr<MenuTrackingSession> session = MenuTrackingSession::create(output);
};

} // namespace

TEST(MenuWindow, AnOpenMenusRowsAreATablesRowsInAVisibleWindowOfItsOwn)
{
    Fixture f;
    f.session->open();
    ASSERT_TRUE(f.output->menuImpl());
    // Kept in a local because menuImpl() is null after the close, while the window is still asked
    // then whether it is visible.
    auto window = f.output->menuImpl()->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->level(), kPopUpMenuWindowLevel);
    EXPECT_EQ(f.row->window(), window) << "the item's view is the row";
    EXPECT_EQ(f.row->windows, (std::vector<std::string> {"NSMenuWindowManagerWindow"}));

    const auto& table = window->table();
    ASSERT_EQ(table->numberOfRows(), 3) << "the hidden item has no row";
    EXPECT_EQ(f.row->superview(), table);
    // Devices has no view to give its height, so the expected value is computed from the menu and
    // the item; the index 3 counts the hidden item.
    const double rowHeight = menuRowHeight(*f.output, *f.output->itemAtIndex(3));
    struct Row {
        const char* item;
        double height;
    };
    const Row rows[] = {{"Speakers", 30}, {"", kMenuSeparatorHeight}, {"Devices", rowHeight}};
    // Sums the heights so far: the rows start at 0, 30 and 30 + kMenuSeparatorHeight, and the
    // final sum is used again below for the window's height.
    double top = 0;
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        auto item = table->menuItemForTableViewRow(index);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title(), rows[index].item);
        EXPECT_EQ(table->heightOfRow(index), rows[index].height);
        const CGRect frame = table->rowViewAtRow(index)->frame();
        EXPECT_EQ(frame.origin.y, top) << "from the top, one below the other";
        EXPECT_EQ(frame.size.width, 260) << "the widest row's width";
        top += rows[index].height;
    }
    EXPECT_EQ(table->menuItemForTableViewRow(3), nullptr);
    // The margin counts twice in the height but not in the width, which is exactly the 260 of the
    // widest row.
    EXPECT_EQ(window->frame().size.height, top + 2 * kMenuVerticalMargin);
    EXPECT_EQ(window->frame().size.width, 260);

    // This switch is on the class, so it acts on every table until it is set back. The checks in
    // between are EXPECTs, which go on after a failure, so the reset is still reached.
    MenuTableView::setMenuItemForTableViewRowMissing(true);
    EXPECT_FALSE(MenuTableView::respondsToMenuItemForTableViewRow());
    EXPECT_EQ(table->menuItemForTableViewRow(0), nullptr);
    MenuTableView::setMenuItemForTableViewRowMissing(false);

    f.session->cancel();
    EXPECT_EQ(f.row->window(), nullptr);
    EXPECT_EQ(f.row->superview(), nullptr) << "given back at the close";
    EXPECT_EQ(f.row->windows, (std::vector<std::string> {"NSMenuWindowManagerWindow", "none"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.output->menuImpl(), nullptr);
}

TEST(MenuWindow, ASubmenuOpensBesideItsRowAndAPlainRowIsAsWideAsItsTitleAndColumns)
{
    Fixture f;
    // At 260 the view would decide the window's width; at 40, and with a minimum of 50, both stay
    // below the plain row, whose width can then be read from the window.
    f.row->setFrameSize(CGSizeMake(40, 30));
    f.output->setMinimumWidth(50);
    f.session->open();
    auto outer = f.output->menuImpl()->window();
    ASSERT_TRUE(outer);
    const auto devices = f.output->itemAtIndex(3);
    // Works out as 25 + 49 + 10 + 75 = 159, where 49 is the measured title.
    EXPECT_EQ(MenuWindow::plainRowWidth(*f.output, *devices), 25 + 7 * 7 + 10 + 75) << "a submenu's row has the key column";
    EXPECT_EQ(outer->frame().size.width, 25 + 7 * 7 + 10 + 75) << "the plain row is the widest";

    // The submenu is open when this returns: no virtual time is run before its window is asked
    // for.
    f.session->pointAt(devices);
    ASSERT_TRUE(f.inner->menuImpl());
    auto beside = f.inner->menuImpl()->window();
    ASSERT_TRUE(beside);
    const auto row = outer->screenFrameOfItem(*devices);
    ASSERT_TRUE(row);
    // The submenu's left edge lies exactly on the outer window's right edge, with neither gap nor
    // overlap.
    EXPECT_EQ(beside->frame().origin.x, CGRectGetMaxX(outer->frame()));
    const auto first = beside->screenFrameOfItem(*f.inner->itemAtIndex(0));
    ASSERT_TRUE(first);
    // Screen y grows upwards, so the largest y is a row's top edge. The rows are compared and not
    // the windows, whose heights include margins.
    EXPECT_EQ(CGRectGetMaxY(*first), CGRectGetMaxY(*row)) << "its first row level with its item's row";
    f.session->cancel();
    EXPECT_FALSE(beside->isVisible());
}

TEST(TableView, RowsTakeTheDelegatesPositiveHeightsElseTheTablesOwn)
{
    platform::testing::World world;
    // Starts with no height at all; listing the row views is what makes the table as tall as its
    // rows.
    auto table = std::make_shared<TableView>(CGRectMake(0, 0, 120, 0));
    std::vector<std::shared_ptr<View>> rows;
    for (int index = 0; index < 4; ++index)
        rows.push_back(View::create());
    table->setRowViews(rows);
    EXPECT_EQ(table->frame().size.height, 4 * TableView::kDefaultRowHeight) << "no delegate";

    // Three heights for four rows: 30 is taken, 0 and -4 are not positive, and row 3 gets no
    // answer, so the last three rows fall back to the default.
    auto heights = std::make_shared<FixedHeights>(std::vector<double> {30, 0, -4});
    table->setDelegate(heights);
    table->tile();
    const double expected[] = {30, TableView::kDefaultRowHeight, TableView::kDefaultRowHeight, TableView::kDefaultRowHeight};
    double top = 0;
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(table->heightOfRow(index), expected[index]);
        EXPECT_TRUE(CGRectEqualToRect(rows[size_t(index)]->frame(), CGRectMake(0, top, 120, expected[index])));
        top += expected[index];
    }
    EXPECT_EQ(table->rowForView(*rows[2]), 2);
    // The new list replaces the old one instead of adding to it: rows[3] stays as the only row.
    table->setRowViews({rows[3]});
    EXPECT_EQ(rows[0]->superview(), nullptr) << "a row no longer listed leaves";
    EXPECT_EQ(table->numberOfRows(), 1);
}

TEST(MenuWindow, APlainRowDrawsItsItemsImageBeforeItsTitleATemplateInTheTextsColour)
{
    platform::testing::World world;
    // Both images hold the same red pixels and differ only in the template mark, so a difference
    // between their rows comes from that mark.
    const auto redSquare = [](bool isTemplate) {
        auto image = platform::graphics::Image::drawn(CGSizeMake(12, 12), false, [](platform::graphics::DrawingContext& context, CGRect rect) {
            context.setFillColor(platform::graphics::Color::sRGB(1, 0, 0, 1));
            context.beginPath();
            context.addRect(rect);
            context.fillPath();
            return true;
        }).value();
        image.setTemplate(isTemplate);
        return image;
    };
    auto menu = Menu::create("Presets");
    struct Case {
        const char* title;
        std::optional<platform::graphics::Image> image;
    };
    const Case cases[] = {{"Plain", redSquare(false)}, {"Template", redSquare(true)}, {"None", std::nullopt}};
    for (const Case& made : cases) {
        // The title is left empty so that the image is all a row can draw; the case's own title
        // only labels the trace.
        auto item = MenuItemObject::create("");
        item->setImage(made.image);
        menu->addItem(item);
    }
    auto session = MenuTrackingSession::create(menu);
    session->open();
    ASSERT_TRUE(menu->menuImpl());
    const auto& table = menu->menuImpl()->window()->table();
    ASSERT_EQ(table->numberOfRows(), 3);
    // The reddest pixel of each row, and how many pixels are drawn at all (the titles are empty).
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(cases[index].title);
        auto row = table->rowViewAtRow(index);
        ASSERT_TRUE(row);
        auto picture = row->cacheDisplayInRect(row->bounds(), 1);
        ASSERT_TRUE(picture);
        int drawn = 0;
        int red = 0;
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x) {
                const auto pixel = picture->pixel(x, y);
                // Each comparison adds 0 or 1. An opaque pure red pixel counts in both sums, an
                // opaque dark one only in drawn, and a faint edge pixel in neither.
                drawn += pixel.alpha > 128;
                red += pixel.alpha > 128 && pixel.red > 200 && pixel.green < 60;
            }
        // The row without an image is the baseline: it must draw nothing, or the counts of the
        // other two would not measure the image alone.
        if (!cases[index].image) {
            EXPECT_EQ(drawn, 0);
            continue;
        }
        EXPECT_GE(drawn, 12 * 12);
        if (cases[index].image->isTemplate())
            EXPECT_EQ(red, 0) << "tinted as the title";
        else
            EXPECT_GE(red, 12 * 12);
    }
    session->cancel();
}
