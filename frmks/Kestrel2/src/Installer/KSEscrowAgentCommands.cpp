// KSEscrowAgentCommands: the caller's validation, the root-owned copy of its tool, and the job written and bootstrapped for it.
#include "KSEscrowAgentCommands.h"

#include "HDXProcessInfo.h"
#include "KSCodeSigning.h"
#include "KSEscrowAgent.h"
#include "KSEscrowAgentPrivileges.h"
#include "KSInstallLayout.h"
#include "KSInstallerExecutor.h"
#include "ZLDebug.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/AtomicFile.h"
#include "platform/System/CodeSigning.h"
#include "platform/System/Launcher.h"
#include "platform/System/SystemRoot.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <stdio.h>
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

// Larger than any install tool; a caller's file beyond it is refused rather than read into memory.
constexpr off_t kMaxCallerFileSize = off_t(1) << 30;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads what `fd` holds from offset 0 to its end, at most `limit` bytes; false with errno set.
bool readWhole(int fd, std::string& bytes, off_t limit)
{
    bytes.clear();
    char buffer[65536];
    for (off_t offset = 0;;) {
        ssize_t count = pread(fd, buffer, sizeof buffer, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        offset += count;
        if (offset > limit) {
            errno = EFBIG;
            return false;
        }
        bytes.append(buffer, size_t(count));
    }
}

bool writeWhole(int fd, std::string_view bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += size_t(written);
    }
    return true;
}

// The caller's file at `path`, opened once and never through a link at its
// name (a FIFO or a device does not hold the open either), when it is a
// regular file with every bit of `requiredMode`. A refusal says why in `why`
// ("stat" with the error text, or "st_mode" with the mode).
std::optional<std::string> readCallerFile(const std::string& path, mode_t requiredMode, std::string& why, struct stat* opened = nullptr)
{
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat ownStatus;
    struct stat& status = opened ? *opened : ownStatus;
    if (fd.get() < 0 || fstat(fd.get(), &status) != 0) {
        why = format("stat, %s\n", std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode) || (status.st_mode & requiredMode) != requiredMode) {
        why = format("st_mode, %u\n", unsigned(status.st_mode));
        return std::nullopt;
    }
    std::string bytes;
    if (!readWhole(fd.get(), bytes, kMaxCallerFileSize)) {
        why = format("stat, %s\n", std::strerror(errno));
        return std::nullopt;
    }
    return bytes;
}

// Gives up every group and then the user for root's, in the order that lets each step still be made.
void becomeRootForGood()
{
    if (setgroups(0, nullptr) != 0 || setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0)
        ZLLogf(ZLLogLevelError, "Escrow agent cannot become root: %s\n", std::strerror(errno));
}

// A file of the copy, written under a temporary name beside its place.
struct PendingFile {
    std::string place;
    std::string temporary;
    mode_t mode = 0;
    int fd = -1;

    ~PendingFile()
    {
        if (fd >= 0)
            close(fd);
        if (!temporary.empty())
            (void)unlink(temporary.c_str());
    }
};

// Made anew (mkostemp: O_EXCL, mode 0600 whatever the umask), so nobody but
// root can open it while it is written and checked.
int startPendingFile(PendingFile& file, std::string_view bytes)
{
    const std::filesystem::path place(file.place);
    std::string pattern = (place.parent_path() / ("." + place.filename().string() + ".XXXXXX")).string();
    file.fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (file.fd < 0)
        return errno;
    file.temporary = pattern;
    if (!writeWhole(file.fd, bytes) || fsync(file.fd) != 0)
        return errno;
    return 0;
}

} // namespace

KSEscrowAgentServices KSEscrowAgentServices::system()
{
    auto parent = std::make_shared<PinnedParent>();
    KSEscrowAgentServices services;
    services.caller = [parent] { return parent->pid; };
    services.callerUnchanged = [parent](pid_t pid) { return parent->unchanged(pid); };
    services.processPath = HDXProcessInfo::_processPathFromPID;
    services.runningProgram = [](pid_t pid) -> std::optional<struct stat> {
        Descriptor fd(open(("/proc/" + std::to_string(pid) + "/exe").c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status;
        if (fd.get() < 0 || fstat(fd.get(), &status) != 0)
            return std::nullopt;
        return status;
    };
    services.processBundleID = HDXProcessInfo::_processBundleIDFromPID;
    services.processIsMakersApplication = [](pid_t pid) { return KSProcessSatisfiesRequirement(pid, KSApplicationRequirement()); };
    services.inAgentContext = isKSEscrowAgentContext;
    services.realUser = [] { return getuid(); };
    services.asCaller = [](const std::function<void()>& body) {
        const uid_t user = getuid();
        const gid_t group = getgid();
        const uid_t agent = geteuid();
        const gid_t agentsGroup = getegid();
        if (agent == user && agentsGroup == group) {
            body();
            return true;
        }
        // The saved ids keep the agent's rights to come back to.
        if (setegid(group) != 0)
            return false;
        if (seteuid(user) != 0) {
            (void)setegid(agentsGroup);
            return false;
        }
        body();
        // Failing to come back leaves the process with less, never more: becoming root then fails.
        if (seteuid(agent) != 0 || setegid(agentsGroup) != 0)
            ZLLogf(ZLLogLevelError, "Escrow agent cannot take its rights back: %s\n", std::strerror(errno));
        return true;
    };
    services.becomeRoot = becomeRootForGood;
    services.launchctl = [](const std::vector<std::string>& arguments) { return platform::system::Launcher::system().launchctl(arguments); };
    return services;
}

std::optional<KSEscrowCallerTool> KSEscrowReadCallerTool(const KSEscrowAgentServices& services)
{
    const pid_t caller = services.caller();
    const std::string path = services.processPath(caller);
    if (path.empty()) {
        refuse(format("_validatedInstallerPath: processPathFromPID[%d], %@\n", caller, path));
        return std::nullopt;
    }
    // What runs is judged, not the text of its path: a program deleted since
    // it started leaves " (deleted)" on that text, which is a name anyone may
    // give a signed file.
    const std::optional<struct stat> running = services.runningProgram(caller);
    struct stat atPath {};
    std::string why;
    if (!running || running->st_nlink == 0 || path.ends_with(" (deleted)")) {
        refuse(format("_validatedInstallerPath: caller deleted or unreadable, %@\n", path));
        return std::nullopt;
    }
    const auto atPathIsRunning = [&] { return atPath.st_dev == running->st_dev && atPath.st_ino == running->st_ino; };
    KSEscrowCallerTool tool;
    const std::string bundleID = services.processBundleID(caller);
    if (bundleID.empty()) {
        if (!fs::path(path).filename().string().starts_with("orbinstaller")) {
            refuse(format("_validatedInstallerPath: [path hasPrefix], %@\n", path));
            return std::nullopt;
        }
        if (auto untrusted = KSEscrowAgentUntrustedFolder(path, platform::system::SystemRoot::current())) {
            refuse(format("_validatedInstallerPath: not the installed tool, %@\n", *untrusted));
            return std::nullopt;
        }
        tool.path = path;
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
        tool.path = (directory.parent_path() / "Resources" / "orbinstaller").string();
        Descriptor application(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (application.get() < 0 || fstat(application.get(), &atPath) != 0 || !atPathIsRunning()) {
            refuse(format("_validatedInstallerPath: caller is not the file at its path, %@\n", path));
            return std::nullopt;
        }
    }
    auto bytes = readCallerFile(tool.path, kRequiredToolMode, why, bundleID.empty() ? &atPath : nullptr);
    if (!bytes) {
        refuse("_validatedInstallerPath: " + why);
        return std::nullopt;
    }
    if (bundleID.empty() && !atPathIsRunning()) {
        refuse(format("_validatedInstallerPath: caller is not the file at its path, %@\n", path));
        return std::nullopt;
    }
    tool.tool = std::move(*bytes);
    // The signature is the caller's too: read the same way, and only once.
    auto signature = readCallerFile(platform::system::CodeSigning::signaturePath(tool.path), S_IFREG, why);
    if (signature)
        tool.signature = std::move(*signature);
    if (!signature || !KSContentsSatisfyRequirement(tool.tool, tool.signature, tool.path, KSInstallToolRequirement())) {
        refuse(format("_validatedInstallerPath: !KSPathSatisfiesRequirement, %@\n", tool.path));
        return std::nullopt;
    }
    // Everything above was asked of one pid; it must still be the caller's.
    if (!services.callerUnchanged(caller)) {
        refuse(format("_validatedInstallerPath: caller changed, %d\n", caller));
        return std::nullopt;
    }
    return tool;
}

namespace {

std::optional<KSEscrowCallerTool> readCallerToolWithItsRights(const KSEscrowAgentServices& services)
{
    std::optional<KSEscrowCallerTool> tool;
    if (!services.asCaller([&] { tool = KSEscrowReadCallerTool(services); })) {
        refuse(format("_validatedInstallerPath: cannot take the caller's rights, %s\n", std::strerror(errno)));
        return std::nullopt;
    }
    return tool;
}

void pauseAt(const KSEscrowAgentServices& services, KSEscrowAgentStep step)
{
    if (services.pause)
        services.pause(step);
}

} // namespace

std::optional<std::string> KSEscrowCopyInstallerTool(const KSEscrowCallerTool& tool, const KSEscrowAgentServices& services)
{
    const std::string copy = KSEscrowAgentToolPath();
    const std::string signature = platform::system::CodeSigning::signaturePath(copy);
    for (const auto& stale : {copy, signature}) {
        if (unlink(stale.c_str()) != 0 && errno != ENOENT) {
            ZLLogf(ZLLogLevelError, "Escrow copy failed: %@, %s\n", stale, std::strerror(errno));
            return std::nullopt;
        }
    }
    std::array<PendingFile, 2> files;
    files[0].place = copy;
    files[0].mode = 0755;
    files[1].place = signature;
    files[1].mode = 0644;
    int error = startPendingFile(files[0], tool.tool);
    if (!error)
        error = startPendingFile(files[1], tool.signature);
    if (!error)
        pauseAt(services, KSEscrowAgentStep::CopyWritten);
    // What was written is what must be the maker's tool: read it back through the same descriptors.
    std::string written[2];
    for (size_t index = 0; !error && index < files.size(); ++index) {
        if (!readWhole(files[index].fd, written[index], kMaxCallerFileSize))
            error = errno;
    }
    if (!error && !KSContentsSatisfyRequirement(written[0], written[1], copy, KSInstallToolRequirement()))
        error = EPERM;
    for (auto& file : files) {
        if (!error && (fchown(file.fd, 0, 0) != 0 || fchmod(file.fd, file.mode) != 0))
            error = errno;
    }
    // The signature goes first: a tool in place is a tool whose signature is too.
    for (auto it = files.rbegin(); !error && it != files.rend(); ++it) {
        if (renameat2(AT_FDCWD, it->temporary.c_str(), AT_FDCWD, it->place.c_str(), RENAME_NOREPLACE) != 0)
            error = errno;
        else
            it->temporary.clear();
    }
    if (error) {
        ZLLogf(ZLLogLevelError, "Escrow copy failed: %@, %s\n", tool.path, std::strerror(error));
        (void)unlink(copy.c_str());
        (void)unlink(signature.c_str());
        return std::nullopt;
    }
    return copy;
}

int KSEscrowAgentRunProbe(const KSEscrowAgentServices& services, std::ostream& out, std::ostream& err)
{
    if (!readCallerToolWithItsRights(services)) {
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
    auto tool = readCallerToolWithItsRights(services);
    if (!tool || !services.inAgentContext())
        return 1;
    pauseAt(services, KSEscrowAgentStep::Checked);
    // Even a root caller may have come with other groups; what the agent writes is root's alone.
    services.becomeRoot();
    if (services.realUser() != 0)
        return 1;
    const std::string plist = KSEscrowAgentLaunchdPListPath();
    (void)services.launchctl({"bootout", "system", plist});
    (void)unlink(plist.c_str());
    auto copy = KSEscrowCopyInstallerTool(*tool, services);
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
