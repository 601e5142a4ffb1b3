// platform::appkit::MenuWindow and MenuTableView: an open menu's rows, their heights, the window's size and place.
#include "platform/AppKit/MenuWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/DynamicColor.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuGeometry.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/StringDrawing.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/TextField.h"

namespace platform::appkit {
namespace {

// One switch for the whole process, made on first use and starting as false, so that every
// MenuTableView answers the same way.
std::atomic<bool>& itemForRowMissing()
{
    static std::atomic<bool> missing = false;
    return missing;
}

// The row of an item without a view: its title, where the platform draws it.
class PlainMenuRow : public View {
public:
    // What the row draws is taken from the menu and the item here, and drawRect never goes back to
    // them: a title changed while the menu is open does not reach this row. The frame starts at
    // zero, since the layout is worked out from bounds() at each draw.
    PlainMenuRow(const Menu& menu, const MenuItemObject& item)
        : View(CGRectZero), m_title(item.title()), m_attributedTitle(item.attributedTitle()), m_image(item.image()), m_font(menuFont(menu)),
          m_separator(item.isSeparatorItem()), m_stateWidth(menu.showsStateColumn() ? 25 : 15)
    {
    }

    void drawRect(graphics::DrawingContext& context, CGRect) const override
    {
        // The colour is resolved at each draw, so the row follows the look it is shown in at that
        // moment; without an effective appearance, the colour's own default resolution serves.
        const auto appearance = effectiveAppearance();
        const auto label = SystemColors::labelColor();
        const graphics::Color color = appearance ? label.resolvedFor(*appearance) : label.resolved();
        const CGRect box = bounds();
        if (m_separator) {
            context.setFillColor(color.withAlpha(0.15));
            context.beginPath();
            // A line one point high, 10 points in from both ends and floored to a whole point: in
            // a row 200 wide and 11 high it runs from x 10 to 190 at y 5.
            context.addRect(CGRectMake(10, std::floor(box.size.height / 2), box.size.width - 20, 1));
            context.fillPath();
            return;
        }
        // x is the running left edge: it starts after the state column, and an image drawn ahead
        // of the text pushes it right by its width.
        CGFloat x = m_stateWidth;
        if (m_attributedTitle) {
            // An attributed title in place of the plain one: its image (a template takes the text's colour), then its text.
            if (const auto& image = m_attributedTitle->image) {
                const CGSize size = image->size();
                // Centred in height and floored, so the image starts on a whole point: an image 16
                // high in a row 19 high is drawn at y 1, not 1.5.
                image->draw(context, CGRectMake(x, std::floor((box.size.height - size.height) / 2), size.width, size.height),
                    graphics::CompositeOperation::SourceOver, 1, image->isTemplate() ? std::optional<graphics::Color>(color) : std::nullopt);
                x += size.width;
            }
            drawString(context, m_attributedTitle->text, {m_attributedTitle->attributes.font, color, 0, 0.5, kLineBreakByTruncatingTail},
                CGRectMake(x, 0, std::max<CGFloat>(box.size.width - x - 10, 0), box.size.height));
            return;
        }
        if (m_image) {
            // The item's image ahead of its title, 5 apart, as the row was measured.
            const CGSize size = m_image->size();
            m_image->draw(context, CGRectMake(x, std::floor((box.size.height - size.height) / 2), size.width, size.height),
                graphics::CompositeOperation::SourceOver, 1, m_image->isTemplate() ? std::optional<graphics::Color>(color) : std::nullopt);
            x += size.width + 5;
        }
        // The text gets what is left before the 10-point right margin: in a row 200 wide with x at
        // 25, that is 165. A row too narrow for any text gives 0 rather than a negative width, and
        // a title too long is truncated at its tail.
        drawString(context, m_title, {m_font, color, 0, 0.5, kLineBreakByTruncatingTail},
            CGRectMake(x, 0, std::max<CGFloat>(box.size.width - x - 10, 0), box.size.height));
    }

private:
    std::string m_title;
    std::optional<MenuItemAttributedTitle> m_attributedTitle;
    std::optional<graphics::Image> m_image;
    graphics::Font m_font;
    bool m_separator;
    CGFloat m_stateWidth;
};

// The menu's own material behind its rows, light or dark as the menu's look.
class MenuBackground : public View {
public:
    explicit MenuBackground(CGRect frame) : View(frame) { }

    void drawRect(graphics::DrawingContext& context, CGRect) const override
    {
        // Built at the first draw, shared by all backgrounds and never destroyed, so no draw late
        // in the process can find it gone.
        static const auto& material = *new DynamicColor(DynamicColor::Looks {graphics::Color::sRGB(0.96, 0.96, 0.96, 1),
            graphics::Color::sRGB(0.17, 0.17, 0.18, 1), graphics::Color::sRGB(1, 1, 1, 1), graphics::Color::sRGB(0, 0, 0, 1)});
        const auto appearance = effectiveAppearance();
        context.setFillColor(appearance ? material.resolvedFor(*appearance) : material.resolved());
        context.beginPath();
        context.addRoundedRect(bounds(), 6);
        context.fillPath();
    }
};

} // namespace

// The table's delegate: a row is as high as the menu's geometry says, or as its item's view.
class MenuWindow::RowSizes : public TableViewDelegate {
public:
    explicit RowSizes(std::weak_ptr<Menu> menu) : m_menu(std::move(menu)) { }

    // Answers none for a table of another kind, a menu that is gone, a row outside the list or an
    // item that is gone. The sign of `row` is tested before the cast, as a negative row would turn
    // into a huge index.
    std::optional<double> tableViewHeightOfRow(TableView& table, int row) override
    {
        auto* rows = dynamic_cast<MenuTableView*>(&table);
        auto menu = m_menu.lock();
        if (!rows || !menu || row < 0 || size_t(row) >= rows->m_items.size())
            return std::nullopt;
        auto item = rows->m_items[size_t(row)].lock();
        if (!item)
            return std::nullopt;
        // A view's own height wins over the menu's geometry, and it is read at each call, so a
        // view that has changed size is measured anew at the next layout.
        if (const auto& view = item->view())
            return view->frame().size.height;
        return menuRowHeight(*menu, *item);
    }

private:
    // Weak, so that an open window does not keep its menu alive.
    std::weak_ptr<Menu> m_menu;
};

// The items are held weakly too, so a row inside the range still answers null once its item is
// gone.
std::shared_ptr<MenuItemObject> MenuTableView::menuItemForTableViewRow(int row) const
{
    if (!respondsToMenuItemForTableViewRow() || row < 0 || size_t(row) >= m_items.size())
        return nullptr;
    return m_items[size_t(row)].lock();
}

bool MenuTableView::respondsToMenuItemForTableViewRow()
{
    return !itemForRowMissing().load();
}

// Takes effect at once for tables already open. Only the lookup by row is switched: RowSizes and
// screenFrameOfItem read m_items directly and go on working.
void MenuTableView::setMenuItemForTableViewRowMissing(bool missing)
{
    itemForRowMissing() = missing;
}

// Example without a state column: a title measuring 40.3 counts as 41, so the row is 15 + 41 + 10
// + 5 = 71 wide, or 141 with a submenu or a key. The 25 and 15 must stay equal to PlainMenuRow's
// m_stateWidth, or the text would start elsewhere than measured.
double MenuWindow::plainRowWidth(const Menu& menu, const MenuItemObject& item)
{
    double title = std::ceil(TextField::measure(item.title(), menuFont(menu)).width);
    if (const auto& attributed = item.attributedTitle()) {
        // An attributed title replaces the plain one's width instead of adding to it, and is
        // measured in its own font.
        title = std::ceil(TextField::measure(attributed->text, attributed->attributes.font).width);
        if (attributed->image)
            title += attributed->image->size().width;
    }
    if (item.image())
        title += item.image()->size().width + 5;
    const bool trailing = item.hasSubmenu() || !item.keyEquivalent().empty();
    return std::ceil((menu.showsStateColumn() ? 25 : 15) + title + 10 + (trailing ? 75 : 5));
}

MenuWindow::MenuWindow(Key key, CGRect contentRect) : Window(key, contentRect, kWindowStyleMaskBorderless) { }

std::shared_ptr<MenuWindow> MenuWindow::show(const std::shared_ptr<Menu>& menu, CGPoint topLeft)
{
    double width = menu->minimumWidth();
    // This loop and the one that makes the rows must skip the same items, or the width would be
    // that of rows which are not shown.
    for (const auto& item : menu->items()) {
        if (item->isHidden())
            continue;
        width = std::max(width, item->view() ? double(item->view()->frame().size.width) : plainRowWidth(*menu, *item));
    }
    width = std::ceil(width);
    // Only the two margins high for now, with a table of height 0 inside; tile() gives both their
    // real height once the rows exist.
    auto window = Window::create<MenuWindow>(CGRectMake(topLeft.x, topLeft.y, width, 2 * kMenuVerticalMargin));
    window->m_menu = menu;
    window->setLevel(kPopUpMenuWindowLevel);
    window->setHasShadow(true);
    window->setAppearance(menu->appearance());
    window->m_sizes = std::make_shared<RowSizes>(menu);
    window->m_table = std::make_shared<MenuTableView>(CGRectMake(0, kMenuVerticalMargin, width, 0));
    window->m_table->setDelegate(window->m_sizes);
    // The background has rounded corners, so the window must not claim to fill its whole
    // rectangle.
    window->setOpaque(false);
    window->m_background = std::make_shared<MenuBackground>(window->contentView()->bounds());
    // Added before the table, so that it lies behind the rows.
    window->contentView()->addSubview(window->m_background);
    window->contentView()->addSubview(window->m_table);
    // Ordered in before the rows come, so that a row's view enters a window that is visible.
    window->orderFront();

    std::vector<std::shared_ptr<View>> rows;
    for (const auto& item : menu->items()) {
        if (item->isHidden())
            continue;
        // Both lists grow together, which keeps index i in m_items the item of row i. The items
        // must be in place before setRowViews, because RowSizes finds a row's height through
        // m_items.
        window->m_table->m_items.push_back(item);
        rows.push_back(item->view() ? item->view() : std::make_shared<PlainMenuRow>(*menu, *item));
    }
    window->m_table->setRowViews(std::move(rows));
    window->tile();
    // The first row starts at `topLeft`: the window's frame is kept by its top.
    const CGRect frame = window->frame();
    // tile() kept the top of the provisional frame, which lay two margins above `topLeft`, so the
    // origin is set anew here: with a top at 500 and a height of 110 it becomes 390.
    window->setFrameOrigin(CGPointMake(topLeft.x, topLeft.y - frame.size.height));
    return window;
}

// The width goes to the table first, then the table lays out its rows, and only then is its height
// known for the window. The width starts from the table's present one, so a later call can widen
// the window but not narrow it, while the height follows the rows both ways.
void MenuWindow::tile()
{
    if (!m_table)
        return;
    double width = m_table->frame().size.width;
    for (int row = 0; row < m_table->numberOfRows(); ++row) {
        if (m_table->rowViewAtRow(row))
            width = std::max(width, double(m_table->rowViewAtRow(row)->frame().size.width));
    }
    m_table->setFrameSize(CGSizeMake(width, m_table->frame().size.height));
    m_table->tile();
    const CGFloat height = m_table->frame().size.height + 2 * kMenuVerticalMargin;
    // With y upwards, a fixed top means a moving origin: a window from 390 to 500 that becomes 130
    // high gets its origin at 370.
    const CGRect before = frame();
    // The window grows or shrinks below its top.
    setFrame(CGRectMake(before.origin.x, CGRectGetMaxY(before) - height, width, height));
    // Set after the window's frame, so the margin below the table holds whatever the resize did to
    // it.
    m_table->setFrameOrigin(CGPointMake(0, kMenuVerticalMargin));
    if (m_background)
        m_background->setFrame(CGRectMake(0, 0, width, height));
}

std::optional<CGRect> MenuWindow::screenFrameOfItem(const MenuItemObject& item) const
{
    if (!m_table)
        return std::nullopt;
    for (size_t row = 0; row < m_table->m_items.size(); ++row) {
        // Items are matched by identity, not by title. An item that is gone locks to null, which
        // can never equal the address of `item`.
        if (m_table->m_items[row].lock().get() != &item)
            continue;
        auto view = m_table->rowViewAtRow(int(row));
        if (!view)
            return std::nullopt;
        // A null target view means window coordinates; adding the window's origin then gives the
        // screen. With the window at (100, 390), a row at (0, 20) is found at (100, 410).
        const CGRect inWindow = view->convertRectToView(view->bounds(), nullptr);
        const CGRect frame = this->frame();
        return CGRectMake(frame.origin.x + inWindow.origin.x, frame.origin.y + inWindow.origin.y, inWindow.size.width,
            inWindow.size.height);
    }
    return std::nullopt;
}

// The rows go first, so that an item's view is out of this window before it closes and is free to
// be a row the next time the menu opens. The emptied table stays, so screenFrameOfItem afterwards
// answers none.
void MenuWindow::dismiss()
{
    if (m_table) {
        m_table->setRowViews({});
        m_table->m_items.clear();
    }
    orderOut();
    close();
}

} // namespace platform::appkit
