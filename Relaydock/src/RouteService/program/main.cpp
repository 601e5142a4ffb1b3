// RLYRouteService: the route service process of one receiver, started by the application with its launch configuration.
#include <csignal>

#include "AVOutputContextProtocol.h"
#include "RLYRouteService.h"
#include "ReceiverWorld.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Source.h"
#include "platform/Routing/RoutePicker.h"

int main(int argc, char** argv)
{
    // Before any thread: every thread inherits the block, so these signals reach the service's sources.
    platform::dispatch::blockSignalsForSources({SIGTERM, SIGINT, SIGHUP});
    // The system's picker class and its agent, which this platform simulates in the process.
    platform::routing::RoutePickerViewControllerClass::shared();
    platform::routing::AirPlayUIAgent::shared().listAmongRunningApplications();
    auto service = RLYRouteService::create(RLYRouteService::Environment::system(argc, argv));
    joinReceiverWorld([weak = std::weak_ptr<RLYRouteService>(service)]() -> std::shared_ptr<platform::routing::OutputContext> {
        auto self = weak.lock();
        return self && self->context() ? self->context()->systemContext() : nullptr;
    });
    return platform::appkit::applicationMain(argc, argv, service);
}
