// StatusItemExpandedInterfaceController: the delegate a status item hands the begin and end of its
// expanded-interface sessions to, passed on to two closures.
#pragma once

// The session object itself is not used. Main thread.

#include <functional>

#include "platform/AppKit/StatusItemExpandedInterface.h"

class StatusItemExpandedInterfaceController : public platform::appkit::StatusItemExpandedInterfaceDelegate {
public:
    std::function<void()> didBegin;
    std::function<void(bool animated)> didEnd;

    void statusItemDidBeginExpandedInterfaceSession(platform::appkit::StatusItem&,
        const std::shared_ptr<platform::appkit::StatusItemExpandedInterfaceSession>&) override
    {
        if (didBegin)
            didBegin();
    }
    void statusItemDidEndExpandedInterfaceSession(platform::appkit::StatusItem&, bool animated) override
    {
        if (didEnd)
            didEnd(animated);
    }
};
