// VoiceOverFocusFollower: the observer of VoiceOver's focus and what each of its moves does.
#include "VoiceOverFocusFollower.h"

#include "MWVoiceOver.h"
#include "QXAccessibilityPeers.h"
#include "QXVoiceOverHooks.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

using platform::appkit::AccessibilityElementValue;
using platform::appkit::AccessibilityObject;
using platform::appkit::View;

namespace {

std::shared_ptr<platform::observation::NotificationCenter::Observer>& observerToken()
{
    // Kept for the life of the process: an ended token would end the observer.
    static auto* token = new std::shared_ptr<platform::observation::NotificationCenter::Observer>();
    return *token;
}

// The reference is weak, so remembering a view never keeps it alive, and a released view reads
// back as none.
std::weak_ptr<View>& lastFocusedView()
{
    static auto* view = new std::weak_ptr<View>();
    return *view;
}

// Gives null when the notice carries no dictionary or the dictionary lacks the key. The handler
// then treats the focus as being on no known element.
std::shared_ptr<AccessibilityObject> focusedElement(const platform::observation::Notification& notification)
{
    const auto* dictionary = notification.userInfo.dictionary();
    if (!dictionary)
        return nullptr;
    const auto* element = dictionary->find(kAccessibilityFocusedElementKey);
    return element ? AccessibilityElementValue::fromValue(*element) : nullptr;
}

std::shared_ptr<View> viewOfElement(const std::shared_ptr<AccessibilityObject>& element)
{
    if (auto view = std::dynamic_pointer_cast<View>(element))
        return view;
    // A cell is not a view itself, so the control that draws it stands in for it. An element of
    // neither kind gives null.
    if (auto* cell = dynamic_cast<platform::appkit::Cell*>(element.get()))
        return cell->controlView();
    return nullptr;
}

void moveKeyFocus(const std::shared_ptr<AccessibilityObject>& element)
{
    auto target = voiceOverFocusTarget(element);
    if (!target)
        return;
    auto window = target->window();
    if (!window)
        return;
    auto responder = window->firstResponder();
    // Focus on the target or deeper inside it stays where it is; pulling it up to the target would
    // take it from the subview in use.
    if (auto responderView = std::dynamic_pointer_cast<View>(responder)) {
        if (responderView == target || responderView->isDescendantOf(*target))
            return;
    }
    if (isProgrammaticFocusHeld(*window, target))
        return;
    // While a text field is edited, the window's first responder is the field editor, not the
    // field, so the test above can miss it. The editor's delegate is the field, and making that
    // field first responder again would disturb the edit under way.
    if (auto* editor = dynamic_cast<QXAccessibilityFieldEditor*>(responder.get()); editor && editor->isFieldEditor()) {
        if (editor->fieldEditorDelegate().lock() == target)
            return;
    }
    window->makeFirstResponder(target);
}

} // namespace

void installAccessibilityFocusFollower()
{
    auto& token = observerToken();
    // A held token means an earlier call did both steps below, so neither the hooks nor the
    // observer is installed twice.
    if (token)
        return;
    installVoiceOverActionHooks();
    token = platform::observation::NotificationCenter::defaultCenter().addObserver(
        kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr, platform::dispatch::Queue::main(),
        accessibilityFocusedElementDidChange);
}

void accessibilityFocusedElementDidChange(const platform::observation::Notification& notification)
{
    auto element = focusedElement(notification);
    auto view = element ? viewOfElement(element) : nullptr;
    // A null view overwrites the previous one, so focus on an element without a view clears the
    // memory instead of leaving an old answer.
    lastFocusedView() = view;
    if (auto* list = dynamic_cast<QXAccessibilityList*>(view.get()))
        list->noteVoiceOverLanding();
    if (!MWIsVoiceOverActive() || !element)
        return;
    if (view)
        scrollFocusedElementIntoView(*view, element);
    moveKeyFocus(element);
}

std::shared_ptr<View> lastAccessibilityFocusedView()
{
    return lastFocusedView().lock();
}
