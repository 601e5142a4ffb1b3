// platform::appkit::TableView: its rows and their heights.
#include "platform/AppKit/TableView.h"

#include <algorithm>

namespace platform::appkit {

TableView::TableView(CGRect frame) : View(frame)
{
    setFlipped(true);
}

std::shared_ptr<View> TableView::rowViewAtRow(int row) const
{
    // The sign is tested before the cast below, where a negative row would turn into a huge index.
    if (row < 0 || row >= numberOfRows())
        return nullptr;
    return m_rowViews[size_t(row)];
}

int TableView::rowForView(const View& view) const
{
    for (size_t row = 0; row < m_rowViews.size(); ++row) {
        if (m_rowViews[row].get() == &view)
            return int(row);
    }
    return -1;
}

void TableView::setRowViews(std::vector<std::shared_ptr<View>> rows)
{
    // Null entries go first, because tile() dereferences each row unchecked. The rest close up:
    // {a, null, b} makes b row 1.
    std::erase(rows, nullptr);
    m_rowViews = rows;
    setSubviews(rows);
    tile();
}

double TableView::heightOfRow(int row)
{
    // The locked pointer keeps the weakly held delegate alive until it has answered.
    if (auto sizes = delegate()) {
        if (auto height = sizes->tableViewHeightOfRow(*this, row); height && *height > 0)
            return *height;
    }
    return m_rowHeight;
}

void TableView::tile()
{
    const double width = frame().size.width;
    double y = 0;
    // Laying out a row may make the rows change: keep those being laid out.
    const auto rows = m_rowViews;
    for (size_t row = 0; row < rows.size(); ++row) {
        const double height = heightOfRow(int(row));
        rows[row]->setFrame(CGRectMake(0, y, width, height));
        // Heights of 17, 30 and 17 put the rows at 0, 17 and 47 and make the table 64 high.
        y += height;
    }
    setFrameSize(CGSizeMake(width, y));
}

} // namespace platform::appkit
