/*
 * Turns the models a filter matches into rows stacked from the top, each a view built from markup
 * and bound to its model. updateList() moves surviving rows out of m_rows, builds the new ones,
 * discards what is left, then hands over the subviews, places the rows and sets the list's height,
 * in that order. A width change comes back through viewFrameDidChange() and only places the rows
 * again.
 */
#include "QXNewListView.h"

#include <algorithm>

#include "QXElement.h"
#include "QXInfo.h"
#include "QXInfoElement.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"
#include "QXModelFilter.h"

using platform::appkit::View;

QXNewListView::QXNewListView(CGRect frame)
    : QXDrawView(frame)
{
}

QXNewListView::~QXNewListView()
{
    for (auto& row : m_rows)
        row.element->discardView();
}

void QXNewListView::registerInfoClass()
{
    QXRegisterInfoClass("QXNewListView", [] { return std::make_shared<QXNewListView>(); });
}

double QXNewListView::rowHeight(const QXModelBase& model, const QXInfo& info)
{
    // A height of 0 counts as given; only a missing, non-numeric or negative one falls through to
    // the info.
    if (const auto height = QXValueForKeyPath(model, "itemHeight")) {
        if (const auto number = height->doubleValue(); number && *number >= 0)
            return *number;
    }
    if (info.hasKey("qxDefaultItemHeight"))
        return info.floatForKey("qxDefaultItemHeight", kDefaultRowHeight);
    return info.floatForKey("qxIntrinsicHeight", kDefaultRowHeight);
}

const QXNewListView::Row* QXNewListView::rowForModel(const QXModelBase& model) const
{
    // Matches by object identity. The returned pointer reaches into m_rows, so it holds only until
    // the next updateList().
    for (const auto& row : m_rows)
        if (row.model.get() == &model)
            return &row;
    return nullptr;
}

void QXNewListView::updateList()
{
    std::vector<Row> rows;
    if (m_filter) {
        for (const auto& model : m_filter->matchingModels()) {
            auto kept = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) { return row.model == model; });
            if (kept != m_rows.end()) {
                // The row moves over whole, so its element, view and height carry on. Erasing it
                // leaves in m_rows just the rows to discard.
                rows.push_back(std::move(*kept));
                m_rows.erase(kept);
                continue;
            }
            const auto key = QXValueForKeyPath(*model, "viewMarkupKey");
            const auto name = key ? key->string() : nullptr;
            auto info = name ? QXInfo::infoForKey(*name) : nullptr;
            if (!info)
                continue;
            auto element = std::make_shared<QXInfoElement>(info, model);
            auto made = element->ensureView();
            auto view = made ? std::dynamic_pointer_cast<QXView>(made.value()) : nullptr;
            if (!view)
                continue;
            rows.push_back({model, std::move(element), std::move(view), rowHeight(*model, *info)});
        }
    }
    for (auto& gone : m_rows)
        gone.element->discardView();
    m_rows = std::move(rows);

    std::vector<std::shared_ptr<View>> views;
    views.reserve(m_rows.size());
    m_totalHeight = 0;
    for (const auto& row : m_rows) {
        views.push_back(row.view);
        m_totalHeight += row.height;
    }
    setListSubviews(views);
    placeRows();
    setListFrameSize(CGSizeMake(frame().size.width, m_totalHeight));
}

void QXNewListView::placeRows()
{
    // Stops a placement from starting inside another, should applying a row's frame lead back
    // here.
    if (m_placing)
        return;
    m_placing = true;
    const double width = bounds().size.width;
    double y = 0;
    for (const auto& row : m_rows) {
        // Flipped: the first row at the top.
        QXHelper::applyFrame(CGRectMake(0, y, width, row.height), *row.view, false);
        y += row.height;
    }
    m_placing = false;
}

void QXNewListView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    // Rows hang from the top, so a change of height alone moves none.
    if (oldFrame.size.width != frame().size.width)
        placeRows();
}
