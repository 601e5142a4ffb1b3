// RLYPickerWindow: the window hosting the system's route picker: its settings, its load and its browsing.
#include "RLYPickerWindow.h"

#include "AVOutputContextProtocol.h"
#include "AVRoutePickerRemoteViewControllerProtocol.h"
#include "RLYDebugLog.h"
#include "ZLDebug.h"
#include "platform/AppKit/WindowAccessibility.h"
#include "platform/Concurrency/Continuation.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/UUID.h"
#include "platform/Routing/RoutePicker.h"

using platform::appkit::WindowAccessibility;
using platform::concurrency::Async;
using platform::concurrency::CheckedContinuation;
using platform::dispatch::Queue;

namespace {

// The auxiliary bit, beside ignores-cycle.
constexpr platform::appkit::WindowCollectionBehavior kAuxiliaryCollectionBehavior = 1 << 17;
constexpr CGRect kPickerContentRect {{0, 0}, {320, 400}};

} // namespace

// Builds the window in steps the constructor cannot take: requestPicker needs weak_from_this,
// which is empty until a shared pointer owns the object. The context is stored before the request,
// because install hands it to the controller.
std::shared_ptr<RLYPickerWindow> RLYPickerWindow::make(std::shared_ptr<AVOutputContextProtocol> context)
{
    auto window = Window::create<RLYPickerWindow>(kPickerContentRect, platform::appkit::kWindowStyleMaskBorderless);
    window->m_context = std::move(context);
    window->m_excludedFromWindowsMenu = true;
    WindowAccessibility::shared().expose(*window);
    window->requestPicker();
    return window;
}

RLYPickerWindow::RLYPickerWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style)
    : Window(key, contentRect, style | platform::appkit::kWindowStyleMaskNonactivatingPanel)
{
    setCollectionBehavior(collectionBehavior() | platform::appkit::kWindowCollectionBehaviorIgnoresCycle | kAuxiliaryCollectionBehavior);
}

RLYPickerWindow::~RLYPickerWindow()
{
    // Also covers a window that was never closed. One that was closed is concealed a second time
    // here.
    WindowAccessibility::shared().conceal(*this);
}

bool RLYPickerWindow::isVisible() const
{
    // The answer depends on the calling thread, not on the screen: true off the main thread, false
    // on it. accessibilityIsIgnored is its mirror image, so off the main thread the window counts
    // as visible and not ignored.
    return !platform::dispatch::isMainThread();
}

bool RLYPickerWindow::accessibilityIsIgnored() const
{
    return platform::dispatch::isMainThread();
}

void RLYPickerWindow::close()
{
    WindowAccessibility::shared().conceal(*this);
    Window::close();
}

void RLYPickerWindow::setTitle(std::string title)
{
    Window::setTitle(std::move(title));
    // Follows the base call, so the new title is in place when Accessibility hears of the change.
    // Device selection finds this window by its title.
    WindowAccessibility::shared().titleChanged(*this);
}

void RLYPickerWindow::requestPicker()
{
    // Weak, so a pending request does not keep the window alive; if it is gone by then, the
    // controller is dropped.
    std::weak_ptr<Window> weak = weak_from_this();
    auto context = m_context;
    routePickerRemoteViewControllerClass().requestViewControllerWithCompletion([weak, context](auto controller) {
        // The request's completion comes on the main queue.
        auto window = std::static_pointer_cast<RLYPickerWindow>(weak.lock());
        if (window)
            window->install(std::move(controller));
    });
}

// windowLoaded comes last on purpose: whoever it wakes finds the controller stored, its content
// exposed and the context already set.
void RLYPickerWindow::install(std::shared_ptr<AVRoutePickerRemoteViewControllerProtocol> controller)
{
    m_contentViewController = std::move(controller);
    WindowAccessibility::shared().setContent(*this, m_contentViewController->systemController()->accessibilityNode());
    m_hasLoaded = true;
    m_contentViewController->setOutputContext(m_context);
    m_contentViewController->setRevealsAllRoutes(true);
    windowLoaded();
}

std::string RLYPickerWindow::description() const
{
    return "<RLYPickerWindow: " + title() + ">";
}

void RLYPickerWindow::startBrowing()
{
    if (m_connectionInProgress || m_browsing)
        return;
    // Before the controller arrives only the wish is noted and m_browsing stays false, so a call
    // after the load is not turned away as a repeat and does send the message.
    m_wantsBrowsing = !m_contentViewController;
    if (m_contentViewController)
        (void)m_contentViewController->sendMessage("startDiscoveringAudioRoutes");
    m_browsing = m_contentViewController != nullptr;
    RLYDebugLog(ZLLogLevelDebug, description() + ": start browsing");
}

void RLYPickerWindow::stopBrowing()
{
    // Cleared even during a connection, when the rest of the call is skipped and discovery goes
    // on.
    m_wantsBrowsing = false;
    if (m_connectionInProgress)
        return;
    if (m_contentViewController)
        (void)m_contentViewController->sendMessage("stopDiscoveringAudioRoutes");
    m_browsing = false;
    RLYDebugLog(ZLLogLevelDebug, description() + ": stop browsing");
}

std::shared_ptr<platform::appkit::View> RLYPickerWindow::pickerContentView() const
{
    // Null until install has run.
    return m_contentViewController ? m_contentViewController->viewController()->view() : nullptr;
}

namespace {

// The hand-over of one window: whichever of its load and its limit comes first, once. Main queue.
struct PickerWindowHandOver {
    // A continuation may be resumed only once, though both load and limit can come to pass;
    // handedOver decides between them.
    CheckedContinuation<std::shared_ptr<RLYPickerWindow>> continuation;
    bool handedOver = false;
};

void showPickerWindow(std::shared_ptr<PickerWindowHandOver> handOver, std::shared_ptr<AVOutputContextProtocol> context,
    bool visible, std::optional<platform::dispatch::Duration> loadLimit)
{
    auto window = RLYPickerWindow::make(std::move(context));
    // A random title sets this window apart from other picker windows when it is looked up by
    // title.
    window->setTitle(platform::foundation::UUID::random().uuidString());
    // Set in time although make has already sent the request, because the completion comes later
    // on the main queue, where this function is running. The closure holds the window, which keeps
    // it alive until the load or the limit.
    window->windowLoaded = [handOver, window] {
        // Queued rather than done at once: replacing windowLoaded from inside its own call would
        // destroy the closure while it runs.
        Queue::main()->async([handOver, window] {
            // The hook holds the window: let go of it now that it has run.
            window->windowLoaded = [] { };
            // exchange reads and sets the flag in one step, and no lock is needed as both sides
            // run on the main queue. With a load at second 3 and a limit of 5, the load hands over
            // and the timer finds true and returns.
            if (std::exchange(handOver->handedOver, true))
                return;
            handOver->continuation.resume(window);
            window->startBrowing();
        });
    };
    window->setLevel(platform::appkit::kPopUpMenuWindowLevel);
    // A window that is not to be seen is still ordered front, only fully transparent.
    window->setAlphaValue(visible ? 1.0 : 0.0);
    window->orderFront();
    if (loadLimit) {
        Queue::main()->after(platform::dispatch::MonotonicClock::now() + *loadLimit, [handOver, window] {
            if (std::exchange(handOver->handedOver, true))
                return;
            RLYDebugLog(ZLLogLevelError, window->description() + ": the picker did not load in time");
            // A load that comes after the limit then calls an empty hook.
            window->windowLoaded = [] { };
            window->close();
            // The caller gets null for a picker that did not load in time and must check for it.
            handOver->continuation.resume(std::shared_ptr<RLYPickerWindow>());
        });
    }
}

} // namespace

Async<std::shared_ptr<RLYPickerWindow>> makePickerWindow(std::shared_ptr<AVOutputContextProtocol> context, bool visible,
    std::optional<platform::dispatch::Duration> loadLimit)
{
    co_return co_await platform::concurrency::withCheckedContinuation<std::shared_ptr<RLYPickerWindow>>(
        [&](CheckedContinuation<std::shared_ptr<RLYPickerWindow>> continuation) {
            auto handOver = std::make_shared<PickerWindowHandOver>(PickerWindowHandOver {std::move(continuation)});
            // Captured by value, since the queued closure runs after this lambda has returned.
            Queue::main()->async([handOver, context, visible, loadLimit] { showPickerWindow(handOver, context, visible, loadLimit); });
        });
}
