// NSMenuTrackingSessionInterceptor: installing over the session's event handling, dispatching in order, restoring.
#include "NSMenuTrackingSessionInterceptor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/AppKit/MenuTrackingSession.h"

namespace {

using platform::appkit::MenuTrackingEvent;
using platform::appkit::MenuTrackingSession;

// Installing and restoring must use the same key, since it is how the slot tells this replacement
// apart.
constexpr const char* kInstallKey = "NSMenuTrackingSessionInterceptor";

} // namespace

NSMenuTrackingSessionInterceptor& NSMenuTrackingSessionInterceptor::shared()
{
    static auto& interceptor = *new NSMenuTrackingSessionInterceptor;
    return interceptor;
}

platform::foundation::UUID NSMenuTrackingSessionInterceptor::addHandler(Handler handler)
{
    const platform::foundation::UUID token = platform::foundation::UUID::random();
    // The token is random and says nothing of order, so a rising counter records it for the sort
    // at dispatch.
    m_handlers.emplace(token, Registration {m_nextHandlerOrder++, std::move(handler)});
    // Tried at every registration: it returns early once installed, and tries again if the slot
    // was missing before.
    install();
    return token;
}

void NSMenuTrackingSessionInterceptor::removeHandler(const platform::foundation::UUID& token)
{
    // Erasing an unknown token changes nothing, so removing a handler twice does no harm.
    m_handlers.erase(token);
    uninstallIfUnused();
}

void NSMenuTrackingSessionInterceptor::install()
{
    if (m_installed)
        return;
    auto& slot = MenuTrackingSession::handleEventHook();
    if (slot.isMissing()) {
        std::fputs("NSMenuTrackingSession handleEvent: not found\n", stdout);
        std::fflush(stdout);
        return;
    }
    // Our tracking events answer the event they carry by their class: nothing to add to it.
    slot.install(kInstallKey, [](const auto& previous, MenuTrackingSession& session, const MenuTrackingEvent& event) {
        const auto& original = event.originalEvent();
        if (!original)
            return previous(session, event);
        // A snapshot: handlers may add or remove handlers while they run.
        std::vector<Registration> ordered;
        // Copied whole, so a handler removed by an earlier one during this event is still called
        // for it, and one added meanwhile waits for the next.
        for (const auto& entry : shared().m_handlers)
            ordered.push_back(entry.second);
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
        for (const Registration& registration : ordered) {
            // The first handler to return true consumes the event: later handlers and the previous
            // handling do not see it.
            if (registration.handler(*original))
                return true;
        }
        return previous(session, event);
    });
    m_installed = true;
}

void NSMenuTrackingSessionInterceptor::uninstallIfUnused()
{
    // Restores only after the last handler has gone and only if the hook was installed; clearing
    // the flag below lets a later registration install it again.
    if (!m_handlers.empty() || !m_installed)
        return;
    auto& slot = MenuTrackingSession::handleEventHook();
    if (slot.isMissing())
        return;
    slot.restore(kInstallKey);
    m_installed = false;
}
