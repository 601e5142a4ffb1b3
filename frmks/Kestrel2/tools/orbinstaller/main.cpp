// orbinstaller: the command line that installs and removes the driver, the install tool that launchd starts as root, and the escrow agent.
#include "KSEscrowAgent.h"
#include "KSEscrowAgentCommands.h"
#include "KSEscrowAgentPrivileges.h"
#include "KSInstallProbes.h"
#include "KSInstallTool.h"
#include "KSInstallToolCommandLine.h"
#include "KSInstallToolInterface.h"
#include "KSInstallerEngine.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Source.h"
#include "platform/System/Authorization.h"

#ifndef TONARA_VERSION
#define TONARA_VERSION "unknown"
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>

namespace {

KSInstallToolServices commandLineServices()
{
    KSInstallToolServices services;
    services.isRoot = [] { return platform::system::Authorization::realUser() == 0; };
    services.isEscrowAgentViable = isKSEscrowAgentViable;
    services.isSystemVersionSupported = KSInstallerBase::isSystemVersionSupported;
    services.installedVersion = KSInstallerBase::installedVersion;
    services.installableVersion = KSInstallerBase::installableVersion;
    services.isInstallHotSwappable = KSInstallerBase::isInstallHotSwappable;
    services.perform = [](KSInstallerAction action, const KSInstallToolServices::Settings& settings) {
        KSInstallerSettings::setInteractive(settings.interactive);
        KSInstallerSettings::setForce(settings.force);
        KSInstallerSettings::setReinstallCanHotswap(settings.reinstallCanHotswap);
        KSInstallerSettings::setSafe(settings.safe);
        KSInstallerEngine engine;
        std::optional<KSInstallerError> error;
        engine.performAction(action, error);
        return error;
    };
    return services;
}

int runToolMode()
{
    // Before any thread starts: launchd's stop (or a Ctrl-C) ends the tool as its own end does, leaving no socket.
    platform::dispatch::blockSignalsForSources({SIGTERM, SIGINT, SIGHUP});
    std::error_code failed;
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe", failed).string();
    KSInstallTool tool(KSInstallTool::Services::system(executable));
    if (!tool.run(KSInstallToolServiceName))
        return 1;
    std::vector<std::shared_ptr<platform::dispatch::Source>> stops;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        stops.push_back(platform::dispatch::Source::createSignal(signal, platform::dispatch::Queue::main(), [&tool] { tool.terminate(); }));
    platform::dispatch::RunLoop::main().run();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // One more than the parser looks at, so a longer list is still refused.
    const int count = std::min(argc, int(KSInstallToolMaxArguments) + 2);
    const std::vector<std::string> arguments(argv + 1, argv + count);
    // Before anything reads a path, a root or an option: the set-user-id bit
    // serves the escrow agent's job and nothing else.
    if (!KSSettleStartingPrivileges(arguments, std::cerr))
        return 1;
    // The tool's own version; "version" tells the driver's.
    if (arguments == std::vector<std::string> {"--version"}) {
        std::cout << "orbinstaller " << TONARA_VERSION << std::endl;
        return std::cout ? 0 : 1;
    }
    auto parse = KSParseInstallToolArguments(arguments, isKSEscrowAgentContext());
    if (!parse.invocation) {
        std::cerr << parse.refusal;
        return 1;
    }
    switch (parse.invocation->command) {
    case KSInstallToolCommand::ToolMode:
        return runToolMode();
    case KSInstallToolCommand::Execute:
        return KSEscrowAgentRunExecute(KSEscrowAgentServices::system(), std::cout);
    case KSInstallToolCommand::Probe:
        return KSEscrowAgentRunProbe(KSEscrowAgentServices::system(), std::cout, std::cerr);
    default:
        return KSRunInstallToolCommand(*parse.invocation, commandLineServices(), std::cout, std::cerr);
    }
}
