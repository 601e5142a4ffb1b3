// VLAURemoteGuestWindow: the logical key state, event gating, synthetic clicks and the default guest view controller.
#include "VLAURemoteGuestWindow.h"

#include "VLAURemoteViewServiceMarshal.h"
#include "VLAURemoteSurface.h"
#include "VLAURemoteViewRendezvousHooks.h"

#include "VLAURemoteViewSwitches.h"
#include "VLAURemoteViewTypes.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Cursor.h"
#include "platform/Dispatch/Thread.h"
#include "platform/AppKit/HostedInput.h"
#include "platform/Dispatch/Clock.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/SurfaceDirectory.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Main-thread counters.
int s_dispatchingFakeEvent = 0;
// Above zero while updateLogicalKey changes a window's key state. remoteViewIsKeyWindow then falls
// back to the platform's own answer, since the host focus fields already hold their new values by
// that time.
int s_changingLogicalKey = 0;

// Mouse buttons, moves, drags, enter and exit, keys, cursor updates, rotate,
// scroll, magnify, swipe, smart magnify and pressure.
bool lockedOut(uint32_t type)
{
    // Types 12 to 16, for instance, fall through to false, so a window with locked input still
    // receives them.
    return (type >= 1 && type <= 11) || type == 17 || type == 18 || type == 22 || (type >= 25 && type <= 27)
        || (type >= 30 && type <= 32) || type == 34;
}

// The pointer's events that a blocked window drops: not keys, moves, enter, exit or cursor updates.
bool blockedOut(uint32_t type)
{
    // A subset of lockedOut: types 5, 8 to 11 and 17 are missing here, so a blocked window still
    // gets moves, enter and exit, keys and cursor updates, while a locked one loses them too.
    return (type >= 1 && type <= 4) || type == 6 || type == 7 || type == 18 || type == 22
        || (type >= 25 && type <= 27) || (type >= 30 && type <= 32) || type == 34;
}

// Scope guard, so the count drops again on each way out of updateLogicalKey, including its early
// return. Counting instead of setting a flag lets one change run inside another.
struct LogicalKeyChange {
    LogicalKeyChange() { ++s_changingLogicalKey; }
    ~LogicalKeyChange() { --s_changingLogicalKey; }
};

// Bit n admits event type n, which makes this 0x0E4000DE. Bit 5 is clear: a window that wants
// plain pointer moves has to ask through setEventMask.
constexpr uint32_t kDefaultEventMask = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 6) | (1u << 7)
    | (1u << 22) | (1u << 25) | (1u << 26) | (1u << 27);

} // namespace

VLAURemoteGuestWindow::VLAURemoteGuestWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style)
    : Window(key, contentRect, style)
    , m_eventMask(kDefaultEventMask)
    , m_backgroundColor(platform::graphics::Color::clear())
{
    // Each guest window asks, but the hooks go in with the first one; later calls return at the
    // once flag.
    VLAURemoteViewInstallGuestCursorHooks();
}

namespace {

// Main thread only.
bool s_guestHoldsCursor = false;

// The marshal of the window the application's current event belongs to, when that is a guest window.
std::shared_ptr<VLAURemoteViewServiceMarshal> currentEventMarshal()
{
    // Goes from event to window number to window to guest to marshal, and gives null as soon as
    // one link is missing. The local shared pointer keeps the window alive while the raw guest
    // pointer into it is used.
    auto current = Application::shared().currentEvent();
    if (!current || current->windowNumber == 0)
        return nullptr;
    auto window = Window::windowWithWindowNumber(current->windowNumber);
    auto* guest = VLAURemoteViewGuestWindowOf(window.get());
    return guest ? guest->remoteViewMarshal() : nullptr;
}

} // namespace

void VLAURemoteViewSetGuestHoldsCursor(bool holds)
{
    s_guestHoldsCursor = holds;
}

void VLAURemoteViewInstallGuestCursorHooks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using platform::appkit::Cursor;
        (void)Cursor::reallySetHook().install("VLAURemoteViewGuestCursor",
            [](const std::function<void(const Cursor&)>& previous, const Cursor& cursor) {
                // Tested before the flag is read: s_guestHoldsCursor is a plain bool for the main
                // thread, and the short circuit below keeps other threads from touching it. Their
                // cursor changes still go through, but aren't reported to a host.
                const bool main = platform::dispatch::isMainThread();
                // Returning without calling the previous handler is what keeps the guest's cursor
                // from showing.
                if (main && s_guestHoldsCursor)
                    return;
                previous(cursor);
                if (!main)
                    return;
                if (auto marshal = currentEventMarshal())
                    marshal->guestSetsCursor(cursor);
            });
        // A plug-in that hides and freezes the pointer to drag a knob lets the host do the same.
        (void)platform::appkit::associateMouseAndMouseCursorPositionHook().install("VLAUGuestAssociateMouseInterpose",
            [](const std::function<int(bool)>& previous, bool connected) {
                const int result = previous(connected);
                if (platform::dispatch::isMainThread()) {
                    auto marshal = currentEventMarshal();
                    // With no guest window behind the current event, the change is credited to the
                    // marshal that was clicked last, so the host can still follow it.
                    if (!marshal)
                        marshal = VLAURemoteViewServiceMarshal::lastClickedMarshal();
                    if (marshal)
                        marshal->plugInAssociatesMouseAndMouseCursorPosition(connected);
                }
                return result;
            });
    });
}

void VLAURemoteGuestWindow::scrollWheel(const Event& event)
{
    auto marshal = m_guest ? remoteViewMarshal() : nullptr;
    // Handed back instead of passed to Window::scrollWheel, so one scroll isn't handled on both
    // sides.
    if (marshal && !VLAURemoteViewEventIsFake(event)) {
        marshal->handBackUnhandledScrollWheel(event);
        return;
    }
    Window::scrollWheel(event);
}

void VLAURemoteGuestWindow::shake()
{
    // With a marshal the count stays as it is; m_shakes counts the shakes that no host took over.
    if (auto marshal = m_guest ? remoteViewMarshal() : nullptr) {
        marshal->shakeHostWindow();
        return;
    }
    ++m_shakes;
}

VLAURemoteGuestWindow::~VLAURemoteGuestWindow()
{
    // A window that never made its context has nothing registered. Otherwise both process-wide
    // entries go here, before the members are destroyed: the directory still refers to the
    // descriptor of m_surface, and the input routing to this window's number.
    if (m_context) {
        platform::quartz::SurfaceDirectory::withdraw(m_context->contextId());
        platform::appkit::HostedInput::setContextWindow(m_context->contextId(), 0);
    }
}

// Draws into a private bitmap first and copies the finished pixels into the shared surface in one
// publish. A false return leaves the last published surface, if there is one, in place, though the
// context may have been made by then.
bool VLAURemoteGuestWindow::renderToSurface(double scale)
{
    auto context = contextForLayerHosting();
    // Written as a negation so that NaN is caught as well. An out-of-range scale falls back to 1
    // and isn't clamped: 9 draws at 1, not at 8.
    if (!(scale > 0) || scale > 8)
        scale = 1;
    // Rounding up keeps a partly covered last pixel: a width of 100.3 at scale 1.5 is 150.45 and
    // becomes 151.
    const CGRect area = frame();
    const double width = std::ceil(area.size.width * scale);
    const double height = std::ceil(area.size.height * scale);
    // Must precede the integer conversions below, which are undefined for NaN or values too large
    // for the type. An empty window ends here too.
    if (!(width >= 1) || !(height >= 1) || width > platform::quartz::kSurfaceMaxSide
        || height > platform::quartz::kSurfaceMaxSide)
        return false;
    auto bitmap = platform::graphics::Bitmap::create(int(width), int(height));
    if (!bitmap)
        return false;
    {
        // The drawing context works in points and applies the scale itself, so the background is
        // filled with the unscaled size. Its scope closes before the bitmap's bytes are read.
        platform::graphics::CairoDrawingContext drawing(*bitmap, scale);
        drawing.setFillColor(m_backgroundColor);
        drawing.beginPath();
        drawing.addRect(CGRectMake(0, 0, area.size.width, area.size.height));
        drawing.fillPath();
        platform::appkit::drawWindow(*this, drawing, area);
    }
    // A surface is kept as long as both sides fit its capacity. With a capacity of 400 by 300, a
    // 300 by 200 drawing reuses it and a 401 by 300 one needs a new surface.
    if (!m_surface || m_surface->capacityWidth() < uint32_t(width) || m_surface->capacityHeight() < uint32_t(height)) {
        // Outgrown: a new file, under the next generation.
        auto made = platform::quartz::SurfaceWriter::create(context->contextId(), uint32_t(width), uint32_t(height),
            m_surface ? m_surface->generation() + 1 : 1);
        if (!made)
            return false;
        // Replaced only after creation succeeded, so a failure keeps the old surface and its
        // directory entry. The new descriptor has to be published under the same context id, or
        // hosts looking it up would still find the smaller surface.
        m_surface = std::move(*made);
        platform::quartz::SurfaceDirectory::publish(context->contextId(), m_surface->fd());
    }
    // The scale travels as whole hundredths: 1.5 is sent as 150. Rows are copied one by one
    // because the surface's stride can differ from the bitmap's; four bytes per pixel are copied
    // and the padding is left alone.
    return m_surface->publish(uint32_t(width), uint32_t(height), uint32_t(std::lround(scale * 100)), 0,
        [&](uint8_t* rows, uint32_t stride) {
            for (int y = 0; y < bitmap->height(); ++y)
                std::memcpy(rows + size_t(y) * stride, bitmap->data() + size_t(y) * bitmap->stride(),
                    size_t(bitmap->width()) * 4);
        });
}

VLAURemoteGuestWindow* VLAURemoteViewGuestWindowOf(Window* window)
{
    // The class alone isn't enough: a service window or a reverted guest has the same class with
    // its flag off, and counts as no guest here. A null window passes through the cast as null.
    auto* guest = dynamic_cast<VLAURemoteGuestWindow*>(window);
    return guest && guest->isRemoteViewGuestWindow() ? guest : nullptr;
}

std::shared_ptr<VLAURemoteGuestWindow> VLAURemoteGuestWindow::createServiceWindow(CGRect contentRect,
    platform::appkit::WindowStyleMask style, bool panel)
{
    auto window = Window::create<VLAURemoteGuestWindow>(contentRect, style);
    // The flag starts out true in this class, so it is cleared before the window is handed out.
    // m_serviceWindow stays set if the window becomes a guest later, and className keeps its
    // answer.
    window->m_guest = false;
    window->m_panel = panel;
    window->m_serviceWindow = true;
    return window;
}

void VLAURemoteGuestWindow::surfacePropertyDidChange()
{
    // Without an attached surface no host mirrors these properties, so there is nothing to check.
    if (m_remoteSurface)
        VLAURemoteViewScheduleSurfacePropertiesCheck(*this);
}

bool VLAURemoteViewMakeGuestWindow(Window* window)
{
    auto* guest = dynamic_cast<VLAURemoteGuestWindow*>(window);
    if (!guest)
        return false;
    guest->setGuest(true);
    return true;
}

void VLAURemoteViewRevertGuestWindow(Window* window)
{
    if (auto* guest = dynamic_cast<VLAURemoteGuestWindow*>(window))
        guest->setGuest(false);
}

bool VLAURemoteGuestWindow::accessibilityIsIgnored() const
{
    return m_guest ? true : Window::accessibilityIsIgnored();
}

bool VLAURemoteGuestWindow::remoteViewIsKeyWindow() const
{
    // Inside a logical key change the stored host state is ahead of the callbacks being made, so
    // the platform's answer is given instead.
    if (!m_guest || s_changingLogicalKey > 0)
        return isKeyWindow();
    return m_hasHostFocus || m_hostWindowIsKey || isKeyWindow();
}

platform::appkit::WindowStyleMask VLAURemoteGuestWindow::remoteViewStyleMask() const
{
    // Added to the answer only; the window's own styleMask() keeps its value.
    return m_guest ? styleMask() | platform::appkit::kWindowStyleMaskNonactivatingPanel | 0x100000 : styleMask();
}

platform::appkit::WindowOcclusionState VLAURemoteGuestWindow::remoteViewOcclusionState() const
{
    auto state = occlusionState();
    // An empty m_hostVisible means the host hasn't said yet, so the local state stands. Later the
    // host decides the visible bit alone and the other bits pass through.
    if (!m_guest || !m_hostVisible)
        return state;
    return *m_hostVisible ? state | platform::appkit::kWindowOcclusionStateVisible
                          : state & ~platform::appkit::kWindowOcclusionStateVisible;
}

void VLAURemoteGuestWindow::setRemoteViewHasHostFocus(bool focus)
{
    if (focus == m_hasHostFocus)
        return;
    // Stored before updateLogicalKey runs. Child marshals hear of it last, when this window has
    // settled. The early return above keeps a repeated value from resigning a real key window
    // again and raising its count.
    m_hasHostFocus = focus;
    updateLogicalKey(m_hasHostFocus, m_hostWindowIsKey);
    tellChildMarshalsToUpdateFocus();
}

void VLAURemoteGuestWindow::setRemoteViewHostWindowIsKey(bool key)
{
    if (key == m_hostWindowIsKey)
        return;
    m_hostWindowIsKey = key;
    updateLogicalKey(m_hasHostFocus, m_hostWindowIsKey);
    tellChildMarshalsToUpdateFocus();
}

void VLAURemoteGuestWindow::setRemoteViewHostVisible(bool visible)
{
    // An empty optional equals neither true nor false, so the host's first word is applied even
    // when it is false.
    if (m_hostVisible == visible)
        return;
    m_hostVisible = visible;
    setOcclusionState(remoteViewOcclusionState());
}

void VLAURemoteGuestWindow::becomeKeyWindow()
{
    // The two counters carry the logical key state: updateLogicalKey takes the window as key when
    // it became key more often than it resigned and also has key appearance. Code that changes one
    // counter must keep that comparison true.
    ++m_becameKey;
    m_keyAppearance = true;
}

void VLAURemoteGuestWindow::resignKeyWindow()
{
    ++m_resignedKey;
    m_keyAppearance = false;
}

// Turns host focus and host keyness into the window's key state. Focus makes it logically key; a
// key host window without focus gives it the look alone. Example: focus gives became 1, resigned
// 0. Focus then leaves while the host window stays key: resigned 1, look kept. When the host
// window resigns too, 1 > 1 is false, so just the look is cleared and no second resign is counted.
void VLAURemoteGuestWindow::updateLogicalKey(bool focus, bool hostKey)
{
    if (!m_guest)
        return;
    // For this process's real key window the platform handles becoming key, so only a loss of host
    // focus is acted on here.
    if (platform::appkit::keyWindow().get() == this) {
        if (!focus) {
            LogicalKeyChange change;
            resignKeyWindow();
        }
        return;
    }
    // Not this process's key window: is key only as far as the logical state says.
    const bool isKey = m_keyAppearance && m_becameKey > m_resignedKey;
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog("guest " + className() + (focus ? " gains" : " loses") + " host focus, host window "
            + (hostKey ? "is" : "isn't") + " key (logically key " + std::to_string(isKey) + ", key appearance "
            + std::to_string(m_keyAppearance) + ", can be key " + std::to_string(canBecomeKeyWindow()) + ")");
    LogicalKeyChange change;
    if (!focus && hostKey) {
        // Drawn as key without taking typing.
        if (isKey)
            resignKeyWindow();
        // Has to follow the resign, which clears the appearance.
        m_keyAppearance = true;
    } else if (focus && canBecomeKeyWindow()) {
        // At most one guest should be logically key, so others that still are resign before this
        // one takes over. The process's real key window is left out, as the platform drives that
        // one.
        for (const auto& window : platform::appkit::orderedWindows()) {
            auto* other = VLAURemoteViewGuestWindowOf(window.get());
            if (other && other != this && window != platform::appkit::keyWindow()
                && other->m_becameKey > other->m_resignedKey)
                other->resignKeyWindow();
        }
        if (!isKey)
            becomeKeyWindow();
    } else if (focus) {
        // A window that can't become key gets the look without the counters, so it isn't taken as
        // key later.
        m_keyAppearance = true;
    } else if (isKey) {
        resignKeyWindow();
    } else {
        m_keyAppearance = false;
    }
}

void VLAURemoteGuestWindow::tellChildMarshalsToUpdateFocus()
{
    auto own = remoteViewMarshal();
    for (const auto& child : childWindows()) {
        auto* guest = VLAURemoteViewGuestWindowOf(child.get());
        auto marshal = guest ? guest->remoteViewMarshal() : nullptr;
        // A child that shares this window's marshal is skipped; the call is for direct children
        // hosted through another one, whose focus may depend on this window.
        if (marshal && marshal != own)
            marshal->updateGuestHostFocus();
    }
}

std::shared_ptr<platform::quartz::Context> VLAURemoteGuestWindow::contextForLayerHosting()
{
    // Made on first use and then kept, so the id given to a host stays valid for the window's
    // life. Without a content view the context gets a null layer.
    if (!m_context) {
        std::shared_ptr<platform::quartz::Layer> layer;
        if (auto content = contentView()) {
            if (!content->layer())
                content->setLayer(platform::quartz::Layer::create());
            layer = content->layer();
        }
        m_context = platform::quartz::Context::create(layer);
        // Applies a mask that was set before the context existed; setEventMask forwards later ones
        // itself.
        m_context->setEventMask(m_eventMask);
        // Pointer events over wherever a host shows the context come here.
        platform::appkit::HostedInput::setContextWindow(m_context->contextId(), windowNumber());
    }
    return m_context;
}

void VLAURemoteGuestWindow::setEventMask(uint32_t mask)
{
    m_eventMask = mask;
    if (m_context)
        m_context->setEventMask(mask);
    if (auto marshal = remoteViewMarshal(); marshal && m_guest)
        marshal->guestWindowEventMaskDidChange();
}

// The gates run in a fixed order: input lock, synthetic clicks, blocking, the marshal's notice,
// surface drags, then normal dispatch. Moving one changes which events the marshal hears about.
void VLAURemoteGuestWindow::sendEvent(const Event& event)
{
    if (!m_guest) {
        Window::sendEvent(event);
        return;
    }
    const uint32_t type = uint32_t(event.type);
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog("guest window sendEvent type=" + std::to_string(type) + " key="
            + std::to_string(remoteViewIsKeyWindow()));
    // Comes before the synthetic click test, so a locked window drops those clicks as well.
    if (m_inputLocked && lockedOut(type))
        return;
    Application& application = Application::shared();
    // Synthetic clicks skip both the blocking test and the marshal: they are meant for guest code
    // that watches clicks, even behind a modal window. The counter lets that code ask
    // VLAURemoteViewDispatchingFakeEvent while the dispatch runs.
    if (VLAURemoteViewEventIsFake(event)) {
        application.preventWindowOrdering();
        ++s_dispatchingFakeEvent;
        Window::sendEvent(event);
        --s_dispatchingFakeEvent;
        return;
    }
    auto marshal = remoteViewMarshal();
    if (blockedOut(type) && VLAURemoteViewGuestWindowIsBlocked(this)) {
        // Left and right presses beep, but just the left one is reported to the marshal. Nothing
        // dropped here reaches a view.
        if (event.type == EventType::LeftMouseDown || event.type == EventType::RightMouseDown)
            ++m_beeps;
        if (event.type == EventType::LeftMouseDown && marshal)
            marshal->guestWindowWillSendEvent(event);
        return;
    }
    if (marshal)
        marshal->guestWindowWillSendEvent(event);
    if (event.type == EventType::LeftMouseDown && VLAURemoteViewSurfaceDragsForMouseDown(*this, event))
        return;
    // A click in a guest window never reorders this process's windows.
    if (marshal && event.type == EventType::LeftMouseUp)
        application.preventWindowOrdering();
    if (marshal && event.type == EventType::LeftMouseDown)
        application.preventWindowOrdering();
    Window::sendEvent(event);
    if (marshal && event.type == EventType::LeftMouseDown)
        application.preventWindowOrdering();
}

// Starts at the initial first responder if it can take focus, else at the content view, else at
// the first focusable view after it. With A, B and C linked in a ring and B unable to take focus,
// the result is A, C: the walk skips B and stops on meeting A again.
std::vector<std::shared_ptr<platform::appkit::View>> VLAURemoteGuestWindow::remoteViewKeyLoop() const
{
    constexpr size_t kMaxLoop = 512;
    std::vector<std::shared_ptr<platform::appkit::View>> loop;
    auto content = contentView();
    std::shared_ptr<platform::appkit::View> start = initialFirstResponder();
    if (!start || !start->canBecomeKeyView())
        start = content && content->canBecomeKeyView() ? content : nullptr;
    if (!start && content) {
        for (auto next = content->nextKeyView(); next && next != content; next = next->nextKeyView()) {
            if (next->canBecomeKeyView()) {
                start = next;
                break;
            }
        }
    }
    // The size cap and the search for repeats bound the walk, since key view links may form a ring
    // that doesn't lead back to the start.
    for (auto view = start; view && loop.size() < kMaxLoop;) {
        if (std::find(loop.begin(), loop.end(), view) != loop.end())
            break;
        loop.push_back(view);
        auto next = view->nextKeyView();
        // The next valid key view: one that can take focus.
        while (next && !next->canBecomeKeyView() && next != view && std::find(loop.begin(), loop.end(), next) == loop.end())
            next = next->nextKeyView();
        view = next && next->canBecomeKeyView() ? next : nullptr;
    }
    return loop;
}

void VLAURemoteGuestWindow::remoteViewSelectKeyViewInDirection(uint64_t direction)
{
    if (direction != 1 && direction != 2)
        return;
    auto loop = remoteViewKeyLoop();
    if (VLAURemoteViewTraceEnabled()) {
        std::string names;
        for (const auto& view : loop)
            names += (names.empty() ? "" : ",") + view->className();
        VLAURemoteViewLog("guest select in direction " + std::to_string(direction) + ", key "
            + std::to_string(remoteViewIsKeyWindow()) + ", loop=" + names);
    }
    // With an empty loop the first responder stays as it is.
    if (!loop.empty())
        makeFirstResponder(direction == 1 ? loop.front() : loop.back());
}

// For a loop of A, B, C, moving on from B is a local step, while moving on from C asks the host to
// take focus onward. An empty loop also hands off, so focus isn't stuck in a guest without
// focusable views. A null view moves locally.
void VLAURemoteGuestWindow::selectKeyViewFollowingView(const std::shared_ptr<platform::appkit::View>& view)
{
    auto marshal = remoteViewMarshal();
    if (m_guest && marshal && view) {
        auto loop = remoteViewKeyLoop();
        if (loop.empty() || loop.back() == view) {
            marshal->requestKeyViewHandoffInDirection(1);
            return;
        }
    }
    selectNextKeyView();
}

// The mirror case: the handoff, in direction 2, happens at the front of the loop.
void VLAURemoteGuestWindow::selectKeyViewPrecedingView(const std::shared_ptr<platform::appkit::View>& view)
{
    auto marshal = remoteViewMarshal();
    if (m_guest && marshal && view) {
        auto loop = remoteViewKeyLoop();
        if (loop.empty() || loop.front() == view) {
            marshal->requestKeyViewHandoffInDirection(2);
            return;
        }
    }
    selectPreviousKeyView();
}

void VLAURemoteGuestWindow::keyDown(const Event& event)
{
    // Control 0x40000, option 0x80000 and command 0x100000 together. Tab with one of these isn't
    // focus movement and takes the path of an unhandled key; shift is left out because it just
    // reverses the direction.
    constexpr platform::appkit::EventModifierFlags kControlOptionCommand = 0x1C0000;
    constexpr platform::appkit::EventModifierFlags kShift = 0x20000;
    if (!m_guest || !m_hasHostFocus || event.keyCode != platform::appkit::kVK_Tab
        || (event.modifierFlags & kControlOptionCommand)) {
        // The end of the responder chain: no responder took the key.
        if (auto marshal = m_guest ? remoteViewMarshal() : nullptr)
            marshal->handBackUnhandledEvent(event);
        else
            Window::keyDown(event);
        return;
    }
    // Null when the first responder isn't a view, such as the window itself; the two methods below
    // then move locally without a handoff.
    auto focused = std::dynamic_pointer_cast<platform::appkit::View>(firstResponder());
    if (event.modifierFlags & kShift)
        selectKeyViewPrecedingView(focused);
    else
        selectKeyViewFollowingView(focused);
}

void VLAURemoteGuestWindow::keyUp(const Event& event)
{
    // No exception for Tab here: its release goes back to the host even when its press moved focus
    // in the guest.
    if (auto marshal = m_guest ? remoteViewMarshal() : nullptr)
        marshal->handBackUnhandledEvent(event);
    else
        Window::keyUp(event);
}

bool VLAURemoteViewEventIsFake(const std::optional<Event>& event)
{
    if (!event)
        return false;
    switch (event->type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
        // Exact comparison works because -1 has an exact floating-point form and
        // VLAURemoteViewPostFakeMouseEvent uses that very value. Both coordinates must match, so a
        // real click at x = -1, y = 40 isn't taken for a synthetic one.
        return event->locationInWindow.x == -1 && event->locationInWindow.y == -1;
    default:
        return false;
    }
}

bool VLAURemoteViewDispatchingFakeEvent()
{
    return s_dispatchingFakeEvent > 0;
}

void VLAURemoteViewPostFakeMouseEvent(Window& window, EventType type)
{
    if (!window.isVisible())
        return;
    const double now = std::chrono::duration<double>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
    // Queued behind pending events instead of being sent at once. On a guest window it comes back
    // through sendEvent, where the (-1, -1) position marks it as synthetic.
    Application::shared().postEvent(Event::mouseEvent(type, {-1, -1}, 0, now, window.windowNumber(), 1, 0), false);
}

uint32_t VLAURemoteViewGuestWindowNumberAtPoint(CGPoint point, uint32_t below)
{
    if (below != 0)
        return Window::windowNumberAtPoint(point, below);
    std::shared_ptr<Window> candidate;
    // Covers both ways a window can hang on another, as a child or as a sheet.
    auto isParentOf = [](const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& child) {
        return child->parentWindow() == parent || child->sheetParent() == parent;
    };
    for (const auto& window : platform::appkit::orderedWindows()) {
        if (!VLAURemoteViewGuestWindowOf(window.get()) || !window->isVisible() || window->ignoresMouseEvents()
            || !CGRectContainsPoint(window->frame(), point))
            continue;
        // Kinship is settled before surface and level, so a child stays above its parent even with
        // a lower level.
        if (!candidate || isParentOf(candidate, window)) {
            candidate = window;
            continue;
        }
        if (isParentOf(window, candidate))
            continue;
        const bool surface = VLAURemoteViewWindowIsSurface(*window);
        // A surface beats a plain guest window whatever their levels: a surface at level 0 wins
        // over a guest window at level 3. Levels are compared just between two of a kind.
        if (surface != VLAURemoteViewWindowIsSurface(*candidate)) {
            if (surface)
                candidate = window; // A rendezvous surface lies over the guest window it came from.
        } else if (window->level() >= candidate->level()) {
            candidate = window;
        }
    }
    return candidate ? candidate->windowNumber() : Window::windowNumberAtPoint(point, 0);
}

bool VLAURemoteViewGuestWindowIsBlocked(Window* window)
{
    // Tested first, so a window that works when modal isn't stopped by the host's block either.
    if (!window || window->worksWhenModal())
        return false;
    auto* guest = dynamic_cast<VLAURemoteGuestWindow*>(window);
    if (guest && guest->remoteViewHostBlocked())
        return true;
    auto modal = Application::shared().modalWindow();
    if (!modal || modal.get() == window)
        return false;
    // Climbs through parents and sheet parents. With a modal window M, a sheet on M and a child
    // window of that sheet both reach M and stay usable; a window whose chain ends elsewhere is
    // blocked.
    for (auto ancestor = window->parentWindow() ? window->parentWindow() : window->sheetParent(); ancestor;
         ancestor = ancestor->parentWindow() ? ancestor->parentWindow() : ancestor->sheetParent()) {
        if (ancestor == modal)
            return false;
    }
    return true;
}

void VLAURemoteGuestViewController::loadView()
{
    auto view = platform::appkit::View::create(CGRectMake(0, 0, 320, 240));
    view->setWantsLayer(true);
    setView(view);
}

void VLAURemoteGuestViewController::remoteViewDidAssociate()
{
    auto window = view()->window();
    // A window that can't become key keeps its first responder. The content size is reported in
    // both cases, provided a marshal is set.
    if (window && window->canBecomeKeyWindow())
        window->makeFirstResponder(view());
    if (m_serviceMarshal)
        m_serviceMarshal->reportContentSize(remoteViewContentSize());
}

std::optional<Value> VLAURemoteGuestViewController::handleHostRequest(const Value&)
{
    // Asks isViewLoaded first, so that a host's question doesn't load the view as a side effect.
    // Before loading, the answer has zero sizes and an empty responder class.
    CGSize size = isViewLoaded() ? view()->bounds().size : CGSizeZero;
    auto window = isViewLoaded() ? view()->window() : nullptr;
    auto responder = window ? window->firstResponder() : nullptr;
    std::string responderClass;
    // The first responder may be a view or the window itself; anything else, or none, leaves the
    // name empty.
    if (auto* asView = dynamic_cast<platform::appkit::View*>(responder.get()))
        responderClass = asView->className();
    else if (auto* asWindow = dynamic_cast<Window*>(responder.get()))
        responderClass = asWindow->className();
    return Value(Dictionary {{"viewWidth", Value(size.width)}, {"viewHeight", Value(size.height)},
        {"firstResponder", Value(responderClass)},
        {"associated", Value(m_serviceMarshal && m_serviceMarshal->associated())}});
}

CGSize VLAURemoteGuestViewController::remoteViewContentSize()
{
    CGSize fitting = view()->fittingSize();
    // Both sides must be positive. A fitting size of 200 by 0 is passed over for the frame's size,
    // which is 320 by 240 for the view made in loadView unless it was resized.
    if (fitting.width > 0 && fitting.height > 0)
        return fitting;
    return view()->frame().size;
}

void VLAURemoteGuestViewController::viewDidLayout()
{
    // Off by default, so layout reports nothing unless a subclass sizes itself. It sends the
    // frame's size, the result of the layout, not the fitting size sent on association.
    if (remoteViewSizesItself() && m_serviceMarshal)
        m_serviceMarshal->reportContentSize(view()->frame().size);
}
