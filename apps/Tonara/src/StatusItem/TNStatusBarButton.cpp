/*
 * Replaces a status item button's handling of presses, hit tests and file drags. One class object
 * serves all adopted buttons, so it has no fields: whatever belongs to a single button is stored
 * on that button as an associated object. A press either passes through the item's interaction and
 * the platform's tracking or sends the button's action directly, depending on whether the session
 * API is present. A file drag runs the handler once on entry and leaves a hovering mark, which the
 * later drag calls consult and which an exit or a drop removes.
 */
#include "TNStatusBarButton.h"

#include <algorithm>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/Pasteboard.h"

#include "StatusItemInteraction.h"
#include "StatusItemReplicantUpdater.h"

using namespace platform::appkit;

namespace {

// Only the addresses of these three serve as keys; their equal values don't matter. They must stay
// separate objects, or the associated values would overwrite one another.
const char kFileDropHandlerKey = 0;
const char kDragHoveringKey = 0;
const char kReplicantUpdaterKey = 0;

std::shared_ptr<StatusItemInteraction> interactionOf(const StatusBarButton& button)
{
    // Only an interaction sets itself as the target of an item's button.
    auto target = std::static_pointer_cast<StatusItemInteraction>(button.target());
    // The cast above is unchecked and relies on that rule about targets. The comparison then turns
    // away an interaction that belongs to another status item.
    if (target && target->statusItem() == button.statusItem())
        return target;
    return nullptr;
}

bool offersFileURLs(const DraggingInfo& info)
{
    if (!info.draggingPasteboard)
        return false;
    const auto types = info.draggingPasteboard->types();
    return std::find(types.begin(), types.end(), std::string(ContentType::kFileURL)) != types.end();
}

void setHovering(StatusBarButton& button, bool hovering)
{
    // Only the presence of the object counts as hovering, so clearing stores null rather than
    // false.
    button.setAssociatedObject(&kDragHoveringKey, hovering ? std::make_shared<bool>(true) : nullptr);
}

std::function<void()> handlerOf(const StatusBarButton& button)
{
    auto held = std::static_pointer_cast<std::function<void()>>(button.associatedObject(&kFileDropHandlerKey));
    // Returns a copy, so a handler that replaces or removes itself while running doesn't destroy
    // the function being executed.
    return held ? *held : nullptr;
}

} // namespace

void TNStatusBarButton::adopt(StatusBarButton& button)
{
    // Deliberately never freed, so the class object stays valid for buttons that are still around
    // while the process exits.
    static auto* shared = new std::shared_ptr<TNStatusBarButton>(std::make_shared<TNStatusBarButton>());
    button.setButtonClass(*shared);
}

bool TNStatusBarButton::isAdoptedBy(const View& view)
{
    return view.className() == kClassName;
}

void TNStatusBarButton::setFileDropHandler(StatusBarButton& button, std::function<void()> handler)
{
    if (handler) {
        button.setAssociatedObject(&kFileDropHandlerKey, std::make_shared<std::function<void()>>(std::move(handler)));
        button.registerForDraggedTypes({ContentType::kFileURL});
    } else {
        button.setAssociatedObject(&kFileDropHandlerKey, nullptr);
        button.unregisterDraggedTypes();
    }
}

bool TNStatusBarButton::isDragHovering(const StatusBarButton& button)
{
    return button.associatedObject(&kDragHoveringKey) != nullptr;
}

std::shared_ptr<StatusItemReplicantUpdater> TNStatusBarButton::replicantUpdater(const View& button)
{
    return std::static_pointer_cast<StatusItemReplicantUpdater>(button.associatedObject(&kReplicantUpdaterKey));
}

void TNStatusBarButton::setReplicantUpdater(StatusBarButton& button, std::shared_ptr<StatusItemReplicantUpdater> updater)
{
    button.setAssociatedObject(&kReplicantUpdaterKey, std::move(updater));
}

void TNStatusBarButton::press(StatusBarButton& button, const Event& event)
{
    if (StatusItemInteraction::apiPresent()) {
        auto interaction = interactionOf(button);
        if (interaction) {
            // Both values must be set before superMouseDown(), since the session can begin inside
            // that call and would otherwise find the state of an earlier press.
            interaction->setPendingExpandedInterfaceTriggeringEvent(event);
            interaction->setAppKitAlternateSessionBegan(false);
        }
        // The platform's tracking begins its session here when the delegate is installed.
        button.superMouseDown(event);
        // Comes after tracking has returned. The local pointer has kept the interaction alive
        // through that call.
        if (interaction)
            interaction->reclaimActivation();
        return;
    }
    if (button.hasAction())
        button.sendAction();
}

void TNStatusBarButton::mouseDown(StatusBarButton& button, const Event& event)
{
    press(button, event);
}

void TNStatusBarButton::rightMouseDown(StatusBarButton& button, const Event& event)
{
    press(button, event);
}

void TNStatusBarButton::mouseUp(StatusBarButton& button, const Event& event)
{
    // Without the session API the press was finished on mouse down and never reached the
    // platform's tracking, so there is no release to pass on.
    if (StatusItemInteraction::apiPresent())
        button.superMouseUp(event);
}

void TNStatusBarButton::rightMouseUp(StatusBarButton& button, const Event& event)
{
    if (StatusItemInteraction::apiPresent())
        button.superMouseUp(event);
}

std::shared_ptr<View> TNStatusBarButton::hitTest(StatusBarButton& button, CGPoint point)
{
    // The content's subviews never take a press away from the button.
    if (!button.superHitTest(point))
        return nullptr;
    return button.shared_from_this();
}

DragOperation TNStatusBarButton::draggingEntered(StatusBarButton& button, const DraggingInfo& info)
{
    auto handler = handlerOf(button);
    if (!handler || !offersFileURLs(info))
        return kDragOperationNone;
    // A repeated entry during the same drag is still accepted but doesn't run the handler again.
    if (isDragHovering(button))
        return kDragOperationCopy;
    // Marked before the handler runs, so a drag call arriving from within the handler already sees
    // the drag as hovering.
    setHovering(button, true);
    handler();
    return kDragOperationCopy;
}

DragOperation TNStatusBarButton::draggingUpdated(StatusBarButton& button, const DraggingInfo& info)
{
    // The mark is set only on an entry that found a handler, so a drag that was refused on entry
    // stays refused as it moves.
    return isDragHovering(button) && offersFileURLs(info) ? kDragOperationCopy : kDragOperationNone;
}

void TNStatusBarButton::draggingExited(StatusBarButton& button, const DraggingInfo* info)
{
    setHovering(button, false);
    button.superDraggingExited(info);
}

bool TNStatusBarButton::performDragOperation(StatusBarButton& button, const DraggingInfo& info)
{
    if (!isDragHovering(button) || !offersFileURLs(info))
        return false;
    // A drop ends the drag without an exit call, so the mark is removed here; if it stayed, the
    // next drag would not run the handler.
    setHovering(button, false);
    return true;
}
