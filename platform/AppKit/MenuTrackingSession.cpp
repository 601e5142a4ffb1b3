// platform::appkit::MenuTrackingSession: the slot of its event handling, and the platform's own handling behind it.
#include "platform/AppKit/MenuTrackingSession.h"

#include "platform/AppKit/Menu.h"

namespace platform::appkit {

std::shared_ptr<MenuTrackingSession> MenuTrackingSession::create(std::shared_ptr<Menu> menu)
{
    return std::shared_ptr<MenuTrackingSession>(new MenuTrackingSession(std::move(menu)));
}

runtime::HookSlot<bool(MenuTrackingSession&, const MenuTrackingEvent&)>& MenuTrackingSession::handleEventHook()
{
    static auto* slot = new runtime::HookSlot<bool(MenuTrackingSession&, const MenuTrackingEvent&)>("handleEvent:",
        [](MenuTrackingSession& session, const MenuTrackingEvent& event) {
            session.m_handled.push_back(event);
            return true;
        });
    return *slot;
}

} // namespace platform::appkit
