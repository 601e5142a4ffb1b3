// QXEmbeddedListView: the list that lives inside other markup content and never scrolls: it takes the height of its
// rows, defers its display while hidden, catches up with width changes made meanwhile, reloads an enclosing list of
// its kind when its height changes, and follows a moving boundary of its host.
#pragma once

// Main queue only. The markup's list builders make one for a list that does
// not scroll. Its flex layout sizes it to its content (its total height);
// a list that is hidden, or below a hidden view, runs no pass and changes no
// frame: the requests collapse into one reload when it shows again, and items
// that arrived meanwhile from the same model enter as new rows when it shows
// within 0.5 s. Deferred steps run on the next main-queue turn and hold the
// lists weakly.

#include <memory>
#include <optional>

#include "MarkupFlexHostView.h"
#include "TNQXListView.h"

class QXEmbeddedListView : public TNQXListView, public MarkupBoundaryLayoutSynchronizing {
public:
    // How long items added while hidden may still enter when the list shows.
    static constexpr double kAddedWhileHiddenValidity = 0.5;

    explicit QXEmbeddedListView(CGRect frame = CGRectZero) : TNQXListView(frame) { }
    std::string className() const override { return "QXEmbeddedListView"; }
    static void registerClass();

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlIsLeaf() const override { return true; }
    CGSize vlDesiredSize() const override;
    double contentHeightForWidth(double width) override;
    void flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring) override;
    bool vlUpdateCustom() override;
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;

    void applyItems(std::optional<Items> items) override;
    void placeRows(bool animated) override;
    void layout() override;

    // A frame of no height on a shown list that hugs vertically takes the list's total height.
    CGRect applyFrame(CGRect frame) const;
    // Keeps the specified height at the total height (0.5 pt tolerance) while the list hugs vertically.
    void syncHugHeight();
    // Rows gliding to a width the list no longer has take the new width at once.
    void retargetGlidingRowWidths();
    void scheduleCatchUp();
    void scheduleAncestorReload();

    void synchronizeBoundaryLayout() override;
    void boundaryLayoutWillBegin() override { }
    void boundaryLayoutDidEnd() override { }

    bool ancestorReloadPending() const { return m_ancestorReloadPending; }
    bool displayDeferredWhileHidden() const { return m_displayDeferredWhileHidden; }
    const Items& itemsAddedWhileHidden() const { return m_itemsAddedWhileHidden; }
    bool catchUpWhenBuilt() const { return m_catchUpWhenBuilt; }
    // What the width catch-up does once every row is built: tells the width followers below `root` (a disclosure, or
    // the list) and marks the flex layouts there that need it. Replaceable until those followers exist.
    static std::function<void(platform::appkit::View& root)>& catchUpAfterWidthChangeAction();

protected:
    void applyListFrame() override;

private:
    bool hiddenNow() const { return isHiddenOrHasHiddenAncestor(); }
    void trackItemsAddedWhileHidden(const Items& oldItems, bool sameOwner);
    void displayAfterUnhide();
    void catchUpAfterWidthChange();
    bool enclosingBoundaryIsMoving(MarkupFlexHostView*& host) const;
    // Taken and emptied; usable only within the validity after the last addition.
    Items takeItemsAddedWhileHidden();

    bool m_ancestorReloadPending = false;
    std::weak_ptr<QXModelBase> m_itemsOwner;
    bool m_displayDeferredWhileHidden = false;
    Items m_itemsAddedWhileHidden;
    double m_itemsAddedWhileHiddenTime = 0;
    std::optional<int64_t> m_hiddenAtWidthChange;
    bool m_catchUpWhenBuilt = false;
};
