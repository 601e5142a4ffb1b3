// platform::system::SystemRoot: the environment's root, a per-user default, or one a test set.
#include "platform/System/SystemRoot.h"

#include <cstdlib>
#include <mutex>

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

std::string environmentRoot()
{
    if (const char* root = std::getenv("TONARA_SYSTEM_ROOT"); root && *root)
        return withoutTrailingSlashes(root);
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::string(home) + "/.local/share";
    else
        data = "/tmp";
    return withoutTrailingSlashes(data) + "/tonara/system-root";
}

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
