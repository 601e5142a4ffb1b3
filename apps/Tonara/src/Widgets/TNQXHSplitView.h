// TNQXHSplitView: the markup's two panes side by side: a sidebar whose width the user drags, kept between a minimum
// and a maximum and remembered in the user defaults, and a detail pane beside it.
#pragma once

// The real split view is a private TNQXNativeHSplitView, the only direct
// subview; every other view handed to the split view becomes one of its
// panes, in order: the sidebar, then the detail pane (further panes are
// neither placed nor sized). The sidebar's width is the one stored under
// "qxSidebarWidthKey" in the standard defaults (a double; 0 or below, or
// none, counts as "qxSidebarDefaultWidth"), kept between
// "qxSidebarMinimumWidth" and "qxSidebarMaximumWidth", leaving the detail
// pane "qxDetailMinimumWidth" where the width allows, in whole points; on a
// 1× screen the detail pane keeps an even width. The divider (1 point) grabs
// 5 points into either pane; a drag stores the width only once the mouse
// goes up, and a resize of the split view stores it again. An empty key
// stores nothing and starts from the default at each new info.
//
// The flex layout takes the view as a leaf, so the view lays out its panes'
// markup itself whenever their sizes change: once per size in a pass of the
// main run loop, lists only marked to lay themselves out. Main thread.
//
//     auto split = TNQXHSplitView::create();
//     (void)split->vlSetInfo(info);   // panes from the markup's children; the stored width applied
//     split->setSidebarWidth(300, true);

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/SplitView.h"

#include "QXDrawView.h"
#include "QXMarkupNode.h"

class TNQXNativeHSplitView;

class TNQXHSplitView : public QXDrawView, public platform::appkit::SplitViewDelegate {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<TNQXHSplitView> create(CGRect frame = CGRectZero);
    TNQXHSplitView(PassKey, CGRect frame);
    std::string className() const override { return "TNQXHSplitView"; }
    bool vlIsLeaf() const override { return true; }

    // The five keys, then the panes from the direct subviews and the stored width again.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // Makes `view` a pane (the last), from wherever it was; the split view itself is no pane.
    void addPane(const std::shared_ptr<platform::appkit::View>& view);
    // `views`, less the split view, become the panes; then the split view is fitted.
    void setChildrenAsPanes(const QXChildren& children);
    void layoutChildren(const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool animated) override;
    void viewFrameDidChange(CGRect oldFrame) override;
    // The layout pass: the split view fitted again.
    void layout();
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    // A leaf keeps the runtime's binding out of its subviews: the panes are bound to its model here.
    void vlDidAttachToModel() override;

    CGFloat splitViewConstrainSplitPosition(platform::appkit::SplitView& splitView, CGFloat proposed, int64_t dividerIndex) override;
    void splitViewDidResizeSubviews(platform::appkit::SplitView& splitView) override;

    // `proposed` kept within the limits for a split view `available` wide, in whole points.
    double constrainedSidebarWidth(double proposed, double available) const;
    // The split view over the bounds, and the sidebar's width applied.
    void fitSplitView();
    void applySidebarWidth();
    // Sidebar `width` wide, the detail pane beside it; the panes' content laid out again.
    void setPaneFrames(double width);
    void persistSidebarWidth();
    // Constrains `width`, applies it and, with `persist` and a key, stores it.
    void setSidebarWidth(double width, bool persist);
    void layoutResizedPanes();
    void layoutPanesNeedingLayout();
    // Lays out the markup below `view`, lists excepted, which are marked to lay themselves out.
    void layoutPaneContent(platform::appkit::View& view);

    const std::shared_ptr<TNQXNativeHSplitView>& splitView() const { return m_splitView; }
    std::vector<std::shared_ptr<platform::appkit::View>> panes() const;
    const std::string& widthKey() const { return m_widthKey; }
    double defaultWidth() const { return m_defaultWidth; }
    double minimumWidth() const { return m_minimumWidth; }
    double maximumWidth() const { return m_maximumWidth; }
    double detailMinimumWidth() const { return m_detailMinimumWidth; }
    bool didApplyInitialWidth() const { return m_didApplyInitialWidth; }
    void setDidApplyInitialWidth(bool applied) { m_didApplyInitialWidth = applied; }

private:
    void setUp();
    void setPanes(const std::vector<std::shared_ptr<platform::appkit::View>>& views);
    void visitDescendants(platform::appkit::View& view);

    std::shared_ptr<TNQXNativeHSplitView> m_splitView;
    std::string m_widthKey;
    double m_defaultWidth = 240;
    double m_minimumWidth = 220;
    double m_maximumWidth = 420;
    double m_detailMinimumWidth = 0;
    bool m_didApplyInitialWidth = false;
    bool m_isApplyingPaneFrames = false;
    std::map<std::weak_ptr<platform::appkit::View>, CGSize, std::owner_less<>> m_laidOutPaneSizes;
    bool m_laidOutPaneSizesResetScheduled = false;
};

// The split view inside TNQXHSplitView: draws the divider, widens its grab
// zone to 5 points each side and runs the divider drag itself. Main thread.
class TNQXNativeHSplitView : public platform::appkit::SplitView {
public:
    static constexpr CGFloat kHitPadding = 5;

    explicit TNQXNativeHSplitView(CGRect frame = CGRectZero) : SplitView(frame) { }
    std::string className() const override { return "TNQXNativeHSplitView"; }
    bool vlIsFlexDriver() const { return true; }

    std::shared_ptr<TNQXHSplitView> dragOwner() const { return m_dragOwner.lock(); }
    void setDragOwner(std::weak_ptr<TNQXHSplitView> owner) { m_dragOwner = std::move(owner); }
    bool isDraggingDivider() const { return m_draggingDivider; }

    // The owner fits the panes; nothing is shared out here.
    void adjustSubviews() override;
    // Panes whose markup asks for it laid out again.
    void layout();
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    void resetCursorRects() override;
    void mouseDown(const platform::appkit::Event& event) override;
    void mouseDragged(const platform::appkit::Event& event) override;
    void mouseUp(const platform::appkit::Event& event) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;

private:
    // The sidebar's right edge, when the split runs across with a first pane.
    std::optional<CGFloat> sidebarEdge() const;

    std::weak_ptr<TNQXHSplitView> m_dragOwner;
    bool m_draggingDivider = false;
    double m_dragStartX = 0;
    double m_dragStartSidebarWidth = 0;
};

// The markup's split view node: `content`'s nodes as its children, the width
// key and the four widths, the name stem "hsplit", growing 1 and stretching both ways.
std::vector<QXMarkupNode> QXMarkupNodeHSplit(const std::string& widthKey, double defaultWidth, double minimumWidth,
    double maximumWidth, double detailMinimumWidth, const std::vector<QXMarkupNode>& content);

// Binds the class to its name and routes the markup's children into the panes, once.
void TNQXRegisterHSplitView();
