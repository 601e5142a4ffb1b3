// QXMarkupSheetHostView: the presentation host that shows its content as a document-modal sheet on the window it is
// in, ended by a false value, a click outside it, its window's cancel, or the host leaving the window.
#pragma once

// Main thread only. A true value asks for the sheet once: the request waits
// for one step of the run loop (two true values in a row present once, a
// false before the step cancels it) and, while the host is in no window,
// until it is placed in one. The sheet is a TNQXWindow built from the content
// (at least 280 × 120 points when its content fits in less, 360 × 200 when
// it has no fitting size), titled for assistive technologies by "axSheetTitle"
// or else by the first visible label that is not blank. While it shows, its
// parent window carries the sheet-presented look, until the sheet has
// ordered out (a TNWindowOrderOutWatcher waits for that, a second at most).
//
// A click in the parent window outside the sheet ends it on mouse-up; a click
// inside the sheet, a drag of more than a point, or a click while the sheet
// has a sheet of its own does not. After a click in another application or a
// switch to one, the first mouse-up back in the parent only reactivates. An
// ended sheet writes false back; a host deallocated ends its sheet without
// writing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Observation/NotificationCenter.h"

#include "QXMarkupPresentationHostView.h"

namespace platform::appkit {
class EventMonitor;
class Window;
}
class QXWindow;

class QXMarkupSheetHostView : public QXMarkupPresentationHostView {
public:
    static std::shared_ptr<QXMarkupSheetHostView> create(CGRect frame = CGRectZero);
    explicit QXMarkupSheetHostView(CGRect frame = CGRectZero) : QXMarkupPresentationHostView(frame) { }
    ~QXMarkupSheetHostView() override;
    std::string className() const override { return "QXMarkupSheetHostView"; }

    void viewDidMoveToWindow() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void layout();

    const std::shared_ptr<QXWindow>& sheetWindow() const { return m_sheetWindow; }
    std::shared_ptr<platform::appkit::Window> sheetStyleParent() const { return m_sheetStyleParent.lock(); }
    bool presentationPending() const { return m_presentationPending; }
    bool presentationScheduled() const { return m_presentationScheduled; }
    bool outsideClickNeedsActivation() const { return m_outsideClickNeedsActivation; }
    bool outsideClickDragged() const { return m_outsideClickDragged; }

    // The sheet's window built from the content markup; none when the markup makes no QX window.
    std::shared_ptr<QXWindow> buildSheetWindow() const;
    // Ends the shown sheet (or a pending presentation), as a click outside it or its window's cancel does.
    void endSheetForOutsideClick();
    // The text of the first visible label at or below `view` whose text is not blank, depth first.
    static std::optional<std::string> firstVisibleLabelText(const platform::appkit::View& view);

protected:
    void hostDidLeaveWindow() override;
    void present() override;
    void dismiss() override;

private:
    void presentScheduledSheet();
    void presentSheet();
    void sheetDidEnd();
    void sheetDidOrderOut(const std::shared_ptr<QXWindow>& sheet);
    void tearDownSheet(bool reporting);
    void setStyleParentSheetPresented(bool presented);
    void watchOrderOut(const std::shared_ptr<QXWindow>& sheet);
    void installOutsideClickMonitors(const std::shared_ptr<QXWindow>& sheet);
    void removeOutsideClickMonitors();
    void handleLocalClick(const platform::appkit::Event& event, const std::shared_ptr<QXWindow>& sheet);
    std::weak_ptr<QXMarkupSheetHostView> weakSelf();

    std::shared_ptr<QXWindow> m_sheetWindow;
    std::weak_ptr<platform::appkit::Window> m_sheetStyleParent;
    bool m_presentationPending = false;
    bool m_presentationScheduled = false;
    std::vector<std::shared_ptr<platform::appkit::EventMonitor>> m_outsideClickMonitors;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_activationObserver;
    bool m_outsideClickNeedsActivation = false;
    bool m_outsideClickDragged = false;
    bool m_deallocating = false;
};
