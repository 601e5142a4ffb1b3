// RLYRoutePicker: the route picker service, started on demand when a client connects to its name.
#include "RLYRoutePicker.h"
#include "RLYRoutePickerConnection.h"
#include "platform/AppKit/Application.h"
#include "platform/Routing/OutputContext.h"
#include "platform/Routing/RoutePicker.h"
#include "platform/XPC/XPCListener.h"

#include <cstdio>
#include <memory>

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
    }

private:
    std::shared_ptr<platform::xpc::Listener> m_listener;
};

} // namespace

int main(int argc, char** argv)
{
    // The system's routing classes, which this platform simulates in the process.
    platform::routing::OutputContextClass::shared();
    platform::routing::RoutePickerViewControllerClass::shared();
    platform::routing::AirPlayUIAgent::shared().listAmongRunningApplications();
    auto controller = std::make_shared<Controller>();
    auto& application = platform::appkit::Application::shared();
    (void)application.setActivationPolicy(platform::appkit::ActivationPolicy::Prohibited);
    return platform::appkit::applicationMain(argc, argv, controller);
}
