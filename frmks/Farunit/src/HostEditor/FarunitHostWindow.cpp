// FarunitHostWindow: the editor window's behaviour, the values tying windows to units, the send-event step that ties
// a plug-in's new windows to its editor and hands Escape on, and the application-wide hooks.
#include "FarunitHostWindow.h"

#include "VLAUDebugLogger.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "VLAURemoteViewServiceMarshal.h"
#include "VLAUWindowQueueHelpers.h"
#include "VLAudioUnitHostingView.h"

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/PrivateSymbols.h"

#include <algorithm>
#include <chrono>
#include <set>

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;

namespace {

// One key each for the values a window carries.
const char kProcessorKey = 0;
// The address of the constant is the key, so it doesn't matter that the values are equal. Sharing
// one constant between two kinds of value would let one overwrite the other and break the casts in
// the getters.
const char kRegistrationKey = 0;
const char kEscapeResponderKey = 0;
const char kViewControllerKey = 0;

constexpr uint16_t kEscapeKeyCode = 53;
constexpr auto kTieDelay = std::chrono::milliseconds(10);
bool s_hooksInstalled = false;

// A window holds its associated objects strongly, so a weak pointer has to be boxed in an object
// of its own before it can be attached.
struct WeakResponder {
    std::weak_ptr<platform::appkit::Responder> responder;
};

bool isMouseButtonEvent(EventType type)
{
    return type == EventType::LeftMouseDown || type == EventType::LeftMouseUp || type == EventType::RightMouseDown
        || type == EventType::RightMouseUp;
}

// The window's own first responder counts as none.
std::shared_ptr<platform::appkit::Responder> focusOf(Window& window)
{
    auto responder = window.firstResponder();
    return responder.get() == static_cast<platform::appkit::Responder*>(&window) ? nullptr : responder;
}

// Windows that appear within 0.01 s of a click in a unit's window are the unit's.
void tieNewWindows(const std::weak_ptr<Window>& weak, const std::vector<std::weak_ptr<Window>>& snapshot)
{
    // The click may have closed the window during the delay. Nothing is tied then.
    auto window = weak.lock();
    if (!window)
        return;
    // Entries whose window has died since the click are left out. Addresses are enough here, as
    // the set is used just for the membership test below.
    std::set<const Window*> before;
    for (const auto& entry : snapshot) {
        if (auto known = entry.lock())
            before.insert(known.get());
    }
    auto processor = FarunitHostWindowProcessor(*window);
    for (const auto& candidate : platform::appkit::applicationWindows()) {
        // A window that already has a unit keeps it, so two overlapping clicks can't move a window
        // from one editor to another.
        if (before.count(candidate.get()) || FarunitHostWindowProcessor(*candidate))
            continue;
        // Child windows of the clicked window are left untied. A clicked window without a unit has
        // nothing to pass on, so the loop then ties nothing.
        if (candidate->parentWindow() == window || !processor)
            continue;
        if (!candidate->isVisible())
            continue;
        FarunitHostWindowSetProcessor(*candidate, processor);
        // The new window is raised to the editor's level but not lowered: at level 0 beside an
        // editor at 3 it goes to 3, at 5 it stays at 5.
        candidate->setLevel(std::max(candidate->level(), window->level()));
    }
}

void hostSendEvent(const std::function<void(Window&, const Event&)>& previous, Window& window, const Event& event)
{
    // Taken before the event is delivered, because a plug-in may open its window inside that very
    // delivery, and the window must then count as new.
    std::optional<std::vector<std::weak_ptr<Window>>> snapshot;
    if (isMouseButtonEvent(event.type)) {
        snapshot.emplace();
        for (const auto& known : platform::appkit::applicationWindows())
            snapshot->push_back(known);
    }
    // A plain click brings an ordinary window to the front before it handles the click.
    // Command-clicks leave the order alone, and guest windows are excluded.
    if ((event.type == EventType::LeftMouseDown || event.type == EventType::RightMouseDown)
        && !(event.modifierFlags & platform::appkit::kEventModifierFlagCommand)
        && !dynamic_cast<VLAURemoteGuestWindow*>(&window))
        window.orderFront();

    // Delivery comes before the steps below, so the focus they read is the one the editor left
    // after handling the event.
    previous(window, event);

    switch (event.type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseUp:
    case EventType::LeftMouseDragged:
    case EventType::KeyUp:
    case EventType::ScrollWheel:
        // The unit hears of input that may have changed its state. The flag is true for a left
        // press and false for the other listed events.
        if (auto processor = FarunitHostWindowProcessor(window))
            processor->notify(event.type == EventType::LeftMouseDown);
        break;
    default:
        break;
    }

    if (event.type == EventType::KeyUp) {
        if (event.keyCode == kEscapeKeyCode) {
            // With a text field focused, the first Escape finds nothing remembered and stores the
            // field. A second Escape with the field still focused finds a match, clears the focus
            // and hands the key on. With no focus at the start, both sides are null and the first
            // Escape already goes on.
            auto remembered = FarunitHostWindowEscapeResponder(window);
            auto focus = focusOf(window);
            if (remembered == focus) {
                // Nothing focused, or the focus stayed put since the last Escape: it goes on.
                window.makeFirstResponder(nullptr);
                // The focus was cleared just before, so cancelOperation normally finds none and
                // hands back the current event. Windows of other classes stop at losing their
                // focus.
                if (auto host = dynamic_cast<FarunitHostWindow*>(&window))
                    host->cancelOperation();
            } else {
                FarunitHostWindowSetEscapeResponder(window, focus);
            }
        } else {
            // Another key in between forgets the responder, so the two Escapes have to follow each
            // other.
            FarunitHostWindowSetEscapeResponder(window, nullptr);
        }
    }

    if (snapshot) {
        // A weak reference, so the pending task doesn't keep a closed window alive for the length
        // of the delay.
        std::weak_ptr<Window> weak = window.weak_from_this();
        platform::dispatch::Queue::main()->after(kTieDelay,
            [weak, taken = std::move(*snapshot)] { tieNewWindows(weak, taken); });
    }
}

} // namespace

FarunitHostWindow::FarunitHostWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask)
    : VLAURemoteGuestWindow(key, contentRect, platform::appkit::kWindowStyleMaskFullSizeContentView)
{
    // The window follows the user across spaces and is skipped when cycling through windows.
    setCollectionBehavior(platform::appkit::kWindowCollectionBehaviorCanJoinAllSpaces
        | platform::appkit::kWindowCollectionBehaviorIgnoresCycle);
    // The clear colour also matters to the pointer tracking, which lets the pointer through a
    // clear guest window unless it is a remote view's guest window.
    setBackgroundColor(platform::graphics::Color::clear());
    setOpaque(false);
    // The host stays in the background, so a window that hid on deactivation would vanish while
    // the application is in use.
    setHidesOnDeactivate(false);
    setHasShadow(false);
    setMovable(false);
    setMovableByWindowBackground(false);
    setWorksWhenModal(true);
}

FarunitHostWindow::~FarunitHostWindow()
{
    // Only the last host window of a unit hides the unit's other windows. If two editors share a
    // processor, destroying the first returns from the loop and the plug-in's windows stay up for
    // the second.
    auto processor = FarunitHostWindowProcessor(*this);
    for (const auto& other : platform::appkit::applicationWindows()) {
        if (other.get() != this && dynamic_cast<FarunitHostWindow*>(other.get())
            && FarunitHostWindowProcessor(*other) == processor)
            return;
    }
    orderOutProcessorWindows();
}

std::shared_ptr<FarunitHostWindow> FarunitHostWindow::windowWithContentViewController(
    std::shared_ptr<platform::appkit::ViewController> controller)
{
    // Read before the controller is moved into the window below. Without a controller the size is
    // zero.
    const CGSize size = controller ? controller->view()->frame().size : CGSizeZero;
    auto window = Window::create<FarunitHostWindow>(CGRect {{0, 0}, size});
    window->setContentViewController(std::move(controller));
    return window;
}

void FarunitHostWindow::setContentViewController(std::shared_ptr<platform::appkit::ViewController> controller)
{
    // The controller is kept twice: in the member for this class, and as an associated object so
    // that FarunitHostWindowViewController can find it from a plain Window. releaseContent clears
    // both, and the two must stay in step.
    m_contentViewController = std::move(controller);
    setAssociatedObject(&kViewControllerKey, m_contentViewController);
    setContentView(m_contentViewController ? m_contentViewController->view() : nullptr);
}

CGRect FarunitHostWindow::constrainFrameRect(CGRect frame, const std::shared_ptr<platform::appkit::Screen>&) const
{
    // Just the all-zero frame is replaced, by one of 20 by 20. Other frames pass unchanged, even
    // partly off screen, since the platform's own constraint isn't called.
    if (frame.origin.x == 0 && frame.origin.y == 0 && frame.size.width == 0 && frame.size.height == 0)
        return CGRectMake(0, 0, 20, 20);
    return frame;
}

void FarunitHostWindow::setLevel(platform::appkit::WindowLevel level)
{
    // An attached sheet is kept one level above its window: setting 3 puts the sheet at 4. Without
    // this, raising the window could cover its sheet.
    VLAURemoteGuestWindow::setLevel(level);
    if (auto sheet = attachedSheet())
        sheet->setLevel(level + 1);
}

void FarunitHostWindow::orderWindow(platform::appkit::WindowOrderingMode mode, uint32_t relativeTo)
{
    // Ordering comes first, then the unit is told. Any mode but Out counts as visible, and
    // orderOut reports false by itself.
    VLAURemoteGuestWindow::orderWindow(mode, relativeTo);
    if (auto processor = FarunitHostWindowProcessor(*this))
        processor->setVisibleUI(mode != platform::appkit::WindowOrderingMode::Out);
}

void FarunitHostWindow::orderOut()
{
    VLAURemoteGuestWindow::orderOut();
    if (auto processor = FarunitHostWindowProcessor(*this))
        processor->setVisibleUI(false);
}

CGFloat FarunitHostWindow::backingScaleFactor() const
{
    // The presence of a forced value decides, not its size; resetting the optional brings back the
    // platform's factor.
    return m_forcedBackingScaleFactor ? *m_forcedBackingScaleFactor : VLAURemoteGuestWindow::backingScaleFactor();
}

void FarunitHostWindow::sendEvent(const Event& event)
{
    // While the guest holds the cursor, crossings are dropped before the editor sees them. This
    // also covers the enter and exit events that the pointer tracking synthesises, since they
    // arrive through sendEvent.
    if (VLAudioUnitHostingView::guestHoldsCursor()
        && (event.type == EventType::MouseEntered || event.type == EventType::MouseExited))
        return;
    // In this mode a real scroll goes to the application instead of the editor, and it is
    // swallowed even when there is no marshal. Events marked as fake still reach the editor.
    if (m_handsBackScrollWheel && event.type == EventType::ScrollWheel && !VLAURemoteViewEventIsFake(event)) {
        if (auto marshal = remoteViewMarshal())
            marshal->handBackUnhandledScrollWheel(event);
        return;
    }
    VLAURemoteGuestWindow::sendEvent(event);
}

void FarunitHostWindow::handBackCurrentEvent()
{
    // Commands carry no event of their own, so the one being processed stands in for them. Outside
    // event handling, or during a pressure event, nothing is handed back.
    auto current = Application::shared().currentEvent();
    if (!current || current->type == EventType::Pressure)
        return;
    handBackEvent(*current);
}

void FarunitHostWindow::handBackEvent(const Event& event)
{
    // Without a marshal the event is dropped.
    if (auto marshal = remoteViewMarshal())
        marshal->handBackUnhandledEvent(event);
}

// These commands don't act on the editor: the event that triggered them returns to the
// application, which can apply its own command.
void FarunitHostWindow::cut() { handBackCurrentEvent(); }
void FarunitHostWindow::copy() { handBackCurrentEvent(); }
void FarunitHostWindow::paste() { handBackCurrentEvent(); }
void FarunitHostWindow::selectAll() { handBackCurrentEvent(); }
void FarunitHostWindow::performClose() { handBackCurrentEvent(); }

void FarunitHostWindow::cancelOperation()
{
    // The first cancel takes the focus away from a control; with no focus left, the event goes
    // back to the application.
    if (!focusOf(*this))
        handBackCurrentEvent();
    else
        makeFirstResponder(nullptr);
}

void FarunitHostWindow::close()
{
    // The content survives closing only if the registration's descriptor asks for the UI to stay
    // loaded. A missing registration or descriptor counts as not asking.
    auto registration = FarunitHostWindowRegistration(*this);
    if (!registration || !registration->descriptor() || !VLAUDescriptor_keepUILoaded(*registration->descriptor()))
        releaseContent();
    orderOutProcessorWindows();
    VLAURemoteGuestWindow::close();
    makeFirstResponder(nullptr);
    // Forgets the last Escape, so a window shown again starts without a remembered focus.
    FarunitHostWindowSetEscapeResponder(*this, nullptr);
}

void FarunitHostWindow::orderOutProcessorWindows()
{
    // A window tied to no unit has no windows of its unit; taking "none" as a unit would hide every unbound window.
    auto processor = FarunitHostWindowProcessor(*this);
    if (!processor)
        return;
    // Matches are gathered before any is hidden, because hiding runs window and processor code
    // that could change the application's windows during the walk. The strong references keep them
    // alive until the second loop ends.
    std::vector<std::shared_ptr<Window>> windows;
    for (const auto& other : platform::appkit::applicationWindows()) {
        if (other.get() != this && FarunitHostWindowProcessor(*other) == processor)
            windows.push_back(other);
    }
    for (const auto& other : windows)
        other->orderOut();
}

void FarunitHostWindow::releaseContent()
{
    // Undoes setContentViewController in its three places. Leaving out one would keep the
    // controller or its view alive through the window.
    m_contentViewController.reset();
    setAssociatedObject(&kViewControllerKey, nullptr);
    setContentView(nullptr);
}

std::shared_ptr<FarunitHostProcessor> FarunitHostWindowProcessor(const Window& window)
{
    // The cast isn't checked, so nothing but a FarunitHostProcessor may be stored under this key.
    // An untied window gives null.
    return std::static_pointer_cast<FarunitHostProcessor>(window.associatedObject(&kProcessorKey));
}

void FarunitHostWindowSetProcessor(Window& window, std::shared_ptr<FarunitHostProcessor> processor)
{
    window.setAssociatedObject(&kProcessorKey, std::move(processor));
}

std::shared_ptr<VLAURegistration> FarunitHostWindowRegistration(const Window& window)
{
    return std::static_pointer_cast<VLAURegistration>(window.associatedObject(&kRegistrationKey));
}

void FarunitHostWindowSetRegistration(Window& window, std::shared_ptr<VLAURegistration> registration)
{
    window.setAssociatedObject(&kRegistrationKey, std::move(registration));
}

std::shared_ptr<platform::appkit::Responder> FarunitHostWindowEscapeResponder(const Window& window)
{
    auto held = std::static_pointer_cast<WeakResponder>(window.associatedObject(&kEscapeResponderKey));
    // Null when none was remembered and also when the remembered view has since died; the Escape
    // step treats both as no focus.
    return held ? held->responder.lock() : nullptr;
}

void FarunitHostWindowSetEscapeResponder(Window& window, const std::shared_ptr<platform::appkit::Responder>& responder)
{
    // Held weakly: the responder is the window's own view or the window, which a strong hold would keep alive.
    window.setAssociatedObject(&kEscapeResponderKey, responder ? std::make_shared<WeakResponder>(WeakResponder {responder}) : nullptr);
}

std::shared_ptr<platform::appkit::ViewController> FarunitHostWindowViewController(const Window& window)
{
    return std::static_pointer_cast<platform::appkit::ViewController>(window.associatedObject(&kViewControllerKey));
}

uint32_t FarunitHostWindowNumberAtPoint(CGPoint point, uint32_t below)
{
    (void)below;   // The window's own search ignores it; the platform's answer gets it.
    // The list runs front to back, so the first match is the topmost. The test uses the whole
    // frame, transparent parts included.
    for (const auto& window : platform::appkit::orderedWindows()) {
        if (!window->ignoresMouseEvents() && CGRectContainsPoint(window->frame(), point))
            return window->windowNumber();
    }
    return 0;
}

void FarunitHostInstallHostWindowHooks()
{
    // The hooks chain to the previous handler, so installing them twice would run the send-event
    // step twice for each event.
    if (!s_hooksInstalled) {
        s_hooksInstalled = true;
        Window::sendEventHook().install("FarunitHost", hostSendEvent);
        Window::windowNumberAtPointHook().install("FarunitHost",
            [](const std::function<uint32_t(CGPoint, uint32_t)>& previous, CGPoint point, uint32_t below) {
                // Zero means that no window of this process was hit, and the platform's answer is
                // used.
                if (uint32_t number = FarunitHostWindowNumberAtPoint(point, below))
                    return number;
                return previous(point, below);
            });
        // The previous answer is ignored: code that asks whether the application is active is told
        // yes, though the process is an accessory.
        Application::isActiveHook().install("FarunitHost", [](const auto&, const Application&) { return true; });
        Application::setActivationPolicyHook().install("FarunitHost",
            [](const std::function<bool(Application&, platform::appkit::ActivationPolicy)>& previous,
                Application& application, platform::appkit::ActivationPolicy policy) {
                // A plug-in asking for the regular policy would give the host a Dock icon and menu
                // bar. It gets the accessory policy, and the result it sees is that of the
                // replaced request. Other policies pass unchanged.
                if (policy == platform::appkit::ActivationPolicy::Regular) {
                    VLAUDebugLogger::sharedLogger()->logMessage("Preventing NSApplicationActivationPolicyRegular");
                    policy = platform::appkit::ActivationPolicy::Accessory;
                }
                return previous(application, policy);
            });
    }
    // Outside the guard, so this call is made on each installation request.
    VLAUInstallSheetDimmingSuppression();
}

bool FarunitHostWindowHooksInstalled()
{
    return s_hooksInstalled;
}

bool FarunitHostSetApplicationDisplayName(const std::string& name)
{
    if (name.empty())
        return false;
    using platform::system::PrivateSymbols;
    // All three names are checked before anything is set, so a failure leaves the current name in
    // place.
    for (const char* symbol : {"_LSGetCurrentApplicationASN", "_LSSetApplicationInformationItem", "_kLSDisplayNameKey"}) {
        if (!PrivateSymbols::isExported(symbol))
            return false;
    }
    // The result of this call isn't examined: true means that the name was handed over.
    Application::shared().setLocalizedName(name);
    return true;
}
