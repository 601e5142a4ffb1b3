// AVRoutePickerRemoteViewControllerProtocol: the program's view of the system's private picker view controller, and
// its class bound by name once per process.
#pragma once

// The class is found by its run-time name, made to conform to the program's
// protocol, and must derive from the platform's view-controller class; a
// system without it cannot host a picker, so the first use then stops the
// process. The binding is made once, whichever threads reach it first.
//
//     routePickerRemoteViewControllerClass().requestViewControllerWithCompletion([](auto controller) { ... });

#include <cstdint>
#include <functional>
#include <memory>

class AVOutputContextProtocol;

namespace platform::appkit {
class ViewController;
}
namespace platform::routing {
class RoutePickerViewController;
class RoutePickerViewControllerClass;
} // namespace platform::routing

inline constexpr const char* AVRoutePickerRemoteViewControllerClassName = "AVRoutePickerRemoteViewController";
inline constexpr const char* AVRoutePickerRemoteViewControllerProtocolName = "AVRoutePickerRemoteViewControllerProtocol";

// One controller of the bound class. Main thread.
class AVRoutePickerRemoteViewControllerProtocol {
public:
    explicit AVRoutePickerRemoteViewControllerProtocol(std::shared_ptr<platform::routing::RoutePickerViewController> controller);

    void setOutputContext(const std::shared_ptr<AVOutputContextProtocol>& context);
    void startDiscoveringAudioRoutes();
    void stopDiscoveringAudioRoutes();
    void setInhibitFirstResponder(bool inhibit);
    void setRevealsAllRoutes(bool reveals);
    void setPrioritizesVideoDevices(bool prioritizes);
    int64_t routingMethod() const;
    void setRoutingMethod(int64_t method);
    // Sends a message named by its text; false when the controller does not answer it.
    bool sendMessage(const char* selector);

    std::shared_ptr<platform::appkit::ViewController> viewController() const;
    const std::shared_ptr<platform::routing::RoutePickerViewController>& systemController() const { return m_controller; }

private:
    const std::shared_ptr<platform::routing::RoutePickerViewController> m_controller;
};

class AVRoutePickerRemoteViewControllerClass {
public:
    explicit AVRoutePickerRemoteViewControllerClass(std::shared_ptr<platform::routing::RoutePickerViewControllerClass> cls);
    // A new controller, handed to `completion` later on the main thread.
    void requestViewControllerWithCompletion(std::function<void(std::shared_ptr<AVRoutePickerRemoteViewControllerProtocol>)> completion) const;
    const std::shared_ptr<platform::routing::RoutePickerViewControllerClass>& systemClass() const { return m_class; }

private:
    const std::shared_ptr<platform::routing::RoutePickerViewControllerClass> m_class;
};

// The bound class; the first use looks it up and stops the process without it. Any thread.
const AVRoutePickerRemoteViewControllerClass& routePickerRemoteViewControllerClass();

namespace rly_testing {
// How often the class was looked up by name in this process.
int routePickerClassLookUps();
} // namespace rly_testing
