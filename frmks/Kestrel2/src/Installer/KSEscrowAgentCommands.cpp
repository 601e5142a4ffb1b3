// KSEscrowAgentCommands: the caller's validation, the root-owned copy of its tool, and the job written and bootstrapped for it.
#include "KSEscrowAgentCommands.h"

#include "HDXProcessInfo.h"
#include "KSCodeSigning.h"
#include "KSEscrowAgent.h"
#include "KSInstallLayout.h"
#include "KSInstallerExecutor.h"
#include "KSRootOwnedCopy.h"
#include "ZLDebug.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/AtomicFile.h"
#include "platform/System/CodeSigning.h"
#include "platform/System/Launcher.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <poll.h>
// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/stat.h>
#include <unistd.h>

using platform::foundation::format;
namespace fs = std::filesystem;

namespace {

constexpr mode_t kRequiredToolMode = S_IFREG | 0755;

// The parent as it was when the agent started, held by a descriptor of its
// own: once the parent ends, the descriptor says so, whatever process gets its pid next.
struct PinnedParent {
    pid_t pid = getppid();
    int descriptor = int(pidfd_open(pid, 0));

    ~PinnedParent()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    bool unchanged(pid_t candidate) const
    {
        if (candidate != pid || descriptor < 0 || getppid() != pid)
            return false;
        struct pollfd ended {descriptor, POLLIN, 0};
        return poll(&ended, 1, 0) == 0;
    }
};

void refuse(const std::string& line)
{
    ZLLogf(ZLLogLevelInfo, "%@", line);
}

} // namespace

KSEscrowAgentServices KSEscrowAgentServices::system()
{
    auto parent = std::make_shared<PinnedParent>();
    KSEscrowAgentServices services;
    services.caller = [parent] { return parent->pid; };
    services.callerUnchanged = [parent](pid_t pid) { return parent->unchanged(pid); };
    services.processPath = HDXProcessInfo::_processPathFromPID;
    services.processBundleID = HDXProcessInfo::_processBundleIDFromPID;
    services.processIsMakersApplication = [](pid_t pid) { return KSProcessSatisfiesRequirement(pid, KSApplicationRequirement()); };
    services.inAgentContext = isKSEscrowAgentContext;
    services.realUser = [] { return getuid(); };
    services.becomeRoot = [] { (void)setuid(0); };
    services.launchctl = [](const std::vector<std::string>& arguments) { return platform::system::Launcher::system().launchctl(arguments); };
    return services;
}

std::optional<std::string> KSEscrowValidatedInstallerPath(const KSEscrowAgentServices& services)
{
    const pid_t caller = services.caller();
    const std::string path = services.processPath(caller);
    if (path.empty()) {
        refuse(format("_validatedInstallerPath: processPathFromPID[%d], %@\n", caller, path));
        return std::nullopt;
    }
    std::string tool;
    const std::string bundleID = services.processBundleID(caller);
    if (bundleID.empty()) {
        if (!fs::path(path).filename().string().starts_with("orbinstaller")) {
            refuse(format("_validatedInstallerPath: [path hasPrefix], %@\n", path));
            return std::nullopt;
        }
        tool = path;
    } else {
        if (!bundleID.starts_with("com.velmora.")) {
            refuse(format("_validatedInstallerPath: [bundleID hasPrefix], %@\n", bundleID));
            return std::nullopt;
        }
        if (!services.processIsMakersApplication(caller)) {
            refuse(format("_validatedInstallerPath: !KSProcessSatisfiesRequirement, %d\n", caller));
            return std::nullopt;
        }
        const fs::path directory = fs::path(path).parent_path();
        if (!directory.string().ends_with("Contents/MacOS")) {
            refuse(format("_validatedInstallerPath: [path hasSuffix], %@\n", directory.string()));
            return std::nullopt;
        }
        tool = (directory.parent_path() / "Resources" / "orbinstaller").string();
    }
    struct stat status;
    if (stat(tool.c_str(), &status) != 0) {
        refuse(format("_validatedInstallerPath: stat, %s\n", std::strerror(errno)));
        return std::nullopt;
    }
    if ((status.st_mode & kRequiredToolMode) != kRequiredToolMode) {
        refuse(format("_validatedInstallerPath: st_mode, %u\n", unsigned(status.st_mode)));
        return std::nullopt;
    }
    if (!KSPathSatisfiesRequirement(tool, KSInstallToolRequirement())) {
        refuse(format("_validatedInstallerPath: !KSPathSatisfiesRequirement, %@\n", tool));
        return std::nullopt;
    }
    // Everything above was asked of one pid; it must still be the caller's.
    if (!services.callerUnchanged(caller)) {
        refuse(format("_validatedInstallerPath: caller changed, %d\n", caller));
        return std::nullopt;
    }
    return tool;
}

std::optional<std::string> KSEscrowCopyInstallerTool(const std::string& toolPath)
{
    const std::string copy = KSEscrowAgentToolPath();
    const std::string signature = platform::system::CodeSigning::signaturePath(copy);
    for (const auto& stale : {copy, signature}) {
        if (unlink(stale.c_str()) != 0 && errno != ENOENT) {
            ZLLogf(ZLLogLevelError, "Escrow copy failed: %@, %s\n", stale, std::strerror(errno));
            return std::nullopt;
        }
    }
    int error = KSCopyFileAsRoot(toolPath, copy, 0755);
    if (!error)
        error = KSCopyFileAsRoot(platform::system::CodeSigning::signaturePath(toolPath), signature, 0644);
    // The copy is what runs, so the copy is what must be the maker's tool.
    if (!error && !KSPathSatisfiesRequirement(copy, KSInstallToolRequirement()))
        error = EPERM;
    if (error) {
        ZLLogf(ZLLogLevelError, "Escrow copy failed: %@, %s\n", toolPath, std::strerror(error));
        (void)unlink(copy.c_str());
        (void)unlink(signature.c_str());
        return std::nullopt;
    }
    return copy;
}

int KSEscrowAgentRunProbe(const KSEscrowAgentServices& services, std::ostream& out, std::ostream& err)
{
    if (!KSEscrowValidatedInstallerPath(services)) {
        err << "executablePath == nil\n";
        return 1;
    }
    if (!services.inAgentContext()) {
        err << "!isKSEscrowAgentContext()\n";
        return 1;
    }
    out << "OK\n";
    return 0;
}

int KSEscrowAgentRunExecute(const KSEscrowAgentServices& services, std::ostream& out)
{
    auto tool = KSEscrowValidatedInstallerPath(services);
    if (!tool || !services.inAgentContext())
        return 1;
    if (services.realUser() != 0) {
        services.becomeRoot();
        if (services.realUser() != 0)
            return 1;
    }
    const std::string plist = KSEscrowAgentLaunchdPListPath();
    (void)services.launchctl({"bootout", "system", plist});
    (void)unlink(plist.c_str());
    auto copy = KSEscrowCopyInstallerTool(*tool);
    if (!copy)
        return 1;
    auto bytes = platform::foundation::PropertyList::write(KSInstallToolJob(*copy).propertyList(), platform::foundation::PropertyListFormat::XML);
    auto written = bytes ? platform::system::writeFileAtomically(plist, bytes->bytes(), 0644) : platform::Result<void>(bytes.error());
    if (!written) {
        ZLLogf(ZLLogLevelError, "launchd plist installation failed: %@\n", written.error().message);
        return 1;
    }
    auto lines = services.launchctl({"bootstrap", "system", plist});
    if (!lines.empty()) {
        for (const auto& line : lines)
            ZLLogf(ZLLogLevelError, "%@\n", line);
        return 1;
    }
    out << "OK\n";
    return 0;
}
