// QXScrollView: the runtime's scroll view, which tells its document view the part of it shown whenever that changes.
#pragma once

// Main queue only. Every change of the clip view's bounds (a wheel scroll, a
// scroll to a point, a resize) reaches the document view's
// vlVisibleRectChanged() with the visible part in the document's own
// coordinates, when its class implements it (QXViewLookups.h).
//
//     auto scroll = QXScrollView::create(CGRectMake(0, 0, 300, 400));
//     scroll->setDocumentView(list);   // list->vlVisibleRectChanged(...) on every scroll

#include <memory>

#include "platform/AppKit/ScrollView.h"
#include "platform/Observation/NotificationCenter.h"

class QXScrollView : public platform::appkit::ScrollView {
public:
    static std::shared_ptr<QXScrollView> create(CGRect frame = CGRectZero);
    explicit QXScrollView(CGRect frame);
    std::string className() const override { return "QXScrollView"; }

    // Sends the document view the part of it shown now.
    void noteDocumentVisibleRectChanged();

private:
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_boundsObserver;
};
