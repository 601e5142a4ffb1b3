// StatusItemExpandedInterface: the switches and the session's cancel.
#include "platform/AppKit/StatusItemExpandedInterface.h"

#include "platform/AppKit/StatusItem.h"

namespace platform::appkit {

namespace {

// The two missing flags keep their value while the facility is off, so a call marked missing
// beforehand is still missing once setPresent(true) follows.
bool s_present = false;
bool s_requestMissing = false;
bool s_cancelMissing = false;

} // namespace

bool StatusItemExpandedInterface::isPresent()
{
    return s_present;
}

void StatusItemExpandedInterface::setPresent(bool present)
{
    s_present = present;
}

bool StatusItemExpandedInterface::respondsToRequest()
{
    return s_present && !s_requestMissing;
}

void StatusItemExpandedInterface::setRequestMissing(bool missing)
{
    s_requestMissing = missing;
}

bool StatusItemExpandedInterface::sessionRespondsToCancel()
{
    return s_present && !s_cancelMissing;
}

void StatusItemExpandedInterface::setCancelMissing(bool missing)
{
    s_cancelMissing = missing;
}

bool StatusItemExpandedInterfaceSession::respondsToCancel() const
{
    return StatusItemExpandedInterface::sessionRespondsToCancel();
}

void StatusItemExpandedInterfaceSession::cancel()
{
    if (!respondsToCancel())
        return;
    auto item = m_item.lock();
    // Only the session the item holds at this moment can end it. A cancel on a session the item
    // has since let go of, or after the item itself is gone, does nothing, so stale references can
    // be kept and cancelled without harm to a newer session.
    if (item && item->expandedInterfaceSession().get() == this)
        item->endExpandedInterfaceSession(true);
}

} // namespace platform::appkit
