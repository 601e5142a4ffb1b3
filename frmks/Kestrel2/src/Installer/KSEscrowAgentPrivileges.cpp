// KSEscrowAgentPrivileges: the agent's place, its folders, and giving up borrowed rights.
#include "KSEscrowAgentPrivileges.h"

#include "KSInstallLayout.h"
#include "platform/System/ProcessInfo.h"
#include "platform/System/SystemRoot.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives up the file owner's rights for good: real, effective and saved ids
// all become the caller's, so nothing the process does later can take them back.
bool becomeRealUser(std::ostream& err)
{
    const uid_t user = getuid();
    const gid_t group = getgid();
    if (setresgid(group, group, group) != 0 || setresuid(user, user, user) != 0) {
        err << "orbinstaller: cannot give up the rights of its file's owner: " << std::strerror(errno) << "\n";
        return false;
    }
    if (geteuid() != user || getegid() != group || (user != 0 && setuid(0) == 0)) {
        err << "orbinstaller: the rights of its file's owner could not be given up\n";
        return false;
    }
    return true;
}

} // namespace

std::optional<std::string> KSEscrowAgentRootOf(const std::string& executable)
{
    const std::string_view place = KSEscrowAgentLayoutPath;
    if (executable.size() < place.size() || !executable.ends_with(place))
        return std::nullopt;
    std::string root = executable.substr(0, executable.size() - place.size());
    if (root.empty())
        return std::string("/");
    if (root.front() != '/')
        return std::nullopt;
    return root;
}

std::optional<std::string> KSEscrowAgentUntrustedFolder(const std::string& executable, const std::string& top)
{
    const std::string below = top == "/" ? top : top + "/";
    if (!executable.starts_with(below) || executable.find("/..") != std::string::npos)
        return executable + " is not below " + top;
    // Each folder from the top down to the one that holds the executable.
    std::vector<std::string> folders {top};
    for (size_t slash = executable.find('/', below.size()); slash != std::string::npos; slash = executable.find('/', slash + 1))
        folders.push_back(executable.substr(0, slash));
    for (const std::string& folder : folders) {
        struct stat status;
        if (lstat(folder.c_str(), &status) != 0)
            return folder + ": " + std::strerror(errno);
        if (!S_ISDIR(status.st_mode))
            return folder + " is not a folder";
        if (status.st_uid != 0)
            return folder + " is not root's";
        if (status.st_mode & (S_IWGRP | S_IWOTH))
            return folder + " is writable by others than root";
    }
    return std::nullopt;
}

bool KSSettleStartingPrivileges(const std::vector<std::string>& arguments, std::ostream& err)
{
    if (geteuid() == getuid() && getegid() == getgid())
        return true;
    // The caller's umask would shape what root makes (0 makes folders anyone may write): a system's own, first.
    umask(022);
    const bool agentsJob = arguments.size() == 1 && (arguments.front() == "execute" || arguments.front() == "probe");
    const std::string executable = platform::system::ProcessInfo::currentExecutablePath();
    const std::optional<std::string> root = agentsJob ? KSEscrowAgentRootOf(executable) : std::nullopt;
    if (!root)
        return becomeRealUser(err);
    if (auto untrusted = KSEscrowAgentUntrustedFolder(executable)) {
        err << "orbinstaller: the escrow agent refuses to run from folders others can change: " << *untrusted << "\n";
        (void)becomeRealUser(err);
        return false;
    }
    // Nothing of the caller's steers the agent: not its paths, its root or its programs.
    clearenv();
    platform::system::SystemRoot::setCurrent(*root);
    return true;
}
