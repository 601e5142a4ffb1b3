// TNQXSourceListView: the list of each of the main popover's source sections: rows recycled, a dozen built ahead once
// the application has settled after launch, the rows of expanded sources and of this list's drag kept, and every row
// at the scroll view's width at once while the popover's boundary moves.
#pragma once

// Main thread. A list that takes its info before the start-up moment builds
// no rows ahead until the moment comes (then at once, with a display pass);
// one made later builds them from the start. The markup's list builder makes
// this class for a scrolling list unless told another.
//
//     auto list = std::make_shared<TNQXSourceListView>();
//     (void)list->vlSetInfo(info);     // recycling on; prewarmRowCount 12 once settled

#include <memory>

#include "MarkupFlexHostView.h"
#include "TNQXListView.h"

class TNQXSourceListView : public TNQXListView, public MarkupBoundaryLayoutSynchronizing {
public:
    static constexpr int kPrewarmRowCount = 12;

    explicit TNQXSourceListView(CGRect frame = CGRectZero) : TNQXListView(frame) { }
    std::string className() const override { return "TNQXSourceListView"; }
    static void registerClass();

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool shouldPreserveRowView(platform::appkit::View& row, const Item& item) override;

    void synchronizeBoundaryLayout() override;
    void boundaryLayoutWillBegin() override { parkRowsOutsideVisibleRect(); }
    void boundaryLayoutDidEnd() override { unparkRows(); }

private:
    void prewarmNowSettled();
};
