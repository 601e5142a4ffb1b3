// GreenGuestSupport: a guest that draws green, and the serving process that offers it by name until it is killed,
// for tests whose host runs in the test's own process.
#pragma once

#include "VLAURemoteViewService.h"
#include "VLAURemoteViewServiceMarshal.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewController.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/QuartzCore/WindowServer.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace green_guest {

class GreenView : public platform::appkit::View {
public:
    using View::View;
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        context.setFillColor({0, 1, 0, 1});
        context.beginPath();
        context.addRect(bounds());
        context.fillPath();
    }
};

class GreenController : public platform::appkit::ViewController {
public:
    void loadView() override { setView(std::make_shared<GreenView>(CGRectMake(0, 0, 120, 80))); }
};

// Takes every peer: the peer check has its own test.
class OpenService : public VLAURemoteViewService {
public:
    bool validateConnection(const platform::xpc::Connection&) override { return true; }
};

// A serving process's life: its surfaces served to other processes, its
// service offered under `name`, then `run` serves its main loop until it is
// killed. What the process ends with: 2 without the window server, 3 without the name.
inline int offerOpenService(const std::string& name, const std::function<void()>& run)
{
    if (!platform::quartz::WindowServer::connect())
        return 2;
    auto service = std::make_shared<OpenService>();
    if (!service->startWithMachServiceName(name))
        return 3;
    RemoteTestSupport::signalReady();
    run();
    return 0;
}

// The serving process: a named service whose guest draws green.
inline int serveGreenGuest(const std::string& name)
{
    VLAURemoteViewServiceMarshal::registerViewControllerClass("GreenController",
        [] { return std::make_shared<GreenController>(); });
    return offerOpenService(name, [] { platform::dispatch::RunLoop::main().run(); });
}

// The same in defer mode: keys reach the guest only through a deferral of the host's.
inline int serveGreenGuestInDeferMode(const std::string& name)
{
    ::setenv("RV_KEYBOARD_MODE", "defer", 1);
    return serveGreenGuest(name);
}

} // namespace green_guest
