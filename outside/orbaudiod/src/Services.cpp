// Services: loading, starting, listing and ending services, and the check-in and look-up of their listeners.
#include "Services.h"

#include "Archive.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/ErrorValue.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace foundation = platform::foundation;
using foundation::Dictionary;
using foundation::Value;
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
{
    if (!xpcServiceName.empty())
        serveXPC(xpcServiceName);
}

Services::~Services()
{
    if (m_listener)
        m_listener->invalidate();
    std::lock_guard guard(m_lock);
    for (auto& [label, service] : m_services)
        endService(service.pid);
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
    Service service {settings, -1, {}};
    if (flag(settings, "run-at-load") || flag(settings, "keep-alive")) {
        auto pid = launchService(settings);
        if (!pid)
            return pid.error();
        service.pid = pid.value();
    }
    m_services.emplace(label, std::move(service));
    return Dictionary {};
}

platform::Result<Dictionary> Services::unload(const Dictionary& body)
{
    const std::string* label = textOf(body, "label");
    std::lock_guard guard(m_lock);
    auto found = label ? m_services.find(*label) : m_services.end();
    if (found == m_services.end())
        return daemonError("service not found");
    endService(found->second.pid);
    m_services.erase(found);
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
    return {};
}

platform::Result<platform::xpc::Endpoint> Services::lookUp(const std::string& label)
{
    std::lock_guard guard(m_lock);
    auto found = m_services.find(label);
    if (found == m_services.end())
        return daemonError("service not found");
    if (!found->second.endpoint.isValid())
        return daemonError("service not checked in");
    return found->second.endpoint;
}

void Services::serveXPC(const std::string& name)
{
    auto listener = platform::xpc::Listener::withMachServiceName(name);
    if (!listener)
        return;
    m_listener = listener.value();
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
