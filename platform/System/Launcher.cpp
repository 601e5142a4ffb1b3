// platform::system::Launcher: the job table and the start of a job on demand.
#include "platform/System/Launcher.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/SystemRoot.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <unistd.h>

namespace platform::system {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

namespace {

Error launcherError(LauncherError code, std::string message)
{
    return Error {kLauncherErrorDomain, code, std::move(message)};
}

Error badJob(const std::string& what)
{
    return launcherError(kLauncherBadJob, what + " not valid");
}

bool mayChangeDomain(const Authorization* authorization)
{
    return Authorization::realUser() == 0 || (authorization && authorization->grants(kAuthorizationRightAdmin));
}

std::optional<std::string> boundedString(const Value* value, size_t limit)
{
    if (!value || !value->string() || value->string()->empty() || value->string()->size() > limit)
        return std::nullopt;
    return *value->string();
}

} // namespace

Value LaunchJob::propertyList() const
{
    Dictionary services;
    for (const auto& service : machServices)
        services.set(service, true);
    std::vector<Value> arguments(programArguments.begin(), programArguments.end());
    return Dictionary {
        {"Label", label},
        {"LaunchOnlyOnce", launchOnlyOnce},
        {"MachServices", std::move(services)},
        {"RunAtLoad", runAtLoad},
        {"ProgramArguments", Array(std::move(arguments))},
    };
}

Result<LaunchJob> LaunchJob::fromPropertyList(const Value& plist)
{
    if (!plist.dictionary())
        return badJob("job");
    LaunchJob job;
    auto label = boundedString(plist.find("Label"), kMaxName);
    if (!label)
        return badJob("Label");
    job.label = *label;
    for (auto [key, flag] : {std::pair {"LaunchOnlyOnce", &job.launchOnlyOnce}, std::pair {"RunAtLoad", &job.runAtLoad}}) {
        if (const Value* value = plist.find(key)) {
            if (!value->boolean())
                return badJob(key);
            *flag = *value->boolean();
        }
    }
    if (const Value* services = plist.find("MachServices")) {
        if (!services->dictionary() || services->count() > kMaxArguments)
            return badJob("MachServices");
        for (const auto& [name, enabled] : *services->dictionary()) {
            auto service = boundedString(&name, kMaxName);
            if (!service)
                return badJob("MachServices");
            if (enabled.boolValue().value_or(false))
                job.machServices.push_back(*service);
        }
    }
    const Value* arguments = plist.find("ProgramArguments");
    if (!arguments || !arguments->array() || arguments->count() == 0 || arguments->count() > kMaxArguments)
        return badJob("ProgramArguments");
    for (const Value& argument : *arguments->array()) {
        if (!argument.string() || argument.string()->size() > kMaxArgument)
            return badJob("ProgramArguments");
        job.programArguments.push_back(*argument.string());
    }
    if (job.programArguments.front().empty() || job.programArguments.front().front() != '/')
        return badJob("ProgramArguments");
    return job;
}

Result<LaunchJob> LaunchJob::fromPropertyListFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return launcherError(kLauncherNoSuchJob, foundation::format("%s: no such file", path.c_str()));
    std::string bytes;
    bytes.resize(kMaxFileSize + 1);
    file.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(file.gcount()));
    return fromPropertyListData(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Result<LaunchJob> LaunchJob::fromPropertyListData(std::span<const uint8_t> bytes)
{
    if (bytes.size() > kMaxFileSize)
        return badJob("job file size");
    auto plist = foundation::PropertyList::read(bytes);
    if (!plist)
        return badJob("job file");
    return fromPropertyList(*plist);
}

Launcher& Launcher::system()
{
    static Launcher launcher;
    return launcher;
}

Result<void> Launcher::submit(const LaunchJob& job, const Authorization* authorization)
{
    if (!mayChangeDomain(authorization))
        return launcherError(kLauncherNotAuthorized, "not authorized");
    if (job.label.empty() || job.programArguments.empty())
        return badJob("job");
    std::lock_guard guard(m_lock);
    auto [position, added] = m_jobs.try_emplace(job.label, Entry {job, {}, false});
    if (!added)
        return launcherError(kLauncherBadJob, foundation::format("%s: job exists", job.label.c_str()));
    if (job.runAtLoad) {
        if (auto started = startLocked(position->second); !started)
            return started.error();
    }
    return {};
}

Result<void> Launcher::remove(const std::string& label, const Authorization* authorization)
{
    if (!mayChangeDomain(authorization))
        return launcherError(kLauncherNotAuthorized, "not authorized");
    std::lock_guard guard(m_lock);
    if (m_jobs.erase(label) == 0)
        return launcherError(kLauncherNoSuchJob, foundation::format("%s: no such job", label.c_str()));
    return {};
}

std::optional<LaunchJob> Launcher::job(const std::string& label) const
{
    std::lock_guard guard(m_lock);
    auto found = m_jobs.find(label);
    if (found == m_jobs.end())
        return std::nullopt;
    return found->second.job;
}

Result<pid_t> Launcher::connect(const std::string& service)
{
    std::lock_guard guard(m_lock);
    for (auto& [label, entry] : m_jobs) {
        const auto& services = entry.job.machServices;
        if (std::find(services.begin(), services.end(), service) == services.end())
            continue;
        if (entry.process)
            return *entry.process;
        return startLocked(entry);
    }
    return launcherError(kLauncherNoSuchService, foundation::format("%s: no such service", service.c_str()));
}

Result<pid_t> Launcher::startLocked(Entry& entry)
{
    if (entry.ran && entry.job.launchOnlyOnce)
        return launcherError(kLauncherAlreadyRan, foundation::format("%s: ran once", entry.job.label.c_str()));
    auto process = m_spawner(entry.job);
    if (!process)
        return process.error();
    entry.ran = true;
    entry.process = *process;
    return *process;
}

Result<void> Launcher::bootstrap(const std::string& plistPath, const Authorization* authorization)
{
    auto job = LaunchJob::fromPropertyListFile(plistPath);
    if (!job)
        return job.error();
    return submit(*job, authorization);
}

Result<void> Launcher::bootout(const std::string& plistPath, const Authorization* authorization)
{
    auto job = LaunchJob::fromPropertyListFile(plistPath);
    if (!job)
        return job.error();
    return remove(job->label, authorization);
}

std::vector<std::string> Launcher::launchctl(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 3 || arguments[1] != "system" || (arguments[0] != "bootstrap" && arguments[0] != "bootout"))
        return {"Usage: launchctl bootstrap|bootout system <plist>"};
    auto done = arguments[0] == "bootstrap" ? bootstrap(arguments[2], nullptr) : bootout(arguments[2], nullptr);
    if (!done)
        return {foundation::format("%s failed: %s", arguments[0].c_str(), done.error().message.c_str())};
    return {};
}

long Launcher::loginItemStatus(const std::string& plistPath) const
{
    std::lock_guard guard(m_lock);
    auto found = m_loginItemStatus.find(plistPath);
    return found == m_loginItemStatus.end() ? 0 : found->second;
}

void Launcher::setLoginItemStatus(const std::string& plistPath, long status)
{
    std::lock_guard guard(m_lock);
    m_loginItemStatus[plistPath] = status;
}

void Launcher::setSpawner(Spawner spawner)
{
    std::lock_guard guard(m_lock);
    m_spawner = spawner ? std::move(spawner) : Spawner(spawnProgram);
}

void Launcher::reset()
{
    std::lock_guard guard(m_lock);
    m_jobs.clear();
    m_loginItemStatus.clear();
    m_spawner = spawnProgram;
}

Result<pid_t> Launcher::spawnProgram(const LaunchJob& job)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    std::vector<char*> argv;
    for (const auto& argument : job.programArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The job lives in this process's system root and bootstrap namespace, not the machine's.
    std::string root = "TONARA_SYSTEM_ROOT=" + SystemRoot::current();
    std::vector<char*> environment {root.data()};
    std::string bootstrap;
    if (const char* directory = getenv("TONARA_BOOTSTRAP_DIR")) {
        bootstrap = std::string("TONARA_BOOTSTRAP_DIR=") + directory;
        environment.push_back(bootstrap.data());
    }
    environment.push_back(nullptr);
    pid_t process = 0;
    int failed = posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return launcherError(kLauncherSpawnFailed, foundation::format("%s: spawn failed", job.programArguments.front().c_str()));
    return process;
}

} // namespace platform::system
