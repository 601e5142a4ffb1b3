// VLAURemoteSurface: beginning, keeping current and ending the windows the serving process shows through its hosts.
#include "VLAURemoteSurface.h"

#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewMainThread.h"
#include "VLAURemoteViewModalSessions.h"
#include "VLAURemoteViewRendezvousCapture.h"
#include "VLAURemoteViewServiceMarshal.h"
#include "VLAURemoteViewSwitches.h"
#include "VLAURendezvousParameters.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/WindowInterposition.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/UUID.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

using platform::appkit::Window;
using platform::appkit::WindowOrderingMode;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

using namespace std::chrono_literals;

// Masked out of the style mask in the properties sent to the host, so a change of this bit alone
// never counts as a changed property.
constexpr platform::appkit::WindowStyleMask kFullSizeBit = 0x100000;
// Quiet time after a move made during a service resize. A further move starts a new wait and makes
// the earlier one void.
constexpr auto kHeldFrameDelay = 100ms;
constexpr auto kModalRetryDelay = 500ms;
// Compared with attempt numbers that start at 0: attempts 0 to 5 each wait and try again, and
// attempt 6 shows the window natively. With 500 ms between them that is about 3 s in all.
constexpr int kModalRetries = 5;
// Bounds the climb in hostedMarshal, so a ring of surfaces hosting each other ends in null instead
// of looping for ever.
constexpr int kHostedMarshalSteps = 8;

// Main thread only.
struct State {
    // A nesting depth, not a flag. While it is above zero, opaque and hidesOnDeactivate settings
    // are not recorded as the window's own values.
    int configuringGuest = 0;
    // The window the host is placing right now. Its move and resize notifications are the host's
    // own doing and must not be echoed back.
    std::weak_ptr<Window> placing;
    // Attached surfaces that may be dragged along while their parent is placed. Their frame
    // changes are ignored until they have been put back.
    std::vector<std::weak_ptr<Window>> held;
    // While set, ending a surface leaves its child windows and sheet as they are.
    bool keepingChildren = false;
    bool beginCritical = false;
    // Weak, so being listed does not keep a window alive; expired entries are dropped at the next
    // removal.
    std::vector<std::weak_ptr<Window>> modalWindows;
    int serviceResizes = 0;
};

State& state()
{
    // Allocated once and never destroyed, so callbacks that run while the process exits still find
    // it.
    static auto* shared = new State;
    return *shared;
}

void trace(const std::string& line)
{
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog(line);
}

VLAURemoteGuestWindow* asServiceWindow(const Window* window)
{
    // The cast of a null pointer gives null, so callers may pass null as well as a window of
    // another type. The const is dropped because callers change the result.
    return dynamic_cast<VLAURemoteGuestWindow*>(const_cast<Window*>(window));
}

bool contains(const std::vector<std::weak_ptr<Window>>& windows, const Window& window)
{
    // An expired entry locks to null and so never matches the address of a live window.
    return std::any_of(windows.begin(), windows.end(), [&](const auto& weak) { return weak.lock().get() == &window; });
}

void removeFrom(std::vector<std::weak_ptr<Window>>& windows, const Window& window)
{
    // Sweeps out expired entries along with the window asked for.
    std::erase_if(windows, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == &window;
    });
}

bool isPopover(const Window& window)
{
    return window.className() == "_NSPopoverWindow";
}

CGSize largerOf(CGSize a, CGSize b)
{
    return {std::max(a.width, b.width), std::max(a.height, b.height)};
}

CGSize smallerOf(CGSize a, CGSize b)
{
    return {std::min(a.width, b.width), std::min(a.height, b.height)};
}

bool isFrameBackground(const platform::appkit::View& view)
{
    const std::string name = view.className();
    return name == "NSVisualEffectView" || name.find("Glass") != std::string::npos || name == "NSTitlebarBackgroundView";
}

void hideFrameBackgroundViews(const std::shared_ptr<platform::appkit::View>& view,
    const std::shared_ptr<platform::appkit::View>& contentView, VLAURemoteSurface& surface)
{
    for (const auto& subview : view->subviews()) {
        // Skips the content view with its whole subtree: the application's own effect views in
        // there must stay visible.
        if (subview == contentView)
            continue;
        if (isFrameBackground(*subview)) {
            // A view that is already hidden is not recorded, so ending the surface reveals just
            // what was hidden here. This also lets the pass run again and again without listing a
            // view twice.
            if (!subview->isHidden()) {
                subview->setHidden(true);
                surface.hiddenFrameBackground.push_back(subview);
            }
            // No descent is needed: subviews of a hidden view are not drawn either.
            continue;
        }
        hideFrameBackgroundViews(subview, contentView, surface);
    }
}

// The application draws the frame of a modal or free window: the window's own
// frame background stays hidden while it is a surface. This platform's
// windows have no layers of their own beneath their frame views.
void hideFrameBackground(VLAURemoteSurface& surface, Window& window)
{
    if (!surface.hostDrawsFrame || surface.ended)
        return;
    const auto& contentView = window.contentView();
    auto frameView = contentView ? contentView->superview() : nullptr;
    if (frameView)
        hideFrameBackgroundViews(frameView, contentView, surface);
}

void reportFrame(VLAURemoteSurface& surface, CGRect frame)
{
    // The marshal is held weakly; once it is gone the report is dropped.
    if (auto marshal = surface.parentMarshal.lock())
        marshal->rendezvousWindowDidChangeFrame(surface.identifier, frame);
}

// Runs for the window's move and resize notifications. Frames the host caused are ignored, frames
// changed during a service resize are reported late and once, and others are reported at once if
// they differ from the last one sent.
void frameDidChange(const std::weak_ptr<VLAURemoteSurface>& weakSurface)
{
    auto surface = weakSurface.lock();
    auto window = surface ? surface->window.lock() : nullptr;
    if (!window || surface->ended)
        return;
    State& shared = state();
    if (shared.placing.lock() == window || contains(shared.held, *window))
        return;
    // Placed before the branch for resizes, so properties are compared for held frames too. The
    // check itself is queued and coalesced.
    VLAURemoteViewScheduleSurfacePropertiesCheck(*window);
    if (shared.serviceResizes > 0) {
        // One report once the resize that moved the window has settled.
        surface->holdingFrame = true;
        // Voids the waits already queued. With moves at 0, 40 and 80 ms the generation goes to 1,
        // 2 and 3; the callbacks at 100 and 140 ms find 3 and return, and the one at 180 ms
        // reports.
        const uint64_t generation = ++surface->heldFrameGeneration;
        platform::dispatch::Queue::main()->after(kHeldFrameDelay, [weakSurface, generation] {
            auto held = weakSurface.lock();
            auto heldWindow = held ? held->window.lock() : nullptr;
            if (!held || !held->holdingFrame || held->heldFrameGeneration != generation || held->ended || !heldWindow)
                return;
            held->holdingFrame = false;
            const CGRect frame = heldWindow->frame();
            // A window that came back to where the host last knew it sends nothing. The frame is
            // read here, after the wait, so the settled one counts.
            if (CGRectEqualToRect(frame, held->lastSentFrame))
                return;
            held->lastSentFrame = frame;
            trace("guest surface " + held->identifier + " settled at " + VLAURemoteViewStringFromRect(frame));
            reportFrame(*held, frame);
        });
        return;
    }
    // Cancels a wait left over from a resize that has just ended: the direct report below takes
    // its place.
    surface->holdingFrame = false;
    const CGRect frame = window->frame();
    if (CGRectEqualToRect(frame, surface->lastSentFrame))
        return;
    surface->lastSentFrame = frame;
    trace("guest surface " + surface->identifier + " moved itself to " + VLAURemoteViewStringFromRect(frame));
    reportFrame(*surface, frame);
}

// The marshal to use for a window, stepping out of surfaces to the marshal of their main guest window.
std::shared_ptr<VLAURemoteViewServiceMarshal> hostedMarshal(std::shared_ptr<VLAURemoteViewServiceMarshal> marshal,
    const Window& shown)
{
    // Climbs while the marshal's guest window is itself a surface, and stops at a marshal whose
    // guest window is not one. Up to eight surfaces are stepped out of; a ninth gives null.
    for (int step = 0; marshal; ++step) {
        auto guest = marshal->guestWindow();
        if (!guest)
            return nullptr;
        auto surface = guest->remoteSurface();
        if (!surface)
            break;
        if (surface->ended || step == kHostedMarshalSteps)
            return nullptr;
        // Becomes null when the parent marshal is gone, which ends the loop and gives null below.
        marshal = surface->parentMarshal.lock();
    }
    if (!marshal)
        return nullptr;
    auto guest = marshal->guestWindow();
    // A window cannot be hosted by itself, and a guest window that now belongs to another marshal
    // makes this one stale.
    if (!guest || guest.get() == &shown || guest->remoteViewMarshal() != marshal)
        return nullptr;
    return marshal;
}

bool isSavePanel(const Window& window)
{
    return window.className() == "NSSavePanel";
}

// Returns true if the window was a running surface and has been dealt with. What follows depends
// on the window: a modal one is shown again or has its session stopped, a sheet is ended through
// its parent, and others are closed.
bool lostHost(Window& window)
{
    auto surface = VLAURemoteViewSurfaceOf(&window);
    if (!surface || surface->ended)
        return false;
    // Holds the window through the calls below, which may release the last other reference by
    // closing it or stopping its session.
    auto shared = window.shared_from_this();
    if (VLAURemoteViewIsModalWindow(window)) {
        const bool accepted = surface->accepted;
        // False because there is no host left to tell. The surface must be gone before the window
        // is shown again, as VLAURemoteViewShowModalWindowAgain does nothing for a window that
        // still has one.
        VLAURemoteViewEndSurface(window, false);
        auto* service = asServiceWindow(&window);
        if (!accepted && !(service && service->remoteViewMarshal())) {
            trace("guest modal surface " + surface->identifier + " lost its host; showing it again");
            // A host that never accepted the window showed nothing of it, so the session goes on
            // and another host is looked for. After acceptance the session is stopped instead.
            VLAURemoteViewShowModalWindowAgain(shared, 0);
            return true;
        }
        trace("guest modal surface " + surface->identifier + " lost its host; aborting its session");
        // A save panel is cancelled rather than aborted.
        const platform::appkit::ModalResponse code = isSavePanel(window) ? 0 : platform::appkit::kModalResponseAbort;
        window.orderOut();
        VLAURemoteViewStopModalSession(shared, code);
        return true;
    }
    trace("guest surface " + surface->identifier + " (" + window.className() + ") lost its host; ending it");
    // Ended first, so that its sheet's end or its close is the window's own again.
    VLAURemoteViewEndSurface(window, false);
    // Read after the surface has ended. A sheet that no longer has a parent falls through to the
    // plain close.
    auto sheetParent = window.sheetParent();
    if (surface->kind == int64_t(VLAURendezvousKind::Sheet) && sheetParent)
        sheetParent->endSheet(shared, int(platform::appkit::kModalResponseAbort));
    else
        window.close();
    return true;
}

// Goes through the application's windows for live surfaces begun on this marshal. A window that
// already has a marshal of its own is left out.
void marshalWillInvalidate(VLAURemoteViewServiceMarshal& marshal)
{
    for (const auto& window : platform::appkit::applicationWindows()) {
        auto surface = VLAURemoteViewSurfaceOf(window.get());
        auto* service = asServiceWindow(window.get());
        if (surface && surface->live() && surface->parentMarshal.lock().get() == &marshal && service
            && !service->remoteViewMarshal())
            lostHost(*window);
    }
}

// Gives a guest window's marshal the windows that were waiting for one: children marked as
// pending, visible children that could become surfaces, and, for a guest that is not a surface
// itself, visible modal windows.
void considerChildWindows(VLAURemoteViewServiceMarshal& marshal)
{
    auto guest = marshal.guestWindow();
    if (!guest)
        return;
    auto self = marshal.shared_from_this();
    for (const auto& child : guest->childWindows()) {
        auto service = std::dynamic_pointer_cast<VLAURemoteGuestWindow>(child);
        if (service && service->pendingChild()) {
            // Cleared before the surface begins, so the child is taken up once even if this
            // function runs again.
            service->setPendingChild(false);
            if (!service->remoteSurface())
                VLAURemoteViewBeginSurface(service, self, VLAURendezvousKind::ServiceChildWindow,
                    WindowOrderingMode::Above, service->styleMask(), service->frame());
            continue;
        }
        // Sheets are left out, and so are hidden children, which have nothing to show yet.
        if (!service || child->isSheet() || !child->isVisible() || !VLAURemoteViewWindowMayBecomeSurface(child.get(), self))
            continue;
        // Style and frame are read before the window is made a guest window, so that the host
        // receives them as the application set them.
        const auto style = child->styleMask();
        const CGRect frame = child->frame();
        VLAURemoteViewMakeSurfaceWindow(*child);
        // The child was ordered out one line earlier; adding it again puts it back above its
        // parent without the interposed behaviour that would treat this as a new request.
        platform::appkit::withOriginal([&] { guest->addChildWindow(child, WindowOrderingMode::Above); });
        trace("guest window " + guest->className() + " already had child " + child->className()
            + ": shown through the host");
        VLAURemoteViewBeginSurface(service, self, VLAURendezvousKind::ServiceChildWindow, WindowOrderingMode::Above,
            style, frame);
    }
    // Modal windows go to a main guest window, not to a surface nested in it.
    if (guest->remoteSurface())
        return;
    // Works on a copy, because beginning a surface may run code that adds or removes modal
    // windows.
    for (const auto& weak : std::vector(state().modalWindows)) {
        auto service = std::dynamic_pointer_cast<VLAURemoteGuestWindow>(weak.lock());
        if (!service || !service->isVisible() || service->remoteSurface()
            || !VLAURemoteViewWindowMayBecomeSurface(service.get(), self))
            continue;
        const auto style = service->styleMask();
        const CGRect frame = service->frame();
        VLAURemoteViewMakeSurfaceWindow(*service);
        platform::appkit::withOriginal([&] { service->orderWindow(WindowOrderingMode::Above, 0); });
        trace("guest modal panel " + service->className() + " shown here: now shown through the host");
        VLAURemoteViewBeginSurface(service, self, VLAURendezvousKind::ApplicationModal, WindowOrderingMode::Above,
            style, frame);
    }
}

// True tells the caller that the host's frame was not taken. During a drag the answer is false,
// since then the host moves the window and the guest follows.
bool keepsOwnFrame(Window& window, CGRect target)
{
    auto surface = VLAURemoteViewSurfaceOf(&window);
    if (!surface || surface->ended || surface->kind != int64_t(VLAURendezvousKind::FreeStanding) || surface->dragging)
        return false;
    // A free window leads and its host window follows.
    const CGRect frame = window.frame();
    // The host's idea of the frame is out of date, so it is sent the real one. Recording it first
    // keeps a later notification for the same frame from being sent again.
    if (!CGRectEqualToRect(frame, target)) {
        surface->lastSentFrame = frame;
        reportFrame(*surface, frame);
    }
    return true;
}

// Runs the placing of a parent window and afterwards returns its attached surfaces to their old
// frames, because the host places those separately.
void placeKeepingAttachedSurfaces(Window& window, const std::function<void()>& place)
{
    std::vector<std::pair<std::shared_ptr<Window>, CGRect>> kept;
    // The attached sheet may also be among the children; the search keeps it from being held and
    // restored twice.
    auto children = window.childWindows();
    if (auto sheet = window.attachedSheet(); sheet && std::find(children.begin(), children.end(), sheet) == children.end())
        children.push_back(sheet);
    for (const auto& child : children) {
        auto surface = VLAURemoteViewSurfaceOf(child.get());
        if (!surface || surface->ended)
            continue;
        kept.emplace_back(child, child->frame());
        // Silences frameDidChange for the child, which the parent's move may carry along.
        state().held.push_back(child);
    }
    place();
    for (const auto& [child, frame] : kept) {
        // Restored while still held: if the child were released first, putting it back would be
        // reported to the host as a move of its own.
        if (!CGRectEqualToRect(child->frame(), frame))
            child->setFrame(frame, false);
        removeFrom(state().held, *child);
    }
}

// The whole frame must lie on one screen. A frame that spans two screens is held by neither and
// gives false.
bool screenHolds(CGRect frame)
{
    for (const auto& screen : platform::appkit::Screen::screens())
        if (CGRectContainsRect(screen->frame(), frame))
            return true;
    return false;
}

// Closes the placement that the surfaceWillPlace hook opened. It corrects a sheet's position,
// lifts the silence on frame changes, and tells the host where the window really ended up if that
// matters.
void surfaceDidPlace(Window& window, CGRect requested)
{
    auto surface = VLAURemoteViewSurfaceOf(&window);
    // A sheet that sticks out of the screens is not corrected, since the platform may have moved
    // it on purpose to keep it visible.
    if (surface && surface->live() && surface->kind == int64_t(VLAURendezvousKind::Sheet) && window.sheetParent()
        && !CGPointEqualToPoint(window.frame().origin, requested.origin) && screenHolds(requested)) {
        // Where the platform puts a sheet asked to stand at `requested` tells the offset that lands it there.
        surface->sheetPlacementOffset = CGPointZero;
        // Measures with a zero offset, so an earlier correction does not distort the result.
        window.setFrame(requested, false);
        const CGPoint actual = window.frame().origin;
        // Requested minus actual: asked for y = 300 and put at y = 322, the sheet gets an offset
        // of -22, and the second setFrame is made with it in force.
        surface->sheetPlacementOffset = {requested.origin.x - actual.x, requested.origin.y - actual.y};
        window.setFrame(requested, false);
        trace("guest sheet " + surface->identifier + " positioned "
            + VLAURemoteViewStringFromPoint(surface->sheetPlacementOffset) + " off, now at "
            + VLAURemoteViewStringFromRect(window.frame()));
    }
    // Cleared after the sheet's trial moves, so they go unreported, but before the early return,
    // so that a surface that ended during placement does not leave its window silenced.
    state().placing.reset();
    if (!surface || surface->ended)
        return;
    const CGRect frame = window.frame();
    // Recorded whether or not it is reported, so the next notification is compared with the true
    // frame.
    surface->lastSentFrame = frame;
    hideFrameBackground(*surface, window);
    if (CGRectEqualToRect(frame, requested))
        return;
    // A sheet that differs in origin alone is not reported; one that differs in size is. Asked for
    // 400 x 200 and standing 10 points too high, a sheet stays silent while a window of another
    // kind reports its frame.
    if (surface->kind != int64_t(VLAURendezvousKind::Sheet) || !CGSizeEqualToSize(frame.size, requested.size))
        reportFrame(*surface, frame);
}

// Returns true if the mouse-down was turned into a drag by the host, in which case the caller
// should not deliver it as a click.
bool dragsForMouseDown(Window& window, const platform::appkit::Event& event)
{
    if (!VLAURemoteViewSurfaceDragsItself(window))
        return false;
    auto* service = asServiceWindow(&window);
    const auto& contentView = window.contentView();
    auto frameView = contentView ? contentView->superview() : nullptr;
    // The frame view is preferred for the hit test because it also covers the title bar; without
    // one only the content can be hit.
    auto container = frameView ? frameView : contentView;
    auto hit = container ? container->hitTest(event.locationInWindow) : nullptr;
    const bool titled = window.styleMask() & platform::appkit::kWindowStyleMaskTitled;
    const CGFloat contentTop = contentView ? CGRectGetMaxY(contentView->frame()) : 0;
    // The band between the top of the content and the top of the window. With a window 500 high
    // and content up to 472, y = 480 is in it, while y = 472 - 1 and y = 500 are not.
    const bool inTitleBar = titled && event.locationInWindow.y >= contentTop
        && event.locationInWindow.y < window.frame().size.height;
    // Without a frame view the title bar is no view's: it moves the window, as the frame view's would.
    const bool canMove = hit ? hit->mouseDownCanMoveWindow() : (!frameView && inTitleBar);
    // A movable view is not enough outside the title bar: there the window must also be movable by
    // its background.
    const bool drags = canMove && (inTitleBar || (service && service->isMovableByWindowBackground()));
    trace("guest surface " + VLAURemoteViewSurfaceOf(&window)->identifier + " mouse-down at "
        + VLAURemoteViewStringFromPoint(event.locationInWindow) + " on " + (hit ? hit->className() : "(title bar)")
        + " starts a window drag: " + std::to_string(int(drags)));
    if (!drags)
        return false;
    // The event's location is in the coordinates of its own window. If that is another window,
    // converting it here would give a wrong point, so the current mouse position is used.
    const CGPoint screenPoint = event.windowNumber == window.windowNumber()
        ? window.convertPointToScreen(event.locationInWindow)
        : platform::appkit::Event::mouseLocation();
    VLAURemoteViewSurfaceAsksForDrag(window, screenPoint, "mouseDown:");
    return true;
}

bool windowIsSurface(const Window& window)
{
    auto surface = VLAURemoteViewSurfaceOf(&window);
    return surface && surface->live();
}

} // namespace

// May return a surface whose end has already begun, as VLAURemoteViewEndSurface sets the ended
// mark some steps before detaching it. That is why callers test ended or live().
std::shared_ptr<VLAURemoteSurface> VLAURemoteViewSurfaceOf(const Window* window)
{
    auto* service = asServiceWindow(window);
    return service ? service->remoteSurface() : nullptr;
}

bool VLAURemoteViewWindowStaysLocal(const Window& window)
{
    static const std::array<std::string_view, 13> kLocal {"NSAccessoryViewWindow", "_NSMagnifierWindow",
        "NSGlobalPreferenceTransitionOverlay", "NSLocalWindowWrappingRemoteWindow", "NSMenuWindowManagerWindow",
        "NSPopupMenuWindow", "NSToolTipPanel", "QLPreviewImageWindow", "QLPreviewPanel", "QLTransitionWindow",
        "TrackpadWindow", "NSCarbonMenuWindow", "NSComboBoxWindow"};
    const std::string name = window.className();
    // Compares whole class names, so a subclass with a name of its own does not stay local.
    return std::find(kLocal.begin(), kLocal.end(), name) != kLocal.end();
}

bool VLAURemoteViewWindowMayBecomeSurface(const Window* window,
    const std::shared_ptr<VLAURemoteViewServiceMarshal>& marshal)
{
    // Requires a marshal and a window that has neither a surface nor the role of guest window yet.
    // Null windows fail at the cast.
    auto* service = asServiceWindow(window);
    return marshal && service && !service->remoteSurface() && !service->isRemoteViewGuestWindow()
        && !VLAURemoteViewWindowStaysLocal(*window);
}

// Turns an ordinary window into a guest window and takes it off the screen. The caller has to
// order it in or attach it again and then begin its surface.
void VLAURemoteViewMakeSurfaceWindow(Window& window)
{
    // Read before the conversion, which may change the answer.
    const bool visible = window.isVisible();
    VLAURemoteViewMakeGuestWindow(&window);
    // Its own order-out: no surface of it ends.
    if (visible)
        platform::appkit::withOriginal([&] { window.orderOut(); });
}

// Creates the surface, attaches it to the window, asks the marshal's host to show it, and finally
// watches the window. Returns null without a window or marshal. The returned surface may already
// have ended if the request was refused during the call.
std::shared_ptr<VLAURemoteSurface> VLAURemoteViewBeginSurface(const std::shared_ptr<VLAURemoteGuestWindow>& window,
    const std::shared_ptr<VLAURemoteViewServiceMarshal>& marshal, VLAURendezvousKind kind,
    WindowOrderingMode ordering, platform::appkit::WindowStyleMask style, CGRect frame)
{
    if (!window || !marshal)
        return nullptr;
    auto surface = std::make_shared<VLAURemoteSurface>();
    // Names the surface to the host and lets a late reply be told apart from one for a newer
    // surface of the same window.
    surface->identifier = platform::foundation::UUID::random().uuidString();
    surface->kind = int64_t(kind);
    surface->window = window;
    surface->parentMarshal = marshal;
    // The host gets this frame with the request, so a notification that merely confirms it is not
    // sent again.
    surface->lastSentFrame = frame;
    surface->listener = VLAURemoteViewListener::createWithGuestWindow(window);
    surface->listener->setRendezvousSurface(true);
    // Must come before the request: the reply looks the surface up through the window and may
    // arrive while the request is still being made.
    window->setRemoteSurface(surface);

    auto parameters = VLAURendezvousParameters::parametersWithKind(kind);
    parameters.identifier = surface->identifier;
    parameters.contentRect = frame;
    parameters.styleMask = style;
    parameters.windowLevel = window->level();
    parameters.ordered = int64_t(ordering);
    parameters.hasShadow = window->hasShadow();
    parameters.backgroundColor = window->backgroundColor();
    parameters.opaque = window->isOpaque();
    parameters.title = window->title();
    if (window->appearance())
        parameters.appearanceName = window->appearance()->name();

    if (kind == VLAURendezvousKind::ApplicationModal || kind == VLAURendezvousKind::FreeStanding) {
        surface->hostDrawsFrame = true;
        hideFrameBackground(*surface, *window);
        // A second pass on the main thread catches background views that became visible or were
        // added after the first one.
        VLAURemoteViewPerformOnMainThread([weak = std::weak_ptr(surface)] {
            auto later = weak.lock();
            if (auto laterWindow = later ? later->window.lock() : nullptr)
                hideFrameBackground(*later, *laterWindow);
        });
    }
    // Takes over a wish to be key that was made while the window was hidden, and clears it so that
    // a later surface does not inherit it.
    const bool pendingKey = window->pendingKey();
    window->setPendingKey(false);
    surface->wantsKeyOnAccept = pendingKey;
    surface->askedForKey = pendingKey;
    // Depends on askedForKey being set above: a popover counts as able to be key once it has
    // asked.
    parameters.keyness = (pendingKey || VLAURemoteViewSurfaceCanBeKeyAlone(*surface, *window)) ? 1 : 0;
    // Keeps the window's own values apart from those that guest configuration puts on it. They are
    // what the host is told and what the window gets back at the end.
    surface->pluginValues = Dictionary {{Value("opaque"), Value(window->isOpaque())},
        {Value("hidesOnDeactivate"), Value(window->hidesOnDeactivate())}};
    surface->pluginBackgroundColor = window->backgroundColor();
    // Has to follow pluginValues, which it reads. It is also the baseline against which later
    // property checks look for changes.
    surface->sentProperties = VLAURemoteViewSurfaceProperties(*surface);
    parameters.properties = Value(surface->sentProperties);
    parameters.critical = state().beginCritical;
    trace("guest begins rendezvous " + surface->identifier + " for " + window->className() + " at "
        + VLAURemoteViewStringFromRect(frame));

    // A click held back by another marshal is announced first, so the host learns of it before the
    // window that it may have opened.
    if (auto last = VLAURemoteViewServiceMarshal::lastClickedMarshal(); last && last != marshal)
        last->sendUnsentMouseDownNotice();
    // A pending reply must not keep the window alive.
    std::weak_ptr<VLAURemoteGuestWindow> weakWindow = window;
    marshal->requestRendezvousWindow(parameters, surface->listener->endpoint(),
        [weakWindow, identifier = surface->identifier, kind](bool accepted) {
            auto replied = weakWindow.lock();
            auto current = replied ? replied->remoteSurface() : nullptr;
            if (!current || current->identifier != identifier || current->ended)
                return; // for a surface that ended, or another one of the window
            if (accepted) {
                current->accepted = true;
                // The wish was held back because the host had no window yet to make key. Clearing
                // it makes it go out once.
                if (current->wantsKeyOnAccept) {
                    current->wantsKeyOnAccept = false;
                    if (auto marshal = current->parentMarshal.lock())
                        marshal->rendezvousWindowWantsKey(identifier);
                }
                return;
            }
            // The host has no window to end, so it is not told. Modal and free windows then appear
            // natively; a refused sheet or child window only loses its surface.
            VLAURemoteViewEndSurface(*replied, false);
            if (kind == VLAURendezvousKind::ApplicationModal || kind == VLAURendezvousKind::FreeStanding) {
                trace("guest shows refused surface " + identifier + " natively");
                VLAURemoteViewShowWindowNatively(*replied);
            }
        });
    if (surface->ended)
        return surface; // refused at once: the marshal was invalid

    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    // The surface owns its observers, so a strong reference in their closures would keep it alive
    // through itself.
    std::weak_ptr<VLAURemoteSurface> weakSurface = surface;
    for (const char* name : {platform::appkit::kWindowDidMoveNotification, platform::appkit::kWindowDidResizeNotification})
        surface->observers.push_back(
            centre.addObserver(name, window.get(), nullptr, [weakSurface](const auto&) { frameDidChange(weakSurface); }));
    // The host still shows its window when the guest's own closes, so here it is told to end it.
    surface->observers.push_back(centre.addObserver(platform::appkit::kWindowWillCloseNotification, window.get(),
        nullptr, [weakWindow](const auto&) {
            if (auto closing = weakWindow.lock())
                VLAURemoteViewEndSurface(*closing, true);
        }));
    return surface;
}

// Undoes VLAURemoteViewBeginSurface and then deals with the windows attached to this one. A second
// call returns at once. Pass false for tellHost when the host is gone or refused the surface.
void VLAURemoteViewEndSurface(Window& window, bool tellHost)
{
    auto* service = asServiceWindow(&window);
    auto surface = service ? service->remoteSurface() : nullptr;
    if (!surface || surface->ended)
        return;
    // Set first, so that calls coming back in during the steps below find an ended surface and
    // leave it alone.
    surface->ended = true;
    service->setRemoteViewHostWindowIsKey(false);
    service->setRemoteViewHasHostFocus(false);
    service->setRemoteViewHostBlocked(false);
    // Dropped before the window's values are restored, so those changes are not taken for moves of
    // a running surface.
    surface->observers.clear();
    if (tellHost)
        if (auto marshal = surface->parentMarshal.lock())
            marshal->endRendezvousWindow(surface->identifier);
    trace("guest ends rendezvous " + surface->identifier + " (" + window.className() + ")");
    surface->listener->invalidate();
    // Views hidden before the surface began are not in this list and stay hidden.
    for (const auto& weak : surface->hiddenFrameBackground)
        if (auto view = weak.lock())
            view->setHidden(false);
    surface->hiddenFrameBackground.clear();

    // Detached before opaque and hidesOnDeactivate are set, so the hook for set properties no
    // longer sees a surface here.
    service->setRemoteSurface(nullptr);
    // Puts back the value the application chose, including one it set while the surface was
    // running; a value that is not a boolean leaves the window as it is.
    if (const Value* opaque = surface->pluginValues.find("opaque"))
        window.setOpaque(opaque->boolValue().value_or(window.isOpaque()));
    if (const Value* hides = surface->pluginValues.find("hidesOnDeactivate"))
        window.setHidesOnDeactivate(hides->boolValue().value_or(window.hidesOnDeactivate()));
    service->setBackgroundColor(surface->pluginBackgroundColor);
    service->setRemoteViewMarshal(nullptr);
    VLAURemoteViewRevertGuestWindow(service);

    if (state().keepingChildren)
        return;
    // A copy of the list, since closing a child below can change the window's own.
    auto attached = window.childWindows();
    if (auto sheet = window.attachedSheet())
        attached.push_back(sheet);
    for (const auto& child : attached) {
        auto* childService = asServiceWindow(child.get());
        // A pending child never began a surface, so it only needs to be turned back into an
        // ordinary window.
        if (childService && childService->pendingChild()) {
            childService->setPendingChild(false);
            VLAURemoteViewRevertGuestWindow(childService);
        } else if (windowIsSurface(*child)) {
            // Ends the child's surface too, which comes back to this function for the child's own
            // children, so a whole tree is taken down from the top.
            lostHost(*child);
        }
    }
}

bool VLAURemoteViewSurfaceCanBeKeyAlone(const VLAURemoteSurface& surface, const Window& window)
{
    // A popover becomes key in the host only once it asked to.
    return window.canBecomeKeyWindow() && (surface.askedForKey || !isPopover(window));
}

// Collects what the host needs to imitate the window. It also renews the surface's default button
// token, so it is not a pure read. A window that is gone gives an empty dictionary.
Dictionary VLAURemoteViewSurfaceProperties(VLAURemoteSurface& surface)
{
    Dictionary properties;
    auto window = surface.window.lock();
    if (!window)
        return properties;
    properties.set(Value(VLAURendezvousPropertyLevel), Value(int64_t(window->level())));
    properties.set(Value(VLAURendezvousPropertyIgnoresMouseEvents), Value(window->ignoresMouseEvents()));
    properties.set(Value(VLAURendezvousPropertyHasShadow), Value(window->hasShadow()));
    // Taken from the recorded values because the window itself may carry a setting made by guest
    // configuration.
    const Value* opaque = surface.pluginValues.find("opaque");
    properties.set(Value(VLAURendezvousPropertyOpaque), Value(opaque ? opaque->boolValue().value_or(false) : window->isOpaque()));
    properties.set(Value(VLAURendezvousPropertyTitle), Value(window->title()));
    if (window->appearance() && !window->appearance()->name().empty())
        properties.set(Value(VLAURendezvousPropertyAppearanceName), Value(window->appearance()->name()));
    properties.set(Value(VLAURendezvousPropertyCollectionBehavior), Value(uint64_t(window->collectionBehavior())));
    const Value* hides = surface.pluginValues.find("hidesOnDeactivate");
    properties.set(Value(VLAURendezvousPropertyHidesOnDeactivate),
        Value(hides ? hides->boolValue().value_or(false) : window->hidesOnDeactivate()));
    properties.set(Value(VLAURendezvousPropertyMovable), Value(window->isMovable()));
    properties.set(Value(VLAURendezvousPropertyStyleMask), Value(uint64_t(window->styleMask() & ~kFullSizeBit)));
    // Both limits must hold, so each dimension takes the larger. With a 28 point title bar, a
    // minimum of 200 x 100 and a content minimum of 180 x 90, which needs a frame of 180 x 118,
    // the result is 200 x 118.
    const CGSize minimum = largerOf(window->minSize(),
        window->frameRectForContentRect(CGRectMake(0, 0, window->contentMinSize().width, window->contentMinSize().height))
            .size);
    // The mirror case takes the smaller: 800 x 600 against a frame of 780 x 618 gives 780 x 600.
    const CGSize maximum = smallerOf(window->maxSize(),
        window->frameRectForContentRect(CGRectMake(0, 0, window->contentMaxSize().width, window->contentMaxSize().height))
            .size);
    properties.set(Value(VLAURendezvousPropertyMinSize), Value(VLAURemoteViewStringFromSize(minimum)));
    properties.set(Value(VLAURendezvousPropertyMaxSize), Value(VLAURemoteViewStringFromSize(maximum)));
    properties.set(Value(VLAURendezvousPropertyCanBecomeKey), Value(VLAURemoteViewSurfaceCanBeKeyAlone(surface, *window)));
    if (window->isPanel()) {
        properties.set(Value(VLAURendezvousPropertyBecomesKeyOnlyIfNeeded), Value(window->becomesKeyOnlyIfNeeded()));
        properties.set(Value(VLAURendezvousPropertyWorksWhenModal), Value(window->worksWhenModal()));
    }
    auto button = window->defaultButton();
    // The token is made anew only when the button changes. Otherwise a fresh token at each check
    // could look like a changed property and be sent over and over.
    if (button != surface.defaultButton.lock()) {
        surface.defaultButton = button;
        surface.defaultButtonToken.reset();
        // Without a button or remote accessibility the token stays unset, and the property is left
        // out.
        if (button && platform::appkit::RemoteAccessibility::available())
            surface.defaultButtonToken = platform::appkit::RemoteAccessibility::tokenForLocalElement(button);
    }
    if (surface.defaultButtonToken)
        properties.set(Value(VLAURendezvousPropertyDefaultButtonToken), Value(*surface.defaultButtonToken));
    return properties;
}

// Queues one comparison for any number of changes made before it runs, so setting five properties
// in a row leads to at most one message.
void VLAURemoteViewScheduleSurfacePropertiesCheck(Window& window)
{
    auto surface = VLAURemoteViewSurfaceOf(&window);
    if (!surface || surface->ended || surface->propertiesCheckQueued)
        return;
    surface->propertiesCheckQueued = true;
    VLAURemoteViewPerformOnMainThread([weak = std::weak_ptr(surface)] {
        auto checked = weak.lock();
        if (!checked)
            return;
        // Cleared before the properties are read, so a change made from here on can queue a check
        // of its own.
        checked->propertiesCheckQueued = false;
        if (checked->ended)
            return;
        Dictionary properties = VLAURemoteViewSurfaceProperties(*checked);
        // Setting a property to the value it had, or changing it and back before the check, sends
        // nothing.
        if (properties == checked->sentProperties)
            return;
        checked->sentProperties = properties;
        auto window = checked->window.lock();
        trace("guest surface " + checked->identifier + " (" + (window ? window->className() : "(gone)")
            + ") properties changed: " + properties.description());
        if (auto marshal = checked->parentMarshal.lock())
            marshal->rendezvousWindowDidChangeProperties(checked->identifier, properties);
    });
}

void VLAURemoteViewSurfacePropertyWasSet(Window& window, platform::appkit::WindowProperty property)
{
    auto surface = VLAURemoteViewSurfaceOf(&window);
    if (!surface || surface->ended)
        return;
    // Values set by guest configuration are not the application's and would otherwise be restored
    // to the window when the surface ends.
    if (state().configuringGuest == 0) {
        if (property == platform::appkit::WindowProperty::Opaque)
            surface->pluginValues.set(Value("opaque"), Value(window.isOpaque()));
        else if (property == platform::appkit::WindowProperty::HidesOnDeactivate)
            surface->pluginValues.set(Value("hidesOnDeactivate"), Value(window.hidesOnDeactivate()));
    }
    // Runs for guest configuration too; the comparison decides whether the host hears of it.
    VLAURemoteViewScheduleSurfacePropertiesCheck(window);
}

// Passes the application's wish to be key on to the host, or keeps it for later: in the window
// while it has no surface, and in the surface until the host has accepted it.
void VLAURemoteViewWindowAsksToBeKey(Window& window)
{
    if (VLAURemoteViewDispatchingFakeEvent() || platform::appkit::keyWindow().get() == &window
        || !window.canBecomeKeyWindow())
        return;
    auto* service = asServiceWindow(&window);
    if (!service)
        return;
    auto surface = service->remoteSurface();
    if (!surface) {
        // Remembered for the surface that may begin when the window is shown. A visible window
        // without a surface needs nothing here.
        if (!window.isVisible())
            service->setPendingKey(true);
        return;
    }
    if (surface->ended)
        return;
    // Set before the check is queued, so that a popover's ability to be key is reported as
    // changed.
    surface->askedForKey = true;
    VLAURemoteViewScheduleSurfacePropertiesCheck(window);
    if (service->remoteViewHasHostFocus())
        return;
    if (!surface->accepted) {
        surface->wantsKeyOnAccept = true;
        return;
    }
    // The click that led here must reach the host before the request that follows from it.
    if (auto last = VLAURemoteViewServiceMarshal::lastClickedMarshal())
        last->sendUnsentMouseDownNotice();
    trace("guest surface " + surface->identifier + " (" + window.className() + ") asks to be key");
    if (auto marshal = surface->parentMarshal.lock())
        marshal->rendezvousWindowWantsKey(surface->identifier);
}

// Chooses the host for a window that names none. A marshal with an unsent click wins, then one
// with host focus, then the last clicked, then the first usable one. Null means that none was
// found.
std::shared_ptr<VLAURemoteViewServiceMarshal> VLAURemoteViewMarshalForApplicationWindow(const Window& window)
{
    auto last = VLAURemoteViewServiceMarshal::lastClickedMarshal();
    if (last && last->hasUnsentMouseDownNotice())
        if (auto hosted = hostedMarshal(last, window))
            return hosted;
    std::shared_ptr<VLAURemoteViewServiceMarshal> focused;
    std::shared_ptr<VLAURemoteViewServiceMarshal> first;
    for (const auto& candidate : platform::appkit::applicationWindows()) {
        // Surfaces are passed over so that the window goes to a main guest window instead of
        // nesting in another surface.
        if (candidate.get() == &window || windowIsSurface(*candidate))
            continue;
        auto* guest = VLAURemoteViewGuestWindowOf(candidate.get());
        auto marshal = guest ? guest->remoteViewMarshal() : nullptr;
        if (!marshal || marshal->invalidated())
            continue;
        // Returned at once, even if an earlier candidate has focus: an unsent click is the fresher
        // sign of where the user is.
        if (marshal->hasUnsentMouseDownNotice())
            return marshal;
        if (!focused && guest->remoteViewHasHostFocus())
            focused = marshal;
        if (!first)
            first = marshal;
    }
    if (focused)
        return focused;
    // Tried a second time without the condition on an unsent click, now that no focused host was
    // found.
    if (last)
        if (auto hosted = hostedMarshal(last, window))
            return hosted;
    return first;
}

// Sheets and child windows follow their parent, so only modal and free windows qualify.
bool VLAURemoteViewSurfaceDragsItself(const Window& window)
{
    auto surface = VLAURemoteViewSurfaceOf(&window);
    auto* service = asServiceWindow(&window);
    return surface && surface->live() && service && service->isMovable()
        && (surface->kind == int64_t(VLAURendezvousKind::ApplicationModal)
            || surface->kind == int64_t(VLAURendezvousKind::FreeStanding));
}

void VLAURemoteViewSurfaceAsksForDrag(Window& window, CGPoint screenPoint, const std::string& method)
{
    auto surface = VLAURemoteViewSurfaceOf(&window);
    if (!surface || surface->ended)
        return;
    // From here on keepsOwnFrame lets the host's frames through. The host's notice that the move
    // has stopped resets it.
    surface->dragging = true;
    trace("guest asks the host to drag surface " + surface->identifier + " from "
        + VLAURemoteViewStringFromPoint(screenPoint) + " (" + method + ")");
    if (auto marshal = surface->parentMarshal.lock())
        marshal->rendezvousWindowWantsDrag(surface->identifier, screenPoint);
}

void VLAURemoteViewSurfaceReportHostModal(Window& window, bool modal)
{
    auto surface = VLAURemoteViewSurfaceOf(&window);
    // Other kinds say nothing, and neither does a sheet whose modal state is unchanged.
    if (!surface || surface->ended || surface->kind != int64_t(VLAURendezvousKind::Sheet) || surface->hostModal == modal)
        return;
    surface->hostModal = modal;
    trace("guest sheet " + surface->identifier + " (" + window.className() + ") " + (modal ? "runs" : "ends")
        + " a modal session");
    if (auto marshal = surface->parentMarshal.lock())
        marshal->rendezvousWindowDidChangeModalSession(surface->identifier, modal);
}

void VLAURemoteViewAddModalWindow(const std::shared_ptr<Window>& window)
{
    // The test keeps the list free of duplicates.
    if (window && !VLAURemoteViewIsModalWindow(*window))
        state().modalWindows.push_back(window);
}

void VLAURemoteViewRemoveModalWindow(const Window& window)
{
    removeFrom(state().modalWindows, window);
}

bool VLAURemoteViewIsModalWindow(const Window& window)
{
    return contains(state().modalWindows, window);
}

bool VLAURemoteViewWindowRunsModalSession(const Window* window)
{
    // Covers the session the application runs now as well as listed windows whose session lies
    // beneath another.
    return window
        && (platform::appkit::Application::shared().modalWindow().get() == window || VLAURemoteViewIsModalWindow(*window));
}

// Looks for a host for a modal window that has none, and tries again after a delay until the limit
// is reached. Callers start with attempt 0.
void VLAURemoteViewShowModalWindowAgain(const std::shared_ptr<Window>& window, int attempt)
{
    // Ends the retries once the session is over or the window has found a surface by other means.
    if (!window || !VLAURemoteViewIsModalWindow(*window) || VLAURemoteViewSurfaceOf(window.get()))
        return;
    auto marshal = VLAURemoteViewMarshalForApplicationWindow(*window);
    if (VLAURemoteViewWindowMayBecomeSurface(window.get(), marshal)) {
        const auto style = window->styleMask();
        const CGRect frame = window->frame();
        VLAURemoteViewMakeSurfaceWindow(*window);
        platform::appkit::withOriginal([&] { window->orderWindow(WindowOrderingMode::Above, 0); });
        VLAURemoteViewBeginSurface(std::dynamic_pointer_cast<VLAURemoteGuestWindow>(window), marshal,
            VLAURendezvousKind::ApplicationModal, WindowOrderingMode::Above, style, frame);
        return;
    }
    if (attempt > kModalRetries) {
        VLAURemoteViewShowWindowNatively(*window);
        return;
    }
    // Weak, so that waiting does not prolong the life of a window closed in the meantime.
    platform::dispatch::Queue::main()->after(kModalRetryDelay, [weak = std::weak_ptr(window), attempt] {
        if (auto again = weak.lock())
            VLAURemoteViewShowModalWindowAgain(again, attempt + 1);
    });
}

void VLAURemoteViewShowWindowNatively(Window& window)
{
    auto* service = asServiceWindow(&window);
    // A window still set up as a guest cannot be shown natively. Ending its surface, which reverts
    // it, has to come first.
    if (service && service->isRemoteViewGuestWindow())
        return;
    // Ordered out first so that the order-in below puts the window on the screen anew.
    if (window.isVisible())
        platform::appkit::withOriginal([&] { window.orderOut(); });
    platform::appkit::withOriginal([&] { window.orderWindow(WindowOrderingMode::Above, 0); });
    if (window.canBecomeKeyWindow())
        window.makeKeyWindow();
}

// Calls nest, and each needs a matching VLAURemoteViewServiceResizeEnded; until the last of them,
// frame reports are delayed.
void VLAURemoteViewServiceResizeBegan()
{
    ++state().serviceResizes;
}

void VLAURemoteViewServiceResizeEnded()
{
    // An end without a beginning leaves the count at 0 rather than at -1, which would swallow the
    // next beginning.
    state().serviceResizes = std::max(0, state().serviceResizes - 1);
}

int VLAURemoteViewServiceResizesInProgress()
{
    return state().serviceResizes;
}

// Stays in force for the surfaces begun afterwards until it is set back.
void VLAURemoteViewSetSurfaceBeginCritical(bool critical)
{
    state().beginCritical = critical;
}

void VLAURemoteViewSetKeepingChildren(bool keeping)
{
    state().keepingChildren = keeping;
}

// Hands the rest of the service its entry points into this code. surfaceWillPlace and
// surfaceDidPlace belong together around a placement by the host.
VLAURemoteViewRendezvousHooks VLAURemoteViewSurfaceAnswers()
{
    VLAURemoteViewRendezvousHooks hooks;
    hooks.install = VLAURemoteViewInstallRendezvousCapture;
    hooks.configuringGuestWindow = [](bool configuring) {
        int& counter = state().configuringGuest;
        // Configurations may nest: two beginnings and one end leave 1, so the outer one is still
        // in force.
        counter = std::max(0, counter + (configuring ? 1 : -1));
    };
    hooks.considerChildWindows = considerChildWindows;
    hooks.marshalWillInvalidate = marshalWillInvalidate;
    hooks.surfaceHideFrame = [](Window& window) {
        if (auto surface = VLAURemoteViewSurfaceOf(&window))
            hideFrameBackground(*surface, window);
    };
    hooks.surfaceHostMoveDidChange = [](Window& window, bool moving) {
        auto surface = VLAURemoteViewSurfaceOf(&window);
        if (!surface || surface->ended)
            return;
        trace("guest surface " + surface->identifier + ": the host's window " + window.className() + " "
            + (moving ? "is" : "stopped") + " moving");
        // Once the host has stopped moving, a free window leads again and the host's window
        // follows it.
        surface->dragging = moving;
    };
    hooks.surfaceLostHost = lostHost;
    hooks.surfaceKeepsOwnFrame = keepsOwnFrame;
    // Silences the window's frame reports until surfaceDidPlace clears it. There is one slot, so
    // placements of two windows must not overlap.
    hooks.surfaceWillPlace = [](Window& window, CGRect) { state().placing = window.shared_from_this(); };
    hooks.surfaceDidPlace = surfaceDidPlace;
    hooks.placeKeepingAttachedSurfaces = placeKeepingAttachedSurfaces;
    hooks.surfaceDragsForMouseDown = dragsForMouseDown;
    hooks.windowIsSurface = windowIsSurface;
    return hooks;
}

int VLAURemoteViewConfiguringGuestWindowCount()
{
    return state().configuringGuest;
}
