// RLYRoutePicker: the route picker service's answers from its hidden picker windows, and who may ask them.
#include "RLYRoutePicker.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "AVOutputContextProtocol.h"
#include "RLYDebugLog.h"
#include "RLYPickerWindow.h"
#include "RLYPolling.h"
#include "RLYRoutePickerConnection.h"
#include "ZLDebug.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Array.h"
#include "platform/Routing/RoutePicker.h"

using platform::concurrency::Async;
using platform::concurrency::hopTo;
using platform::concurrency::MainActor;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

std::shared_ptr<AVOutputContextProtocol> defaultContext()
{
    auto binding = AVOutputContextBinding::shared();
    auto context = binding ? binding->defaultSharedOutputContext() : nullptr;
    if (!context) {
        std::fprintf(stderr, "Fatal error: the system has no output-context class\n");
        std::abort();
    }
    return context;
}

Async<bool> contentStillSmall(std::shared_ptr<RLYPickerWindow> window)
{
    co_await hopTo(MainActor::shared());
    auto view = window->pickerContentView();
    co_return !view || view->frame().size.height <= RLYPickerEmptyContentHeight;
}

Async<bool> listsNothing(std::shared_ptr<RLYRoutePicker> picker)
{
    auto names = co_await RLYRoutePicker::deviceNames(picker);
    co_return names.empty();
}

Async<void> answerNames(std::shared_ptr<RLYRoutePicker> picker, platform::xpc::ReplyHandler reply)
{
    auto names = co_await RLYRoutePicker::deviceNames(picker);
    Array array;
    for (auto& name : names)
        array.append(Value(std::move(name)));
    reply({Value(std::move(array))});
}

Async<void> answerHasDevices(std::shared_ptr<RLYRoutePicker> picker, platform::xpc::ReplyHandler reply)
{
    bool hasDevices = co_await RLYRoutePicker::hasDevicesNoPermissions(picker);
    reply({Value(hasDevices)});
}

Async<void> answerStartBrowsing(std::shared_ptr<RLYRoutePicker> picker, platform::xpc::ReplyHandler reply)
{
    co_await RLYRoutePicker::startBrowsing(picker);
    reply({});
}

Async<void> stopOnMain(std::shared_ptr<RLYRoutePicker> picker)
{
    co_await hopTo(MainActor::shared());
    picker->stopBrowsing();
}

Async<void> wokeOnMain(std::weak_ptr<RLYRoutePicker> weak)
{
    co_await hopTo(MainActor::shared());
    if (auto picker = weak.lock())
        picker->stopBrowsing();
}

} // namespace

std::shared_ptr<RLYRoutePicker> RLYRoutePicker::create()
{
    auto picker = std::make_shared<RLYRoutePicker>(PassKey());
    std::weak_ptr<RLYRoutePicker> weak = picker;
    picker->m_wake = platform::appkit::Workspace::shared().notificationCenter().addObserver(
        platform::appkit::WorkspaceDidWakeNotification, nullptr, platform::dispatch::Queue::main(),
        [weak](const auto&) { (void)platform::concurrency::runDetached(wokeOnMain, weak); });
    return picker;
}

RLYRoutePicker::RLYRoutePicker(PassKey)
{
}

RLYRoutePicker::~RLYRoutePicker()
{
    if (m_wake)
        platform::appkit::Workspace::shared().notificationCenter().removeObserver(m_wake);
}

std::map<std::string, platform::xpc::MethodHandler> RLYRoutePicker::exportedObject()
{
    auto self = shared_from_this();
    return {
        {"getDeviceNamesWithNames:",
            [self](platform::xpc::Arguments, platform::xpc::ReplyHandler reply) {
                (void)platform::concurrency::runDetached(answerNames, self, std::move(reply));
            }},
        {"hasDevicesNoPermissionsWithHasDevices:",
            [self](platform::xpc::Arguments, platform::xpc::ReplyHandler reply) {
                (void)platform::concurrency::runDetached(answerHasDevices, self, std::move(reply));
            }},
        {"startBrowsingWithReady:",
            [self](platform::xpc::Arguments, platform::xpc::ReplyHandler reply) {
                (void)platform::concurrency::runDetached(answerStartBrowsing, self, std::move(reply));
            }},
        {"stopBrowsing",
            [self](platform::xpc::Arguments, platform::xpc::ReplyHandler) { (void)platform::concurrency::runDetached(stopOnMain, self); }},
    };
}

Async<std::shared_ptr<RLYPickerWindow>> RLYRoutePicker::buildWindow(std::shared_ptr<RLYRoutePicker> self, uint64_t generation)
{
    co_await hopTo(MainActor::shared());
    auto context = defaultContext();
    auto window = co_await makePickerWindow(context, false, RLYPickerLoadLimit);
    co_await hopTo(MainActor::shared());
    if (generation != self->m_generation) {
        // A wake let this build go meanwhile: its window is not kept.
        if (window)
            window->close();
        co_return nullptr;
    }
    self->m_window = window;
    self->m_windowTask.reset();
    co_return window;
}

Async<std::shared_ptr<RLYPickerWindow>> RLYRoutePicker::pickerWindow(std::shared_ptr<RLYRoutePicker> self)
{
    co_await hopTo(MainActor::shared());
    if (self->m_window)
        co_return self->m_window;
    if (!self->m_windowTask)
        self->m_windowTask = platform::concurrency::runTask(buildWindow, self, self->m_generation);
    auto task = *self->m_windowTask;
    auto window = co_await task;
    co_return window;
}

Async<std::vector<std::string>> RLYRoutePicker::deviceNames(std::shared_ptr<RLYRoutePicker> self)
{
    auto window = co_await pickerWindow(self);
    std::vector<std::string> names;
    if (window) {
        try {
            names = co_await window->devicesAvailableInPicker();
        } catch (...) {
            names.clear();
        }
    }
    co_await hopTo(MainActor::shared());
    if (names.empty())
        self->dropWindow();
    co_return names;
}

Async<bool> RLYRoutePicker::hasDevicesNoPermissions(std::shared_ptr<RLYRoutePicker>)
{
    co_await hopTo(MainActor::shared());
    auto context = defaultContext();
    auto window = co_await makePickerWindow(context, false, RLYPickerLoadLimit);
    if (!window)
        co_return false;
    bool grown = true;
    try {
        auto small = [window] { return contentStillSmall(window); };
        std::string operation = "hasDevicesNoPermissions(hasDevices:)";
        co_await awaitWhileCondition(5.0, 0.1, std::move(operation), std::move(small));
    } catch (...) {
        grown = false;
    }
    co_await hopTo(MainActor::shared());
    window->close();
    co_return grown;
}

Async<void> RLYRoutePicker::startBrowsing(std::shared_ptr<RLYRoutePicker> self)
{
    try {
        auto empty = [self] { return listsNothing(self); };
        std::string operation = "startBrowsing(ready:)";
        co_await awaitWhileCondition(2.0, 0.1, std::move(operation), std::move(empty));
    } catch (...) {
        // Ready or not, the client hears back.
    }
}

void RLYRoutePicker::stopBrowsing()
{
    if (m_window)
        m_window->close();
    m_window = nullptr;
}

void RLYRoutePicker::dropWindow()
{
    stopBrowsing();
    m_windowTask.reset();
    ++m_generation;
}

std::shared_ptr<RLYRoutePickerServiceDelegate> RLYRoutePickerServiceDelegate::create(Environment environment)
{
    if (!environment.terminateAgent) {
        environment.terminateAgent = [] {
            auto agent = runningAirPlayUIAgent();
            if (!agent)
                return;
            auto& simulated = platform::routing::AirPlayUIAgent::shared();
            if (agent->pid == simulated.pid())
                simulated.terminate();
            else if (agent->pid > 1)
                ::kill(agent->pid, SIGTERM);
        };
    }
    if (!environment.exit) {
        environment.exit = [](int status) {
            std::fflush(nullptr);
            ::_exit(status);
        };
    }
    return std::make_shared<RLYRoutePickerServiceDelegate>(PassKey(), std::move(environment));
}

RLYRoutePickerServiceDelegate::RLYRoutePickerServiceDelegate(PassKey, Environment environment)
    : m_environment(std::move(environment)), m_userID(m_environment.userID.value_or(::geteuid()))
{
}

bool RLYRoutePickerServiceDelegate::acceptsPeer(int32_t pid, uint32_t uid) const
{
    // A peer whose credentials are unknown is nobody's.
    return pid > 0 && uid == m_userID;
}

bool RLYRoutePickerServiceDelegate::accept(const std::shared_ptr<platform::xpc::Connection>& connection)
{
    const int32_t pid = connection->processIdentifier();
    const uint32_t uid = connection->effectiveUserIdentifier();
    if (!acceptsPeer(pid, uid)) {
        RLYDebugLog(ZLLogLevelError, "RLYRoutePicker refused a connection of process " + std::to_string(pid) + " of user " + std::to_string(uid));
        return false;
    }
    connection->setExportedInterface(RLYRoutePickerProtocol());
    connection->setExportedObject(RLYRoutePicker::create()->exportedObject());
    clientArrived();
    std::weak_ptr<RLYRoutePickerServiceDelegate> weak = weak_from_this();
    connection->setInvalidationHandler([weak] {
        if (auto delegate = weak.lock())
            delegate->clientLeft();
    });
    connection->resume();
    return true;
}

size_t RLYRoutePickerServiceDelegate::clients() const
{
    std::lock_guard lock(m_mutex);
    return m_clients;
}

void RLYRoutePickerServiceDelegate::clientArrived()
{
    std::lock_guard lock(m_mutex);
    ++m_clients;
}

void RLYRoutePickerServiceDelegate::clientLeft()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_clients > 0)
            --m_clients;
        if (m_clients > 0 || m_ending)
            return;
        m_ending = true;
    }
    m_environment.terminateAgent();
    m_environment.exit(0);
}
