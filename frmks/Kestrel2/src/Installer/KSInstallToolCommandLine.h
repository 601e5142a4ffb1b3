// KSInstallToolCommandLine: the orbinstaller command line: its actions and options, help and version, and the install and uninstall commands.
#pragma once

#include "KSInstallerBase.h"
#include "KSInstallerError.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

enum class KSInstallToolCommand { Version, ToolMode, Help, Install, Uninstall, Execute, Probe };

struct KSInstallToolOptions {
    bool force = false;
    bool prompt = false;
    bool silent = false;
    bool safe = false;

    bool operator==(const KSInstallToolOptions&) const = default;
};

struct KSInstallToolInvocation {
    KSInstallToolCommand command = KSInstallToolCommand::Version;
    KSInstallToolOptions options;

    bool operator==(const KSInstallToolInvocation&) const = default;
};

// The command, or the line for standard error that refuses the arguments
// (empty inside the escrow agent, which refuses without a word). `arguments`
// are those after the program's name; at most kMaxArguments are looked at.
struct KSInstallToolParse {
    std::optional<KSInstallToolInvocation> invocation;
    std::string refusal;
};
KSInstallToolParse KSParseInstallToolArguments(const std::vector<std::string>& arguments, bool inEscrowAgent);
inline constexpr size_t KSInstallToolMaxArguments = 64;

// The text of `help`, line breaks included.
const std::string& KSInstallToolHelpText();

// What the command line asks of the installer; tests replace it.
struct KSInstallToolServices {
    std::function<bool()> isRoot;
    std::function<bool()> isEscrowAgentViable;
    std::function<bool()> isSystemVersionSupported;
    std::function<std::optional<std::string>()> installedVersion;
    std::function<std::optional<std::string>()> installableVersion;
    std::function<bool()> isInstallHotSwappable;
    // Applies the process-wide settings, then performs the action on a new engine.
    struct Settings {
        bool interactive = false;
        bool force = false;
        bool reinstallCanHotswap = false;
        bool safe = false;
    };
    std::function<std::optional<KSInstallerError>(KSInstallerAction, const Settings&)> perform;
};

// Runs help, version, install or uninstall: the exit status (0 or 1). An
// install or uninstall that did something says so on `out` in one line ("ORB
// installed (version 13.1.5)", "ORB updated …", "ORB reinstalled …", "ORB
// uninstalled"), with the version read back from the disk; one that had
// nothing to do (--silent) says nothing. Failures go to `err`.
int KSRunInstallToolCommand(const KSInstallToolInvocation& invocation, const KSInstallToolServices& services, std::ostream& out,
    std::ostream& err);
