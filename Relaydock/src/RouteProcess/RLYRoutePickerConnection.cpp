// RLYRoutePickerConnection: the client of the route picker service: each call always finishes, with the service's answer or a fixed fallback.
#include "RLYRoutePickerConnection.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "RLYDebugLog.h"
#include "ZLDebug.h"
#include "platform/Concurrency/Continuation.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Array.h"
#include "VLAUBundle.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/System/ChildProcess.h"
#include "platform/System/Launcher.h"

using namespace platform::concurrency;
namespace xpc = platform::xpc;

namespace {

constexpr const char* kRoutePickerServiceExecutable =
    "/Contents/Frameworks/Relaydock.framework/XPCServices/RLYRoutePicker.xpc/Contents/MacOS/RLYRoutePicker";
constexpr auto kServiceStartLimit = std::chrono::seconds(2);

bool isServed(const std::string& serviceName)
{
    platform::mach::PortName right = 0;
    if (platform::mach::bootstrapLookUp(serviceName, &right) != platform::mach::KERN_SUCCESS)
        return false;
    (void)platform::mach::deallocate(right);
    return true;
}

// The bundle's services started here; each ends with its last client and is reaped whoever holds it.
std::mutex s_startedLock;
std::vector<std::shared_ptr<platform::system::ChildProcess>>& startedServices()
{
    static auto* started = new std::vector<std::shared_ptr<platform::system::ChildProcess>>();   // Never destroyed.
    return *started;
}

void startOnDemand(const std::string& serviceName)
{
    // A job of the launcher's for the name, else the framework's own bundle service, as the system starts one.
    if (platform::system::Launcher::system().connect(serviceName).ok() || isServed(serviceName))
        return;
    auto path = RLYRoutePickerServiceExecutablePath();
    if (serviceName != kRLYRoutePickerServiceName || !path || !std::filesystem::is_regular_file(*path))
        return;
    std::lock_guard lock(s_startedLock);
    if (isServed(serviceName))
        return;
    auto child = platform::system::ChildProcess::launch({.executable = *path});
    if (!child.ok()) {
        RLYDebugLog(ZLLogLevelError, "RLYRoutePicker could not be started: " + child.error().message);
        return;
    }
    auto& started = startedServices();
    std::erase_if(started, [](const auto& process) { return !process->isRunning(); });
    started.push_back(child.value());
    // Until it serves its name, a call would find nobody; a service that does not come in time is found by the next connection.
    const auto deadline = std::chrono::steady_clock::now() + kServiceStartLimit;
    while (!isServed(serviceName) && child.value()->isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

std::optional<std::string> RLYRoutePickerServiceExecutablePath()
{
    auto bundle = VLAUBundle::mainBundle();
    if (!bundle)
        return std::nullopt;
    return bundle->path() + kRoutePickerServiceExecutable;
}

xpc::Interface RLYRoutePickerProtocol()
{
    xpc::Interface interface("RLYRoutePickerProtocol");
    interface.addMethod("getDeviceNamesWithNames:", {}, std::vector<xpc::Interface::ClassList>{{"NSArray", "NSString"}});
    interface.addMethod("hasDevicesNoPermissionsWithHasDevices:", {}, std::vector<xpc::Interface::ClassList>{{"NSNumber"}});
    interface.addMethod("startBrowsingWithReady:", {}, std::vector<xpc::Interface::ClassList>{});
    interface.addMethod("stopBrowsing", {});
    return interface;
}

// One call's one-shot guard: the first of reply, error, bound or cancellation finishes it.
template<typename T>
struct RLYRoutePickerConnection::Call {
    explicit Call(CheckedContinuation<T> c) : continuation(std::move(c)) { }
    void finish(T value)
    {
        {
            std::lock_guard lock(mutex);
            if (resumed)
                return;
            resumed = true;
        }
        continuation.resume(std::move(value));
    }
    std::mutex mutex;
    bool resumed = false;
    CheckedContinuation<T> continuation;
};

std::shared_ptr<RLYRoutePickerConnection> RLYRoutePickerConnection::shared()
{
    static std::shared_ptr<RLYRoutePickerConnection>& instance = *new std::shared_ptr<RLYRoutePickerConnection>([] {
        auto made = create(Options{});
        made->connect();
        return made;
    }());
    return instance;
}

std::shared_ptr<RLYRoutePickerConnection> RLYRoutePickerConnection::create(Options options)
{
    if (!options.startService)
        options.startService = startOnDemand;
    return std::make_shared<RLYRoutePickerConnection>(PassKey{}, std::move(options));
}

RLYRoutePickerConnection::RLYRoutePickerConnection(PassKey, Options options)
    : m_options(std::move(options)), m_connection(xpc::Connection::withMachServiceName(m_options.serviceName))
{
}

void RLYRoutePickerConnection::connect()
{
    m_options.startService(m_options.serviceName);
    auto connection = xpc::Connection::withMachServiceName(m_options.serviceName);
    connection->setRemoteObjectInterface(RLYRoutePickerProtocol());
    std::weak_ptr<RLYRoutePickerConnection> weak = weak_from_this();
    connection->setInterruptionHandler([weak] { connectionEnded(weak, true); });
    connection->setInvalidationHandler([weak] { connectionEnded(weak, false); });
    {
        std::lock_guard lock(m_mutex);
        m_connection = connection;
        ++m_connections;
    }
    connection->resume();
}

void RLYRoutePickerConnection::connectionEnded(std::weak_ptr<RLYRoutePickerConnection> weak, bool interrupted)
{
    RLYDebugLog(ZLLogLevelDebug, interrupted ? "RLYRoutePicker XPC connection interrupted, cancelling tasks & reconnecting..."
                                             : "RLYRoutePicker XPC connection invalidated, cancelling tasks & recreating...");
    if (auto self = weak.lock())
        self->cancelPendingTasks();
    // Scheduled whether or not the object still exists now.
    platform::dispatch::Queue::main()->after(kRLYRoutePickerReconnectDelay, [weak] {
        if (auto self = weak.lock())
            self->connect();
    });
}

std::shared_ptr<xpc::Connection> RLYRoutePickerConnection::currentConnection() const
{
    std::lock_guard lock(m_mutex);
    return m_connection;
}

size_t RLYRoutePickerConnection::pendingTaskCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pendingTasks.size();
}

size_t RLYRoutePickerConnection::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

void RLYRoutePickerConnection::append(const std::shared_ptr<PendingTask>& task)
{
    std::lock_guard lock(m_mutex);
    m_pendingTasks.push_back(task);
}

void RLYRoutePickerConnection::remove(const std::shared_ptr<PendingTask>& task)
{
    // Dropped unrun, outside the lock.
    (void)take(task);
}

std::function<void()> RLYRoutePickerConnection::take(const std::shared_ptr<PendingTask>& task)
{
    std::lock_guard lock(m_mutex);
    std::function<void()> cancelImpl = std::move(task->cancelImpl);
    task->cancelImpl = nullptr;
    std::erase(m_pendingTasks, task);
    return cancelImpl;
}

void RLYRoutePickerConnection::finishWithFallback(const std::shared_ptr<PendingTask>& task)
{
    if (auto cancelImpl = take(task))
        cancelImpl();
}

void RLYRoutePickerConnection::cancelPendingTasks()
{
    std::vector<std::shared_ptr<PendingTask>> tasks;
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(m_mutex);
        tasks.swap(m_pendingTasks);
        for (auto& task : tasks) {
            cancels.push_back(std::move(task->cancelImpl));
            task->cancelImpl = nullptr;
        }
    }
    for (auto& cancel : cancels) {
        if (cancel)
            cancel();
    }
}

template<typename T>
Async<T> RLYRoutePickerConnection::call(std::shared_ptr<RLYRoutePickerConnection> self, std::string selector, T fallback,
    std::function<T(const xpc::Arguments&)> read)
{
    co_return co_await withCheckedContinuation<T>([&](CheckedContinuation<T> continuation) {
        auto guard = std::make_shared<Call<T>>(continuation);
        auto task = std::make_shared<PendingTask>();
        task->cancelImpl = [guard, fallback] { guard->finish(fallback); };
        self->append(task);
        std::weak_ptr<RLYRoutePickerConnection> weak = self;
        auto proxy = self->currentConnection()->remoteObjectProxyWithErrorHandler([weak, task, selector](const xpc::ErrorValue& error) {
            RLYDebugLog(ZLLogLevelError, "RLYRoutePicker " + selector + " failed: " + error.description());
            if (auto owner = weak.lock())
                owner->finishWithFallback(task);
        });
        // A service that neither answers nor drops the connection is not waited for without end.
        platform::dispatch::Queue::global()->after(self->m_options.callLimit, [weak, task, selector] {
            auto owner = weak.lock();
            auto cancelImpl = owner ? owner->take(task) : nullptr;
            if (!cancelImpl)
                return;
            RLYDebugLog(ZLLogLevelError, "RLYRoutePicker " + selector + " got no answer in time");
            cancelImpl();
        });
        proxy.call(selector, {}, [weak, task, guard, read](xpc::Arguments reply) {
            if (auto owner = weak.lock())
                owner->remove(task);
            guard->finish(read(reply));
        });
    });
}

Async<std::vector<std::string>> RLYRoutePickerConnection::availableDevices()
{
    std::function<std::vector<std::string>(const xpc::Arguments&)> read = [](const xpc::Arguments& reply) {
        std::vector<std::string> names;
        const auto list = xpc::valueAt(reply, 0);
        for (size_t index = 0; index < list.count(); ++index) {
            if (const auto* name = list.at(index)->string())
                names.push_back(*name);
        }
        return names;
    };
    return call<std::vector<std::string>>(shared_from_this(), "getDeviceNamesWithNames:", {}, read);
}

Async<bool> RLYRoutePickerConnection::hasDevicesNoPermissions()
{
    std::function<bool(const xpc::Arguments&)> read = [](const xpc::Arguments& reply) {
        const auto answer = xpc::valueAt(reply, 0);
        return answer.isBoolean() && answer.boolValue().value_or(false);
    };
    return call<bool>(shared_from_this(), "hasDevicesNoPermissionsWithHasDevices:", false, read);
}

Async<void> RLYRoutePickerConnection::startBrowsing()
{
    return startBrowsingOf(shared_from_this());
}

Async<void> RLYRoutePickerConnection::startBrowsingOf(std::shared_ptr<RLYRoutePickerConnection> self)
{
    std::function<bool(const xpc::Arguments&)> read = [](const xpc::Arguments&) { return true; };
    (void)co_await call<bool>(self, "startBrowsingWithReady:", false, read);
}

Async<void> RLYRoutePickerConnection::stopBrowsing()
{
    return stopBrowsingOf(shared_from_this());
}

Async<void> RLYRoutePickerConnection::stopBrowsingOf(std::shared_ptr<RLYRoutePickerConnection> self)
{
    // One-way: the call is finished once sent; an error of the connection is only logged.
    auto task = std::make_shared<PendingTask>();
    task->cancelImpl = [] { };
    self->append(task);
    std::weak_ptr<RLYRoutePickerConnection> weak = self;
    auto proxy = self->currentConnection()->remoteObjectProxyWithErrorHandler([weak, task](const xpc::ErrorValue& error) {
        RLYDebugLog(ZLLogLevelError, "RLYRoutePicker stopBrowsing failed: " + error.description());
        if (auto owner = weak.lock())
            owner->finishWithFallback(task);
    });
    proxy.call("stopBrowsing", {});
    self->remove(task);
    co_return;
}
