// platform::appkit::TableView: rows of views stacked from the top, each as high as the table's delegate answers.
#pragma once

// The table is flipped: row 0 lies at the top. Its rows are views it is
// given, laid out the table's width by tile(); a row is as high as the
// delegate's tableViewHeightOfRow answer when that is positive, else the
// table's rowHeight. The delegate is held weakly. Main thread.
//
//     auto table = std::make_shared<TableView>(CGRectMake(0, 0, 200, 0));
//     table->setDelegate(sizes);
//     table->setRowViews({first, second});   // tiled at once

#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/View.h"

namespace platform::appkit {

class TableView;

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // "tableView:heightOfRow:"; none where the delegate does not answer it.
    virtual std::optional<double> tableViewHeightOfRow(TableView& table, int row) = 0;
};

class TableView : public View {
public:
    static constexpr double kDefaultRowHeight = 17;

    explicit TableView(CGRect frame);
    std::string className() const override { return "NSTableView"; }

    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate) { m_delegate = std::move(delegate); }
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }

    int numberOfRows() const { return int(m_rowViews.size()); }
    // None outside the rows.
    std::shared_ptr<View> rowViewAtRow(int row) const;
    // -1 for a view that is no row.
    int rowForView(const View& view) const;
    // The rows, top to bottom: the views before leave, these become the subviews; then tile().
    void setRowViews(std::vector<std::shared_ptr<View>> rows);
    // The height of `row` as tile() lays it out.
    double heightOfRow(int row);
    // Lays the rows out top to bottom, the table's width, and makes the table as high as they are.
    void tile();

private:
    std::weak_ptr<TableViewDelegate> m_delegate;
    double m_rowHeight = kDefaultRowHeight;
    std::vector<std::shared_ptr<View>> m_rowViews;
};

} // namespace platform::appkit
