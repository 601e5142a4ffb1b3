// RLYRouteService: the route service process of one receiver, started by the application with its launch configuration.
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "AVOutputContextProtocol.h"
#include "RLYRouteService.h"
#include "ReceiverWorld.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Source.h"
#include "platform/Routing/RoutePicker.h"

namespace {

constexpr const char* kUsage = "usage: RLYRouteService LAUNCH-CONFIGURATION\n"
                               "       RLYRouteService --help\n"
                               "  The route service of one receiver, started by the application with its launch configuration\n"
                               "  (base64 of its JSON); it carries the route until the application ends or tells it to stop.\n";

} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "RLYRouteService: %s; try --help\n", argc < 2 ? "no launch configuration given" : "one launch configuration only");
        return 1;
    }
    if (auto config = RLYRouteServiceLaunchConfig::fromArgument(first); !config) {
        std::fprintf(stderr, "RLYRouteService: the launch configuration cannot be read: %s\n", config.error().message.c_str());
        return 1;
    }
    // Before any thread: every thread inherits the block, so these signals reach the service's sources.
    platform::dispatch::blockSignalsForSources({SIGTERM, SIGINT, SIGHUP});
    // The system's picker class and its agent, which this platform simulates in the process.
    platform::routing::RoutePickerViewControllerClass::shared();
    platform::routing::AirPlayUIAgent::shared().listAmongRunningApplications();
    RLYRouteService::Environment environment = RLYRouteService::Environment::system(argc, argv);
    // Every end goes through the service's one way out, which logs its reason: a failure also says so where the
    // person who started the service looks.
    environment.exit = [exit = environment.exit](int32_t code) {
        if (code != 0)
            std::fprintf(stderr, "RLYRouteService: ended with status %d; the route service's log says why\n", int(code));
        exit(code);
    };
    auto service = RLYRouteService::create(std::move(environment));
    joinReceiverWorld([weak = std::weak_ptr<RLYRouteService>(service)]() -> std::shared_ptr<platform::routing::OutputContext> {
        auto self = weak.lock();
        return self && self->context() ? self->context()->systemContext() : nullptr;
    });
    return platform::appkit::applicationMain(argc, argv, service);
}
