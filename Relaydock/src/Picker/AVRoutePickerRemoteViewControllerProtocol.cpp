// AVRoutePickerRemoteViewControllerProtocol: the picker controller's messages, and the one binding of its class.
#include "AVRoutePickerRemoteViewControllerProtocol.h"

#include "AVOutputContextProtocol.h"
#include "platform/AppKit/ViewControllerClass.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Routing/RoutePicker.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

using platform::foundation::Value;

namespace {

// Lets the program drive a controller whose class is known by its run-time name alone. The first
// caller finds and checks the class, later callers share that one binding, and a controller it
// delivers comes wrapped, so that plain calls turn into messages sent by selector text. Replies to
// the setters are dropped; sendMessage is the call that tells whether the controller answered.
std::atomic<int> s_lookUps {0};

[[noreturn]] void fatal(const std::string& reason)
{
    std::fprintf(stderr, "Fatal error: %s\n", reason.c_str());
    // abort does not promise to flush streams, so the reason is pushed out first.
    std::fflush(stderr);
    std::abort();
}

std::shared_ptr<platform::routing::RoutePickerViewControllerClass> bindClass()
{
    // Counted before the look-up, so an attempt that ends in fatal counts too.
    ++s_lookUps;
    auto found = platform::runtime::ClassRegistry::lookUpClass(AVRoutePickerRemoteViewControllerClassName);
    // The cast gives null both for a missing class and for a class of another kind; both end in
    // the same message.
    auto cls = std::dynamic_pointer_cast<platform::routing::RoutePickerViewControllerClass>(found);
    if (!cls)
        fatal(std::string("no class ") + AVRoutePickerRemoteViewControllerClassName);
    if (!cls->addProtocol(AVRoutePickerRemoteViewControllerProtocolName))
        fatal(std::string(AVRoutePickerRemoteViewControllerClassName) + " refuses " + AVRoutePickerRemoteViewControllerProtocolName);
    if (!cls->isSubclassOfClassNamed(platform::appkit::kViewControllerClassName))
        fatal(std::string(AVRoutePickerRemoteViewControllerClassName) + " is not a view controller class");
    return cls;
}

} // namespace

AVRoutePickerRemoteViewControllerProtocol::AVRoutePickerRemoteViewControllerProtocol(
    std::shared_ptr<platform::routing::RoutePickerViewController> controller)
    : m_controller(std::move(controller))
{
}

void AVRoutePickerRemoteViewControllerProtocol::setOutputContext(const std::shared_ptr<AVOutputContextProtocol>& context)
{
    // A null context is passed on as null rather than skipped, so the controller is told of it.
    m_controller->setOutputContext(context ? context->systemContext() : nullptr);
}

bool AVRoutePickerRemoteViewControllerProtocol::sendMessage(const char* selector)
{
    // Value() stands for no argument, which suits selectors without a colon; those ending in a
    // colon go straight to the controller with their value.
    return m_controller->sendMessage(selector, Value()).ok();
}

void AVRoutePickerRemoteViewControllerProtocol::startDiscoveringAudioRoutes()
{
    (void)sendMessage("startDiscoveringAudioRoutes");
}

void AVRoutePickerRemoteViewControllerProtocol::stopDiscoveringAudioRoutes()
{
    (void)sendMessage("stopDiscoveringAudioRoutes");
}

void AVRoutePickerRemoteViewControllerProtocol::setInhibitFirstResponder(bool inhibit)
{
    (void)m_controller->sendMessage("setInhibitFirstResponder:", Value(inhibit));
}

void AVRoutePickerRemoteViewControllerProtocol::setRevealsAllRoutes(bool reveals)
{
    (void)m_controller->sendMessage("setRevealsAllRoutes:", Value(reveals));
}

void AVRoutePickerRemoteViewControllerProtocol::setPrioritizesVideoDevices(bool prioritizes)
{
    (void)m_controller->sendMessage("setPrioritizesVideoDevices:", Value(prioritizes));
}

int64_t AVRoutePickerRemoteViewControllerProtocol::routingMethod() const
{
    auto method = m_controller->sendMessage("routingMethod", Value());
    // An unanswered message and a reply that is no integer both read as 0, so 0 alone does not
    // prove that the controller reported a method.
    return method.ok() ? method.value().integerValue().value_or(0) : 0;
}

void AVRoutePickerRemoteViewControllerProtocol::setRoutingMethod(int64_t method)
{
    (void)m_controller->sendMessage("setRoutingMethod:", Value(method));
}

std::shared_ptr<platform::appkit::ViewController> AVRoutePickerRemoteViewControllerProtocol::viewController() const
{
    return m_controller;
}

AVRoutePickerRemoteViewControllerClass::AVRoutePickerRemoteViewControllerClass(
    std::shared_ptr<platform::routing::RoutePickerViewControllerClass> cls)
    : m_class(std::move(cls))
{
}

void AVRoutePickerRemoteViewControllerClass::requestViewControllerWithCompletion(
    std::function<void(std::shared_ptr<AVRoutePickerRemoteViewControllerProtocol>)> completion) const
{
    // The completion is moved into the closure because the request finishes after this call has
    // returned.
    m_class->requestViewControllerWithCompletion([completion = std::move(completion)](auto controller) {
        completion(std::make_shared<AVRoutePickerRemoteViewControllerProtocol>(std::move(controller)));
    });
}

const AVRoutePickerRemoteViewControllerClass& routePickerRemoteViewControllerClass()
{
    static std::once_flag once;
    static const AVRoutePickerRemoteViewControllerClass* bound = nullptr;
    // Threads that arrive during the first binding wait in call_once, so none of them can read
    // `bound` while it is still null.
    std::call_once(once, [] { bound = new AVRoutePickerRemoteViewControllerClass(bindClass()); });   // Never destroyed.
    return *bound;
}

namespace rly_testing {

int routePickerClassLookUps()
{
    return s_lookUps.load();
}

} // namespace rly_testing
