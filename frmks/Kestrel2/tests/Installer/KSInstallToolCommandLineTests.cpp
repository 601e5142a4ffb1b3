// orbinstaller's command line: the argument table, the help text byte for byte, version, and the install and uninstall commands' exit codes.
#include "KSInstallToolCommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Command = KSInstallToolCommand;

TEST(InstallToolArguments, Table)
{
    const struct {
        std::vector<std::string> arguments;
        bool inEscrowAgent;
        std::optional<KSInstallToolInvocation> invocation;
        std::string refusal;
    } cases[] = {
        {{}, false, KSInstallToolInvocation {Command::Version, {}}, ""},
        {{" "}, false, KSInstallToolInvocation {Command::ToolMode, {}}, ""},
        {{" ", " "}, false, std::nullopt, "Unknown action:  \n"},
        {{"  "}, false, std::nullopt, "Unknown action:   \n"},
        {{"help"}, false, KSInstallToolInvocation {Command::Help, {}}, ""},
        {{"-h"}, false, KSInstallToolInvocation {Command::Help, {}}, ""},
        {{"--help"}, false, KSInstallToolInvocation {Command::Help, {}}, ""},
        {{"help", "-f"}, false, std::nullopt, "Unknown option: -f\n"},
        {{"version"}, false, KSInstallToolInvocation {Command::Version, {}}, ""},
        {{"version", "x", "y"}, false, std::nullopt, "Unknown option: x\n"},
        {{"install", "-f", "--prompt", "-s"}, false, KSInstallToolInvocation {Command::Install, {true, true, true, false}}, ""},
        {{"install", "--safe"}, false, std::nullopt, "Unknown option: --safe\n"},
        {{"install", "-fs"}, false, std::nullopt, "Unknown option: -fs\n"},
        {{"uninstall", "--force", "-p", "--safe", "--silent"}, false, KSInstallToolInvocation {Command::Uninstall, {true, true, true, true}}, ""},
        {{"uninstall", "--safe"}, false, KSInstallToolInvocation {Command::Uninstall, {false, false, false, true}}, ""},
        {{"uninstall", "-S"}, false, std::nullopt, "Unknown option: -S\n"},
        {{"Install"}, false, std::nullopt, "Unknown action: Install\n"},
        {{"execute"}, false, std::nullopt, "Unknown action: execute\n"},
        {{"execute"}, true, KSInstallToolInvocation {Command::Execute, {}}, ""},
        {{"probe"}, true, KSInstallToolInvocation {Command::Probe, {}}, ""},
        {{"probe", "now"}, true, std::nullopt, "Unknown option: now\n"},
        {{}, true, std::nullopt, ""},
        {{"install"}, true, std::nullopt, ""},
        {{" "}, true, std::nullopt, ""},
    };
    for (const auto& row : cases) {
        std::string joined;
        for (const auto& argument : row.arguments)
            joined += "[" + argument + "]";
        SCOPED_TRACE(joined + (row.inEscrowAgent ? " in the agent" : ""));
        auto parse = KSParseInstallToolArguments(row.arguments, row.inEscrowAgent);
        EXPECT_EQ(parse.invocation, row.invocation);
        EXPECT_EQ(parse.refusal, row.refusal);
    }
}

TEST(InstallToolArguments, ALongListIsRefusedAtItsBound)
{
    std::vector<std::string> arguments(KSInstallToolMaxArguments + 10, "-f");
    arguments[0] = "install";
    arguments[KSInstallToolMaxArguments] = "--surplus";
    EXPECT_EQ(KSParseInstallToolArguments(arguments, false).refusal, "Unknown option: --surplus\n");
}

TEST(InstallToolHelp, ThirtyThreeLinesAsWritten)
{
    const std::string& text = KSInstallToolHelpText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 33);
    EXPECT_EQ(text.substr(0, 24), "orbinstaller: <action>\n\n");
    EXPECT_NE(text.find("\n    uninstall [-p|--prompt] [--safe] [-s|--silent]\n\n"), std::string::npos) << "--force is not shown";
    EXPECT_NE(text.find("\n        --safe         Generate an error and do not perform the uninstall if ORB is in use\n"
                        "                       by other applications. This can be combined with the --silent option\n"
                        "                       to prevent generating an error.\n"),
        std::string::npos);
    EXPECT_TRUE(text.ends_with("\n    version\n        Display the installed and installable Open Relay Bus (ORB) plugin versions.\n\n"));
}

class InstallToolCommand : public ::testing::Test {
protected:
    KSInstallToolServices services()
    {
        KSInstallToolServices services;
        services.isRoot = [this] { return root; };
        services.isEscrowAgentViable = [this] { return agentViable; };
        services.isSystemVersionSupported = [this] { return supported; };
        services.installedVersion = [this] { return installed; };
        services.installableVersion = [this] { return installable; };
        services.isInstallHotSwappable = [] { return true; };
        services.perform = [this](KSInstallerAction action, const KSInstallToolServices::Settings& settings) {
            performed.push_back(action);
            lastSettings = settings;
            // What a performed action leaves on the disk, for the line that reports it.
            if (!outcome)
                installed = action == KSInstallerActionUninstall ? std::nullopt : installable ? installable : installed;
            return outcome;
        };
        return services;
    }

    int run(std::vector<std::string> arguments)
    {
        out.str("");
        err.str("");
        auto parse = KSParseInstallToolArguments(arguments, false);
        if (!parse.invocation) {
            err << parse.refusal;
            return 1;
        }
        return KSRunInstallToolCommand(*parse.invocation, services(), out, err);
    }

    bool root = true;
    bool agentViable = false;
    bool supported = true;
    std::optional<std::string> installed = "1.2.0";
    std::optional<std::string> installable;
    std::optional<KSInstallerError> outcome;
    std::vector<KSInstallerAction> performed;
    KSInstallToolServices::Settings lastSettings;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(InstallToolCommand, HelpAndVersionWriteToStandardOutput)
{
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.str(), KSInstallToolHelpText());
    installable = "1.3.0";
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(out.str(), "Installed: 1.2.0\nInstallable: 1.3.0\nHot-swappable: YES\n");
    installed = installable = std::nullopt;
    EXPECT_EQ(run({"version"}), 0);
    EXPECT_EQ(out.str(), "Installed: <not installed>\nInstallable: <not installable>\nHot-swappable: YES\n");
    EXPECT_EQ(run({"version", "now"}), 1);
    EXPECT_EQ(err.str(), "Unknown option: now\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(InstallToolCommand, InstallChoosesItsActionAndSettings)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> installed;
        std::optional<std::string> installable;
        std::vector<KSInstallerAction> performed;
        bool force;
        std::string said;   // On standard output.
    } cases[] = {
        {"nothing installed", {"install"}, std::nullopt, "1.3.0", {KSInstallerActionInstall}, false, "ORB installed (version 1.3.0)\n"},
        {"something installed", {"install"}, "1.2.0", "1.3.0", {KSInstallerActionUpdate}, false, "ORB updated (version 1.3.0)\n"},
        {"silent, nothing newer", {"install", "-s"}, "1.3.0", std::nullopt, {}, false, ""},
        {"silent, something newer", {"install", "-s"}, "1.2.0", "1.3.0", {KSInstallerActionUpdate}, false, "ORB updated (version 1.3.0)\n"},
        {"forced", {"install", "-f"}, "1.3.0", std::nullopt, {KSInstallerActionReinstall}, true, "ORB reinstalled (version 1.3.0)\n"},
        {"forced and silent", {"install", "-f", "-s"}, "1.3.0", std::nullopt, {KSInstallerActionReinstall}, true,
            "ORB reinstalled (version 1.3.0)\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        installed = row.installed;
        installable = row.installable;
        performed.clear();
        EXPECT_EQ(run(row.arguments), 0);
        EXPECT_EQ(performed, row.performed);
        EXPECT_EQ(out.str(), row.said);
        EXPECT_EQ(err.str(), "");
        if (!performed.empty()) {
            EXPECT_FALSE(lastSettings.interactive);
            EXPECT_EQ(lastSettings.force, row.force);
            EXPECT_EQ(lastSettings.reinstallCanHotswap, row.force);
            EXPECT_FALSE(lastSettings.safe);
        }
    }
}

TEST_F(InstallToolCommand, WithoutRootOrAViableAgentNothingIsPerformedUnlessPrompting)
{
    root = false;
    EXPECT_EQ(run({"install"}), 1);
    EXPECT_EQ(err.str(), "ORB could not be installed, permission denied\n");
    EXPECT_EQ(run({"uninstall", "-s"}), 1);
    EXPECT_EQ(err.str(), "ORB could not be uninstalled, permission denied\n");
    EXPECT_TRUE(performed.empty());
    EXPECT_EQ(run({"uninstall", "-p"}), 0);
    agentViable = true;
    EXPECT_EQ(run({"install", "-f"}), 0);
    EXPECT_EQ(performed, (std::vector<KSInstallerAction> {KSInstallerActionUninstall, KSInstallerActionReinstall}));
}

TEST_F(InstallToolCommand, FailuresGoToStandardErrorWithStatusOne)
{
    outcome = KSInstallerError::failed("ORB could not be updated, it must be newer than what is currently installed");
    installable = std::nullopt;
    EXPECT_EQ(run({"install"}), 1);
    EXPECT_EQ(err.str(), "ORB could not be updated, it must be newer than what is currently installed\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(InstallToolCommand, UninstallJoinsOnlyAWarningsSuggestion)
{
    KSInstallerError warning {KSErrorDomain, KSErrorWarning, "Uninstalling will affect other software",
        "The Open Relay Bus (ORB) plugin is also used by Mixer.", true, "Mixer"};
    KSInstallerError stopped = warning;
    stopped.description += ".";
    KSInstallerError blocked {KSErrorDomain, KSErrorBlocked, "ORB could not be uninstalled", "Please quit Mixer.", true, "Mixer"};
    KSInstallerError emptySuggestion = warning;
    emptySuggestion.recoverySuggestion = "";
    const struct {
        const char* name;
        KSInstallerError error;
        std::string line;
    } cases[] = {
        {"warning", warning, "Uninstalling will affect other software. The Open Relay Bus (ORB) plugin is also used by Mixer.\n"},
        {"warning ending in a stop", stopped, "Uninstalling will affect other software. The Open Relay Bus (ORB) plugin is also used by Mixer.\n"},
        {"blocker: no suggestion", blocked, "ORB could not be uninstalled. \n"},
        {"empty suggestion", emptySuggestion, "Uninstalling will affect other software. \n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        outcome = row.error;
        EXPECT_EQ(run({"uninstall", "--safe"}), 1);
        EXPECT_EQ(err.str(), row.line);
        EXPECT_TRUE(lastSettings.safe);
    }
    outcome = std::nullopt;
    EXPECT_EQ(run({"uninstall", "--safe", "-f"}), 0);
    EXPECT_EQ(out.str(), "ORB uninstalled\n");
    EXPECT_FALSE(lastSettings.safe) << "force drops safe";
    EXPECT_TRUE(lastSettings.force);
}

TEST_F(InstallToolCommand, SilentUninstallOfNothingSucceedsQuietly)
{
    installed = std::nullopt;
    EXPECT_EQ(run({"uninstall", "-s"}), 0);
    EXPECT_TRUE(performed.empty());
    supported = false;
    EXPECT_EQ(run({"uninstall", "-s"}), 0);
    EXPECT_EQ(performed, (std::vector<KSInstallerAction> {KSInstallerActionUninstall}));
}

} // namespace
