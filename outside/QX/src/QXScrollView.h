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

// Scrolls a scroll view that is none of the runtime's by a wheel event on
// its behalf; today by the platform's own deltas, at once.
class QXScrollWheeler {
public:
    static void startWithEvent(const platform::appkit::Event& event, platform::appkit::ScrollView& view);
};

class QXScrollView : public platform::appkit::ScrollView {
public:
    static std::shared_ptr<QXScrollView> create(CGRect frame = CGRectZero);
    explicit QXScrollView(CGRect frame);
    std::string className() const override { return "QXScrollView"; }

    // Sends the document view the part of it shown now.
    void noteDocumentVisibleRectChanged();

    // The room the scroll bars take beside the content, as the markup sets
    // it ("qxScrollbarWidth"); none (-1) until set, the style's own then.
    CGFloat scrollbarWidth() const { return m_scrollbarWidth; }
    void setScrollbarWidth(CGFloat width) { m_scrollbarWidth = width; }
    // The platform's scrolling by the event, past any replacement of the
    // scroll views' wheel handling: for code that hands a wheel event straight
    // to this scroll view. A subclass may scroll otherwise.
    virtual void superScrollWheel(const platform::appkit::Event& event) { platformScrollWheel(event); }

protected:
    // For a subclass's own create(): puts the clip view in place and follows its bounds, as create() does.
    static void setUp(const std::shared_ptr<QXScrollView>& scroll);

private:
    CGFloat m_scrollbarWidth = -1;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_boundsObserver;
};
