// KSInstallToolCommandLine: the argument tables and the two commands that drive the engine without a window.
#include "KSInstallToolCommandLine.h"

#include "platform/Foundation/Format.h"

#include <algorithm>
#include <array>
#include <string_view>

using platform::foundation::format;

namespace {

struct OptionRow {
    KSInstallToolCommand command;
    std::string_view argument;
    bool KSInstallToolOptions::*flag;
};

constexpr std::array kOptions {
    OptionRow {KSInstallToolCommand::Install, "-f", &KSInstallToolOptions::force},
    OptionRow {KSInstallToolCommand::Install, "--force", &KSInstallToolOptions::force},
    OptionRow {KSInstallToolCommand::Install, "-p", &KSInstallToolOptions::prompt},
    OptionRow {KSInstallToolCommand::Install, "--prompt", &KSInstallToolOptions::prompt},
    OptionRow {KSInstallToolCommand::Install, "-s", &KSInstallToolOptions::silent},
    OptionRow {KSInstallToolCommand::Install, "--silent", &KSInstallToolOptions::silent},
    OptionRow {KSInstallToolCommand::Uninstall, "-f", &KSInstallToolOptions::force},
    OptionRow {KSInstallToolCommand::Uninstall, "--force", &KSInstallToolOptions::force},
    OptionRow {KSInstallToolCommand::Uninstall, "-p", &KSInstallToolOptions::prompt},
    OptionRow {KSInstallToolCommand::Uninstall, "--prompt", &KSInstallToolOptions::prompt},
    OptionRow {KSInstallToolCommand::Uninstall, "--safe", &KSInstallToolOptions::safe},
    OptionRow {KSInstallToolCommand::Uninstall, "-s", &KSInstallToolOptions::silent},
    OptionRow {KSInstallToolCommand::Uninstall, "--silent", &KSInstallToolOptions::silent},
};

std::optional<KSInstallToolCommand> commandFor(const std::string& word, bool inEscrowAgent)
{
    if (inEscrowAgent) {
        if (word == "execute")
            return KSInstallToolCommand::Execute;
        if (word == "probe")
            return KSInstallToolCommand::Probe;
        return std::nullopt;
    }
    if (word == "help" || word == "-h" || word == "--help")
        return KSInstallToolCommand::Help;
    if (word == "install")
        return KSInstallToolCommand::Install;
    if (word == "uninstall")
        return KSInstallToolCommand::Uninstall;
    if (word == "version")
        return KSInstallToolCommand::Version;
    return std::nullopt;
}

std::string unknownOption(const std::string& argument)
{
    return format("Unknown option: %s\n", argument.c_str());
}

// What an action did, for standard output: the driver's version as it is installed now.
std::string installedNow(const KSInstallToolServices& services)
{
    auto version = services.installedVersion();
    return version ? "version " + *version : std::string("no version readable");
}

int install(const KSInstallToolOptions& options, const KSInstallToolServices& services, std::ostream& out, std::ostream& err)
{
    if (!options.prompt && !services.isRoot() && !services.isEscrowAgentViable()) {
        err << "ORB could not be installed, permission denied\n";
        return 1;
    }
    if (options.silent && !options.force && services.isSystemVersionSupported() && !services.installableVersion())
        return 0;
    KSInstallerAction action = options.force ? KSInstallerActionReinstall
        : services.installedVersion()       ? KSInstallerActionUpdate
                                            : KSInstallerActionInstall;
    auto error = services.perform(action, {false, options.force, options.force, false});
    if (error) {
        err << error->description << "\n";
        return 1;
    }
    const char* done = action == KSInstallerActionReinstall ? "reinstalled" : action == KSInstallerActionUpdate ? "updated" : "installed";
    out << "ORB " << done << " (" << installedNow(services) << ")\n";
    return 0;
}

int uninstall(const KSInstallToolOptions& options, const KSInstallToolServices& services, std::ostream& out, std::ostream& err)
{
    if (!options.prompt && !services.isRoot() && !services.isEscrowAgentViable()) {
        err << "ORB could not be uninstalled, permission denied\n";
        return 1;
    }
    if (options.silent && services.isSystemVersionSupported() && !services.installedVersion())
        return 0;
    auto error = services.perform(KSInstallerActionUninstall, {false, options.force, false, options.safe && !options.force});
    if (!error) {
        out << "ORB uninstalled\n";
        return 0;
    }
    std::string suggestion;
    if (error->domain == KSErrorDomain && error->code == KSErrorWarning && error->recoverySuggestion)
        suggestion = *error->recoverySuggestion;
    const bool endsWithStop = !error->description.empty() && error->description.back() == '.';
    const char* separator = endsWithStop && !suggestion.empty() ? " " : ". ";
    err << error->description << separator << suggestion << "\n";
    return 1;
}

} // namespace

KSInstallToolParse KSParseInstallToolArguments(const std::vector<std::string>& arguments, bool inEscrowAgent)
{
    if (arguments.empty()) {
        if (inEscrowAgent)
            return {};
        return {KSInstallToolInvocation {KSInstallToolCommand::Version, {}}, {}};
    }
    if (!inEscrowAgent && arguments.size() == 1 && arguments[0] == " ")
        return {KSInstallToolInvocation {KSInstallToolCommand::ToolMode, {}}, {}};
    auto command = commandFor(arguments[0], inEscrowAgent);
    if (!command)
        return {std::nullopt, inEscrowAgent ? std::string() : format("Unknown action: %s\n", arguments[0].c_str())};
    KSInstallToolInvocation invocation {*command, {}};
    const size_t count = std::min(arguments.size(), KSInstallToolMaxArguments);
    for (size_t index = 1; index < count; ++index) {
        auto row = std::find_if(kOptions.begin(), kOptions.end(),
            [&](const OptionRow& option) { return option.command == *command && option.argument == arguments[index]; });
        if (row == kOptions.end())
            return {std::nullopt, unknownOption(arguments[index])};
        invocation.options.*(row->flag) = true;
    }
    if (arguments.size() > KSInstallToolMaxArguments)
        return {std::nullopt, unknownOption(arguments[KSInstallToolMaxArguments])};
    return {invocation, {}};
}

const std::string& KSInstallToolHelpText()
{
    static const std::string text =
        "orbinstaller: <action>\n"
        "\n"
        "    help\n"
        "        Display this message.\n"
        "\n"
        "    install [-f|--force] [-p|--prompt] [-s|--silent]\n"
        "\n"
        "        Install (or update) the Open Relay Bus (ORB) plugin. The version to be installed must\n"
        "        be newer than what is currently installed. Installing requires root privileges.\n"
        "\n"
        "        -f, --force    Force a reinstall if the version to be installed is not newer than the\n"
        "                       version that is currently installed.\n"
        "\n"
        "        -p, --prompt   Prompt interactively for admin privileges if run without them.\n"
        "\n"
        "        -s, --silent   Do not generate an error if the version to be installed is not newer\n"
        "                       than the version that is currently installed.\n"
        "\n"
        "    uninstall [-p|--prompt] [--safe] [-s|--silent]\n"
        "\n"
        "        Uninstall the Open Relay Bus (ORB) plugin. Uninstalling requires root privileges.\n"
        "\n"
        "        -p, --prompt   Prompt interactively for admin privileges if run without them.\n"
        "\n"
        "        --safe         Generate an error and do not perform the uninstall if ORB is in use\n"
        "                       by other applications. This can be combined with the --silent option\n"
        "                       to prevent generating an error.\n"
        "\n"
        "        -s, --silent   Do not generate an error when an uninstall fails.\n"
        "\n"
        "    version\n"
        "        Display the installed and installable Open Relay Bus (ORB) plugin versions.\n"
        "\n";
    return text;
}

int KSRunInstallToolCommand(const KSInstallToolInvocation& invocation, const KSInstallToolServices& services, std::ostream& out,
    std::ostream& err)
{
    switch (invocation.command) {
    case KSInstallToolCommand::Help:
        out << KSInstallToolHelpText();
        return 0;
    case KSInstallToolCommand::Version:
        out << "Installed: " << services.installedVersion().value_or("<not installed>") << "\n"
            << "Installable: " << services.installableVersion().value_or("<not installable>") << "\n"
            << "Hot-swappable: " << (services.isInstallHotSwappable() ? "YES" : "NO") << "\n";
        return 0;
    case KSInstallToolCommand::Install:
        return install(invocation.options, services, out, err);
    case KSInstallToolCommand::Uninstall:
        return uninstall(invocation.options, services, out, err);
    default:
        return 1;
    }
}
