// QXMarkupSheetHostView: the scheduled presentation, the sheet built and begun, its end and order-out, the sheet
// look of the parent window, and the outside clicks that end it.
#include "QXMarkupSheetHostView.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/SystemLog.h"

#include "MarkupFlexHostView.h"
#include "QXBuilderRenderer.h"
#include "QXClasses.h"
#include "QXInfo.h"
#include "QXLabelView.h"
#include "QXMarkupPainter.h"
#include "QXWindow.h"
#include "QXWindowController.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNQXWindow.h"
#include "TNWindowOrderOutWatcher.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;

namespace {

// A text first responder that will not give up editing is made to: the sheet is about to be forgotten.
void endRefusedEditing(Window& sheet)
{
    if (!sheet.makeFirstResponder(nullptr))
        sheet.endEditingFor(nullptr);
}

// Holding the key look while the sheet animates away; a change restyles the sheet.
void holdKeyAppearance(const std::shared_ptr<QXWindow>& sheet, bool hold)
{
    auto markup = std::dynamic_pointer_cast<TNQXWindow>(sheet);
    // Other kinds of window have no key look to hold, and an unchanged flag costs no restyle.
    if (!markup || markup->holdsKeyAppearance() == hold)
        return;
    markup->setHoldsKeyAppearance(hold);
    markup->restyle();
}

// The whole sheet: its parent window lets go of the sheet look through this.
void setSheetPresented(const std::shared_ptr<Window>& parent, bool presented)
{
    // The two kinds of parent that know the sheet look restyle by different calls, and only on a
    // change. Any other window is left as it is.
    if (auto markup = std::dynamic_pointer_cast<TNQXWindow>(parent)) {
        if (markup->sheetPresented() != presented) {
            markup->setSheetPresented(presented);
            markup->restyle();
        }
    } else if (auto popover = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(parent)) {
        if (popover->sheetPresented() != presented) {
            popover->setSheetPresented(presented);
            popover->applyStyles(true);
        }
    }
}

bool isBlank(const std::string& text)
{
    // An empty text counts as blank, because all_of is true for an empty range.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

} // namespace

std::shared_ptr<QXMarkupSheetHostView> QXMarkupSheetHostView::create(CGRect frame)
{
    return std::make_shared<QXMarkupSheetHostView>(frame);
}

QXMarkupSheetHostView::~QXMarkupSheetHostView()
{
    // Raised before the teardown: in a destructor shared_from_this() can no longer give an owner,
    // so the teardown must take the paths that do without weakSelf() and without asking for the
    // host's window.
    m_deallocating = true;
    tearDownSheet(false);
}

std::weak_ptr<QXMarkupSheetHostView> QXMarkupSheetHostView::weakSelf()
{
    // The host must be owned by a shared_ptr, as create() arranges. Callbacks hold this weak
    // pointer, so a waiting one does not keep the host alive.
    return std::static_pointer_cast<QXMarkupSheetHostView>(shared_from_this());
}

void QXMarkupSheetHostView::viewDidMoveToWindow()
{
    QXMarkupPresentationHostView::viewDidMoveToWindow();
    // Takes up a request that found no window when its step ran. If a step is still scheduled it
    // will see the new window itself, so none is added.
    if (window() && m_presentationPending && !m_presentationScheduled)
        present();
}

void QXMarkupSheetHostView::viewFrameDidChange(CGRect oldFrame)
{
    QXMarkupPresentationHostView::viewFrameDidChange(oldFrame);
    layout();
}

void QXMarkupSheetHostView::layout()
{
    // The same fill of the bounds as the touch host's.
    if (subviews().empty())
        return;
    auto* content = dynamic_cast<QXView*>(subviews().front().get());
    const CGRect area = bounds();
    // An empty area is skipped, so the content keeps its last layout until the host has a real
    // size.
    if (content && area.size.width > 0 && area.size.height > 0)
        content->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, area.size.width, area.size.height));
}

void QXMarkupSheetHostView::present()
{
    if (m_sheetWindow)
        return;
    // Pending says a sheet is wanted, scheduled says a step is queued. A queued step cannot be
    // withdrawn, so cancelling only lowers both flags. With true, false, true before the step, two
    // steps are queued: the first presents and lowers pending, the second finds nothing to do.
    m_presentationPending = true;
    if (m_presentationScheduled)
        return;
    m_presentationScheduled = true;
    auto& runLoop = platform::dispatch::RunLoop::main();
    runLoop.perform([weak = weakSelf()] {
        if (auto self = weak.lock())
            self->presentScheduledSheet();
    });
    // A sleeping run loop would otherwise leave the block waiting until some other event wakes it.
    runLoop.wakeUp();
}

void QXMarkupSheetHostView::presentScheduledSheet()
{
    // Lowered before the checks, so a request that stays pending can be scheduled again from
    // viewDidMoveToWindow().
    m_presentationScheduled = false;
    // Without a window the request stays pending: placing the host in one schedules it again.
    if (!m_presentationPending || m_sheetWindow || !window())
        return;
    // Lowered before the call, because presentSheet() raises it again when it finds no parent
    // window.
    m_presentationPending = false;
    presentSheet();
}

void QXMarkupSheetHostView::presentSheet()
{
    auto parent = window();
    if (!parent) {
        platform::foundation::systemLog("QXMarkupSheetHostView: needs a window parent to present");
        m_presentationPending = true;
        return;
    }
    auto sheet = buildSheetWindow();
    if (!sheet) {
        platform::foundation::systemLog("QXMarkupSheetHostView: failed to build sheet QXWindow");
        // Nothing shows, so the model must not say it does.
        reportDismissed();
        return;
    }
    if (const auto& content = sheet->contentView()) {
        // The model comes first: both the title taken from a label and the fitting size depend on
        // the values it puts into the content.
        attachPresentedContent(*content);
        sheet->prepareContentSize();
        content->layoutSubtreeIfNeeded();
        std::optional<std::string> title;
        if (const auto& info = vlInfo()) {
            if (std::string given = info->stringForKey("axSheetTitle"); !given.empty())
                title = given;
        }
        if (!title)
            title = firstVisibleLabelText(*content);
        sheet->accessibilityElement()->setAccessibilityTitle(title);
        // A flex host fits to its layout; the platform's fitting size is not virtual.
        auto* host = dynamic_cast<MarkupFlexHostView*>(content.get());
        const CGSize fitting = host ? host->fittingSize() : content->fittingSize();
        // A fitting size of a point or less in either direction is taken as no answer, and the
        // window keeps its initial 360 × 200. Otherwise each side is raised on its own: 500 × 90
        // becomes 500 × 120, and 200 × 300 becomes 280 × 300.
        if (fitting.width > 1 && fitting.height > 1)
            sheet->setContentSize(CGSizeMake(std::max(280.0, fitting.width), std::max(120.0, fitting.height)));
    }
    // Stored before the sheet begins, so a further present() returns at once and the completion
    // finds the sheet it has to end.
    m_sheetWindow = sheet;
    if (auto markup = std::dynamic_pointer_cast<TNQXWindow>(sheet)) {
        // The host owns the sheet and the sheet owns this handler, so a strong capture would keep
        // both alive for good.
        markup->appCancelHandler = [weak = weakSelf()] {
            if (auto self = weak.lock())
                self->endSheetForOutsideClick();
        };
    }
    // Set first, as setStyleParentSheetPresented() reaches the parent through it. It is weak and
    // separate from window(), because the look must be taken off this parent even after the host
    // has moved elsewhere.
    m_sheetStyleParent = parent;
    setStyleParentSheetPresented(true);
    parent->beginSheet(sheet, [weak = weakSelf()](int) {
        if (auto self = weak.lock())
            self->sheetDidEnd();
    });
    // Comes after beginSheet(), as handleLocalClick() ignores clicks for a sheet that has no
    // parent yet.
    installOutsideClickMonitors(sheet);
}

std::shared_ptr<QXWindow> QXMarkupSheetHostView::buildSheetWindow() const
{
    // The classes must be registered before the markup below looks them up by name.
    registerHostClasses();
    TNQXWindow::registerWindowClass();
    // The content markup becomes the single child of a flex host that hugs it both ways, which
    // gives presentSheet() a fitting size to measure.
    MarkupDictionary contentView {
        {"nsClass", Value(QXClass("MarkupFlexHostView"))},
        {"qxWantsLayer", Value(true)},
        {"qxFlex", Value(MarkupDictionary {{"flow", Value("top")}, {"hugx", Value(true)}, {"hugy", Value(true)},
                       {"gap", Value(MarkupDictionary {{"h", Value(12.0)}})}})},
        {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("windowBackground")).cornerRadius(0).info())},
        {"qxChildViews", Value(platform::foundation::Array {Value(contentMarkup())})},
    };
    const MarkupDictionary markup {
        {"nsClass", Value(QXClass(TNQXWindow::kClassName))},
        {"qxWindowTitle", Value("")},
        {"qxWindowStyleMask", Value(int64_t(1))},
        {"qxInitialWindowSize", Value(MarkupDictionary {{"w", Value(360.0)}, {"h", Value(200.0)}})},
        {"qxContentView", Value(contentView)},
    };
    // Window markup is made into a window the way window controllers make theirs; the loader is not kept.
    auto info = QXBuilderRenderer::infoFromMarkup(Value(markup), "QXMarkupSheetHostView");
    QXWindowController loader;
    if (!info || !loader.loadWindowFromInfo(info))
        return nullptr;
    // A window whose content did not build is no sheet of this content.
    auto window = loader.qxWindow();
    if (!window || !dynamic_cast<QXView*>(window->contentView().get()))
        return nullptr;
    return window;
}

std::optional<std::string> QXMarkupSheetHostView::firstVisibleLabelText(const View& view)
{
    for (const auto& subview : view.subviews()) {
        // A hidden view takes everything below it out of the search.
        if (subview->isHidden())
            continue;
        if (auto label = std::dynamic_pointer_cast<QXLabelView>(subview)) {
            const auto value = label->accessibilityValue();
            const std::string* text = value ? value->string() : nullptr;
            // A blank label does not end the search: its own subviews and then its siblings
            // follow. With a hidden "A", a label of two spaces and then "Name", the answer is
            // "Name".
            if (text && !isBlank(*text))
                return *text;
        }
        if (auto found = firstVisibleLabelText(*subview))
            return found;
    }
    return std::nullopt;
}

void QXMarkupSheetHostView::dismiss()
{
    endSheetForOutsideClick();
}

void QXMarkupSheetHostView::endSheetForOutsideClick()
{
    // Lowered even when no sheet is up, which is how a false value cancels a request whose step
    // has not run yet.
    m_presentationPending = false;
    m_presentationScheduled = false;
    // This copy keeps the sheet alive through endSheet(), whose completion empties the member.
    auto sheet = m_sheetWindow;
    std::shared_ptr<Window> parent = sheet ? sheet->sheetParent() : nullptr;
    if (!parent)
        parent = window();
    if (!sheet || !parent)
        return;
    // Held before the end begins, so the sheet does not lose its key look while it animates away;
    // sheetDidOrderOut() lets go of it.
    holdKeyAppearance(sheet, true);
    parent->endSheet(sheet);
}

void QXMarkupSheetHostView::sheetDidEnd()
{
    removeOutsideClickMonitors();
    // The member is emptied before editing ends and false is written, so code that either sets off
    // finds no sheet showing.
    auto sheet = std::move(m_sheetWindow);
    m_sheetWindow = nullptr;
    if (sheet)
        endRefusedEditing(*sheet);
    // A sheet torn down already has said what it had to: leaving the window wrote false, deallocation nothing.
    if (sheet && !syncingPresentedFlag())
        reportDismissed();
    // A sheet already off screen gives the parent its look back now. One still animating away
    // leaves that to the order-out watcher.
    if (!sheet || !sheet->isVisible()) {
        setStyleParentSheetPresented(false);
        return;
    }
    watchOrderOut(sheet);
}

void QXMarkupSheetHostView::watchOrderOut(const std::shared_ptr<QXWindow>& sheet)
{
    // With the host going away no callback can reach it, so this one carries the sheet and the
    // parent itself and does the work of sheetDidOrderOut().
    if (m_deallocating) {
        TNWindowOrderOutWatcher::watch(sheet, [sheet, parent = m_sheetStyleParent] {
            holdKeyAppearance(sheet, false);
            if (auto held = parent.lock())
                setSheetPresented(held, false);
        });
        return;
    }
    // The strong capture keeps the sheet alive until it has ordered out, though the host has
    // already forgotten it. If the host is gone by then, only the sheet's key look is left to
    // release here, as the destructor sees to the parent's look.
    TNWindowOrderOutWatcher::watch(sheet, [sheet, weak = weakSelf()] {
        if (auto self = weak.lock())
            self->sheetDidOrderOut(sheet);
        else
            holdKeyAppearance(sheet, false);
    });
}

void QXMarkupSheetHostView::sheetDidOrderOut(const std::shared_ptr<QXWindow>& sheet)
{
    holdKeyAppearance(sheet, false);
    // A new sheet may have been presented while the old one was animating away. The parent must
    // then keep the look, and the stored parent now belongs to the new sheet.
    if (m_sheetWindow)
        return;
    if (auto parent = m_sheetStyleParent.lock())
        setSheetPresented(parent, false);
    m_sheetStyleParent.reset();
}

void QXMarkupSheetHostView::setStyleParentSheetPresented(bool presented)
{
    if (auto parent = m_sheetStyleParent.lock())
        setSheetPresented(parent, presented);
    if (!presented)
        m_sheetStyleParent.reset();
}

void QXMarkupSheetHostView::hostDidLeaveWindow()
{
    tearDownSheet(true);
}

void QXMarkupSheetHostView::tearDownSheet(bool reporting)
{
    removeOutsideClickMonitors();
    auto sheet = std::move(m_sheetWindow);
    m_sheetWindow = nullptr;
    if (sheet) {
        endRefusedEditing(*sheet);
        std::shared_ptr<Window> parent = sheet->sheetParent();
        // The host's own window is only a fallback for a sheet that no longer names its parent,
        // and a host being destroyed does not ask for it.
        if (!parent && !m_deallocating)
            parent = window();
        if (parent) {
            holdKeyAppearance(sheet, true);
            // The sheet is forgotten first, so its completion finds nothing left to end.
            parent->endSheet(sheet);
        }
    }
    // Written here because the sheet's completion finds the member empty and reports nothing. A
    // host that leaves its window without a sheet showing writes false as well.
    if (reporting && !syncingPresentedFlag())
        reportDismissed();
    if (!sheet || !sheet->isVisible()) {
        if (auto parent = m_sheetStyleParent.lock())
            setSheetPresented(parent, false);
        m_sheetStyleParent.reset();
        return;
    }
    watchOrderOut(sheet);
}

void QXMarkupSheetHostView::installOutsideClickMonitors(const std::shared_ptr<QXWindow>& sheet)
{
    // Clears what an earlier sheet may have left, so each click is handled once and for the
    // current sheet.
    removeOutsideClickMonitors();
    m_outsideClickNeedsActivation = false;
    m_outsideClickDragged = false;
    constexpr platform::appkit::EventMask kMask = platform::appkit::kEventMaskLeftMouseDown
        | platform::appkit::kEventMaskLeftMouseUp | platform::appkit::kEventMaskLeftMouseDragged;
    // Left down is bit 1, left up bit 2 and left dragged bit 6, so the mask is 2 + 4 + 64 = 70.
    static_assert(kMask == 70);
    // The monitor only watches: it hands the event back on every path, so the click still reaches
    // its window.
    m_outsideClickMonitors.push_back(Event::addLocalMonitorForEventsMatchingMask(kMask,
        [weak = weakSelf(), weakSheet = std::weak_ptr<QXWindow>(sheet)](const Event& event) -> std::optional<Event> {
            auto self = weak.lock();
            auto held = weakSheet.lock();
            if (self && held)
                self->handleLocalClick(event, held);
            return event;
        }));
    // Global monitors see events sent to other applications, so a click there makes the next
    // mouse-up in the parent a mere return.
    m_outsideClickMonitors.push_back(Event::addGlobalMonitorForEventsMatchingMask(kMask, [weak = weakSelf()](const Event&) {
        if (auto self = weak.lock())
            self->m_outsideClickNeedsActivation = true;
    }));
    auto& workspace = platform::appkit::Workspace::shared();
    m_activationObserver = workspace.notificationCenter().addObserver(platform::appkit::WorkspaceDidActivateApplicationNotification,
        nullptr, platform::dispatch::Queue::main(), [weak = weakSelf()](const platform::observation::Notification& notification) {
            auto self = weak.lock();
            if (!self)
                return;
            const auto activated = platform::appkit::Workspace::activatedApplication(notification);
            // The application becoming active itself does not count. A notification that names no
            // application is treated as a switch away.
            if (!activated || activated->pid != getpid())
                self->m_outsideClickNeedsActivation = true;
        });
}

void QXMarkupSheetHostView::handleLocalClick(const Event& event, const std::shared_ptr<QXWindow>& sheet)
{
    auto parent = sheet->sheetParent();
    if (!parent)
        return;
    // An event without a window number gives no window and leaves through the next test, as the
    // sheet and its parent both exist here. Below that test the event's window is therefore never
    // null.
    auto eventWindow = event.windowNumber ? Window::windowWithWindowNumber(event.windowNumber) : nullptr;
    if (eventWindow != sheet && eventWindow != parent) {
        m_outsideClickNeedsActivation = true;
        return;
    }
    // Compared on screen, as the event may be in the coordinates of either window. A point of the
    // parent that lies under the sheet counts as inside.
    if (CGRectContainsPoint(sheet->frame(), eventWindow->convertPointToScreen(event.locationInWindow)))
        return;
    // A press clears the mark, and once a drag has set it, it stays until the next press. Each
    // event's movement is judged alone: down, drag by 0.5, drag by 3, up leaves it set, while
    // several drags of 1 point do not set it.
    if (event.type == EventType::LeftMouseDown || !m_outsideClickDragged)
        m_outsideClickDragged = event.type == EventType::LeftMouseDragged && (std::abs(event.deltaX) > 1 || std::abs(event.deltaY) > 1);
    const bool mouseUp = event.type == EventType::LeftMouseUp;
    if (mouseUp && !m_outsideClickNeedsActivation && !m_outsideClickDragged && !sheet->attachedSheet()) {
        // Put off to the main queue, so the mouse-up finishes its own delivery before the sheet
        // starts to end.
        platform::dispatch::Queue::main()->async([weak = weakSelf()] {
            if (auto self = weak.lock())
                self->endSheetForOutsideClick();
        });
    }
    // Cleared only after the test above. After a switch to another application, the first mouse-up
    // in the parent just lowers this flag, and the second can end the sheet.
    if (mouseUp && eventWindow == parent)
        m_outsideClickNeedsActivation = false;
}

void QXMarkupSheetHostView::removeOutsideClickMonitors()
{
    // Removal goes by the stored tokens, and both stores are emptied afterwards, so a repeated
    // call from another end path finds nothing to remove.
    for (const auto& monitor : m_outsideClickMonitors)
        Event::removeMonitor(monitor);
    m_outsideClickMonitors.clear();
    if (m_activationObserver) {
        platform::appkit::Workspace::shared().notificationCenter().removeObserver(m_activationObserver);
        m_activationObserver = nullptr;
    }
}
