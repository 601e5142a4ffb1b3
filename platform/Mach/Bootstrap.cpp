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
#include <algorithm>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <optional>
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

// Who may own a folder above the bootstrap directory: root, and for another
// user that user too. A folder others may write to is refused unless it is
// sticky (as /tmp is), where nobody may rename or remove what is not theirs.
std::string untrustedParent(const std::string& path, const struct stat& status)
{
    if (status.st_uid != 0 && status.st_uid != geteuid())
        return "its parent " + path + " belongs to user " + std::to_string(status.st_uid);
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        return "its parent " + path + " can be written by others (mode " + mode + ")";
    }
    return {};
}

// The folders that lead to the bootstrap directory, walked from "/" one
// descriptor at a time, each checked before the next is looked up in it, so
// no name is ever resolved twice. A link of root's or this user's in a
// folder so checked is as trusted as the folder, and its target is walked
// the same way (the machine's /var/run is one). `makeMissing` makes a missing folder 0755,
// whatever the umask. The descriptor of the last folder, or why not.
Result<RemoteFd> openTrustedParent(const std::string& path, bool makeMissing, const std::function<Error(const std::string&)>& refused,
    bool& missing)
{
    missing = false;
    std::deque<std::string> names;
    auto push = [&names](std::string_view target) {
        std::vector<std::string> parts;
        for (size_t start = 0; start <= target.size();) {
            size_t slash = std::min(target.find('/', start), target.size());
            if (slash > start)
                parts.emplace_back(target.substr(start, slash - start));
            start = slash + 1;
        }
        names.insert(names.begin(), parts.begin(), parts.end());
    };
    push(std::string_view(path).substr(0, path.rfind('/')));
    struct Step {
        RemoteFd fd;
        std::string path;
    };
    auto openRoot = [&]() -> Result<Step> {
        RemoteFd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat status;
        if (!root || fstat(root.get(), &status) != 0)
            return refused(std::string("\"/\" cannot be opened: ") + std::strerror(errno));
        if (auto why = untrustedParent("/", status); !why.empty())
            return refused(why);
        return Step {std::move(root), ""};
    };
    std::vector<Step> walked;
    auto first = openRoot();
    if (!first)
        return first.error();
    walked.push_back(std::move(*first));
    for (int links = 0; !names.empty();) {
        const std::string name = names.front();
        names.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            if (walked.size() > 1)
                walked.pop_back();
            continue;
        }
        const int at = walked.back().fd.get();
        const std::string here = walked.back().path + "/" + name;
        RemoteFd next(openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next && errno == ENOENT && makeMissing) {
            if (mkdirat(at, name.c_str(), 0755) != 0 && errno != EEXIST)
                return refused("its parent " + here + " cannot be made: " + std::strerror(errno));
            next = RemoteFd(openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // The umask took bits from what a system's folder has, or gave none away: the mode is said here.
            if (next && fchmod(next.get(), 0755) != 0)
                return refused("its parent " + here + " cannot be given mode 0755: " + std::strerror(errno));
        }
        struct stat status;
        if (!next || fstat(next.get(), &status) != 0) {
            missing = errno == ENOENT;
            return refused("its parent " + here + " cannot be examined: " + std::strerror(errno));
        }
        if (S_ISLNK(status.st_mode)) {
            // In a sticky folder anyone may make a link; only one of root's or this user's is followed.
            if (status.st_uid != 0 && status.st_uid != geteuid())
                return refused("its parent " + here + " is a link of user " + std::to_string(status.st_uid));
            char target[PATH_MAX];
            const ssize_t length = readlinkat(next.get(), "", target, sizeof target - 1);
            if (length <= 0 || ++links > 40)
                return refused("its parent " + here + " is a link that cannot be followed");
            if (target[0] == '/') {
                walked.clear();
                auto restarted = openRoot();
                if (!restarted)
                    return restarted.error();
                walked.push_back(std::move(*restarted));
            }
            push(std::string_view(target, size_t(length)));
            continue;
        }
        if (!S_ISDIR(status.st_mode))
            return refused("its parent " + here + " is not a directory");
        if (auto why = untrustedParent(here, status); !why.empty())
            return refused(why);
        walked.push_back(Step {std::move(next), here});
    }
    return std::move(walked.back().fd);
}

// Names are files of the directory, and the directory keeps out other users.
// It is opened once (O_PATH: judging another user's directory needs no right
// to read it), never through a link, and judged by its descriptor;
// every name in it is then reached through that descriptor, so a folder
// swapped in after the check is never read or written. Not there and not to
// be made gives a directory without a descriptor: it holds nothing.
Result<BootstrapFolder> safeDirectory(const std::string& path, Making making, bool makeParents = false)
{
    auto refused = [&](const std::string& why) {
        return Error {"Bootstrap", BOOTSTRAP_NOT_PRIVILEGED, "the bootstrap directory " + path + " is not safe: " + why};
    };
    bool missing = false;
    auto parent = openTrustedParent(path, makeParents && making == Making::allowed, refused, missing);
    if (!parent) {
        if (making == Making::refused && missing)
            return BootstrapFolder {path, RemoteFd()};
        return parent.error();
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return refused("it does not name a directory");
    if (making == Making::allowed && mkdirat(parent->get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return refused(std::string("it cannot be made: ") + std::strerror(errno));
    RemoteFd fd(openat(parent->get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!fd) {
        if (making == Making::refused && errno == ENOENT)
            return BootstrapFolder {path, RemoteFd()};
        if (errno == ELOOP || errno == ENOTDIR) {
            const bool link = fstatat(parent->get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
            return refused(link ? "it is a symbolic link, not a directory" : "it is not a directory");
        }
        return refused(std::string("it cannot be examined: ") + std::strerror(errno));
    }
    if (fstat(fd.get(), &status) != 0)
        return refused(std::string("it cannot be examined: ") + std::strerror(errno));
    if (status.st_uid != geteuid())
        return refused("it belongs to user " + std::to_string(status.st_uid) + ", not to user " + std::to_string(geteuid()));
    if ((status.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        return refused(std::string("other users have access (mode ") + mode + "; it must be 0700)");
    }
    return BootstrapFolder {path, std::move(fd)};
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

Result<BootstrapFolder> findBootstrapDirectory(Making making);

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

Result<BootstrapFolder> usableBootstrapDirectory(Making making, Reporting reporting)
{
    auto found = findBootstrapDirectory(making);
    if (!found && reporting == Reporting::here)
        reportUnusable(found.error());
    return found;
}

// The longest name: its path by the directory's name must fit a socket
// address, as must its path through the directory's descriptor, which is what
// is bound and connected to.
size_t longestName(const std::string& directory)
{
    constexpr size_t kThroughDescriptor = sizeof("/proc/self/fd/") - 1 + 10 + 1;
    const size_t room = sizeof(sockaddr_un::sun_path) - 1;
    return room - std::max(directory.size() + 1, kThroughDescriptor);
}

// A name of the directory, as a socket address and as its path.
struct NameInDirectory {
    BootstrapFolder directory;
    std::string name;
    std::string path;
    sockaddr_un address {};
};

// The directory's `name` reached through its descriptor, or nothing when the
// name is not valid or too long, or the directory is not usable (or, for a
// look-up, not there).
std::optional<NameInDirectory> addressOf(std::string_view name, Making making = Making::allowed,
    Reporting reporting = Reporting::here)
{
    if (!validName(name))
        return std::nullopt;
    auto directory = usableBootstrapDirectory(making, reporting);
    if (!directory || !directory->fd || name.size() > longestName(directory->path))
        return std::nullopt;
    NameInDirectory found {std::move(*directory), std::string(name), {}, {}};
    found.path = found.directory.path + "/" + found.name;
    const std::string through = found.directory.entryPath(found.name);
    found.address.sun_family = AF_UNIX;
    if (through.size() >= sizeof(found.address.sun_path))
        return std::nullopt;
    std::memcpy(found.address.sun_path, through.c_str(), through.size() + 1);
    return found;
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
Result<BootstrapFolder> rootsDirectory(Making making)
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
    auto fix = [&](const std::string& problem) {
        return Error {"Bootstrap", BOOTSTRAP_NOT_PRIVILEGED,
            problem + ". Without XDG_RUNTIME_DIR or /run/user/0 root's bootstrap directory is " + place
                + ": remove it as root (rm -r " + place + "), or set TONARA_BOOTSTRAP_DIR (or XDG_RUNTIME_DIR) to a directory of root's own"};
    };
    // The folders above it are made as a system has them (0755), when the root lacks them; the root itself must be there.
    struct stat status;
    if (stat(root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return fix("the bootstrap directory " + place + " is not safe: the system root " + root + " is not a directory");
    auto checked = safeDirectory(place, making, true);
    if (checked)
        return checked;
    std::string owner;
    if (lstat(place.c_str(), &status) == 0 && status.st_uid != geteuid())
        owner = " (made by user " + std::to_string(status.st_uid) + ")";
    return fix(checked.error().message + owner);
}

Result<BootstrapFolder> findBootstrapDirectory(Making making)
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
        std::string path = configured;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return safeDirectory(path, making);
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

std::string BootstrapFolder::entryPath(std::string_view entry) const
{
    return "/proc/self/fd/" + std::to_string(fd.get()) + "/" + std::string(entry);
}

std::string bootstrapSubfolder(std::string_view leaf)
{
    if (!validName(leaf))
        return {};
    auto bootstrap = openBootstrapDirectory();
    if (!bootstrap)
        return {};
    const std::string name(leaf);
    if (mkdirat(bootstrap->fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    RemoteFd fd(openat(bootstrap->fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!fd || fstat(fd.get(), &status) != 0 || status.st_uid != geteuid() || (status.st_mode & 077) != 0)
        return {};
    // The names handed out stay in use (sockets bound in them are removed by
    // them at the end), so each folder's descriptor is kept, once per folder.
    struct Held {
        dev_t device;
        ino_t inode;
        BootstrapFolder folder;
    };
    static std::mutex mutex;
    static auto* held = new std::vector<Held>;
    std::lock_guard lock(mutex);
    auto found = std::find_if(held->begin(), held->end(),
        [&](const Held& entry) { return entry.device == status.st_dev && entry.inode == status.st_ino; });
    if (found == held->end())
        found = held->insert(held->end(), Held {status.st_dev, status.st_ino, BootstrapFolder {bootstrap->path + "/" + name, std::move(fd)}});
    std::string through = found->folder.entryPath("");
    through.pop_back();
    return through;
}

Result<BootstrapFolder> openBootstrapDirectory()
{
    auto found = usableBootstrapDirectory(Making::allowed, Reporting::here);
    if (found && !found->fd)
        return Error {"Bootstrap", BOOTSTRAP_NOT_PRIVILEGED, "the bootstrap directory " + found->path + " is gone"};
    return found;
}

Result<std::string> checkedBootstrapDirectory()
{
    auto found = findBootstrapDirectory(Making::allowed);
    if (!found)
        return found.error();
    return found->path;
}

std::string bootstrapDirectory()
{
    auto found = usableBootstrapDirectory(Making::allowed, Reporting::here);
    return found ? found->path : std::string {};
}

void setBootstrapSystemRoot(std::string (*systemRoot)())
{
    s_systemRoot.store(systemRoot);
}

std::string bootstrapNameProblem(std::string_view name)
{
    // Asked by a server whose check-in failed, which says the directory's problem itself.
    const std::string directory = checkedBootstrapDirectory().valueOr(std::string {});
    // Without a directory only the name itself can be judged.
    if (validName(name) && (directory.empty() || name.size() <= longestName(directory)))
        return {};
    const std::string length = directory.empty() ? "not empty" : "1 to " + std::to_string(longestName(directory)) + " bytes";
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '\0' ? std::string("\\0") : std::string(1, c);
    quoted += "\"";
    return "the bootstrap name " + quoted + " is refused: a name is " + length
        + ", is not \".\" or \"..\", and holds no \"/\" or NUL";
}

std::string bootstrapSocketPath(std::string_view name)
{
    auto found = addressOf(name);
    return found ? found->path : std::string {};
}

namespace {

// A socket file that is bound but not yet listening refuses whoever connects, and a look-up in that moment takes
// a starting server for a missing one. So the socket listens under a name of its own first and is then linked in
// under the service's name in one step, which also fails when another server took the name meanwhile.
KernReturn listenUnder(const NameInDirectory& place, RemoteFd& listener)
{
    listener = RemoteFd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!listener)
        return KERN_RESOURCE_SHORTAGE;
    static std::atomic<unsigned> s_attempts {0};
    const std::string staging = ".check-in." + std::to_string(getpid()) + "." + std::to_string(++s_attempts);
    const std::string through = place.directory.entryPath(staging);
    if (through.size() >= sizeof(sockaddr_un::sun_path))
        return KERN_INVALID_ARGUMENT;
    sockaddr_un bindAddress {};
    bindAddress.sun_family = AF_UNIX;
    std::memcpy(bindAddress.sun_path, through.c_str(), through.size() + 1);
    const int directory = place.directory.fd.get();
    mode_t previous = umask(077);
    int bound = bind(listener.get(), reinterpret_cast<const sockaddr*>(&bindAddress), sizeof(bindAddress));
    umask(previous);
    if (bound != 0)
        return errno == EADDRINUSE ? BOOTSTRAP_NAME_IN_USE : KERN_FAILURE;
    if (listen(listener.get(), 64) != 0) {
        unlinkat(directory, staging.c_str(), 0);
        return KERN_FAILURE;
    }
    const int linked = linkat(directory, staging.c_str(), directory, place.name.c_str(), 0);
    const int linkError = errno;
    unlinkat(directory, staging.c_str(), 0);
    if (linked != 0)
        return linkError == EEXIST ? BOOTSTRAP_NAME_IN_USE : KERN_FAILURE;
    return BOOTSTRAP_SUCCESS;
}

} // namespace

KernReturn bootstrapCheckIn(std::string_view name, PortName* receiveRight)
{
    if (!receiveRight)
        return KERN_INVALID_ARGUMENT;
    if (!validName(name))
        return KERN_INVALID_ARGUMENT;
    auto place = addressOf(name, Making::allowed, Reporting::byCaller);
    if (!place)
        return findBootstrapDirectory(Making::allowed) ? KERN_INVALID_ARGUMENT : BOOTSTRAP_NOT_PRIVILEGED;

    // A name this process served on a receive right that died is free now, not only after the next sweep.
    RemoteLink::shared().sweep();
    const int directory = place->directory.fd.get();
    struct stat status;
    if (fstatat(directory, place->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(status.st_mode))
            return BOOTSTRAP_NAME_IN_USE;
        // Someone answering means the name is taken; a socket nobody listens on
        // was left by a server that ended, and is taken over.
        if (connectTo(place->address))
            return BOOTSTRAP_NAME_IN_USE;
        unlinkat(directory, place->name.c_str(), 0);
    }

    RemoteFd listener;
    if (KernReturn made = listenUnder(*place, listener); made != BOOTSTRAP_SUCCESS)
        return made;

    // The receive right is made here rather than allocated by name, so that
    // its port object is at hand without making a send right on the way.
    auto port = detail::LocalPort::create();
    Disposition kind;
    PortName receive = detail::PortSpace::shared().copyOut(detail::ReceiveRight(port), &kind);
    if (!isValidName(receive)) {
        unlinkat(directory, place->name.c_str(), 0);
        return KERN_RESOURCE_SHORTAGE;
    }
    RemoteLink::shared().serve(std::move(listener), std::move(port), place->path);
    *receiveRight = receive;
    return BOOTSTRAP_SUCCESS;
}

KernReturn bootstrapLookUp(std::string_view name, PortName* sendRight)
{
    if (!sendRight)
        return KERN_INVALID_ARGUMENT;
    auto place = addressOf(name, Making::refused);
    if (!place)
        return BOOTSTRAP_UNKNOWN_SERVICE;
    RemoteFd fd = connectTo(place->address);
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
    if (!validName(name))
        return BOOTSTRAP_UNKNOWN_SERVICE;
    // A name served here is withdrawn even when its directory is gone meanwhile.
    auto directory = usableBootstrapDirectory(Making::refused, Reporting::here);
    if (!directory)
        return BOOTSTRAP_UNKNOWN_SERVICE;
    return RemoteLink::shared().stopServing(directory->path + "/" + std::string(name)) ? BOOTSTRAP_SUCCESS
                                                                                     : BOOTSTRAP_UNKNOWN_SERVICE;
}

} // namespace platform::mach
