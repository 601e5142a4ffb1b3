// platform::appkit::Window: geometry by style, the front-to-back order with children and sheets, key and main
// status, the first responder and key-view loop, event delivery, occlusion, live resize and frame autosave.
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/AppKit/WindowInterposition.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/AppearanceChange.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/Screen.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/WindowList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace platform::appkit {

namespace {

// Starts at 1 because 0 stands for "no window" in orderWindow and in the search for the window at
// a point.
std::atomic<uint32_t> s_nextNumber {1};

// Main thread only; never destroyed.
struct WindowTable {
    // The table holds weak references throughout and keeps no window alive, so readers must lock
    // an entry and check it.
    std::vector<std::weak_ptr<Window>> created;   // In creation order.
    std::vector<std::weak_ptr<Window>> ordered;   // Ordered in, front to back.
    std::weak_ptr<Window> key;
    std::weak_ptr<Window> main;
};

WindowTable& table()
{
    static auto* windows = new WindowTable;
    return *windows;
}

CGFloat area(CGRect rect)
{
    // screen() passes intersections here, and these are null where window and screen do not meet.
    // Such a pair counts as no overlap.
    return CGRectIsNull(rect) ? 0 : CGRectGetWidth(rect) * CGRectGetHeight(rect);
}

void post(const char* name, const std::shared_ptr<Window>& window)
{
    observation::NotificationCenter::defaultCenter().post(name, window);
}

void dropFromOrder(const Window* window)
{
    // Entries whose window has gone are dropped along with the one asked for. orderWindow relies
    // on this: it calls here first and then uses the locked entries without a null check.
    std::erase_if(table().ordered, [window](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == window;
    });
}

// Gives the size of the list, not -1, for a window that is not ordered in, so callers compare the
// result with the size before using it as an index.
size_t indexInOrder(const Window* window)
{
    const auto& ordered = table().ordered;
    for (size_t index = 0; index < ordered.size(); ++index) {
        if (ordered[index].lock().get() == window)
            return index;
    }
    return ordered.size();
}

// Every view of the tree under `view`, parents first.
void forEachView(const std::shared_ptr<View>& view, const std::function<void(View&)>& body)
{
    if (!view)
        return;
    body(*view);
    for (const auto& subview : view->subviews())
        forEachView(subview, body);
}

} // namespace

// The caller gives the content's rectangle and the frame is derived from it, larger by the title
// bar where the style has one. The content view is not tied to the window yet: that needs
// weak_from_this(), which works only once a shared pointer owns the window, so didCreate does it.
Window::Window(Key, CGRect contentRect, WindowStyleMask style)
    : m_number(s_nextNumber.fetch_add(1)), m_style(style), m_frame(frameRectForContentRect(contentRect, style)),
      m_contentView(View::create(CGRectMake(0, 0, contentRect.size.width, contentRect.size.height)))
{
    // These keys are only read through their getters. The methods that change the values announce
    // it themselves with willChangeValueForKey and didChangeValueForKey, so a new method that
    // changes one of them must do so too.
    registerKey("firstResponder", [this] { return observation::AnyValue(firstResponder()); }, nullptr, false);
    registerKey("childWindows", [this] { return observation::AnyValue(childWindows()); }, nullptr, false);
    registerKey("attachedSheet", [this] { return observation::AnyValue(attachedSheet()); }, nullptr, false);
    registerKey("isKeyWindow", [this] { return observation::AnyValue(isKeyWindow()); }, nullptr, false);
    registerKey("occlusionState", [this] { return observation::AnyValue(occlusionState()); }, nullptr, false);
}

Window::~Window()
{
    // By now the weak entries for this window have expired, so it is removed by the "no longer
    // held" half of the test in dropFromOrder.
    dropFromOrder(this);
}

undo::UndoManager& Window::undoManager()
{
    // Made on first use, so a window that undoes nothing carries no manager.
    if (!m_undoManager)
        m_undoManager = std::make_unique<undo::UndoManager>();
    return *m_undoManager;
}

// The second half of construction. It must run after a shared pointer owns the window, and before
// the window is looked up by number or listed, since this is where it enters the creation list.
void Window::didCreate()
{
    requireMainThread("NSWindow init");
    m_contentView->m_window = weak_from_this();
    auto& windows = table().created;
    // Entries of destroyed windows are cleared at each creation, which keeps the list from growing
    // with windows long gone.
    std::erase_if(windows, [](const auto& window) { return window.expired(); });
    windows.push_back(weak_from_this());
}

CGRect Window::frameRectForContentRect(CGRect content, WindowStyleMask style)
{
    // Without a title bar, or with content running under it, frame and content are the same
    // rectangle. Otherwise only the height grows: y runs up and the bar sits on top, so the origin
    // stays.
    if (!(style & kWindowStyleMaskTitled) || (style & kWindowStyleMaskFullSizeContentView))
        return content;
    return CGRectMake(content.origin.x, content.origin.y, content.size.width, content.size.height + kTitleBarHeight);
}

CGRect Window::contentRectForFrameRect(CGRect frame, WindowStyleMask style)
{
    if (!(style & kWindowStyleMaskTitled) || (style & kWindowStyleMaskFullSizeContentView))
        return frame;
    // A frame shorter than the title bar gives content of zero height rather than a negative one.
    return CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, std::max<CGFloat>(0, frame.size.height - kTitleBarHeight));
}

// Stores the frame, then brings what depends on it into line: content view, child windows,
// notifications, views that care about the pixel scale and the autosaved frame. The old frame and
// scale are read first because the later steps act on the difference.
void Window::setFrame(CGRect frame, bool display)
{
    requireMainThread("NSWindow setFrame");
    const CGRect before = m_frame;
    const CGFloat scaleBefore = backingScaleFactor();
    m_frame = frame;
    m_displayed = display;
    const CGRect content = contentRectForFrameRect(frame);
    // The content view is resized before the notifications below, so observers find it at its new
    // size.
    if (m_contentView)
        m_contentView->setFrame(CGRectMake(0, 0, content.size.width, content.size.height));
    const CGFloat dx = frame.origin.x - before.origin.x, dy = frame.origin.y - before.origin.y;
    if (dx != 0 || dy != 0) {
        // Children keep their offset from this window: a move from x 10 to x 30 shifts each of
        // them by 20. This happens before the move is posted. A pure resize that keeps the origin
        // leaves them where they are.
        for (const auto& child : childWindows())
            child->setFrameOrigin(CGPointMake(child->frame().origin.x + dx, child->frame().origin.y + dy));
        post(kWindowDidMoveNotification, shared_from_this());
    }
    if (!CGSizeEqualToSize(before.size, frame.size)) {
        windowDidResize();
        post(kWindowDidResizeNotification, shared_from_this());
    }
    // Moved to a screen of another scale: the views redraw and re-snap to its pixels.
    if (backingScaleFactor() != scaleBefore)
        forEachView(m_contentView, [](View& view) { view.viewDidChangeBackingProperties(); });
    // Runs for an unchanged frame as well; without an autosave name it does nothing.
    saveAutosavedFrame();
}

void Window::setContentSize(CGSize size)
{
    // Used for its size only. With y running up, the origin has to move to hold the top: a frame
    // from y 100 to 400 that becomes 200 high is placed at y 200.
    const CGRect frame = frameRectForContentRect(CGRectMake(m_frame.origin.x, m_frame.origin.y, size.width, size.height));
    // The top edge stays where it is.
    setFrame(CGRectMake(m_frame.origin.x, CGRectGetMaxY(m_frame) - frame.size.height, frame.size.width, frame.size.height));
}

// Corrects the vertical position only; x and the size are returned as given, and without a screen
// the whole frame is.
CGRect Window::constrainFrameRect(CGRect frame, const std::shared_ptr<Screen>& screen) const
{
    if (!screen)
        return frame;
    const CGRect visible = screen->visibleFrame();
    // A top edge above the visible area is brought down to it: with a visible top at 800, a frame
    // 300 high that reaches 900 moves to y 500.
    if (CGRectGetMaxY(frame) > CGRectGetMaxY(visible))
        frame.origin.y = CGRectGetMaxY(visible) - frame.size.height;
    // A frame lying wholly below the visible area is raised to stand on its bottom edge. One that
    // shows even partly is left alone.
    if (CGRectGetMaxY(frame) < CGRectGetMinY(visible))
        frame.origin.y = CGRectGetMinY(visible);
    return frame;
}

void Window::center()
{
    auto screen = Screen::mainScreen();
    if (!screen)
        return;
    const CGRect visible = screen->visibleFrame();
    const CGFloat x = visible.origin.x + (visible.size.width - m_frame.size.width) / 2;
    // A third of the spare height goes above the window and two thirds below, so it sits higher
    // than the exact middle. In a visible area from 0 to 900, a window 300 high has 600 to spare,
    // its top at 700 and its origin at 400. Flooring keeps the origin on whole points.
    const CGFloat top = CGRectGetMaxY(visible) - (visible.size.height - m_frame.size.height) / 3;
    setFrameOrigin(CGPointMake(std::floor(x), std::floor(top - m_frame.size.height)));
}

void Window::setContentView(std::shared_ptr<View> view)
{
    // Setting the present content view again only refits it to the frame; no view hears of leaving
    // or entering a window.
    if (view && view == m_contentView) {
        const CGRect content = contentRectForFrameRect(m_frame);
        m_contentView->setFrame(CGRectMake(0, 0, content.size.width, content.size.height));
        return;
    }
    // `old` keeps the view alive through its farewell. It hears Will while still installed and Did
    // once both links, from window to view and from view to window, are cut.
    if (auto old = m_contentView) {
        old->noteWindowMove(View::WindowMove::Will, nullptr);
        old->m_window.reset();
        m_contentView.reset();
        old->noteWindowMove(View::WindowMove::Did, nullptr);
    }
    if (!view)
        return;
    // Taken out of its former tree first, so the view does not hang under a superview and a window
    // at once.
    view->removeFromSuperview();
    auto self = shared_from_this();
    view->noteWindowMove(View::WindowMove::Will, self);
    View* entering = view.get();
    // The links are made inside the callback, so a change of effective appearance that comes from
    // joining this window is handled by changeEffectiveAppearance.
    changeEffectiveAppearance({entering}, [&] {
        m_contentView = std::move(view);
        m_contentView->m_window = weak_from_this();
    });
    const CGRect content = contentRectForFrameRect(m_frame);
    m_contentView->setFrame(CGRectMake(0, 0, content.size.width, content.size.height));
    // Sent after the view is linked and sized, so a view that looks at its window or bounds on
    // hearing it finds the final values.
    m_contentView->noteWindowMove(View::WindowMove::Did, self);
}

// Ordering

void Window::setVisible(bool visible)
{
    // Unless it is overridden, the occlusion state follows m_visible, so the old one must be read
    // before the flag changes.
    const WindowOcclusionState before = occlusionState();
    const bool was = m_visible;
    m_visible = visible;
    noteOcclusion(before);
    // Windows appear and go at once here: the end of their animation is the change itself.
    if (was != visible) {
        // Posted on a real change only: ordering a visible window to a new place says nothing
        // here.
        if (auto self = weak_from_this().lock())
            post(visible ? kWindowDidOrderOnScreenNotification : kWindowDidOrderOffScreenNotification, self);
    }
}

void Window::orderWindow(WindowOrderingMode mode, uint32_t relativeTo)
{
    requireMainThread("NSWindow orderWindow");
    // The interposer decides whether the original happens. It gets a closure that calls this
    // method again under withOriginal, which is the way to the code below; if it does not call it,
    // nothing is ordered. The closure refers to this call's arguments, so it must be run before
    // the interposer returns. The other interposed methods follow the same pattern.
    if (detail::interposes(bool(windowInterposition().orderWindow))) {
        windowInterposition().orderWindow(*this, mode, relativeTo,
            [&] { withOriginal([&] { orderWindow(mode, relativeTo); }); });
        return;
    }
    if (mode == WindowOrderingMode::Out) {
        orderOut();
        return;
    }
    auto self = shared_from_this();
    // Taken out before the place is worked out, so the window neither counts itself among the
    // others nor ends up listed twice.
    dropFromOrder(this);
    auto& ordered = table().ordered;
    size_t at = ordered.size();
    // A number of 0, an unknown number and the window's own number all lead to the branch that
    // orders by level.
    if (auto other = relativeTo ? windowWithWindowNumber(relativeTo) : nullptr; other && other.get() != this) {
        // Beside the other window, past the children already standing there: the newest is outermost.
        auto childOfOther = [&](size_t index) { return ordered[index].lock()->parentWindow() == other; };
        // Take the order A, C1, P, B, where C1 is a child of P, and a new child C2 going above P.
        // The search starts at P's index 2, steps back over C1 to 1 and stops at A, giving A, C2,
        // C1, P, B.
        at = indexInOrder(other.get());
        if (at < ordered.size() && mode == WindowOrderingMode::Below) {
            // Below starts one place behind the other window and moves on past the children that
            // already stand there.
            for (++at; at < ordered.size() && childOfOther(at); ++at) { }
        } else {
            while (at > 0 && at <= ordered.size() && childOfOther(at - 1))
                --at;
        }
    } else {
        // In front of (or behind) the others of its level.
        for (at = 0; at < ordered.size(); ++at) {
            // Scanning from the front, Above stops at the first window of the same or a lower
            // level, Below at the first of a lower one. With levels 3, 0, 0 in the list, a window
            // of level 0 goes in at index 1 when ordered above and at index 3 when ordered below.
            const WindowLevel other = ordered[at].lock()->level();
            if (mode == WindowOrderingMode::Above ? other <= m_level : other < m_level)
                break;
        }
    }
    ordered.insert(ordered.begin() + std::ptrdiff_t(std::min(at, ordered.size())), self);
    // Set after the insertion, so whoever hears that the window came on screen finds it in the
    // order.
    setVisible(true);
    // Children stand right in front of (or behind) their parent, in the order they were added.
    for (const auto& [weak, childMode] : m_children) {
        // Each child is placed relative to this window's number, and brings its own children in
        // the same way. A child that is not visible is left out.
        if (auto child = weak.lock(); child && child->isVisible())
            child->orderWindow(childMode, m_number);
    }
}

void Window::orderFront()
{
    orderWindow(WindowOrderingMode::Above, 0);
}

void Window::orderBack()
{
    orderWindow(WindowOrderingMode::Below, 0);
}

void Window::orderOut()
{
    if (detail::interposes(bool(windowInterposition().orderOut))) {
        windowInterposition().orderOut(*this, [&] { withOriginal([&] { orderOut(); }); });
        return;
    }
    // Leaves the order before the change is told, so observers no longer find it there. A window
    // that is already out passes through without a notification, as setVisible posts only on
    // change.
    dropFromOrder(this);
    setVisible(false);
    // Children go with their parent but stay attached to it.
    for (const auto& child : childWindows())
        child->orderOut();
}

int Window::orderedIndex() const
{
    const size_t index = indexInOrder(this);
    // -1 for a window that is not ordered in; the frontmost one is 0.
    return index < table().ordered.size() ? int(index) : -1;
}

std::shared_ptr<Window> Window::windowWithWindowNumber(uint32_t number)
{
    // Searches the creation list rather than the order, so windows that are out are found as well.
    for (const auto& weak : table().created) {
        auto window = weak.lock();
        if (window && window->windowNumber() == number)
            return window;
    }
    return nullptr;
}

static uint32_t windowNumberAtPointOfOrder(CGPoint point, uint32_t below);

runtime::HookSlot<uint32_t(CGPoint, uint32_t)>& Window::windowNumberAtPointHook()
{
    static auto* slot = new runtime::HookSlot<uint32_t(CGPoint, uint32_t)>(
        "windowNumberAtPoint:belowWindowWithWindowNumber:", [](CGPoint point, uint32_t below) {
            return windowNumberAtPointOfOrder(point, below);
        });
    return *slot;
}

// Gathers this application's windows and those from the system's list into one front-to-back list,
// then returns the first behind `below` whose frame holds the point, or 0 if there is none.
static uint32_t windowNumberAtPointOfOrder(CGPoint point, uint32_t below)
{
    struct Candidate {
        uint32_t number;
        WindowLevel level;
        CGRect frame;
    };
    std::vector<Candidate> candidates;
    for (const auto& weak : table().ordered) {
        // Windows that ignore the mouse are left out, so the point falls through them to what lies
        // behind.
        if (auto window = weak.lock(); window && !window->ignoresMouseEvents())
            candidates.push_back({window->windowNumber(), window->level(), window->frame()});
    }
    // Other applications' windows, front to back in top-left coordinates.
    const auto screens = Screen::screens();
    // The system's list counts y down from the top of the primary screen, so that screen's top is
    // needed to turn the values over.
    const CGFloat primaryTop = screens.empty() ? 0 : CGRectGetMaxY(screens.front()->frame());
    if (auto list = CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID); list && list->array()) {
        for (const auto& info : *list->array()) {
            const auto* number = info.find(kCGWindowNumber);
            const auto* bounds = info.find(kCGWindowBounds);
            // An entry without a usable number or without bounds is skipped. A missing coordinate
            // reads as 0, and a missing layer as level 0.
            if (!number || !number->doubleValue() || !bounds)
                continue;
            auto read = [&](const char* key) {
                const auto* value = bounds->find(key);
                return value ? value->doubleValue().value_or(0) : 0.0;
            };
            const auto* layer = info.find(kCGWindowLayer);
            // With the primary top at 1000, a window at Y 100 and 200 high gets the origin 1000 -
            // 100 - 200 = 700.
            const CGRect frame = CGRectMake(read("X"), primaryTop - read("Y") - read("Height"), read("Width"), read("Height"));
            candidates.push_back({uint32_t(*number->doubleValue()), layer ? WindowLevel(layer->doubleValue().value_or(0)) : 0, frame});
        }
    }
    // This application is in front of the others on each level.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.level > b.level; });
    // Starts true when there is no window to look behind. Otherwise candidates are passed over up
    // to and including `below`: with 7, 5, 9 in the list and `below` 5, only 9 is tested against
    // the point.
    bool behind = below == 0;
    for (const auto& candidate : candidates) {
        if (!behind) {
            behind = candidate.number == below;
            continue;
        }
        if (CGRectContainsPoint(candidate.frame, point))
            return candidate.number;
    }
    return 0;
}

// Key and main

bool Window::isKeyWindow() const
{
    // With no key window the lock gives null, which does not equal `this`.
    return table().key.lock().get() == this;
}

bool Window::isMainWindow() const
{
    return table().main.lock().get() == this;
}

// Moves key status from the window that has it to this one. A window that cannot become key, or
// already is, changes nothing.
void Window::makeKeyWindow()
{
    requireMainThread("NSWindow makeKeyWindow");
    if (detail::interposes(bool(windowInterposition().makeKeyWindow))) {
        windowInterposition().makeKeyWindow(*this, [&] { withOriginal([&] { makeKeyWindow(); }); });
        return;
    }
    if (!canBecomeKeyWindow() || isKeyWindow())
        return;
    auto self = shared_from_this();
    auto previous = table().key.lock();
    Application& application = Application::shared();
    // This pair encloses the whole exchange, so observers of the application's keyWindow hear one
    // change from old to new and not a stop at none.
    application.willChangeValueForKey("keyWindow");
    if (previous) {
        previous->willChangeValueForKey("isKeyWindow");
        // Cleared before resignKeyWindow, so the old window answers false to isKeyWindow() while
        // it resigns. Likewise the new one is entered in the table before becomeKeyWindow runs.
        table().key.reset();
        previous->resignKeyWindow();
        previous->didChangeValueForKey("isKeyWindow");
        post(kWindowDidResignKeyNotification, previous);
    }
    willChangeValueForKey("isKeyWindow");
    table().key = self;
    becomeKeyWindow();
    didChangeValueForKey("isKeyWindow");
    application.didChangeValueForKey("keyWindow");
    post(kWindowDidBecomeKeyNotification, self);
    // Asked only when no responder is set, so a window that becomes key again keeps the focus it
    // had.
    if (m_firstResponder.expired()) {
        if (auto initial = initialFirstResponder())
            makeFirstResponder(initial);
    }
}

void Window::makeMainWindow()
{
    if (!canBecomeMainWindow() || isMainWindow())
        return;
    auto self = shared_from_this();
    if (auto previous = table().main.lock()) {
        // The same order as for key status: no window is main while the old one resigns, and the
        // new one is in the table before it is told.
        table().main.reset();
        previous->resignMainWindow();
        post(kWindowDidResignMainNotification, previous);
    }
    table().main = self;
    becomeMainWindow();
    post(kWindowDidBecomeMainNotification, self);
}

void Window::makeKeyAndOrderFront()
{
    if (detail::interposes(bool(windowInterposition().makeKeyAndOrderFront))) {
        windowInterposition().makeKeyAndOrderFront(*this, [&] { withOriginal([&] { makeKeyAndOrderFront(); }); });
        return;
    }
    // Two layers: the interposition above is asked first, then the hook slot, whose original below
    // does the ordering.
    makeKeyAndOrderFrontHook()(*this);
}

runtime::HookSlot<void(Window&)>& Window::makeKeyAndOrderFrontHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&)>("makeKeyAndOrderFront:", [](Window& window) {
        // The window is brought on screen before it takes key and then main status, so those who
        // hear of either find it visible.
        window.orderFront();
        window.makeKeyWindow();
        window.makeMainWindow();
    });
    return *slot;
}

runtime::HookSlot<void(Window&)>& Window::orderFrontRegardlessHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&)>("orderFrontRegardless", [](Window& window) { window.orderFront(); });
    return *slot;
}

// First responder and the key-view loop

std::shared_ptr<Responder> Window::firstResponder() const
{
    // The responder is held weakly. When none is set, or it has been destroyed, the window answers
    // itself, so the result is not null and callers may use it unchecked.
    if (auto responder = m_firstResponder.lock())
        return responder;
    return std::const_pointer_cast<Window>(shared_from_this());
}

// Drops the first responder without asking it to resign, so unlike makeFirstResponder this cannot
// be refused. The argument is not used: whoever is first responder loses the status to the window.
void Window::endEditingFor(const void*)
{
    requireMainThread("NSWindow endEditingFor:");
    if (m_firstResponder.expired())
        return;
    willChangeValueForKey("firstResponder");
    m_firstResponder.reset();
    didChangeValueForKey("firstResponder");
}

bool Window::makeFirstResponder(const std::shared_ptr<Responder>& responder)
{
    requireMainThread("NSWindow makeFirstResponder");
    auto current = firstResponder();
    // Null and the window itself mean the same thing: no view has the focus, and m_firstResponder
    // is empty.
    const bool toWindow = !responder || responder.get() == static_cast<Responder*>(this);
    // Asking for what is already the case succeeds without a resignation or a change notice.
    if (current == responder || (toWindow && m_firstResponder.expired()))
        return true;
    // A refusal leaves everything as it was. When the window itself holds the status there is no
    // one to ask, so the resignation is skipped.
    if (!m_firstResponder.expired() && !current->resignFirstResponder())
        return false;
    willChangeValueForKey("firstResponder");
    bool taken = true;
    if (toWindow) {
        m_firstResponder.reset();
    } else if (Responder::acceptsFirstResponderHook()(*responder) && responder->becomeFirstResponder()) {
        m_firstResponder = responder;
    } else {
        // The old one resigned: the window holds first-responder status until another takes it.
        m_firstResponder.reset();
        // False here does not mean that nothing changed: the old responder has already resigned.
        // Callers that need to know who has the focus must ask firstResponder() again.
        taken = false;
    }
    didChangeValueForKey("firstResponder");
    return taken;
}

runtime::HookSlot<void(Window&)>& Window::selectNextKeyViewHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&)>("selectNextKeyView:", [](Window& window) {
        // The loop can start only from a view. If the window itself or a responder that is not a
        // view has the focus, the initial first responder is taken instead, provided it can become
        // the key view.
        if (auto current = std::dynamic_pointer_cast<View>(window.m_firstResponder.lock())) {
            window.selectKeyViewAlongLoop(current, true);
            return;
        }
        if (auto initial = window.initialFirstResponder(); initial && initial->canBecomeKeyView())
            window.makeFirstResponder(initial);
    });
    return *slot;
}

runtime::HookSlot<void(Window&)>& Window::selectPreviousKeyViewHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&)>("selectPreviousKeyView:", [](Window& window) {
        if (auto current = std::dynamic_pointer_cast<View>(window.m_firstResponder.lock())) {
            window.selectKeyViewAlongLoop(current, false);
            return;
        }
        // With no view focused, going backwards starts at the same initial view as going forwards.
        if (auto initial = window.initialFirstResponder(); initial && initial->canBecomeKeyView())
            window.makeFirstResponder(initial);
    });
    return *slot;
}

runtime::HookSlot<void(Window&, const std::shared_ptr<View>&)>& Window::selectKeyViewFollowingViewHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&, const std::shared_ptr<View>&)>(
        "selectKeyViewFollowingView:", [](Window& window, const std::shared_ptr<View>& view) { window.selectKeyViewAlongLoop(view, true); });
    return *slot;
}

runtime::HookSlot<void(Window&, const std::shared_ptr<View>&)>& Window::selectKeyViewPrecedingViewHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&, const std::shared_ptr<View>&)>(
        "selectKeyViewPrecedingView:", [](Window& window, const std::shared_ptr<View>& view) { window.selectKeyViewAlongLoop(view, false); });
    return *slot;
}

namespace {

// `view`'s subviews, then theirs, in the order the loop visits them.
void appendKeyViewOrder(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& order)
{
    struct Placed {
        std::shared_ptr<View> view;
        CGRect inWindow;
    };
    std::vector<Placed> placed;
    // Measured in window coordinates, so siblings compare alike however their superviews are
    // placed or flipped.
    for (const auto& subview : view->subviews())
        placed.push_back({subview, subview->convertRectToView(subview->bounds(), nullptr)});
    // Window coordinates run up: a higher top edge comes first.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        // Rows run top to bottom and each row left to right: tops at 90, 90 and 50 give the left
        // one of the first two, the right one, then the lower. Edges must match exactly to count
        // as one row, and full ties keep the subview order.
        if (CGRectGetMaxY(a.inWindow) != CGRectGetMaxY(b.inWindow))
            return CGRectGetMaxY(a.inWindow) > CGRectGetMaxY(b.inWindow);
        return CGRectGetMinX(a.inWindow) < CGRectGetMinX(b.inWindow);
    });
    for (const auto& each : placed) {
        // A view is followed by its whole subtree before its next sibling comes.
        order.push_back(each.view);
        appendKeyViewOrder(each.view, order);
    }
}

} // namespace

void Window::recalculateKeyViewLoop()
{
    // Counted even when there is no content view to link.
    ++m_keyViewLoopRecalculations;
    if (!m_contentView)
        return;
    std::vector<std::shared_ptr<View>> order {m_contentView};
    appendKeyViewOrder(m_contentView, order);
    // The modulo closes the ring: three views link 0 to 1, 1 to 2 and 2 to 0, and a content view
    // alone links to itself. Views that cannot take the focus are linked too;
    // selectKeyViewAlongLoop asks for the next valid one.
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->setNextKeyView(order[(i + 1) % order.size()]);
}

// Reached by key events that arrive at the window as a responder. Tab moves along the key-view
// loop and Shift-Tab moves back; Tab with Control, Option or Command, and other keys, are ignored
// here.
void Window::keyDown(const Event& event)
{
    constexpr EventModifierFlags kOtherModifiers = kEventModifierFlagControl | kEventModifierFlagOption | kEventModifierFlagCommand;
    if (event.keyCode != kVK_Tab || (event.modifierFlags & kOtherModifiers))
        return;
    if (event.modifierFlags & kEventModifierFlagShift)
        selectPreviousKeyView();
    else
        selectNextKeyView();
}

void Window::selectKeyViewAlongLoop(const std::shared_ptr<View>& view, bool forwards)
{
    // No view to start from, or no valid view along the loop, leaves the first responder as it is.
    std::shared_ptr<View> next = !view ? nullptr : forwards ? view->nextValidKeyView() : view->previousValidKeyView();
    if (!next)
        return;
    // Set just for the length of makeFirstResponder, so a view that becomes first responder can
    // tell it was reached by the loop: 1 forwards, 2 backwards, 0 for other ways.
    m_keyViewSelectionDirection = forwards ? 1 : 2;
    makeFirstResponder(next);
    m_keyViewSelectionDirection = 0;
}

runtime::HookSlot<Window::PropertySetter>& Window::propertySetterHook()
{
    static auto* slot = new runtime::HookSlot<PropertySetter>(
        "property setters", [](Window& window, WindowProperty property, const std::function<void()>& store) {
            // `store` does the actual assignment. Appearance is stored inside
            // changeEffectiveAppearance, as the content view may look different afterwards; the
            // other properties are stored straight away. Code installed over this must run `store`
            // for the new value to take effect.
            if (property == WindowProperty::Appearance)
                changeEffectiveAppearance({window.contentView().get()}, store);
            else
                store();
        });
    return *slot;
}

runtime::HookSlot<std::shared_ptr<View>(Window&, const HitTestContext&)>& Window::hitTestForContextHook()
{
    static auto* slot = new runtime::HookSlot<std::shared_ptr<View>(Window&, const HitTestContext&)>(
        "hitTestForContext:", [](Window& window, const HitTestContext& context) -> std::shared_ptr<View> {
            // A copy, so the content view stays alive even if the hit test replaces it in the
            // window.
            auto content = window.m_contentView;
            return content ? View::hitTestForContextHook()(*content, context) : nullptr;
        });
    return *slot;
}

void Window::updateConstraintsIfNeeded()
{
    requireMainThread("NSWindow updateConstraintsIfNeeded");
    if (!m_contentView)
        return;
    // The pass may change the tree: each view is held while it hears it.
    std::vector<std::shared_ptr<View>> pending {m_contentView};
    while (!pending.empty()) {
        auto view = std::move(pending.back());
        pending.pop_back();
        View::updateConstraintsHook()(*view);
        // Read after the view's own pass, so subviews it has just added are visited and removed
        // ones are not. Pushing in reverse makes the stack give the first subview first, parents
        // before children.
        const auto& subviews = view->subviews();
        for (auto subview = subviews.rbegin(); subview != subviews.rend(); ++subview)
            pending.push_back(*subview);
    }
}

runtime::HookSlot<void(Window&, const Event&)>& Window::sendEventHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&, const Event&)>(
        "sendEvent:", [](Window& window, const Event& event) { window.deliverEvent(event); });
    return *slot;
}

bool Window::performKeyEquivalent(const Event& event)
{
    return m_contentView && m_contentView->performKeyEquivalent(event);
}

namespace {

// Which button a mouse-down, -dragged or -up is of: 0 left, 1 right, 2 other; none for other events.
std::optional<int> mouseButtonIndex(EventType type)
{
    // The result is also the index into m_mouseDownViews, which remembers a pressed view for each
    // button.
    switch (type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseDragged:
    case EventType::LeftMouseUp:
        return 0;
    case EventType::RightMouseDown:
    case EventType::RightMouseDragged:
    case EventType::RightMouseUp:
        return 1;
    case EventType::OtherMouseDown:
    case EventType::OtherMouseDragged:
    case EventType::OtherMouseUp:
        return 2;
    default:
        return std::nullopt;
    }
}

bool isMouseDown(EventType type)
{
    return type == EventType::LeftMouseDown || type == EventType::RightMouseDown || type == EventType::OtherMouseDown;
}

bool isMouseUp(EventType type)
{
    return type == EventType::LeftMouseUp || type == EventType::RightMouseUp || type == EventType::OtherMouseUp;
}

} // namespace

void Window::deliverEvent(const Event& event)
{
    if (isMouseDown(event.type)) {
        // The click's window comes forward and takes the key status after its views had the click.
        struct Ordering {
            Window& window;
            // Done in a destructor, so it follows delivery on each way out of the scope, including
            // an exception passing through.
            ~Ordering() { Application::shared().finishClickOrdering(window); }
        } ordering {*this};
        deliverEventToViews(event);
        return;
    }
    deliverEventToViews(event);
}

// Key events go to key equivalents and then the first responder. Pointer movement is offered to
// tracking areas, presses go to the view hit, and drags and releases to the view that was pressed.
// What finds no taker is handled by the window as a responder.
void Window::deliverEventToViews(const Event& event)
{
    if (event.isKeyEvent()) {
        // The window's key equivalents (its content's, unless a subclass adds its own) come before the first responder.
        if (event.type == EventType::KeyDown && (event.modifierFlags & kEventModifierFlagCommand) && performKeyEquivalent(event))
            return;
        // Takes key-ups as well as key-downs without a matching equivalent. With no responder set
        // this is the window, whose keyDown handles Tab.
        firstResponder()->dispatchEvent(event);
        return;
    }
    if (event.isMouseEvent())
        Event::noteDeliveredEvent(event);
    if (event.isMouseEvent() && m_contentView) {
        const bool movement = event.type == EventType::MouseMoved || event.type == EventType::LeftMouseDragged
            || event.type == EventType::RightMouseDragged || event.type == EventType::OtherMouseDragged;
        // Drags are tracked too, but trackPointer answers false for them, so they go on to the
        // pressed view.
        if (movement && trackPointer(event))
            return;
        // Touch presses use their own hit test when one is installed. The target may be made first
        // responder before it gets the event; without a target the press continues as an ordinary
        // click.
        if (event.type == EventType::LeftMouseDown && event.subtype == kEventSubtypeTouch && !hitTestForContextHook().isMissing()) {
            const HitTestContext context {true, event.locationInWindow};
            if (auto target = hitTestForContextHook()(*this, context)) {
                if (!View::needsToBecomeFirstResponderOnTouchDownHook().isMissing()
                    && View::needsToBecomeFirstResponderOnTouchDownHook()(*target))
                    makeFirstResponder(target);
                target->dispatchEvent(event);
                return;
            }
        }
        const std::optional<int> button = mouseButtonIndex(event.type);
        // Forgotten at each new press: if this one hits no view, its drags must not go to the view
        // of the press before.
        if (button && isMouseDown(event.type))
            m_mouseDownViews[*button].reset();
        if (button && !isMouseDown(event.type)) {
            // A drag or an up goes where its button went down, as a slider's knob follows the pointer off the slider.
            if (auto down = m_mouseDownViews[*button].lock()) {
                // Cleared before the view hears the release, so nothing is left pressed while its
                // handler runs. If the view has been destroyed meanwhile, the lock fails and the
                // event takes the plain hit test below.
                if (isMouseUp(event.type))
                    m_mouseDownViews[*button].reset();
                down->dispatchEvent(event);
                return;
            }
        }
        if (auto target = View::hitTestHook()(*m_contentView, event.locationInWindow)) {
            // Remembered before dispatch, as the handler may itself cause further events. Buttons
            // are kept apart, so a right press in one view does not disturb a left drag in
            // another.
            if (button && isMouseDown(event.type))
                m_mouseDownViews[*button] = target;
            target->dispatchEvent(event);
            return;
        }
    }
    dispatchEvent(event);
}

namespace {

// The activation options are alternatives: one that holds is enough. An area with none of them set
// is inactive.
bool areaIsActive(const TrackingArea& area, const Window& window)
{
    const TrackingAreaOptions options = area.options;
    if (options & kTrackingActiveAlways)
        return true;
    if ((options & kTrackingActiveInKeyWindow) && window.isKeyWindow())
        return true;
    if ((options & kTrackingActiveInActiveApp) && Application::shared().isActive())
        return true;
    auto owner = area.owner.lock();
    // The owner must still exist: it is compared with the responder that has the focus.
    return (options & kTrackingActiveWhenFirstResponder) && owner && owner == window.firstResponder();
}

bool sameArea(const TrackingArea& a, const TrackingArea& b)
{
    // Areas are kept as copies, so they are matched by content rather than by address.
    return CGRectEqualToRect(a.rect, b.rect) && a.options == b.options && a.owner.lock() == b.owner.lock();
}

} // namespace

// Works out which tracking areas the pointer has entered or left since the last movement, tells
// their owners, and passes plain movement to the owners that asked for it. True means the event
// needs no further delivery.
bool Window::trackPointer(const Event& event)
{
    const bool dragging = event.type != EventType::MouseMoved;
    struct Candidate {
        std::shared_ptr<View> view;
        TrackingArea area;
        bool contains;
    };
    std::vector<Candidate> candidates;
    std::vector<std::shared_ptr<View>> pending {m_contentView};
    while (!pending.empty()) {
        auto view = std::move(pending.back());
        pending.pop_back();
        // Skipping a hidden view skips its subviews too, as they are pushed only further down.
        if (view->isHidden())
            continue;
        for (const auto& area : view->trackingAreas()) {
            if (!areaIsActive(area, *this))
                continue;
            // With kTrackingInVisibleRect the area's own rectangle is ignored, and the part of the
            // view now visible is used instead.
            const CGRect rect = (area.options & kTrackingInVisibleRect) ? view->visibleRect() : area.rect;
            const CGPoint local = view->convertPointFromView(event.locationInWindow, nullptr);
            // Holds the view strongly and the area by value, so the list stays good when a handler
            // below removes the view or its areas.
            candidates.push_back({view, area, CGRectContainsPoint(rect, local)});
        }
        const auto& subviews = view->subviews();
        for (auto subview = subviews.rbegin(); subview != subviews.rend(); ++subview)
            pending.push_back(*subview);
    }

    std::vector<AreaHoldingPointer> holding;
    // Pointers into `candidates`, which must therefore not grow or shrink from here on.
    std::vector<const Candidate*> exits, entries;
    for (const Candidate& candidate : candidates) {
        if (!(candidate.area.options & kTrackingMouseEnteredAndExited))
            continue;
        const bool wasInside = std::any_of(m_areasHoldingPointer.begin(), m_areasHoldingPointer.end(), [&](const auto& held) {
            return held.view.lock() == candidate.view && sameArea(held.area, candidate.area);
        });
        // An area not enabled during drags hears where the pointer went once the drag is over.
        const bool frozen = dragging && !(candidate.area.options & kTrackingEnabledDuringMouseDrag);
        // Dragging out of an area that is not enabled during drags leaves `inside` true, so no
        // exit is sent. The first plain movement afterwards finds the pointer outside and sends it
        // then.
        const bool inside = frozen ? wasInside : candidate.contains;
        if (inside)
            holding.push_back({candidate.view, candidate.area});
        if (wasInside && !inside)
            exits.push_back(&candidate);
        else if (!wasInside && inside)
            entries.push_back(&candidate);
    }
    // Kept before anyone hears: an owner may move the pointer again or change the tree.
    m_areasHoldingPointer = std::move(holding);
    auto tell = [&](const Candidate& candidate, EventType type) {
        // Only owners that are views hear crossings; others, and owners that have gone, are passed
        // over.
        auto owner = std::dynamic_pointer_cast<View>(candidate.area.owner.lock());
        if (!owner)
            return;
        // The crossing is the movement event with its type changed, so position and modifiers
        // carry over.
        Event crossing = event;
        crossing.type = type;
        if (type == EventType::MouseEntered)
            owner->mouseEntered(crossing);
        else
            owner->mouseExited(crossing);
    };
    // Exits go out before entries: moving from one area to its neighbour, the old owner lets go
    // before the new one starts.
    for (const Candidate* candidate : exits)
        tell(*candidate, EventType::MouseExited);
    for (const Candidate* candidate : entries)
        tell(*candidate, EventType::MouseEntered);

    // Drags belong to the pressed view, and a window that accepts movement sends it to the view
    // under the pointer, so in both cases delivery goes on.
    if (dragging || m_acceptsMouseMovedEvents)
        return false;
    std::vector<std::shared_ptr<Responder>> movedOwners;
    for (const Candidate& candidate : candidates) {
        auto owner = candidate.area.owner.lock();
        // An owner with several areas under the pointer is listed once and hears the movement
        // once. The list is finished before anyone is told, as a handler may change the tree.
        if (!owner || !(candidate.area.options & kTrackingMouseMoved) || !candidate.contains
            || std::find(movedOwners.begin(), movedOwners.end(), owner) != movedOwners.end())
            continue;
        movedOwners.push_back(owner);
    }
    for (const auto& owner : movedOwners)
        owner->mouseMoved(event);
    // True even if no owner wanted the movement: a window that does not accept moved events does
    // not pass them to its views.
    return true;
}

// Children and sheets

void Window::addChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode mode)
{
    if (detail::interposes(bool(windowInterposition().addChildWindow))) {
        windowInterposition().addChildWindow(*this, child, mode, [&] { withOriginal([&] { addChildWindow(child, mode); }); });
        return;
    }
    addChildWindowHook()(*this, child, mode);
}

runtime::HookSlot<void(Window&, const std::shared_ptr<Window>&, WindowOrderingMode)>& Window::addChildWindowHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&, const std::shared_ptr<Window>&, WindowOrderingMode)>(
        "addChildWindow:ordered:", [](Window& window, const std::shared_ptr<Window>& child, WindowOrderingMode mode) {
            window.performAddChildWindow(child, mode);
        });
    return *slot;
}

void Window::performAddChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode mode)
{
    platform::check(child && child.get() != this, "a window cannot be its own child");
    // A child has one parent at a time. Adding it again to the same window also comes through
    // here, so it is not listed twice and moves to the end as the newest.
    if (auto previous = child->parentWindow())
        previous->removeChildWindow(child);
    willChangeValueForKey("childWindows");
    child->m_parent = weak_from_this();
    // The mode is kept and used again each time this window is ordered. Out would take the child
    // off screen at that point, so Above is stored in its place.
    m_children.emplace_back(child, mode == WindowOrderingMode::Out ? WindowOrderingMode::Above : mode);
    didChangeValueForKey("childWindows");
    // A window that is not visible only records the child; it is not ordered in until it is asked
    // for.
    if (m_visible)
        child->orderWindow(m_children.back().second, m_number);
}

void Window::removeChildWindow(const std::shared_ptr<Window>& child)
{
    if (detail::interposes(bool(windowInterposition().removeChildWindow))) {
        windowInterposition().removeChildWindow(*this, child, [&] { withOriginal([&] { removeChildWindow(child); }); });
        return;
    }
    removeChildWindowHook()(*this, child);
}

runtime::HookSlot<void(Window&, const std::shared_ptr<Window>&)>& Window::removeChildWindowHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&, const std::shared_ptr<Window>&)>(
        "removeChildWindow:", [](Window& window, const std::shared_ptr<Window>& child) { window.performRemoveChildWindow(child); });
    return *slot;
}

void Window::performRemoveChildWindow(const std::shared_ptr<Window>& child)
{
    willChangeValueForKey("childWindows");
    // Entries of destroyed children are cleared on the same occasion.
    std::erase_if(m_children, [&](const auto& entry) { return entry.first.expired() || entry.first.lock() == child; });
    // The back link is cut only if it points here, so a window that is the child of another keeps
    // its parent.
    if (child && child->parentWindow().get() == this)
        child->m_parent.reset();
    didChangeValueForKey("childWindows");
}

// Returns living children in the order they were added. The list is a copy that holds them, so
// callers can go through it while children are added, removed or moved.
std::vector<std::shared_ptr<Window>> Window::childWindows() const
{
    std::vector<std::shared_ptr<Window>> children;
    for (const auto& [weak, mode] : m_children) {
        if (auto child = weak.lock())
            children.push_back(std::move(child));
    }
    return children;
}

// Puts a sheet on screen at once. Callers decide about waiting: beginSheet and endSheet see to it
// that no other is attached, while beginCriticalSheet does not ask.
void Window::attachSheet(QueuedSheet queued)
{
    // Copied out first, because `queued` is moved into the list further down.
    auto sheet = queued.sheet;
    post(kWindowWillBeginSheetNotification, shared_from_this());
    willChangeValueForKey("attachedSheet");
    sheet->m_sheetParent = weak_from_this();
    m_attachedSheets.push_back(std::move(queued));
    // Hung from the middle of the content's top edge.
    const CGRect content = contentRectForFrameRect(m_frame);
    // For content at x 100 and 500 wide, a sheet 300 wide starts at 100 + 200 / 2 = 200. Its top
    // meets the content's top, just under the title bar where there is one.
    sheet->setFrameOrigin(CGPointMake(content.origin.x + (content.size.width - sheet->frame().size.width) / 2,
        CGRectGetMaxY(content) - sheet->frame().size.height));
    addChildWindow(sheet, WindowOrderingMode::Above);
    // addChildWindow orders the sheet in only when this window is visible; this call shows it in
    // either case.
    sheet->orderWindow(WindowOrderingMode::Above, m_number);
    didChangeValueForKey("attachedSheet");
    // The sheet takes key status only from its own parent, so a sheet on a background window does
    // not pull the focus away from the window in use.
    if (isKeyWindow())
        sheet->makeKeyWindow();
}

void Window::beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(int)> completion)
{
    requireMainThread("NSWindow beginSheet");
    if (detail::interposes(bool(windowInterposition().beginSheet))) {
        // The closure moves `completion` on, so it is meant to run once.
        windowInterposition().beginSheet(*this, sheet, false,
            [&] { withOriginal([&] { beginSheet(sheet, std::move(completion)); }); });
        return;
    }
    platform::check(sheet && sheet.get() != this && !sheet->isSheet(), "a sheet is begun once, on another window");
    // One ordinary sheet shows at a time. The rest wait with their completions, and endSheet
    // starts them first come, first served.
    if (m_attachedSheets.empty())
        attachSheet({sheet, std::move(completion)});
    else
        m_waitingSheets.push_back({sheet, std::move(completion)});
}

void Window::beginCriticalSheet(const std::shared_ptr<Window>& sheet, std::function<void(int)> completion)
{
    if (detail::interposes(bool(windowInterposition().beginSheet))) {
        windowInterposition().beginSheet(*this, sheet, true,
            [&] { withOriginal([&] { beginCriticalSheet(sheet, std::move(completion)); }); });
        return;
    }
    platform::check(sheet && sheet.get() != this && !sheet->isSheet(), "a sheet is begun once, on another window");
    // Does not wait: it goes on top of a sheet already attached and is then the one
    // attachedSheet() reports.
    attachSheet({sheet, std::move(completion)});
}

void Window::endSheet(const std::shared_ptr<Window>& sheet, int returnCode)
{
    if (detail::interposes(bool(windowInterposition().endSheet))) {
        windowInterposition().endSheet(*this, sheet, returnCode, [&] { withOriginal([&] { endSheet(sheet, returnCode); }); });
        return;
    }
    // Completions are queued on the main queue instead of being called here, so they run after
    // endSheet has finished its work and may begin another sheet.
    auto finish = [returnCode](QueuedSheet queued) {
        if (queued.completion)
            dispatch::Queue::main()->async([completion = std::move(queued.completion), returnCode] { completion(returnCode); });
    };
    // A sheet still waiting was not shown, so it is only taken off the list and its completion
    // run: there is nothing to order out or announce.
    auto waiting = std::find_if(m_waitingSheets.begin(), m_waitingSheets.end(), [&](const auto& q) { return q.sheet == sheet; });
    if (waiting != m_waitingSheets.end()) {
        QueuedSheet queued = std::move(*waiting);
        m_waitingSheets.erase(waiting);
        finish(std::move(queued));
        return;
    }
    auto attached = std::find_if(m_attachedSheets.begin(), m_attachedSheets.end(), [&](const auto& q) { return q.sheet == sheet; });
    // A sheet that is not attached here is ignored and its completion does not run.
    if (attached == m_attachedSheets.end())
        return;
    willChangeValueForKey("attachedSheet");
    // Moved out before the erase, since both the sheet and its completion are still needed below.
    QueuedSheet queued = std::move(*attached);
    m_attachedSheets.erase(attached);
    // Detached as a child before it is ordered out, and the parent link goes last.
    // didChangeValueForKey follows, so its observers see a sheet that has fully left.
    removeChildWindow(sheet);
    sheet->orderOut();
    sheet->m_sheetParent.reset();
    didChangeValueForKey("attachedSheet");
    post(kWindowDidEndSheetNotification, shared_from_this());
    finish(std::move(queued));
    // The next one waits until the attached list is empty, critical sheets included. With none
    // waiting, this window takes key status back, but only if the sheet still had it, so a window
    // the user has gone to since keeps it.
    if (m_attachedSheets.empty() && !m_waitingSheets.empty()) {
        QueuedSheet next = std::move(m_waitingSheets.front());
        m_waitingSheets.erase(m_waitingSheets.begin());
        attachSheet(std::move(next));
    } else if (isVisible() && sheet->isKeyWindow()) {
        makeKeyWindow();
    }
}

std::shared_ptr<Window> Window::attachedSheet() const
{
    // The newest is on top: a critical sheet over an ordinary one is the answer until it ends.
    return m_attachedSheets.empty() ? nullptr : m_attachedSheets.back().sheet;
}

std::vector<std::shared_ptr<Window>> Window::sheets() const
{
    std::vector<std::shared_ptr<Window>> sheets;
    // Attached sheets come first, topmost leading, then the waiting ones in the order they will
    // show.
    for (auto attached = m_attachedSheets.rbegin(); attached != m_attachedSheets.rend(); ++attached)
        sheets.push_back(attached->sheet);
    for (const auto& waiting : m_waitingSheets)
        sheets.push_back(waiting.sheet);
    return sheets;
}

// Occlusion, live resize, autosave, closing

WindowOcclusionState Window::occlusionState() const
{
    // A state set by hand wins over visibility until it is cleared with nullopt.
    if (m_occlusion)
        return *m_occlusion;
    return m_visible ? kWindowOcclusionStateVisible : 0;
}

void Window::setOcclusionState(std::optional<WindowOcclusionState> state)
{
    // The effective states are compared, so overriding with the value that already applied tells
    // no one.
    const WindowOcclusionState before = occlusionState();
    m_occlusion = state;
    noteOcclusion(before);
}

void Window::noteOcclusion(WindowOcclusionState before)
{
    if (occlusionState() == before)
        return;
    willChangeValueForKey("occlusionState");
    didChangeValueForKey("occlusionState");
    post(kWindowDidChangeOcclusionStateNotification, shared_from_this());
}

void Window::startLiveResize()
{
    // A second start during a resize is ignored, just as an end without a start is, so views hear
    // the two in pairs.
    if (m_liveResize)
        return;
    m_liveResize = true;
    windowWillStartLiveResize();
    post(kWindowWillStartLiveResizeNotification, shared_from_this());
    // The window and its observers hear the start before the views do. The end runs the other way:
    // views first, then the window, then the notification.
    forEachView(m_contentView, [](View& view) { view.viewWillStartLiveResize(); });
}

void Window::endLiveResize()
{
    if (!m_liveResize)
        return;
    m_liveResize = false;
    forEachView(m_contentView, [](View& view) { view.viewDidEndLiveResize(); });
    windowDidEndLiveResize();
    post(kWindowDidEndLiveResizeNotification, shared_from_this());
}

// `proposed` is the frame asked for. windowWillResize may answer with another size, and the origin
// is then corrected so that the edge the user is not dragging stays put.
void Window::resizeTowardsFrame(CGRect proposed, const std::optional<Event>& drag)
{
    requireMainThread("NSWindow resize");
    CGSize size = proposed.size;
    // The drag is made the current event for the length of the question, so code answering it can
    // look at the pointer and modifiers.
    if (drag)
        Application::shared().runWithCurrentEvent(*drag, [&] { size = windowWillResize(proposed.size); });
    else
        size = windowWillResize(proposed.size);
    const CGRect now = m_frame;
    CGRect frame = CGRectMake(proposed.origin.x, proposed.origin.y, size.width, size.height);
    // The edge that stayed anchors the answer: a drag of the left edge keeps the right one.
    if (CGRectGetMaxX(proposed) == CGRectGetMaxX(now) && CGRectGetMinX(proposed) != CGRectGetMinX(now))
        frame.origin.x = CGRectGetMaxX(now) - size.width;
    if (CGRectGetMaxY(proposed) == CGRectGetMaxY(now) && CGRectGetMinY(proposed) != CGRectGetMinY(now))
        frame.origin.y = CGRectGetMaxY(now) - size.height;
    setFrame(frame, true);
}

namespace {

void platformResizeThicknesses(const Window& window, Window::ResizeThicknesses& record, bool forTouch, bool exterior)
{
    // Filled before the style is checked, so a window that cannot be resized reports zeros and not
    // what the caller's record held.
    record.fill(0);
    if (!(window.styleMask() & kWindowStyleMaskResizable))
        return;
    const CGFloat edge = exterior ? (forTouch ? 10 : 4) : (forTouch ? 6 : 3);
    const CGFloat corner = exterior ? 0 : (forTouch ? 20 : 12);
    for (size_t side = 0; side < 4; ++side) {
        // Edge and corner values alternate around the four sides. Inside the frame with a pointer
        // that reads 3, 12, 3, 12 and so on; outside it, corners are 0, giving 4, 0, 4, 0.
        record[2 * side] = edge;
        record[2 * side + 1] = corner;
    }
}

} // namespace

runtime::HookSlot<void(const Window&, Window::ResizeThicknesses&, bool)>& Window::exteriorResizeEdgeThicknessesHook()
{
    static auto* slot = new runtime::HookSlot<void(const Window&, ResizeThicknesses&, bool)>(
        "_getExteriorResizeEdgeThicknesses:forTouch:",
        [](const Window& window, ResizeThicknesses& record, bool forTouch) { platformResizeThicknesses(window, record, forTouch, true); });
    return *slot;
}

runtime::HookSlot<void(const Window&, Window::ResizeThicknesses&, bool)>& Window::resizeEdgeAndCornerThicknessesHook()
{
    static auto* slot = new runtime::HookSlot<void(const Window&, ResizeThicknesses&, bool)>(
        "_getResizeEdgeAndCornerThicknesses:forTouch:",
        [](const Window& window, ResizeThicknesses& record, bool forTouch) { platformResizeThicknesses(window, record, forTouch, false); });
    return *slot;
}

void Window::getExteriorResizeEdgeThicknesses(ResizeThicknesses& record, bool forTouch) const
{
    exteriorResizeEdgeThicknessesHook()(*this, record, forTouch);
}

void Window::getResizeEdgeAndCornerThicknesses(ResizeThicknesses& record, bool forTouch) const
{
    resizeEdgeAndCornerThicknessesHook()(*this, record, forTouch);
}

runtime::HookSlot<void(Window&)>& Window::noteExteriorResizeMarginsMayHaveChangedHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&)>(
        "_noteExteriorResizeMarginsMayHaveChanged", [](Window& window) { ++window.m_exteriorResizeMarginNotes; });
    return *slot;
}

std::string Window::autosaveText(CGRect frame, CGRect screen)
{
    std::ostringstream text;
    // Window first, then screen, eight numbers each followed by a space. The stream's default
    // precision keeps six significant digits, so 1234.567 is saved as 1234.57.
    text << frame.origin.x << ' ' << frame.origin.y << ' ' << frame.size.width << ' ' << frame.size.height << ' '
         << screen.origin.x << ' ' << screen.origin.y << ' ' << screen.size.width << ' ' << screen.size.height << ' ';
    return text.str();
}

std::optional<CGRect> Window::frameFromAutosaveText(std::string_view text)
{
    constexpr size_t kMaxText = 256;   // Eight numbers; anything longer is not a frame of ours.
    if (text.size() > kMaxText)
        return std::nullopt;
    std::istringstream in{std::string(text)};
    double x, y, width, height;
    // Only the first four numbers are read; the screen's are passed over. Text that is not
    // numeric, values that are not finite, and a width or height of zero or less all give no
    // frame, so setFrame is not handed a size it cannot use.
    if (!(in >> x >> y >> width >> height) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width)
        || !std::isfinite(height) || !(width > 0) || !(height > 0))
        return std::nullopt;
    return CGRectMake(x, y, width, height);
}

bool Window::setFrameAutosaveName(std::string name)
{
    for (const auto& weak : table().created) {
        auto other = weak.lock();
        // A name belongs to one living window at a time. On a clash the old name is kept and false
        // returned. The empty name, which turns autosave off, may be shared.
        if (!name.empty() && other && other.get() != this && other->m_autosaveName == name)
            return false;
    }
    m_autosaveName = std::move(name);
    if (m_autosaveName.empty())
        return true;
    auto settings = Application::shared().userDefaults();
    auto stored = settings->objectForKey("NSWindow Frame " + m_autosaveName);
    if (stored && stored->string()) {
        if (auto frame = frameFromAutosaveText(*stored->string())) {
            // The name is already set, so this setFrame also writes the restored frame back.
            setFrame(*frame);
            return true;
        }
    }
    // Nothing readable was stored, so the present frame becomes the first entry under this name.
    saveAutosavedFrame();
    return true;
}

void Window::saveAutosavedFrame() const
{
    if (m_autosaveName.empty())
        return;
    auto screen = this->screen();
    // A window on no screen is saved with a zero screen rectangle.
    const CGRect screenFrame = screen ? screen->frame() : CGRectZero;
    (void)Application::shared().userDefaults()->setObject(
        "NSWindow Frame " + m_autosaveName, foundation::Value(autosaveText(m_frame, screenFrame)));
}

CGFloat Window::backingScaleFactor() const
{
    // A window off all screens, or not yet placed on one, uses the main screen's scale, and 1 when
    // there is no screen at all.
    if (auto own = screen())
        return own->backingScaleFactor();
    if (auto main = Screen::mainScreen())
        return main->backingScaleFactor();
    return 1;
}

std::shared_ptr<View> Window::standardWindowButton(WindowButton kind) const
{
    const WindowStyleMask needed = kind == WindowButton::Close ? kWindowStyleMaskClosable
        : kind == WindowButton::Miniaturize                   ? kWindowStyleMaskMiniaturizable
                                                              : kWindowStyleMaskResizable;
    // A button exists only if the style allows its action; zooming goes with resizing.
    if (!(m_style & needed))
        return nullptr;
    // Made on first request and kept, so repeated calls return the same button, and changes made
    // to it last.
    auto& button = m_standardButtons[static_cast<size_t>(kind)];
    if (!button)
        button = Button::create(CGRectMake(0, 0, 14, 16));
    return button;
}

runtime::HookSlot<void(Window&)>& Window::closeHook()
{
    static auto* slot = new runtime::HookSlot<void(Window&)>("close", [](Window& window) { window.performClose(); });
    return *slot;
}

// The way of closing that can be refused: m_shouldClose is asked first, if there is one, and false
// means that the window stays. performClose below does not ask.
bool Window::clickCloseControl()
{
    if (m_shouldClose && !m_shouldClose())
        return false;
    close();
    return true;
}

void Window::performClose()
{
    // Holds the window through the whole of closing, since an observer of the first notification
    // may let go of the last other reference.
    auto self = shared_from_this();
    post(kWindowWillCloseNotification, self);
    // Ending the sheet also detaches it as a child and orders it out, so the steps that follow
    // find little left to do for a sheet.
    if (auto parent = sheetParent())
        parent->endSheet(self);
    if (auto parent = parentWindow())
        parent->removeChildWindow(self);
    orderOut();
    // Key and main status are given up after the window is off screen. The table is cleared before
    // resignKeyWindow, so isKeyWindow() is false by then. No other window is chosen here.
    if (isKeyWindow()) {
        Application& application = Application::shared();
        application.willChangeValueForKey("keyWindow");
        willChangeValueForKey("isKeyWindow");
        table().key.reset();
        resignKeyWindow();
        didChangeValueForKey("isKeyWindow");
        application.didChangeValueForKey("keyWindow");
        post(kWindowDidResignKeyNotification, self);
    }
    if (isMainWindow()) {
        table().main.reset();
        resignMainWindow();
        post(kWindowDidResignMainNotification, self);
    }
}

// Accessibility

namespace {

// A window as an element: what it says comes from its window, held weakly.
class WindowElement : public AccessibilityCustomElement {
public:
    // The window owns this element, so the link back is weak; a strong one would keep both alive
    // for good. An assistive client may hold the element longer than the window lives, and the
    // answers below are then empty.
    explicit WindowElement(std::weak_ptr<Window> window) : m_window(std::move(window))
    {
        setAccessibilityElement(true);
        setAccessibilityRole("AXWindow");
    }
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    std::optional<AccessibilityElements> accessibilityChildren() const override
    {
        auto window = m_window.lock();
        return window ? window->accessibilityChildren() : std::nullopt;
    }
    std::shared_ptr<AccessibilityObject> accessibilityHitTest(CGPoint point) override
    {
        auto window = m_window.lock();
        return window ? window->accessibilityHitTest(point) : nullptr;
    }
    CGRect accessibilityFrame() const override
    {
        auto window = m_window.lock();
        return window ? window->frame() : CGRectZero;
    }
    std::optional<std::string> accessibilityTitle() const override
    {
        auto window = m_window.lock();
        return window ? std::optional<std::string>(window->title()) : std::nullopt;
    }

private:
    const std::weak_ptr<Window> m_window;
};

} // namespace

const std::shared_ptr<AccessibilityObject>& Window::accessibilityElement() const
{
    // Made once and kept, so clients that compare elements see the same window as the same object.
    if (!m_accessibilityElementObject)
        m_accessibilityElementObject = std::make_shared<WindowElement>(std::const_pointer_cast<Window>(shared_from_this()));
    return m_accessibilityElementObject;
}

std::shared_ptr<Window> Window::windowOfAccessibilityElement(const AccessibilityObject* element)
{
    // An element of another kind gives null, and so does a null pointer, which dynamic_cast passes
    // through.
    const auto* windowElement = dynamic_cast<const WindowElement*>(element);
    return windowElement ? windowElement->window() : nullptr;
}

runtime::HookSlot<std::optional<AccessibilityElements>(const Window&)>& Window::accessibilityChildrenHook()
{
    static auto* slot = new runtime::HookSlot<std::optional<AccessibilityElements>(const Window&)>(
        "accessibilityChildren", [](const Window& window) -> std::optional<AccessibilityElements> {
            // The content view comes first, then the topmost sheet as its own window element.
            // Without either the list is empty rather than missing.
            AccessibilityElements children;
            if (window.m_contentView)
                children.push_back(window.m_contentView);
            if (auto sheet = window.attachedSheet())
                children.push_back(sheet->accessibilityElement());
            return children;
        });
    return *slot;
}

runtime::HookSlot<std::shared_ptr<AccessibilityObject>(Window&, CGPoint)>& Window::accessibilityHitTestHook()
{
    static auto* slot = new runtime::HookSlot<std::shared_ptr<AccessibilityObject>(Window&, CGPoint)>(
        "accessibilityHitTest:", [](Window& window, CGPoint point) -> std::shared_ptr<AccessibilityObject> {
            // The point is compared with the frame, so it is in screen coordinates. Where the
            // content has no element for it, as over the title bar, the window's own element
            // answers.
            if (!CGRectContainsPoint(window.frame(), point))
                return nullptr;
            if (window.m_contentView) {
                if (auto element = window.m_contentView->accessibilityHitTest(point))
                    return element;
            }
            return window.accessibilityElement();
        });
    return *slot;
}

// Title bar and drags

CGRect Window::contentLayoutRect() const
{
    const CGRect content = contentRectForFrameRect(m_frame);
    CGFloat height = content.size.height;
    // The bar is taken off only when content runs under it; in other styles
    // contentRectForFrameRect has already left it out. The origin stays 0, 0, since the bar lies
    // at the top.
    if ((m_style & kWindowStyleMaskTitled) && (m_style & kWindowStyleMaskFullSizeContentView))
        height = std::max<CGFloat>(0, height - kTitleBarHeight);
    return CGRectMake(0, 0, content.size.width, height);
}

double Window::animationResizeTime(CGRect frame) const
{
    // The edge with the longest way to go sets the time, at 0.2 seconds for 150 points: an edge
    // that travels 300 points gives 0.4, and an unchanged frame gives 0.
    const CGFloat farthest = std::max({std::abs(CGRectGetMinX(frame) - CGRectGetMinX(m_frame)),
        std::abs(CGRectGetMaxX(frame) - CGRectGetMaxX(m_frame)), std::abs(CGRectGetMinY(frame) - CGRectGetMinY(m_frame)),
        std::abs(CGRectGetMaxY(frame) - CGRectGetMaxY(m_frame))});
    return 0.2 * double(farthest) / 150;
}

void Window::performWindowDragWithEvent(const Event& event)
{
    // Counted whether or not there is a display to carry out the drag.
    ++m_windowDragsPerformed;
    // On a real display the pointer moves the window until the button goes up.
    if (auto display = X11Display::current())
        display->dragWindow(*this, event);
}

std::shared_ptr<Screen> Window::screen() const
{
    std::shared_ptr<Screen> best;
    CGFloat bestArea = 0;
    for (const auto& screen : Screen::screens()) {
        CGFloat shared = area(CGRectIntersection(m_frame, screen->frame()));
        // The largest shared area wins, and on a tie the screen listed earlier does. Without any
        // overlap the result is null, which callers must expect.
        if (shared > bestArea) {
            best = screen;
            bestArea = shared;
        }
    }
    return best;
}

Panel::Panel(Key key, CGRect contentRect, WindowStyleMask style) : Window(key, contentRect, style)
{
    setHidesOnDeactivate(true);
}

void Panel::setFloatingPanel(bool floating)
{
    m_floating = floating;
    // Replaces whatever level the panel had, so a level set by hand must be set after this call.
    setLevel(floating ? kFloatingWindowLevel : kNormalWindowLevel);
}

std::vector<std::shared_ptr<Window>> applicationWindows()
{
    std::vector<std::shared_ptr<Window>> windows;
    // Creation order, with windows that are not on screen included; orderedWindows below lists
    // those ordered in, front to back.
    for (const auto& weak : table().created) {
        if (auto window = weak.lock())
            windows.push_back(window);
    }
    return windows;
}

std::vector<std::shared_ptr<Window>> orderedWindows()
{
    std::vector<std::shared_ptr<Window>> windows;
    for (const auto& weak : table().ordered) {
        if (auto window = weak.lock())
            windows.push_back(window);
    }
    return windows;
}

std::shared_ptr<Window> keyWindow()
{
    return table().key.lock();
}

std::shared_ptr<Window> mainWindow()
{
    return table().main.lock();
}

} // namespace platform::appkit
