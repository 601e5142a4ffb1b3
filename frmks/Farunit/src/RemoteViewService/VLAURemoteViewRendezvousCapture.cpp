// VLAURemoteViewRendezvousCapture: child windows, ordering, key requests, sheets and modal sessions of the serving
// process, each passed to the toolkit and turned into the beginning or end of a rendezvous surface around it.
#include "VLAURemoteViewRendezvousCapture.h"

#include "VLAURemoteGuestWindow.h"
#include "VLAURemoteSurface.h"
#include "VLAURemoteViewModalSessions.h"
#include "VLAURemoteViewServiceMarshal.h"
#include "VLAURemoteViewSwitches.h"
#include "VLAURemoteViewTypes.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/WindowInterposition.h"
#include "platform/Observation/NotificationCenter.h"

using platform::appkit::Window;
using platform::appkit::WindowOrderingMode;
using platform::appkit::withOriginal;

namespace {

// Main thread only.
int s_beginningPresentation = 0;
// Set by the first install and not cleared afterwards, so later calls return before touching the
// toolkit again.
bool s_installed = false;

// Scope guard around a toolkit call that shows a sheet or modal window. It counts rather than sets
// a flag, so nesting works: a modal session begun while a sheet is being presented takes the count
// 0, 1, 2, 1, 0, and the inner end does not reopen capture for the outer call. Copying is deleted
// because a copy would decrement without having incremented.
struct Presenting {
    Presenting() { ++s_beginningPresentation; }
    ~Presenting() { --s_beginningPresentation; }
    Presenting(const Presenting&) = delete;
    Presenting& operator=(const Presenting&) = delete;
};

// Null both for a null window and for one of another class, so callers test the result once.
std::shared_ptr<VLAURemoteGuestWindow> serviceWindow(const std::shared_ptr<Window>& window)
{
    return std::dynamic_pointer_cast<VLAURemoteGuestWindow>(window);
}

// Goes through shared_from_this, so the window must already be owned by a shared_ptr; it cannot be
// used on a window still under construction.
std::shared_ptr<VLAURemoteGuestWindow> serviceWindow(Window& window)
{
    return serviceWindow(window.shared_from_this());
}

// The window's own connection, while it lives.
std::shared_ptr<VLAURemoteViewServiceMarshal> connectionOf(Window& window)
{
    // An invalidated marshal counts as none, so callers need only a null test before they begin a
    // surface on it.
    auto* guest = VLAURemoteViewGuestWindowOf(&window);
    auto marshal = guest ? guest->remoteViewMarshal() : nullptr;
    return marshal && !marshal->invalidated() ? marshal : nullptr;
}

void endSurface(Window& window)
{
    VLAURemoteViewEndSurface(window, true);
}

// Attaches a child and, where it qualifies, shows it as a ServiceChildWindow surface. A child that
// is already a live free-standing surface has that surface ended first and a new one begun.
// Another child qualifies through VLAURemoteViewWindowMayBecomeSurface. While a presentation is
// under way neither branch converts anything and just the toolkit's call runs.
void addChildWindow(Window& parent, const std::shared_ptr<Window>& child, WindowOrderingMode ordering,
    const std::function<void()>& original)
{
    auto marshal = connectionOf(parent);
    auto service = serviceWindow(child);
    auto surface = VLAURemoteViewSurfaceOf(child.get());
    // Style and frame are read before the window is converted or attached, since either step may
    // change them; the surface begins with what the guest had set.
    const auto style = child->styleMask();
    const CGRect frame = child->frame();
    bool begins = false;
    if (surface && surface->live() && surface->kind == int64_t(VLAURendezvousKind::FreeStanding)
        && child.get() != &parent && marshal) {
        if (s_beginningPresentation == 0) {
            // A child of its parent from now on, shown with it.
            VLAURemoteViewLog("guest free surface " + surface->identifier + " (" + child->className()
                + ") becomes a child window");
            // The flag is raised for this one end and lowered before the window is converted
            // again, so ends that come later are not affected by it.
            VLAURemoteViewSetKeepingChildren(true);
            endSurface(*child);
            VLAURemoteViewSetKeepingChildren(false);
            VLAURemoteViewMakeGuestWindow(child.get());
            begins = true;
        }
    } else if (child.get() != &parent && s_beginningPresentation == 0
        && VLAURemoteViewWindowMayBecomeSurface(child.get(), marshal)) {
        VLAURemoteViewMakeSurfaceWindow(*child);
        begins = true;
    }
    // The window is converted before this call and the surface begins after it, when the toolkit
    // already has the child attached to its parent.
    original();
    if (begins)
        VLAURemoteViewBeginSurface(service, marshal, VLAURendezvousKind::ServiceChildWindow, ordering, style, frame);
}

// Ordering out runs the toolkit first and then ends the surface, even during a presentation. Any
// other mode may begin a FreeStanding surface, but just for a window that is off screen,
// unattached and not modal.
void orderWindow(Window& window, WindowOrderingMode place, uint32_t, const std::function<void()>& original)
{
    if (place == WindowOrderingMode::Out) {
        original();
        endSurface(window);
        return;
    }
    if (s_beginningPresentation > 0) {
        original();
        return;
    }
    auto service = serviceWindow(window);
    // The application's modal window gets its surface from beginModalSurface with another kind, so
    // ordering it must not count as a free window being opened.
    const bool modal = platform::appkit::Application::shared().modalWindow().get() == &window;
    const bool free = !window.isVisible() && !window.parentWindow() && !window.sheetParent() && !window.isSheet()
        && !modal;
    // Stays null for a window that is not free, so ordering a visible window to the front again
    // does not look for a connection.
    std::shared_ptr<VLAURemoteViewServiceMarshal> marshal;
    if (free)
        marshal = VLAURemoteViewMarshalForApplicationWindow(window);
    // Only a window that could be shown through a host waits for one; any other is no guest's business.
    if (free && !marshal && service && !service->isRemoteViewGuestWindow() && !VLAURemoteViewWindowStaysLocal(window)
        && !VLAURemoteViewIsModalWindow(window)) {
        // Returns without calling `original`, so the window stays off screen. The pending key flag
        // is not cleared on this path; makeKeyAndOrderFront clears it itself once its own call
        // returns.
        VLAURemoteViewLog("guest keeps " + window.className() + " off screen: no hosted window");
        return;
    }
    if (VLAURemoteViewWindowMayBecomeSurface(&window, marshal)) {
        const auto style = window.styleMask();
        const CGRect frame = window.frame();
        VLAURemoteViewMakeSurfaceWindow(window);
        // Children attached before the parent was shown come on screen with it. They are made
        // guest windows and marked pending here, before the toolkit orders the parent; their
        // surfaces are not begun in this loop.
        for (const auto& child : window.childWindows()) {
            auto childService = serviceWindow(child);
            if (childService && !childService->isRemoteViewGuestWindow() && !VLAURemoteViewWindowStaysLocal(*child)) {
                VLAURemoteViewMakeGuestWindow(child.get());
                childService->setPendingChild(true);
            }
        }
        original();
        VLAURemoteViewBeginSurface(service, marshal, VLAURendezvousKind::FreeStanding, place, style, frame);
    } else {
        original();
    }
    // The key request belongs to this one ordering, so it is dropped whether or not a surface
    // began.
    if (service)
        service->setPendingKey(false);
}

// Begins the surface of a sheet that the toolkit has attached, or records what is needed to begin
// it later. With sheet A attached to the parent, beginning B finds attachedSheet() equal to A, so
// B keeps its critical flag, style and frame as a PendingSheet; once A has ended,
// beginPendingSheet finds B attached and calls here again.
void beginSheetSurface(Window& parent, const std::shared_ptr<VLAURemoteGuestWindow>& sheet, bool critical,
    platform::appkit::WindowStyleMask style, CGRect frame)
{
    if (parent.attachedSheet() != sheet) {
        sheet->setPendingSheet(VLAURemoteGuestWindow::PendingSheet {critical, style, frame});
        VLAURemoteViewLog("guest sheet " + sheet->className() + " waits behind "
            + (parent.attachedSheet() ? parent.attachedSheet()->className() : std::string("(none)")));
        return;
    }
    // Looked up here rather than passed in, because the connection may have gone while the sheet
    // waited. The sheet was already made a surface window, so without a connection it has to be
    // reverted.
    auto marshal = connectionOf(parent);
    if (!marshal) {
        VLAURemoteViewRevertGuestWindow(sheet.get());
        return;
    }
    // The critical flag reaches the surface through shared state, so it is set just around this
    // begin and reset before another surface can pick it up.
    VLAURemoteViewSetSurfaceBeginCritical(critical);
    VLAURemoteViewBeginSurface(sheet, marshal, VLAURendezvousKind::Sheet, WindowOrderingMode::Above, style, frame);
    VLAURemoteViewSetSurfaceBeginCritical(false);
    // A sheet can be on the modal list before it has a surface, for instance while it waits behind
    // another; the report is made now that the surface has begun.
    if (VLAURemoteViewIsModalWindow(*sheet))
        VLAURemoteViewSurfaceReportHostModal(*sheet, true);
}

// Runs the toolkit's call under Presenting in both paths, so the ordering and child-window hooks
// it may reach do not open a second surface for the sheet. The count is down again before
// beginSheetSurface runs.
void beginSheet(Window& parent, const std::shared_ptr<Window>& sheet, bool critical, const std::function<void()>& original)
{
    auto service = serviceWindow(sheet);
    if (sheet.get() == &parent || !VLAURemoteViewWindowMayBecomeSurface(sheet.get(), connectionOf(parent))) {
        Presenting presenting;
        original();
        return;
    }
    const auto style = sheet->styleMask();
    const CGRect frame = sheet->frame();
    VLAURemoteViewMakeSurfaceWindow(*sheet);
    {
        Presenting presenting;
        original();
    }
    beginSheetSurface(parent, service, critical, style, frame);
}

// After `ended` left `parent`: the sheet that waited behind it may begin now.
void beginPendingSheet(Window& parent, const std::shared_ptr<Window>& ended)
{
    // The sheet that ended may never have had its turn. It then still holds its pending data and
    // has no surface, so the data is dropped and the window reverted.
    if (auto endedService = serviceWindow(ended); endedService && endedService->pendingSheet()
        && !endedService->remoteSurface()) {
        endedService->setPendingSheet(std::nullopt);
        VLAURemoteViewRevertGuestWindow(endedService.get());
    }
    // If B was ended while A is still attached, this finds A, which has nothing pending, and A's
    // surface is left alone.
    auto next = serviceWindow(parent.attachedSheet());
    if (!next || !next->pendingSheet())
        return;
    // Copied because the next line clears the stored value. Clearing comes before the begin so
    // that a later endSheet does not begin the same sheet twice.
    const VLAURemoteGuestWindow::PendingSheet pending = *next->pendingSheet();
    next->setPendingSheet(std::nullopt);
    beginSheetSurface(parent, next, pending.critical, pending.styleMask, pending.frame);
}

// The toolkit goes first, because beginPendingSheet relies on attachedSheet() already naming the
// next sheet. A null sheet has no surface to end, but the next one is still looked for.
void endSheet(Window& parent, const std::shared_ptr<Window>& sheet, int, const std::function<void()>& original)
{
    original();
    if (sheet)
        endSurface(*sheet);
    beginPendingSheet(parent, sheet);
}

// A modal or free window shown at application level by whichever connection suits it.
bool beginModalSurface(const std::shared_ptr<Window>& window)
{
    // A false result means the window was not converted, and the caller reports modality to the
    // host instead.
    auto marshal = VLAURemoteViewMarshalForApplicationWindow(*window);
    if (!VLAURemoteViewWindowMayBecomeSurface(window.get(), marshal))
        return false;
    const auto style = window->styleMask();
    const CGRect frame = window->frame();
    VLAURemoteViewMakeSurfaceWindow(*window);
    VLAURemoteViewBeginSurface(serviceWindow(window), marshal, VLAURendezvousKind::ApplicationModal,
        WindowOrderingMode::Above, style, frame);
    return true;
}

// Presenting covers just the set-up and is released before `original` runs the modal loop. If the
// count stayed up, windows that the guest opens from inside the loop would pass through without
// surfaces.
platform::appkit::ModalResponse runModalForWindow(const std::shared_ptr<Window>& window,
    const std::function<platform::appkit::ModalResponse()>& original)
{
    bool began;
    bool listed;
    {
        Presenting presenting;
        began = beginModalSurface(window);
        // Must be read before the window is added. When a session has already listed the window,
        // `listed` is true and this run leaves the entry for that session's end to remove.
        listed = VLAURemoteViewIsModalWindow(*window);
        VLAURemoteViewAddModalWindow(window);
    }
    platform::appkit::ModalResponse response;
    if (began) {
        response = original();
        if (!listed)
            VLAURemoteViewRemoveModalWindow(*window);
        endSurface(*window);
    } else {
        VLAURemoteViewSurfaceReportHostModal(*window, true);
        response = original();
        // An outer modal use of the same window still needs the host to see it as modal, so the
        // report is withdrawn just when this run did the listing.
        if (!listed) {
            VLAURemoteViewRemoveModalWindow(*window);
            VLAURemoteViewSurfaceReportHostModal(*window, false);
        }
    }
    VLAURemoteViewModalSessionDidEnd(window);
    return response;
}

// Unlike runModalForWindow, `original` returns the session instead of looping, so Presenting can
// span the whole function. The list entry and the surface outlive this call and are undone in
// endModalSession.
std::shared_ptr<platform::appkit::ModalSession> beginModalSession(const std::shared_ptr<Window>& window,
    const std::function<std::shared_ptr<platform::appkit::ModalSession>()>& original)
{
    Presenting presenting;
    if (!beginModalSurface(window))
        VLAURemoteViewSurfaceReportHostModal(*window, true);
    VLAURemoteViewAddModalWindow(window);
    return original();
}

void endModalSession(const std::shared_ptr<platform::appkit::ModalSession>&, const std::function<void()>& original)
{
    // Asked before `original`, since afterwards the application may name an outer modal window or
    // none.
    auto window = platform::appkit::Application::shared().modalWindow();
    original();
    if (!window)
        return;
    VLAURemoteViewRemoveModalWindow(*window);
    auto surface = VLAURemoteViewSurfaceOf(window.get());
    // A sheet's surface is ended by endSheet, not by the end of its modal session, so here it just
    // stops being modal, as does a window without a surface.
    if (!surface || surface->kind == int64_t(VLAURendezvousKind::Sheet))
        VLAURemoteViewSurfaceReportHostModal(*window, false);
    else
        endSurface(*window);
    VLAURemoteViewModalSessionDidEnd(window);
}

} // namespace

void VLAURemoteViewInstallRendezvousCapture()
{
    if (s_installed)
        return;
    // Set before the replacements are made, so a call that comes back here during the install does
    // nothing.
    s_installed = true;
    platform::appkit::WindowInterposition replaced;
    replaced.addChildWindow = addChildWindow;
    // Ends the surface after the toolkit has detached the child; a null child is passed on and
    // otherwise ignored.
    replaced.removeChildWindow = [](Window&, const std::shared_ptr<Window>& child, const std::function<void()>& original) {
        original();
        if (child)
            endSurface(*child);
    };
    replaced.orderOut = [](Window& window, const std::function<void()>& original) {
        original();
        endSurface(window);
    };
    replaced.orderWindow = orderWindow;
    replaced.makeKeyWindow = [](Window& window, const std::function<void()>& original) {
        original();
        VLAURemoteViewWindowAsksToBeKey(window);
    };
    // Marks the key request before the toolkit orders the window, so that a surface begun by that
    // ordering can see it. A window that is on screen, has a surface or cannot become key is not
    // marked, nor is one shown while a fake event is dispatched.
    replaced.makeKeyAndOrderFront = [](Window& window, const std::function<void()>& original) {
        auto service = serviceWindow(window);
        if (service && !window.isVisible() && !service->remoteSurface() && window.canBecomeKeyWindow()
            && !VLAURemoteViewDispatchingFakeEvent())
            service->setPendingKey(true);
        original();
        if (service)
            service->setPendingKey(false);
        VLAURemoteViewWindowAsksToBeKey(window);
    };
    replaced.beginSheet = beginSheet;
    replaced.endSheet = endSheet;
    replaced.runModalForWindow = runModalForWindow;
    replaced.beginModalSession = beginModalSession;
    replaced.endModalSession = endModalSession;
    platform::appkit::setWindowInterposition(std::move(replaced));
    // The earlier hook receives `store` and runs first, so the surface hears of a property after
    // that setter has done its work.
    Window::propertySetterHook().install("VLAURemoteViewRendezvousCapture",
        [](const auto& previous, Window& window, platform::appkit::WindowProperty property,
            const std::function<void()>& store) {
            previous(window, property, store);
            VLAURemoteViewSurfacePropertyWasSet(window, property);
        });
    // Tested once, at install; tracing turned on later adds no observer.
    if (VLAURemoteViewTraceEnabled()) {
        // For the life of the process, as the replacements above.
        static auto* onScreen = new std::shared_ptr<platform::observation::NotificationCenter::Observer>;
        *onScreen = platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kWindowDidOrderOnScreenNotification, nullptr, nullptr,
            [](const platform::observation::Notification& notification) {
                // Only windows post it.
                if (auto window = std::static_pointer_cast<Window>(notification.object))
                    VLAURemoteViewLog(VLAURemoteViewGuestWindowOnScreenLine(*window));
            });
    }
}

// A plain window of class Panel with no relations gives "guest window on screen: Panel
// sheetParent=(null) parent=(null) modal=(null) surface=0 guest=0". A window of another class
// fails the cast and so reports 0 for both flags.
std::string VLAURemoteViewGuestWindowOnScreenLine(const Window& window)
{
    auto className = [](const std::shared_ptr<Window>& other) { return other ? other->className() : "(null)"; };
    const auto* guest = dynamic_cast<const VLAURemoteGuestWindow*>(&window);
    return "guest window on screen: " + window.className() + " sheetParent=" + className(window.sheetParent())
        + " parent=" + className(window.parentWindow())
        + " modal=" + className(platform::appkit::Application::shared().modalWindow())
        + " surface=" + std::to_string(guest && guest->remoteSurface() ? 1 : 0)
        + " guest=" + std::to_string(guest && guest->isRemoteViewGuestWindow() ? 1 : 0);
}

bool VLAURemoteViewRendezvousCaptureInstalled()
{
    return s_installed;
}

// Can exceed 1 when presentations nest, so compare it with 0 rather than with 1.
int VLAURemoteViewBeginningPresentation()
{
    return s_beginningPresentation;
}
