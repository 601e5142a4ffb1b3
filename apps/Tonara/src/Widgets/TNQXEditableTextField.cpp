// TNQXEditableTextField: the commands that end an edit, the outside-click monitor and the resign-key observer.
#include "TNQXEditableTextField.h"

#include "platform/AppKit/CharacterPalette.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

using platform::appkit::Event;
using platform::appkit::Window;

// Ends an edit by making the window's first responder nothing, whichever trigger fires: a key
// command, Escape sent as an action, a click outside the field or the window losing key status.
// Accepting first responder starts the click monitor and the resign-key observer; the end of the
// edit, a change of window and destruction stop them. The handlers outlive single calls, so each
// asks hasEditingFocus() again before it acts.
TNQXEditableTextField::~TNQXEditableTextField()
{
    stopEndEditingMonitors();
}

// While text is edited the first responder is normally the shared field editor and not the field,
// so both are compared. A window that is its own first responder, the state resign() leaves
// behind, counts as no focus.
bool TNQXEditableTextField::hasEditingFocus() const
{
    auto owner = window();
    if (!owner)
        return false;
    auto first = owner->firstResponder();
    if (!first || first.get() == static_cast<platform::appkit::Responder*>(owner.get()))
        return false;
    auto editor = currentEditor();
    return first.get() == static_cast<const platform::appkit::Responder*>(this)
        || (editor && first.get() == static_cast<platform::appkit::Responder*>(editor.get()));
}

void TNQXEditableTextField::resign()
{
    if (auto owner = window())
        owner->makeFirstResponder(nullptr);
}

bool TNQXEditableTextField::becomeFirstResponder()
{
    const bool accepted = TNQXTextField::becomeFirstResponder();
    if (accepted)
        startEndEditingMonitors();
    return accepted;
}

void TNQXEditableTextField::startEndEditingMonitors()
{
    // The click monitor's token stands for both registrations. Focus can return before the stop
    // queued by textDidEndEditing has run; a second installation would then overwrite the tokens
    // of the first, and nothing could remove it.
    if (m_outsideClickMonitor)
        return;
    // The handlers are kept outside the field. A strong reference in them would keep the field
    // alive, and the destructor that removes them would not run.
    std::weak_ptr<TNQXEditableTextField> weak = std::static_pointer_cast<TNQXEditableTextField>(shared_from_this());
    m_outsideClickMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskLeftMouseDown,
        [weak](const Event& event) -> std::optional<Event> {
            auto field = weak.lock();
            auto owner = field ? field->window() : nullptr;
            // Clicks in other windows, and events that carry no window, leave the edit alone.
            if (!owner || event.windowNumber == 0 || event.windowNumber != owner->windowNumber() || !field->hasEditingFocus())
                return event;
            const CGPoint point = field->convertPointFromView(event.locationInWindow, nullptr);
            if (CGRectContainsPoint(field->bounds(), point))
                return event;
            field->resign();
            // The click may hand the focus straight back (its target takes it again).
            std::weak_ptr<Window> weakWindow = owner;
            // The monitor runs before the click is dispatched, so a target that gives the focus
            // back does it after this handler returns. The queued block sees that result, and
            // leaves a field that has changed windows meanwhile.
            platform::dispatch::Queue::main()->async([weak, weakWindow] {
                auto again = weak.lock();
                auto stillWindow = weakWindow.lock();
                if (again && stillWindow && again->window() == stillWindow && again->hasEditingFocus())
                    again->resign();
            });
            return event;
        });
    auto owner = window();
    std::weak_ptr<Window> weakWindow = owner;
    m_resignKeyObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowDidResignKeyNotification, owner.get(), platform::dispatch::Queue::main(),
        [weak, weakWindow](const platform::observation::Notification& notification) {
            auto resigned = weakWindow.lock();
            auto field = weak.lock();
            if (!resigned || notification.object.get() != static_cast<void*>(resigned.get()) || !field || !field->hasEditingFocus())
                return;
            // Picking an emoji takes the key status for a moment; the edit goes on.
            if (platform::appkit::characterPaletteIsAbove(*resigned))
                return;
            resigned->makeFirstResponder(nullptr);
        });
}

void TNQXEditableTextField::stopEndEditingMonitors()
{
    // Clearing each token makes a second call harmless and lets startEndEditingMonitors install
    // again.
    if (m_outsideClickMonitor) {
        Event::removeMonitor(m_outsideClickMonitor);
        m_outsideClickMonitor.reset();
    }
    if (m_resignKeyObserver) {
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_resignKeyObserver);
        m_resignKeyObserver.reset();
    }
}

bool TNQXEditableTextField::controlTextViewDoCommandBySelector(QXTextField& control, platform::appkit::FieldEditor& textView,
    std::string_view command)
{
    if (command == "cancelOperation:" || command == "insertNewline:") {
        // Return still reaches the window's key equivalents, so that a default button can act on it.
        if (command == "insertNewline:")
            (void)TNQXTextField::controlTextViewDoCommandBySelector(control, textView, command);
        // The superclass may have ended the edit while handling Return, hence the second look at
        // the focus. Returning true keeps the field editor from acting on the command itself.
        if (hasEditingFocus() && window())
            resign();
        return true;
    }
    if (command == "insertTab:" || command == "insertBacktab:") {
        auto owner = window();
        if (!owner || !hasEditingFocus())
            return false;
        // The window and the field are held before resigning, because the next or previous key
        // view is looked up from this field after its edit has ended.
        auto self = std::static_pointer_cast<View>(shared_from_this());
        resign();
        if (command == "insertTab:")
            owner->selectKeyViewFollowingView(self);
        else
            owner->selectKeyViewPrecedingView(self);
        return true;
    }
    return TNQXTextField::controlTextViewDoCommandBySelector(control, textView, command);
}

void TNQXEditableTextField::cancelOperation()
{
    if (hasEditingFocus()) {
        resign();
        return;
    }
    const platform::appkit::MenuItem sender{};
    // The walk starts behind the field, which answers this action too and would call itself
    // without end. The first responder that takes the action stops it.
    for (auto responder = nextResponder(); responder; responder = responder->nextResponder()) {
        if (auto* actions = dynamic_cast<platform::appkit::ActionResponder*>(responder.get());
            actions && actions->respondsToAction("cancelOperation:")) {
            actions->performAction("cancelOperation:", sender);
            return;
        }
    }
}

void TNQXEditableTextField::performAction(std::string_view action, const platform::appkit::MenuItem&)
{
    if (action == "cancelOperation:")
        cancelOperation();
}

void TNQXEditableTextField::textDidEndEditing(platform::appkit::TextMovement movement)
{
    TNQXTextField::textDidEndEditing(movement);
    std::weak_ptr<TNQXEditableTextField> weak = std::static_pointer_cast<TNQXEditableTextField>(shared_from_this());
    // Focus may come back in the same turn, as when editing restarts at once; the check then finds
    // it and the monitors stay in place.
    platform::dispatch::Queue::main()->async([weak] {
        if (auto field = weak.lock(); field && !field->hasEditingFocus())
            field->stopEndEditingMonitors();
    });
}

void TNQXEditableTextField::viewWillMoveToWindow(const std::shared_ptr<Window>& newWindow)
{
    // The observer is registered for the old window, so it must not survive a move; the next edit
    // registers for the new one.
    if (newWindow != window())
        stopEndEditingMonitors();
    TNQXTextField::viewWillMoveToWindow(newWindow);
}
