// QXListScrollView: the scroll view of a scrolling list: vertical only, its height following the list's, wheel events
// passed on while rows move in a list that shows whole; and QXVerticalClipView, the clip view that keeps x at 0.
#pragma once

// Main thread only. A scrolling list is the document view of a
// QXListScrollView. Its clip view pins the horizontal origin to 0, it has no
// horizontal scroller or elasticity, and wheel events lose their horizontal
// part before the platform scrolls by them. It prefers the smaller of its
// viewport (its specified height, else its height) and the list's content
// height; hugging its list, it prefers the list's height, held to a preferred
// viewport when one was asked for, the rest scrolled. When the list's rows
// change their frames and that preference moves
// more than half a point off its height, it asks the flex layouts above it,
// the window and a markup popover to follow. Follows asked for during a frame
// of the animation driver run once per scroll view, after that frame
// (QXAfterAnimationTick.h). While the list's rows move and the whole document
// shows, wheel events go to the next responder instead (an enclosing scroll
// view scrolls), and the platform's own scrolling drops them.
//
//     auto scroll = QXListScrollView::create(CGRectMake(0, 0, 320, 400));
//     scroll->setDocumentView(list);
//     scroll->observeDocument();   // vlSetInfo and a move to a window do this

#include <memory>
#include <optional>

#include "platform/AppKit/ClipView.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXFlexLayout.h"
#include "TNScrollView.h"

class QXVerticalClipView : public platform::appkit::ClipView {
public:
    explicit QXVerticalClipView(CGRect frame) : ClipView(frame) { }
    std::string className() const override { return "QXVerticalClipView"; }

    CGRect constrainBoundsRect(CGRect bounds) const override;
    void setBoundsOrigin(CGPoint origin) override;
    void scrollToPoint(CGPoint point) override;
    void setBounds(CGRect bounds) override;
};

class QXListScrollView : public TNQXScrollView {
public:
    static std::shared_ptr<QXListScrollView> create(CGRect frame = CGRectZero);
    explicit QXListScrollView(CGRect frame);
    ~QXListScrollView() override;
    std::string className() const override { return "QXListScrollView"; }
    // Binds the class's maker to "QXListScrollView", once.
    static void registerClass();

    bool hasHorizontalScroller() const override { return false; }
    void setHasHorizontalScroller(bool has) override;
    Elasticity horizontalScrollElasticity() const override { return Elasticity::None; }
    void setHorizontalScrollElasticity(Elasticity elasticity) override;
    bool wantsUpdateLayer() const override { return !drawsBackground(); }
    void updateLayer() override;
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void viewDidMoveToWindow() override;
    std::optional<CGFloat> viewportHeight() const override { return visibleDocumentHeight(); }
    // The most of the list it shows, as the popover's sizing asked; until asked, its specified height.
    std::optional<CGFloat> preferredViewportHeight() const override;
    // Shows at most `height` of the list; a list that hugs its rows takes less when they are fewer.
    bool setPreferredViewportHeight(CGFloat height) override;

    // The wheel: passed on while rows move and the whole document shows, else scrolled vertically only.
    void scrollWheel(const platform::appkit::Event& event) override;
    void superScrollWheel(const platform::appkit::Event& event) override;
    bool passesWheelWhileRowsMove() const;
    // `event` without its horizontal deltas; itself when it has none, or no window-server form to copy.
    static platform::appkit::Event stripHorizontalScroll(const platform::appkit::Event& event);

    // The lengths the markup fixes, negative where none.
    CGSize vlSpecifiedSize() const { return m_specifiedSize; }
    void setSpecifiedSize(CGSize size) { m_specifiedSize = size; }
    void flexLayoutSpecifiedSize(CGSize size) override { m_specifiedSize = size; }
    double contentHeightForWidth(double width) override;

    // The list's total height (its frame's for another document), never negative; 0 without a document.
    CGFloat documentHeight() const;
    // What of the document shows: all of it when the layout hugs (at most a preferred viewport), else at most the
    // viewport.
    CGFloat visibleDocumentHeight() const;
    CGFloat preferredHeight() const;

    void installVerticalClipView();
    // Follows the document view: its row-frame changes and its frame's.
    void observeDocument();
    void rowsDidChangeFrames();
    void documentFrameDidChange();
    void followDocumentHeight();
    void setHugHeight(CGFloat height, bool animated);

    CGFloat lastLiveDocumentHeight() const { return m_lastLiveDocumentHeight; }
    bool isFollowingRows() const { return m_isFollowingRows; }
    std::shared_ptr<platform::appkit::View> observedDocument() const { return m_observedDocument.lock(); }
    // Follows that got past their checks and disturbed the layouts and the window.
    int followCount() const { return m_followCount; }

private:
    void stopObservingDocument();
    void followAfterFrameOrNow(bool guardRows);
    CGFloat viewportHeightOrBounds() const;
    // `height` held to the preferred viewport, when one was asked for.
    CGFloat withinPreferredViewport(CGFloat height) const;
    CGFloat contentHeight() const;
    bool hugsVertically();
    bool hugsVertically() const;

    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_documentFrameObservation;
    std::weak_ptr<platform::appkit::View> m_observedDocument;
    CGFloat m_lastLiveDocumentHeight = -1;
    bool m_isFollowingRows = false;
    CGSize m_specifiedSize {-1, -1};
    // Kept apart from the specified height, which a hugging list sets to the rows it shows.
    std::optional<CGFloat> m_preferredViewportHeight;
    int m_followCount = 0;
};
