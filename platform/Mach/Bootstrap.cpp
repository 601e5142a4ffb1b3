// Bootstrap: names as socket files in a private directory, served through the RemoteLink.
#include "platform/Mach/Bootstrap.h"

#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/RemoteLink.h"
#include "platform/Mach/RemoteSocket.h"
#include "platform/Mach/RemoteWire.h"
#include "platform/Mach/detail/PortSpace.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace platform::mach {

namespace {

constexpr int kHelloWaitMilliseconds = 5000;

// Whether finding the directory may make it. Only serving a name does: a
// look-up or a withdrawal in a directory that is gone has nothing to find
// there, and making it again would leave it behind whoever removed it (a
// server ending after its test removed the directory, say).
enum class Making { allowed, refused };

// Names are files of the directory, and the directory keeps out other users.
Result<std::string> safeDirectory(const std::string& path, Making making)
{
    auto refused = [&](const std::string& why) {
        return Error {"Bootstrap", BOOTSTRAP_NOT_PRIVILEGED, "the bootstrap directory " + path + " is not safe: " + why};
    };
    if (making == Making::allowed && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return refused(std::string("it cannot be made: ") + std::strerror(errno));
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        // Not there and not to be made: it holds nothing, so nothing found in it can be another user's.
        if (making == Making::refused && errno == ENOENT)
            return path;
        return refused(std::string("it cannot be examined: ") + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode))
        return refused(S_ISLNK(status.st_mode) ? "it is a symbolic link, not a directory" : "it is not a directory");
    if (status.st_uid != geteuid())
        return refused("it belongs to user " + std::to_string(status.st_uid) + ", not to user " + std::to_string(geteuid()));
    if ((status.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        return refused(std::string("other users have access (mode ") + mode + "; it must be 0700)");
    }
    return path;
}

// A directory of this user's that nobody else may enter, such as the
// session's runtime directory the login makes.
bool isPrivateDirectory(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid()
        && (status.st_mode & 077) == 0;
}

bool validName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

Result<std::string> findBootstrapDirectory(Making making);

// A program that cannot use its bootstrap directory says why once, in the
// words the daemon uses, however it meets it first (a look-up, a
// notification, the job table); each other reason is said once too.
void reportUnusable(const Error& error)
{
    static std::mutex lock;
    static std::set<std::string> said;   // Guarded by lock.
    std::lock_guard guard(lock);
    if (!said.insert(error.message).second)
        return;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.message.c_str());
}

// Whether a failure to find the directory is said here: not for a check-in,
// whose caller is told the status and says it in its own words
// (checkedBootstrapDirectory()), as the daemon does.
enum class Reporting { here, byCaller };

Result<std::string> usableBootstrapDirectory(Making making, Reporting reporting)
{
    auto found = findBootstrapDirectory(making);
    if (!found && reporting == Reporting::here)
        reportUnusable(found.error());
    return found;
}

// The socket address of `name`, or false when the name is not valid or too long.
bool addressOf(std::string_view name, sockaddr_un& address, std::string& path, Making making = Making::allowed,
    Reporting reporting = Reporting::here)
{
    if (!validName(name))
        return false;
    std::string directory = usableBootstrapDirectory(making, reporting).valueOr(std::string {});
    if (directory.empty())
        return false;
    path = directory + "/" + std::string(name);
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsThisUser(int fd)
{
    ucred peer {};
    socklen_t length = sizeof(peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

RemoteFd connectTo(const sockaddr_un& address)
{
    RemoteFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd)
        return fd;
    int result;
    do {
        result = connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        fd.reset();
    return fd;
}

std::atomic<std::string (*)()> s_systemRoot {nullptr};

// Root's own place below the system root, for a root process that has no
// runtime directory: never one under /tmp, which any user could make first
// and so hold root's names and job table.
Result<std::string> rootsDirectory(Making making)
{
    std::string (*systemRoot)() = s_systemRoot.load();
    if (!systemRoot)
        return Error {"Bootstrap", BOOTSTRAP_NOT_PRIVILEGED,
            "root has no bootstrap directory: without XDG_RUNTIME_DIR or /run/user/0 it lies below the system root, "
            "which this program does not name; set TONARA_BOOTSTRAP_DIR (or XDG_RUNTIME_DIR) to a directory of root's own"};
    std::string root = systemRoot();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const std::string runs = (root == "/" ? std::string() : root) + "/var/run";
    const std::string place = runs + "/tonara-bootstrap";
    if (making == Making::allowed) {
        // The folders above it, as a system has them, when the root (root's own tree) lacks them.
        std::error_code ignored;
        std::filesystem::create_directories(runs, ignored);
    }
    auto checked = safeDirectory(place, making);
    if (checked)
        return checked;
    std::string owner;
    struct stat status;
    if (lstat(place.c_str(), &status) == 0 && status.st_uid != geteuid())
        owner = " (made by user " + std::to_string(status.st_uid) + ")";
    return Error {"Bootstrap", BOOTSTRAP_NOT_PRIVILEGED,
        checked.error().message + owner + ". Without XDG_RUNTIME_DIR or /run/user/0 root's bootstrap directory is " + place
            + ": remove it as root (rm -r " + place + "), or set TONARA_BOOTSTRAP_DIR (or XDG_RUNTIME_DIR) to a directory of root's own"};
}

Result<std::string> findBootstrapDirectory(Making making)
{
    if (const char* configured = getenv("TONARA_BOOTSTRAP_DIR")) {
        // Set but empty is most often a script's unset variable: the run meant
        // a directory of its own, and falling back to the user's would join it
        // to whatever serves there.
        if (!*configured)
            return Error {"Bootstrap", BOOTSTRAP_NOT_PRIVILEGED,
                "TONARA_BOOTSTRAP_DIR is set but empty: name a directory, or unset it for the default"};
        // A relative one would name another directory for each working directory the process is in.
        if (*configured != '/')
            return Error {"Bootstrap", BOOTSTRAP_NOT_PRIVILEGED,
                std::string("TONARA_BOOTSTRAP_DIR is not an absolute path (") + configured + "): name a directory from \"/\", or unset it for the default"};
        return safeDirectory(configured, making);
    }
    // A runtime directory is made by the login for this user alone; a
    // relative one is not one (and would depend on where the process runs).
    if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return safeDirectory(std::string(runtime) + "/tonara-bootstrap", making);
    const std::string uid = std::to_string(geteuid());
    if (const std::string session = "/run/user/" + uid; isPrivateDirectory(session))
        return safeDirectory(session + "/tonara-bootstrap", making);
    if (geteuid() == 0)
        return rootsDirectory(making);
    const std::string fallback = "/tmp/tonara-bootstrap-" + uid;
    auto checked = safeDirectory(fallback, making);
    if (checked)
        return checked;
    // Anyone can make a name under /tmp first: say whose it is and how to get past it.
    std::string owner;
    struct stat status;
    if (lstat(fallback.c_str(), &status) == 0 && status.st_uid != geteuid())
        owner = " (made by user " + std::to_string(status.st_uid) + ")";
    return Error {"Bootstrap", BOOTSTRAP_NOT_PRIVILEGED,
        checked.error().message + owner + ". Without XDG_RUNTIME_DIR or /run/user/" + uid
            + " the bootstrap directory falls back to " + fallback + ": have its owner or root remove it (rm -r "
            + fallback + "), or set TONARA_BOOTSTRAP_DIR (or XDG_RUNTIME_DIR) to a directory of your own"};
}

} // namespace

Result<std::string> checkedBootstrapDirectory()
{
    return findBootstrapDirectory(Making::allowed);
}

std::string bootstrapDirectory()
{
    return usableBootstrapDirectory(Making::allowed, Reporting::here).valueOr(std::string {});
}

void setBootstrapSystemRoot(std::string (*systemRoot)())
{
    s_systemRoot.store(systemRoot);
}

std::string bootstrapNameProblem(std::string_view name)
{
    sockaddr_un address;
    std::string path;
    // Asked by a server whose check-in failed, which says the directory's problem itself.
    const std::string directory = findBootstrapDirectory(Making::allowed).valueOr(std::string {});
    // Without a directory only the name itself can be judged.
    if (directory.empty() ? validName(name) : addressOf(name, address, path, Making::allowed, Reporting::byCaller))
        return {};
    // The socket path is the directory, a slash, the name and its terminating NUL.
    const std::string length = directory.empty()
        ? "not empty"
        : "1 to " + std::to_string(sizeof(address.sun_path) - directory.size() - 2) + " bytes";
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '\0' ? std::string("\\0") : std::string(1, c);
    quoted += "\"";
    return "the bootstrap name " + quoted + " is refused: a name is " + length
        + ", is not \".\" or \"..\", and holds no \"/\" or NUL";
}

std::string bootstrapSocketPath(std::string_view name)
{
    sockaddr_un address;
    std::string path;
    return addressOf(name, address, path) ? path : std::string {};
}

namespace {

// A socket file that is bound but not yet listening refuses whoever connects, and a look-up in that moment takes
// a starting server for a missing one. So the socket listens under a name of its own first and is then linked in
// under the service's name in one step, which also fails when another server took the name meanwhile.
KernReturn listenUnder(const std::string& path, const sockaddr_un& address, RemoteFd& listener)
{
    listener = RemoteFd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!listener)
        return KERN_RESOURCE_SHORTAGE;
    static std::atomic<unsigned> s_attempts {0};
    const std::string staging = std::filesystem::path(path).parent_path().string() + "/.check-in." + std::to_string(getpid())
        + "." + std::to_string(++s_attempts);
    // A directory so long that the staging name does not fit leaves only the direct form, refusals and all.
    const bool staged = staging.size() < sizeof(address.sun_path);
    sockaddr_un bindAddress = address;
    if (staged) {
        bindAddress = {};
        bindAddress.sun_family = AF_UNIX;
        std::memcpy(bindAddress.sun_path, staging.c_str(), staging.size() + 1);
    }
    const std::string& bindPath = staged ? staging : path;
    mode_t previous = umask(077);
    int bound = bind(listener.get(), reinterpret_cast<const sockaddr*>(&bindAddress), sizeof(bindAddress));
    umask(previous);
    if (bound != 0)
        return errno == EADDRINUSE ? BOOTSTRAP_NAME_IN_USE : KERN_FAILURE;
    if (listen(listener.get(), 64) != 0) {
        unlink(bindPath.c_str());
        return KERN_FAILURE;
    }
    if (!staged)
        return BOOTSTRAP_SUCCESS;
    const int linked = link(staging.c_str(), path.c_str());
    const int linkError = errno;
    unlink(staging.c_str());
    if (linked != 0)
        return linkError == EEXIST ? BOOTSTRAP_NAME_IN_USE : KERN_FAILURE;
    return BOOTSTRAP_SUCCESS;
}

} // namespace

KernReturn bootstrapCheckIn(std::string_view name, PortName* receiveRight)
{
    if (!receiveRight)
        return KERN_INVALID_ARGUMENT;
    sockaddr_un address;
    std::string path;
    if (!validName(name))
        return KERN_INVALID_ARGUMENT;
    if (!addressOf(name, address, path, Making::allowed, Reporting::byCaller))
        return findBootstrapDirectory(Making::allowed) ? KERN_INVALID_ARGUMENT : BOOTSTRAP_NOT_PRIVILEGED;

    // A name this process served on a receive right that died is free now, not only after the next sweep.
    RemoteLink::shared().sweep();
    struct stat status;
    if (lstat(path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode))
            return BOOTSTRAP_NAME_IN_USE;
        // Someone answering means the name is taken; a socket nobody listens on
        // was left by a server that ended, and is taken over.
        if (connectTo(address))
            return BOOTSTRAP_NAME_IN_USE;
        unlink(path.c_str());
    }

    RemoteFd listener;
    if (KernReturn made = listenUnder(path, address, listener); made != BOOTSTRAP_SUCCESS)
        return made;

    // The receive right is made here rather than allocated by name, so that
    // its port object is at hand without making a send right on the way.
    auto port = detail::LocalPort::create();
    Disposition kind;
    PortName receive = detail::PortSpace::shared().copyOut(detail::ReceiveRight(port), &kind);
    if (!isValidName(receive)) {
        unlink(path.c_str());
        return KERN_RESOURCE_SHORTAGE;
    }
    RemoteLink::shared().serve(std::move(listener), std::move(port), path);
    *receiveRight = receive;
    return BOOTSTRAP_SUCCESS;
}

KernReturn bootstrapLookUp(std::string_view name, PortName* sendRight)
{
    if (!sendRight)
        return KERN_INVALID_ARGUMENT;
    sockaddr_un address;
    std::string path;
    if (!addressOf(name, address, path, Making::refused))
        return BOOTSTRAP_UNKNOWN_SERVICE;
    RemoteFd fd = connectTo(address);
    if (!fd || !peerIsThisUser(fd.get()))
        return BOOTSTRAP_UNKNOWN_SERVICE;

    // The server introduces the port, so that two look-ups of one name give one name here.
    pollfd waiting {fd.get(), POLLIN, 0};
    int ready;
    do {
        ready = poll(&waiting, 1, kHelloWaitMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0 || !(waiting.revents & POLLIN))
        return BOOTSTRAP_UNKNOWN_SERVICE;
    std::vector<std::byte> hello(64);
    std::vector<RemoteFd> passed;
    bool truncated = false;
    ssize_t got = receiveRemotePacket(fd.get(), hello, 2, passed, truncated);
    if (got <= 0 || truncated)
        return BOOTSTRAP_UNKNOWN_SERVICE;
    hello.resize(size_t(got));
    auto decoded = decodeRemoteHello(hello, passed);
    if (!decoded)
        return BOOTSTRAP_UNKNOWN_SERVICE;

    RemoteItem item;
    item.kind = RemoteItemKind::Send;
    item.fd = std::move(fd);
    item.key = decoded.value().key;
    item.control = std::move(decoded.value().control);
    item.soleWriter = true;
    Disposition kind;
    PortName port = detail::PortSpace::shared().copyOut(RemoteLink::shared().adopt(std::move(item)), &kind);
    if (!isValidName(port))
        return BOOTSTRAP_UNKNOWN_SERVICE;
    *sendRight = port;
    return BOOTSTRAP_SUCCESS;
}

KernReturn bootstrapUnregister(std::string_view name)
{
    sockaddr_un address;
    std::string path;
    if (!addressOf(name, address, path, Making::refused))
        return BOOTSTRAP_UNKNOWN_SERVICE;
    return RemoteLink::shared().stopServing(path) ? BOOTSTRAP_SUCCESS : BOOTSTRAP_UNKNOWN_SERVICE;
}

} // namespace platform::mach
