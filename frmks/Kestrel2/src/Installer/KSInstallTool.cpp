// KSInstallTool: the listener, the idle timer, the check-in and the report.
#include "KSInstallTool.h"

#include "KSCodeSigning.h"
#include "KSExecutableSections.h"
#include "KSInstallLayout.h"
#include "KSInstallProbes.h"
#include "KSInstallToolDisk.h"
#include "KSInstallToolInterface.h"
#include "KSInstallerError.h"
#include "KSInstallerExecutor.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Format.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/System/CodeSigning.h"
#include "platform/System/Launcher.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

using platform::foundation::format;
namespace xpc = platform::xpc;
namespace dispatch = platform::dispatch;

namespace {

std::string userName(uid_t user)
{
    struct passwd* entry = getpwuid(user);
    return entry ? entry->pw_name : std::to_string(user);
}

std::string groupName(gid_t group)
{
    struct group* entry = getgrgid(group);
    return entry ? entry->gr_name : std::to_string(group);
}

} // namespace

KSInstallTool::Services KSInstallTool::Services::system(const std::string& executablePath)
{
    Services services;
    services.callerIsSigned = [](pid_t caller) { return KSProcessSatisfiesRequirement(caller, KSApplicationRequirement()); };
    services.realUser = [] { return getuid(); };
    services.anythingInstalled = [] { return isKSDriverInstalled() || isKSPlugInInstalled() || isKSLoaded(); };
    services.install = [executablePath]() -> std::optional<std::string> {
        // Without a payload the installed driver stays as it is.
        if (!KSSectionDataFromExecutableFile(executablePath, "__TEXT", "__ksdriver"))
            return std::string("No installer package data found!");
        if (isKSDriverInstalled() || isKSPlugInInstalled() || isKSLoaded()) {
            if (auto failure = KSInstallToolUninstall())
                return failure;
        }
        return KSInstallToolInstall(executablePath);
    };
    services.uninstall = [] {
        auto failure = KSInstallToolUninstall();
        // The copy the agent's job ran stays while an install replaces the
        // driver; only taking the driver away takes it too.
        for (const auto& path : {KSEscrowAgentToolPath(), platform::system::CodeSigning::signaturePath(KSEscrowAgentToolPath())})
            (void)unlink(path.c_str());
        return failure;
    };
    services.resetAudioSystem = KSInstallToolResetAudioSystem;
    services.terminate = [] {
        (void)platform::system::Launcher::system().remove(KSInstallToolLabel, nullptr);
        std::exit(0);
    };
    return services;
}

std::string KSInstallTool::failureText(const std::string& word, const std::string& description)
{
    const char* sentence = word == "install"   ? "ORB could not be installed, %@"
        : word == "reinstall"                  ? "ORB could not be reinstalled, %@"
        : word == "uninstall"                  ? "ORB could not be uninstalled, %@"
        : word == "update"                     ? "ORB could not be updated, %@"
                                               : "ORB installer operation failed, %@";
    return format(sentence, description);
}

platform::Result<void> KSInstallTool::run(const std::string& serviceName)
{
    auto listener = xpc::Listener::withMachServiceName(serviceName);
    if (!listener)
        return listener.error();
    m_listener = *listener;
    m_serviceName = serviceName;
    m_listener->setDelegate([this](const std::shared_ptr<xpc::Connection>& connection) { return accept(connection); });
    m_listener->resume();
    startIdleTimer();
    return {};
}

void KSInstallTool::startIdleTimer()
{
    dispatch::Queue::main()->async([this] {
        const uint64_t timer = ++m_idleTimer;
        dispatch::Queue::main()->after(m_services.idleTime, [this, timer] {
            if (m_idleTimer == timer)
                terminate();
        });
    });
}

void KSInstallTool::invalidateIdleTimer()
{
    dispatch::Queue::main()->async([this] { ++m_idleTimer; });
}

bool KSInstallTool::accept(const std::shared_ptr<xpc::Connection>& connection)
{
    {
        std::lock_guard guard(m_lock);
        // The kernel's credentials of the connection name the caller; a pid
        // looked up afresh could belong to another process by now.
        if (m_clientConnection || !m_services.callerIsSigned(connection->processIdentifier()))
            return false;
        m_clientConnection = connection;
    }
    connection->setExportedInterface(KSInstallServerInterface());
    connection->setExportedObject({
        {"checkin:action:hotswap:", [this](xpc::Arguments arguments, xpc::ReplyHandler) { checkIn(arguments); }},
        {"terminate", [this](xpc::Arguments, xpc::ReplyHandler) { terminate(); }},
    });
    connection->setInvalidationHandler([this] { terminate(); });
    connection->resume();
    return true;
}

void KSInstallTool::checkIn(const xpc::Arguments& arguments)
{
    invalidateIdleTimer();
    m_callbackConnection = xpc::Connection::withListenerEndpoint(xpc::endpointAt(arguments, 0));
    m_callbackConnection->setRemoteObjectInterface(KSInstallClientInterface());
    m_callbackConnection->resume();
    const std::string* word = xpc::valueAt(arguments, 1).string();
    m_action = word ? word->substr(0, 64) : std::string();
    m_hotswap = xpc::valueAt(arguments, 2).boolValue().value_or(false);
    ZLLogf(ZLLogLevelInfo, "Action: %@, hotswap: %s, uid: %s, gid: %s\n", m_action, m_hotswap ? "yes" : "no", userName(geteuid()),
        groupName(getegid()));
    complete(act(m_action, m_hotswap));
}

std::optional<std::string> KSInstallTool::act(const std::string& word, bool hotswap)
{
    if (m_services.realUser() != 0)
        return std::string("permission denied");
    if (word == "install" || word == "update" || word == "reinstall") {
        if (auto failure = m_services.install())
            return failure;
    } else if (word == "uninstall") {
        if (!m_services.anythingInstalled())
            return std::string("it is not installed");
        if (auto failure = m_services.uninstall())
            return failure;
    } else {
        return format("unknown action: %@", word);
    }
    if (!hotswap)
        m_services.resetAudioSystem();
    ZLLog(ZLLogLevelInfo, "Success\n");
    return std::nullopt;
}

void KSInstallTool::complete(const std::optional<std::string>& description)
{
    if (m_callbackConnection) {
        xpc::Value report;
        if (description)
            report = xpc::Value(KSInstallerError::failed(failureText(m_action, *description)).errorValue());
        m_callbackConnection->remoteObjectProxy().call("complete:", {report});
        // The report waits in the connection until the engine's listener takes it.
        for (int tries = 0; tries < 200 && m_callbackConnection->processIdentifier() == 0; ++tries)
            dispatch::sleepFor(std::chrono::milliseconds(10));
    }
    terminate();
}

void KSInstallTool::terminate()
{
    {
        std::lock_guard guard(m_lock);
        if (m_terminated)
            return;
        m_terminated = true;
    }
    // The process is about to end: its name's socket goes first, so nothing finds a name served by nobody.
    if (m_listener) {
        m_listener->invalidate();
        (void)platform::mach::bootstrapUnregister(m_serviceName);
    }
    m_services.terminate();
}
