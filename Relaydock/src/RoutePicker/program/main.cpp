// RLYRoutePicker: the route picker service, started on demand when a client connects to its name.
// SIGTERM, SIGINT and SIGHUP end it as a quit does: it stops serving the name, whose socket goes with it.
#include "RLYRoutePicker.h"
#include "RLYRoutePickerConnection.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Routing/OutputContext.h"
#include "platform/Routing/RoutePicker.h"
#include "platform/XPC/XPCListener.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class Controller : public platform::appkit::ApplicationDelegate {
public:
    void applicationDidFinishLaunching() override
    {
        auto listener = platform::xpc::Listener::withMachServiceName(kRLYRoutePickerServiceName);
        if (!listener.ok()) {
            std::fprintf(stderr, "RLYRoutePicker: cannot serve %s: %s\n", kRLYRoutePickerServiceName, listener.error().message.c_str());
            std::fflush(nullptr);
            std::_Exit(1);
        }
        m_listener = std::move(listener).value();
        auto delegate = RLYRoutePickerServiceDelegate::create({});
        m_listener->setDelegate([delegate](const auto& connection) { return delegate->accept(connection); });
        m_listener->resume();
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            m_signals.push_back(platform::dispatch::Source::createSignal(signal, platform::dispatch::Queue::main(),
                [] { platform::appkit::Application::shared().terminate(); }));
        }
    }

    void applicationWillTerminate() override
    {
        // The name's socket goes now: the link's own sweep would come too late for a process about to exit.
        (void)platform::mach::bootstrapUnregister(kRLYRoutePickerServiceName);
        if (m_listener)
            m_listener->invalidate();
        std::fflush(nullptr);
    }

private:
    std::shared_ptr<platform::xpc::Listener> m_listener;
    std::vector<std::shared_ptr<platform::dispatch::Source>> m_signals;
};

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that only the signal sources take them.
    platform::dispatch::blockSignalsForSources({SIGTERM, SIGINT, SIGHUP});
    // The system's routing classes, which this platform simulates in the process.
    platform::routing::OutputContextClass::shared();
    platform::routing::RoutePickerViewControllerClass::shared();
    platform::routing::AirPlayUIAgent::shared().listAmongRunningApplications();
    auto controller = std::make_shared<Controller>();
    auto& application = platform::appkit::Application::shared();
    (void)application.setActivationPolicy(platform::appkit::ActivationPolicy::Prohibited);
    return platform::appkit::applicationMain(argc, argv, controller);
}
