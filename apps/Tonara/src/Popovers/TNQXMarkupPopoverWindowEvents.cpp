// TNQXMarkupPopoverWindow: what the popover does with events before the toolkit: key-downs for the content's
// owner, clicks that must not make it key, body double-clicks, drags a finger drives, the undo keys, and leaving its
// parent window while the user drags it.
#include "TNQXMarkupPopoverWindow.h"

#include "platform/AppKit/Screen.h"
#include "platform/Defaults/StandardDefaults.h"

#include "QXMotion.h"
#include "TNQXPopoverUndoKeys.h"
#include "TNWindowExchanges.h"
#include "TNWindowKeyStyles.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;

namespace {

// The popover a window drag took out of its parent, while that drag lasts.
std::weak_ptr<TNQXMarkupPopoverWindow>& windowDragRegistry()
{
    static auto* popover = new std::weak_ptr<TNQXMarkupPopoverWindow>;
    return *popover;
}

// Whether a window looks key asks for it from the first drag on.
void answerPopoverDraggedOff()
{
    popoverDraggedOffSlot().install("TNQXMarkupPopoverWindow", [](const auto&, const Window& from) -> std::shared_ptr<Window> {
        return TNQXMarkupPopoverWindow::popoverDraggedOff(from);
    });
}

bool isMouseDown(EventType type)
{
    return type == EventType::LeftMouseDown || type == EventType::RightMouseDown || type == EventType::OtherMouseDown;
}

bool lastInteractionWasDirectTouch()
{
    auto& query = Event::lastInteractionWasDirectTouchHook();
    return !query.isMissing() && query();
}

// Where the pointer of a mouse event of `window` is on the screen (y up).
CGPoint screenLocation(const Event& event, const Window& window)
{
    if (event.cgLocation) {
        // The window server counts from the primary screen's top edge, downwards.
        const auto screens = platform::appkit::Screen::screens();
        const CGFloat top = screens.empty() ? 0 : CGRectGetMaxY(screens.front()->frame());
        return CGPointMake(event.cgLocation->x, top - event.cgLocation->y);
    }
    return window.convertPointToScreen(event.locationInWindow);
}

// Restores a flag when the scope ends, whatever happens inside it.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : m_flag(flag), m_saved(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_saved; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

} // namespace

void TNQXMarkupPopoverWindow::sendEvent(const Event& event)
{
    // The event's delivery may drop the last other reference to this window.
    auto self = shared_from_this();
    if (event.type == EventType::KeyDown && m_appKeyDownHandler && !attachedSheet() && m_appKeyDownHandler(event, *this))
        return;
    // The up clears the moved flag as it is dispatched.
    const bool movedByUser = event.type == EventType::LeftMouseUp && TNWindowExchanges::wasMovedByUser(*this);
    const bool down = isMouseDown(event.type);
    FlagScope dispatching(m_isDispatchingMouseDown, down);
    const bool refuses = event.type == EventType::LeftMouseDown && !isKeyWindow() && TNWindowExchanges::clickHitsNoKeyView(*this, event);
    FlagScope refusing(m_refusesKeyForClick, refuses);
    if (event.type == EventType::LeftMouseDown)
        m_touchDragGrab.reset();
    QXMarkupPopoverWindow::sendEvent(event);
    if (event.type == EventType::LeftMouseUp) {
        m_touchDragGrab.reset();
        m_touchDragStarted = false;
    }
    if (movedByUser)
        keepPinnedOnScreen();
}

bool TNQXMarkupPopoverWindow::canBecomeKeyWindow() const
{
    return !m_refusesKeyForClick && QXMarkupPopoverWindow::canBecomeKeyWindow();
}

bool TNQXMarkupPopoverWindow::doubleClickZooms()
{
    const auto action = platform::defaults::standardUserDefaults()->objectForKey("AppleActionOnDoubleClick");
    const std::string* name = action ? action->string() : nullptr;
    return !name || (*name != "None" && *name != "Minimize");
}

void TNQXMarkupPopoverWindow::mouseDown(const Event& event)
{
    auto self = shared_from_this();
    if (event.clickCount == 2 && m_bodyDoubleClickHandler && doubleClickZooms()) {
        bool taken = false;
        {
            FlagScope starting(m_isStartingBodyDrag, true);
            taken = m_bodyDoubleClickHandler(event);
        }
        if (taken)
            return;
    }
    const bool touch = lastInteractionWasDirectTouch();
    const bool resizable = !contentResizeAxes().isEmpty();
    if (touch && resizable) {
        // A finger on a resizable popover drags it here, so the toolkit's glide must not fight the drag.
        if (auto* motion = motionIfExists())
            motion->cancel();
    } else {
        FlagScope starting(m_isStartingBodyDrag, true);
        QXMarkupPopoverWindow::mouseDown(event);
    }
    m_touchDragStarted = false;
    m_touchDragGrab.reset();
    if (touch && (isMovableByWindowBackground() || resizable)) {
        const CGPoint pointer = screenLocation(event, *this);
        m_touchDragGrab = CGPointMake(pointer.x - frame().origin.x, pointer.y - frame().origin.y);
    }
}

void TNQXMarkupPopoverWindow::mouseDragged(const Event& event)
{
    if (!m_touchDragGrab) {
        QXMarkupPopoverWindow::mouseDragged(event);
        return;
    }
    if (!m_touchDragStarted) {
        m_touchDragStarted = true;
        tnBeginTouchDrag();
    }
    const CGPoint pointer = screenLocation(event, *this);
    setFrameOrigin(CGPointMake(pointer.x - m_touchDragGrab->x, pointer.y - m_touchDragGrab->y));
}

CGRect TNQXMarkupPopoverWindow::qxFrame() const
{
    // The toolkit's frame is its motion's target, which a drag by the finger leaves behind.
    return m_touchDragStarted ? frame() : QXMarkupPopoverWindow::qxFrame();
}

void TNQXMarkupPopoverWindow::windowWillDrag(Window& window)
{
    if (&window == this) {
        finishBodyGlide();
        m_isInWindowDrag = true;
    }
    QXMarkupPopoverWindow::windowWillDrag(window);
}

void TNQXMarkupPopoverWindow::windowDragged(Window& window, bool isEnding)
{
    if (&window != this) {
        QXMarkupPopoverWindow::windowDragged(window, isEnding);
        return;
    }
    auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this());
    if (!isEnding) {
        // Out of the parent for the drag, so that the parent does not carry it along; later steps find no parent.
        auto parent = parentWindow();
        if ((isMovableByWindowBackground() || !contentResizeAxes().isEmpty()) && !isTornOff() && parent) {
            setDragParent(parent);
            answerPopoverDraggedOff();
            windowDragRegistry() = self;
            parent->removeChildWindow(self);
        }
    } else {
        m_isInWindowDrag = false;
        auto parent = dragParent();
        setDragParent(nullptr);
        if (parent) {
            if (!parentWindow() && !isTornOff() && isShown())
                parent->addChildWindow(self, platform::appkit::WindowOrderingMode::Above);
            if (auto* styled = dynamic_cast<TNKeyStyledWindow*>(parent.get()))
                styled->refreshKeyStyle();
        }
    }
    QXMarkupPopoverWindow::windowDragged(window, isEnding);
}

std::shared_ptr<TNQXMarkupPopoverWindow> TNQXMarkupPopoverWindow::popoverDraggedOff(const Window& from)
{
    auto popover = windowDragRegistry().lock();
    if (!popover || popover->dragParent().get() != &from || popover->isTornOff())
        return nullptr;
    return popover;
}

bool TNQXMarkupPopoverWindow::makeFirstResponder(const std::shared_ptr<Responder>& responder)
{
    // Going away, the window's own answer, whatever a subclass would add.
    if (m_deallocating)
        return Window::makeFirstResponder(responder);
    return QXMarkupPopoverWindow::makeFirstResponder(responder);
}

void TNQXMarkupPopoverWindow::cancelOperation(const void*)
{
    cancelScrollWheelerHook(*this);
}

bool TNQXMarkupPopoverWindow::performKeyEquivalent(const Event& event)
{
    if (TNQXPopoverUndoKeys::offer(event, *this))
        return true;
    return QXMarkupPopoverWindow::performKeyEquivalent(event);
}
