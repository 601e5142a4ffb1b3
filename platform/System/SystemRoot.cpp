// platform::system::SystemRoot: the environment's root, a per-user default, or one a test set; never a shared folder.
#include "platform/System/SystemRoot.h"

#include "platform/Mach/Bootstrap.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::system {

namespace {

std::mutex s_lock;
std::optional<std::string> s_override;   // Guarded by s_lock.

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The effective user's home in the user database, when it names one.
std::optional<std::string> databaseHome()
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    std::string home = withoutTrailingSlashes(found->pw_dir);
    if (home.empty() || home.front() != '/' || home == "/")
        return std::nullopt;
    return home;
}

std::string environmentRoot()
{
    if (const char* root = std::getenv("TONARA_SYSTEM_ROOT"); root && *root)
        return withoutTrailingSlashes(root);
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        data = std::string(home) + "/.local/share";
    else if (auto home = databaseHome())
        data = *home + "/.local/share";
    else {
        // A shared fallback could be made first by another user, whose tree a
        // privileged caller would then install into and run programs from.
        std::fprintf(stderr,
            "No system root of user %u's own: TONARA_SYSTEM_ROOT, XDG_DATA_HOME and HOME are unset and the user database "
            "gives no home; set TONARA_SYSTEM_ROOT (\"/\" for this machine's)\n",
            unsigned(geteuid()));
        std::_Exit(1);
    }
    return withoutTrailingSlashes(data) + "/tonara/system-root";
}

// Root's bootstrap directory lies below this root when root has no runtime
// directory; the name service sits in the layer below and asks through this.
[[maybe_unused]] const bool s_namesRootsBootstrap = (mach::setBootstrapSystemRoot([] { return SystemRoot::current(); }), true);

} // namespace

std::string SystemRoot::current()
{
    std::lock_guard lock(s_lock);
    if (s_override)
        return *s_override;
    return environmentRoot();
}

void SystemRoot::setCurrent(std::optional<std::string> root)
{
    std::lock_guard lock(s_lock);
    s_override = root ? std::optional<std::string>(withoutTrailingSlashes(*root)) : std::nullopt;
}

std::string SystemRoot::path(std::string_view absolute)
{
    std::string root = current();
    if (root == "/")
        return std::string(absolute);
    return root + std::string(absolute);
}

} // namespace platform::system
