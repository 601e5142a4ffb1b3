// OutputGroupsMemberKeys: the focused member row, its mute and volume keys and their announcements.
#include "OutputGroupsMemberKeys.h"

#include "HDXDevice.h"
#include "MWVoiceOver.h"
#include "QXElement.h"
#include "QXListAccessibilityRowView.h"
#include "QXView.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNVolumeRoundingForPercentageReadout.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

namespace {

// Turns mute and volume keys into changes on the member row that has the focus, then has the
// result spoken. handleMemberRowKey() goes from the window's first responder up through its
// superviews to a list row, and from that row's markup element to the member model. A null at any
// step of that path means the key is not taken and the caller may pass it on. No state is kept
// between keys.
std::shared_ptr<QXListAccessibilityRowView> enclosingRow(std::shared_ptr<platform::appkit::View> view)
{
    // The search starts at the view itself, so a focused row counts as well as a control inside
    // it. A null view skips the loop.
    for (; view; view = view->superview()) {
        if (auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(view))
            return row;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<TNQXOutputGroupDeviceModel> boundMemberModel(platform::appkit::View& view)
{
    QXElement* element = vlHelperMaybe(view);
    return element ? std::dynamic_pointer_cast<TNQXOutputGroupDeviceModel>(element->model()) : nullptr;
}

std::shared_ptr<TNQXOutputGroupDeviceModel> focusedMemberRowModel(const platform::appkit::Window& window)
{
    // A first responder need not be a view, since a window can be its own; the cast then gives
    // null, which enclosingRow() accepts.
    auto responder = std::dynamic_pointer_cast<platform::appkit::View>(window.firstResponder());
    const std::shared_ptr<QXListAccessibilityRowView> row = enclosingRow(responder);
    // A row of another window (a view moved away meanwhile) is not this window's focus.
    if (!row || row->window().get() != &window)
        return nullptr;
    return boundMemberModel(*row);
}

bool handleMemberRowKey(double step, bool isMuteToggle, const platform::appkit::Event& event, const platform::appkit::Window& window)
{
    // Editing a text field makes a text view the first responder, so this test comes before the
    // row lookup and leaves the key to the typing.
    if (std::dynamic_pointer_cast<platform::appkit::TextView>(window.firstResponder()))
        return false;
    const std::shared_ptr<TNQXOutputGroupDeviceModel> member = focusedMemberRowModel(window);
    if (!member || !member->controlsVisible())
        return false;
    std::string announcement;
    if (isMuteToggle) {
        // A repeat is still reported as taken, so a held mute key neither flips back and forth nor
        // falls through to another handler. Volume steps have no such test and repeat while the
        // key is held.
        if (event.isARepeat)
            return true;
        member->setMuted(!member->muted());
        const std::shared_ptr<HDXDevice> device = member->device();
        announcement = (device ? device->displayName() : "") + " " + (member->muted() ? "Muted" : "Unmuted");
    } else {
        member->setVolume(float(member->volume() + step));
        const std::shared_ptr<HDXDevice> device = member->device();
        // The volume is read back after the change, so the announcement gives what the member now
        // holds: 0.6875 plus a step of 0.0625 is spoken as 75%.
        announcement = (device ? device->displayName() : "") + " " + TNVolumeRoundingForPercentageReadout(member->volume()) + "%";
    }
    announceForVoiceOver(announcement);
    return true;
}

void announceForVoiceOver(const std::string& text)
{
    if (!MWIsVoiceOverActive())
        return;
    platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::application(),
        platform::appkit::kAccessibilityAnnouncementRequestedNotification,
        {{platform::appkit::kAccessibilityAnnouncementKey, text},
            {platform::appkit::kAccessibilityPriorityKey, int64_t(platform::appkit::kAccessibilityPriorityHigh)}});
}
