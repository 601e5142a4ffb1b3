// Services: loading, starting, listing and ending services, and the check-in and look-up of their listeners.
#include "Services.h"

#include "Archive.h"

#include "platform/Dispatch/Seconds.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Foundation/ErrorValue.h"

#include <signal.h>
#include <spawn.h>
// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace foundation = platform::foundation;
using foundation::Dictionary;
using foundation::Value;
using platform::dispatch::durationFromSeconds;
using platform::xpc::Arguments;
using platform::xpc::Interface;

namespace orbaudiod {

namespace {

const std::string* textOf(const Dictionary& dictionary, const char* key)
{
    const Value* value = dictionary.find(key);
    return value ? value->string() : nullptr;
}

} // namespace

bool isServiceConfigUsable(const Value* config)
{
    if (!config || !config->isDictionary())
        return false;
    const Dictionary& settings = *config->dictionary();
    const std::string* label = textOf(settings, "label");
    if (!label || label->empty() || !textOf(settings, "program"))
        return false;
    if (const Value* arguments = settings.find("program-arguments")) {
        if (!arguments->isArray())
            return false;
        for (const Value& argument : *arguments->array())
            if (!argument.isString())
                return false;
    }
    if (const Value* environment = settings.find("environment-variables")) {
        if (!environment->isDictionary())
            return false;
        for (const auto& [key, value] : *environment->dictionary())
            if (!key.isString() || !value.isString() || key.string()->find('=') != std::string::npos)
                return false;
    }
    return true;
}

namespace {

bool flag(const Dictionary& settings, const char* key)
{
    const Value* value = settings.find(key);
    return value && value->boolValue().value_or(false);
}

// The start interval in whole nanoseconds; zero for none (a client's config
// is not checked by this daemon, so anything but a positive number is none).
platform::dispatch::Duration startInterval(const Dictionary& settings)
{
    const Value* value = settings.find("start-interval");
    auto seconds = value ? value->doubleValue() : std::nullopt;
    if (!seconds || !(*seconds > 0) || *seconds > 86400.0 * 365)
        return platform::dispatch::Duration::zero();
    return durationFromSeconds(*seconds);
}

// Ends a started service and reaps it off the caller's thread.
void endService(pid_t pid)
{
    if (pid <= 0)
        return;
    (void)kill(pid, SIGTERM);
    std::thread([pid] { (void)waitpid(pid, nullptr, 0); }).detach();
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

Interface bootstrapInterface()
{
    using Classes = std::vector<Interface::ClassList>;
    Interface interface("KSAudiodBootstrapServerInterface");
    interface.addMethod("checkin:endpoint:reply:", {{"NSString"}, {platform::xpc::kEndpointClass}}, Classes {{"NSError"}});
    interface.addMethod("lookup:reply:", {{"NSString"}}, Classes {{platform::xpc::kEndpointClass}, {"NSError"}});
    return interface;
}

Value errorValue(const platform::Error& error)
{
    return Value(foundation::ErrorValue(error));
}

} // namespace

platform::Result<pid_t> launchService(const Dictionary& config)
{
    const std::string program = *textOf(config, "program");
    const std::string label = *textOf(config, "label");
    if (program.empty() || program[0] != '/')
        return daemonError("program not valid");
    std::vector<std::string> argv {program};
    if (const Value* arguments = config.find("program-arguments"))
        for (const Value& argument : *arguments->array())
            argv.push_back(*argument.string());
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        size_t equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    if (const Value* extra = config.find("environment-variables"))
        for (const auto& [key, value] : *extra->dictionary())
            environment[*key.string()] = *value.string();
    environment["KSAUDIOD_SERVICE_LABEL"] = label;
    std::vector<std::string> envp;
    for (const auto& [key, value] : environment)
        envp.push_back(key + "=" + value);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(envp);
    pid_t pid = -1;
    // posix_spawn, not a shell: the arguments reach the program as given.
    int status = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argvPointers.data(), envPointers.data());
    if (status != 0)
        return daemonError("launch failed: " + std::string(std::strerror(status)));
    return pid;
}

Services::Services(const std::string& xpcServiceName)
    : m_supervision(platform::dispatch::Queue::createSerial("orbaudiod.services"))
{
    if (!xpcServiceName.empty())
        serveXPC(xpcServiceName);
}

void Services::stopServing()
{
    if (!m_listener)
        return;
    m_listener->invalidate();
    m_listener.reset();
    (void)platform::mach::bootstrapUnregister(m_xpcServiceName);
}

Services::~Services()
{
    stopServing();
    {
        std::lock_guard guard(m_lock);
        for (auto& [label, service] : m_services) {
            stopWatchingLocked(service);
            endService(service.pid);
        }
        m_services.clear();
    }
    // Work already queued runs to its end before the object goes; later work finds it gone.
    m_supervision->sync([this] {
        std::lock_guard guard(m_lock);
        m_alive.reset();
    });
}

platform::Result<void> Services::startLocked(const std::string& label, Service& service)
{
    auto pid = launchService(service.config);
    if (!pid)
        return pid.error();
    stopWatchingLocked(service);
    service.pid = pid.value();
    service.endpoint = {};
    service.lastStart = platform::dispatch::MonotonicClock::now();
    // The process's descriptor turns readable when it ends, whoever reaps it.
    service.exitDescriptor = int(pidfd_open(service.pid, 0));
    if (service.exitDescriptor >= 0) {
        std::weak_ptr<int> alive = m_alive;
        const uint64_t generation = service.generation;
        const pid_t started = service.pid;
        service.exitWatch = platform::dispatch::Source::createRead(service.exitDescriptor, m_supervision,
            [this, alive, label, generation, started] {
                if (alive.lock())
                    processEnded(label, generation, started);
            });
    }
    return {};
}

void Services::stopWatchingLocked(Service& service)
{
    if (service.exitWatch) {
        service.exitWatch->cancel();
        service.exitWatch.reset();
    }
    if (service.exitDescriptor >= 0) {
        close(service.exitDescriptor);
        service.exitDescriptor = -1;
    }
}

void Services::processEnded(const std::string& label, uint64_t generation, pid_t pid)
{
    std::lock_guard guard(m_lock);
    auto found = m_services.find(label);
    if (found == m_services.end() || found->second.generation != generation || found->second.pid != pid)
        return;
    Service& service = found->second;
    (void)waitpid(pid, nullptr, WNOHANG);
    stopWatchingLocked(service);
    service.pid = -1;
    service.endpoint = {};
    m_checkedIn.notify_all();
    if (flag(service.config, "keep-alive")) {
        const auto due = service.lastStart + kRestartThrottle - platform::dispatch::MonotonicClock::now();
        whenDue(std::max(due, platform::dispatch::Duration::zero()), label, generation, &Services::restart);
    }
}

void Services::whenDue(platform::dispatch::Duration delay, const std::string& label, uint64_t generation,
    void (Services::*step)(const std::string&, uint64_t))
{
    std::weak_ptr<int> alive = m_alive;
    m_supervision->after(delay, [this, alive, label, generation, step] {
        if (alive.lock())
            (this->*step)(label, generation);
    });
}

void Services::restart(const std::string& label, uint64_t generation)
{
    std::lock_guard guard(m_lock);
    auto found = m_services.find(label);
    if (found != m_services.end() && found->second.generation == generation && found->second.pid <= 0)
        (void)startLocked(label, found->second);
}

void Services::intervalTick(const std::string& label, uint64_t generation)
{
    std::lock_guard guard(m_lock);
    auto found = m_services.find(label);
    if (found == m_services.end() || found->second.generation != generation)
        return;
    if (found->second.pid <= 0)
        (void)startLocked(label, found->second);
    whenDue(startInterval(found->second.config), label, generation, &Services::intervalTick);
}

platform::Result<Dictionary> Services::answer(const Dictionary& body)
{
    const std::string* action = textOf(body, "action");
    if (action && *action == "load")
        return load(body);
    if (action && *action == "unload")
        return unload(body);
    std::lock_guard guard(m_lock);
    if (action && *action == "get-labels") {
        foundation::Array labels;
        for (const auto& [label, service] : m_services)
            labels.append(Value(label));
        return Dictionary {{"labels", Value(std::move(labels))}};
    }
    if (action && *action == "get-service") {
        const std::string* label = textOf(body, "label");
        auto found = label ? m_services.find(*label) : m_services.end();
        if (found == m_services.end())
            return daemonError("service not found");
        return Dictionary {{"config", Value(found->second.config)}};
    }
    return daemonError("action not valid");
}

platform::Result<Dictionary> Services::load(const Dictionary& body)
{
    const Value* config = body.find("config");
    if (!isServiceConfigUsable(config))
        return daemonError("config not valid");
    const Dictionary& settings = *config->dictionary();
    const std::string label = *textOf(settings, "label");
    std::lock_guard guard(m_lock);
    if (m_services.count(label))
        return daemonError("service already loaded");
    Service& service = m_services[label];
    service.config = settings;
    service.generation = m_nextGeneration++;
    if (flag(settings, "run-at-load") || flag(settings, "keep-alive")) {
        if (auto started = startLocked(label, service); !started) {
            m_services.erase(label);
            return started.error();
        }
    }
    if (auto interval = startInterval(settings); interval > platform::dispatch::Duration::zero())
        whenDue(interval, label, service.generation, &Services::intervalTick);
    return Dictionary {};
}

platform::Result<Dictionary> Services::unload(const Dictionary& body)
{
    const std::string* label = textOf(body, "label");
    std::lock_guard guard(m_lock);
    auto found = label ? m_services.find(*label) : m_services.end();
    if (found == m_services.end())
        return daemonError("service not found");
    stopWatchingLocked(found->second);
    endService(found->second.pid);
    m_services.erase(found);
    m_checkedIn.notify_all();
    return Dictionary {};
}

platform::Result<void> Services::checkIn(const std::string& label, const platform::xpc::Endpoint& endpoint, pid_t caller)
{
    std::lock_guard guard(m_lock);
    auto found = m_services.find(label);
    if (found == m_services.end())
        return daemonError("service not found");
    // Another process of the user must not take a service's place.
    if (found->second.pid <= 0 || found->second.pid != caller)
        return daemonError("checkin not permitted");
    if (!endpoint.isValid())
        return daemonError("endpoint not valid");
    found->second.endpoint = endpoint;
    m_checkedIn.notify_all();
    return {};
}

platform::Result<platform::xpc::Endpoint> Services::lookUp(const std::string& label)
{
    std::unique_lock lock(m_lock);
    auto found = m_services.find(label);
    if (found == m_services.end())
        return daemonError("service not found");
    // On demand: a service that does not run is started for its first caller.
    if (!found->second.endpoint.isValid() && found->second.pid <= 0) {
        if (auto started = startLocked(label, found->second); !started)
            return started.error();
    }
    const uint64_t generation = found->second.generation;
    const pid_t process = found->second.pid;
    // A process is waited for in real time: its check-in is not the virtual clock's to order.
    m_checkedIn.wait_for(lock, kOnDemandWait, [&] {
        found = m_services.find(label);
        return found == m_services.end() || found->second.generation != generation || found->second.pid != process
            || found->second.endpoint.isValid();
    });
    if (found == m_services.end() || found->second.generation != generation)
        return daemonError("service not found");
    if (!found->second.endpoint.isValid())
        return daemonError("service not checked in");
    return found->second.endpoint;
}

std::optional<pid_t> Services::runningProcess(const std::string& label)
{
    std::lock_guard guard(m_lock);
    auto found = m_services.find(label);
    if (found == m_services.end() || found->second.pid <= 0)
        return std::nullopt;
    return found->second.pid;
}

void Services::serveXPC(const std::string& name)
{
    auto listener = platform::xpc::Listener::withMachServiceName(name);
    if (!listener)
        return;
    m_listener = listener.value();
    m_xpcServiceName = name;
    m_listener->setDelegate([this](const std::shared_ptr<platform::xpc::Connection>& connection) {
        std::weak_ptr<platform::xpc::Connection> weak = connection;
        connection->setExportedInterface(bootstrapInterface());
        connection->setExportedObject({
            {"checkin:endpoint:reply:",
                [this, weak](Arguments arguments, platform::xpc::ReplyHandler reply) {
                    auto self = weak.lock();
                    const Value label = platform::xpc::valueAt(arguments, 0);
                    auto checked = label.string() && self
                        ? checkIn(*label.string(), platform::xpc::endpointAt(arguments, 1), self->processIdentifier())
                        : platform::Result<void>(daemonError("label not valid"));
                    reply({checked ? Value() : errorValue(checked.error())});
                }},
            {"lookup:reply:",
                [this](Arguments arguments, platform::xpc::ReplyHandler reply) {
                    const Value label = platform::xpc::valueAt(arguments, 0);
                    auto found = label.string() ? lookUp(*label.string())
                                                : platform::Result<platform::xpc::Endpoint>(daemonError("label not valid"));
                    if (found)
                        reply({found.value(), Value()});
                    else
                        reply({Value(), errorValue(found.error())});
                }},
        });
        connection->resume();
        return true;
    });
    m_listener->resume();
}

} // namespace orbaudiod
