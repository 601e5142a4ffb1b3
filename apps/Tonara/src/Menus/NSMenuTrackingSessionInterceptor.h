// NSMenuTrackingSessionInterceptor: handlers that see a tracked menu's events before the platform does, and may take them.
#pragma once

// While at least one handler is registered, the tracking session's
// "handleEvent:" is replaced: each event that carries a platform event is
// offered to the handlers in the order they were registered, and the first
// that answers true takes it (the platform's handling is skipped); else the
// platform handles the event as it came. A handler removed during a dispatch
// still sees that event. Where the session's member is missing, adding a
// handler prints "NSMenuTrackingSession handleEvent: not found" each time and
// nothing is hooked; menus work as before. Process-wide, unlocked: main
// thread only.
//
//     auto token = NSMenuTrackingSessionInterceptor::shared().addHandler([](const Event& e) { return isReturn(e); });
//     NSMenuTrackingSessionInterceptor::shared().removeHandler(token);

#include <functional>
#include <map>

#include "platform/AppKit/Event.h"
#include "platform/Foundation/UUID.h"

class NSMenuTrackingSessionInterceptor {
public:
    using Handler = std::function<bool(const platform::appkit::Event&)>;

    static NSMenuTrackingSessionInterceptor& shared();

    // A new token; the hook is installed when it can be.
    platform::foundation::UUID addHandler(Handler handler);
    // Nothing for a token not registered; the last one uninstalls the hook.
    void removeHandler(const platform::foundation::UUID& token);
    void install();
    void uninstallIfUnused();
    bool isInstalled() const { return m_installed; }

private:
    struct Registration {
        int order;
        Handler handler;
    };

    bool m_installed = false;
    std::map<platform::foundation::UUID, Registration> m_handlers;
    int m_nextHandlerOrder = 0;
};
