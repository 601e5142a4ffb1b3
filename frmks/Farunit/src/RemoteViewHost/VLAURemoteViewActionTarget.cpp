// VLAURemoteViewActionTarget: an action sent on to the guest.
#include "VLAURemoteViewActionTarget.h"

#include "VLAURemoteView.h"

// Sends the action only while the view lives and has a transport; otherwise, or for another
// action's name, it does nothing.
void VLAURemoteViewActionTarget::performAction(std::string_view action, const platform::appkit::MenuItem& sender)
{
    auto view = m_view.lock();
    if (!view || action != m_action || !view->transport())
        return;
    view->transport()->sendGuestAction(m_action, VLAURemoteViewActionSender {&sender, sender.tag});
}
