// QXNewListView: a list of the models a filter shows, a row each, made from the info each model's "viewMarkupKey"
// names and stacked from the top.
#pragma once

// Main queue only. updateList() asks the filter for what it shows, keeps the
// row of a model it showed before, makes a row for each new one from the
// info the model names (its "viewMarkupKey", read by key-value coding),
// bound to that model, and lets the rows of the others go. Rows stand top
// to bottom at the list's width, each as high as its model's "itemHeight",
// or, where that is missing or negative, its info's "qxDefaultItemHeight",
// else "qxIntrinsicHeight", else kDefaultRowHeight. Every row is placed;
// nothing is virtualised. Frames go through QXHelper::applyFrame, the
// subviews through setListSubviews() and the list's own size through
// setListFrameSize(), so a subclass can act at each. A model whose info is
// missing or cannot be built gets no row.
//
// The list is a leaf of the markup: its rows are bound to their own models,
// not to the list's.
//
//     auto list = std::make_shared<QXNewListView>(CGRectMake(0, 0, 320, 0));
//     list->setListFilter(filter);
//     list->updateList();   // rows made, placed, and the list as high as they are

#include <memory>
#include <string>
#include <vector>

#include "QXDrawView.h"

class QXInfoElement;
class QXModelBase;
class QXModelFilter;

class QXNewListView : public QXDrawView {
public:
    static constexpr double kDefaultRowHeight = 28;

    struct Row {
        std::shared_ptr<QXModelBase> model;
        std::shared_ptr<QXInfoElement> element;
        std::shared_ptr<QXView> view;
        double height = 0;
    };

    explicit QXNewListView(CGRect frame = CGRectZero);
    ~QXNewListView() override;
    std::string className() const override { return "QXNewListView"; }
    // Under "QXNewListView", for the markup.
    static void registerInfoClass();

    const std::shared_ptr<QXModelFilter>& listFilter() const { return m_filter; }
    void setListFilter(std::shared_ptr<QXModelFilter> filter) { m_filter = std::move(filter); }

    // Rows brought in line with the filter, placed, and the list sized to them.
    void updateList();
    const std::vector<Row>& rows() const { return m_rows; }
    // The rows' heights together, as of the last update.
    double totalHeight() const { return m_totalHeight; }
    // The row element showing `model`, or none.
    const Row* rowForModel(const QXModelBase& model) const;

    // The part of the list its scroll view shows changed; the list keeps it.
    virtual void visibleRectChanged(CGRect rect) { m_reportedVisibleRect = rect; }
    CGRect reportedVisibleRect() const { return m_reportedVisibleRect; }

    bool vlIsLeaf() const override { return true; }
    std::vector<std::shared_ptr<QXView>> vlChildren() const override { return {}; }

    // The subviews the update sets: the rows, in order.
    virtual void setListSubviews(const std::vector<std::shared_ptr<platform::appkit::View>>& views) { setSubviews(views); }
    // The list's size after an update: its width, the rows' total height.
    virtual void setListFrameSize(CGSize size) { setFrameSize(size); }

    // A resize places the rows again at the new width.
    void viewFrameDidChange(CGRect oldFrame) override;

private:
    static double rowHeight(const QXModelBase& model, const QXInfo& info);
    void placeRows();

    std::shared_ptr<QXModelFilter> m_filter;
    std::vector<Row> m_rows;
    double m_totalHeight = 0;
    CGRect m_reportedVisibleRect = CGRectZero;
    bool m_placing = false;
};
