// VLAUBackgroundTouchMonitor: what the application gets in place of a platform background touch monitor, so that
// touches over content a guest draws into its windows never reach it.
#pragma once

// VLAUInstallBackgroundTouchHook() replaces the plain form of the platform's
// add member once the platform has both forms (a system without them keeps
// its own behaviour and this class is never made). From then on every
// monitor the application asks for is one of these: it holds a platform
// monitor made with the excluding form, and makes it again whenever the
// contexts that live remote views exclude change, so every such monitor
// always excludes exactly their union. Removing the token (or invalidate())
// ends it. Main thread.

#include "platform/AppKit/BackgroundTouchMonitor.h"

#include <memory>

class VLAUBackgroundTouchMonitor : public platform::appkit::TouchMonitorToken,
                                   public std::enable_shared_from_this<VLAUBackgroundTouchMonitor> {
public:
    explicit VLAUBackgroundTouchMonitor(platform::appkit::BackgroundTouchMonitors::Handler handler)
        : m_handler(std::move(handler))
    {
    }

    // (Re)makes the platform's monitor, excluding the union of the remote views' contexts (none when it is empty).
    void install();
    // Out of the table of monitors, the platform's monitor removed and forgotten.
    void invalidate();
    void removeMonitor() override { invalidate(); }
    const std::shared_ptr<platform::appkit::TouchMonitorToken>& systemMonitor() const { return m_systemMonitor; }

private:
    const platform::appkit::BackgroundTouchMonitors::Handler m_handler;
    std::shared_ptr<platform::appkit::TouchMonitorToken> m_systemMonitor;
};

// Installs the replacement once; true when it is in place (now or before), false when the platform lacks either form.
bool VLAUInstallBackgroundTouchHook();
// The replacement: a monitor made, installed and kept in the table, answered as the token.
std::shared_ptr<platform::appkit::TouchMonitorToken> VLAUAddBackgroundTouchMonitor(
    platform::appkit::BackgroundTouchMonitors::Handler handler);
