// FarunitClient+Launcher: where the host launcher lies inside the client bundle.
#include "FarunitClient.h"

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

std::string launcherInServiceDirectory(const fs::path& serviceDirectory)
{
    return (serviceDirectory / "Contents" / "MacOS" / VLAUServiceConstants::hostLauncherExecutableName).string();
}

// Hidden items are skipped, and so is what lies below a hidden folder.
bool isHidden(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

} // namespace

bool FarunitClient::isAcceptableBuildLocation(std::string_view candidatePath, std::string_view bundlePath)
{
    if (bundlePath.find("DerivedData") != std::string_view::npos)
        return true;
    return candidatePath.find("DerivedData") == std::string_view::npos;
}

std::optional<std::string> FarunitClient::findServiceExecutable(const VLAUBundle& bundle, std::string_view directoryName,
    const std::function<std::optional<std::string>(const std::string& serviceDirectory)>& executableOf)
{
    const std::string resolvedBundle = bundle.resolvedPath();
    std::error_code error;
    fs::recursive_directory_iterator walk(bundle.path(), fs::directory_options::skip_permission_denied, error);
    if (error)
        return std::nullopt;
    std::optional<std::string> fallback;
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) {
            // One unreadable item is skipped, not the walk.
            error.clear();
            continue;
        }
        const fs::path item = walk->path();
        if (isHidden(item)) {
            walk.disable_recursion_pending();
            continue;
        }
        if (item.filename() != directoryName)
            continue;
        std::error_code statusError;
        const fs::file_status status = walk->symlink_status(statusError);
        if (statusError || !fs::is_directory(status))
            continue;
        auto candidate = executableOf(item.string());
        if (!candidate || !VLAUFileExists(*candidate) || !isAcceptableBuildLocation(*candidate, resolvedBundle))
            continue;
        if (candidate->find("/Farunit.framework/") != std::string::npos)
            return candidate;
        if (!fallback)
            fallback = candidate;
    }
    return fallback;
}

std::optional<std::string> FarunitClient::hostLauncherExecutableURL(const VLAUBundle& bundle,
    VLAUHostArchitecture architecture)
{
    const std::string cacheKey = bundle.resolvedPath() + "#" + std::string(VLAUHostArchitectureCacheComponent(architecture));
    auto remember = [&](const std::string& found) {
        std::lock_guard lock(m_lock);
        m_hostExecutableURLCache[cacheKey] = found;
        return found;
    };
    {
        std::optional<std::string> cached;
        {
            std::lock_guard lock(m_lock);
            if (auto entry = m_hostExecutableURLCache.find(cacheKey); entry != m_hostExecutableURLCache.end())
                cached = entry->second;
        }
        if (cached && VLAUFileExists(*cached))
            return cached;
    }

    std::vector<fs::path> roots;
    if (auto frameworks = bundle.privateFrameworksPath())
        roots.emplace_back(*frameworks);
    roots.emplace_back(bundle.path());
    for (const auto& root : roots) {
        const std::string candidate = launcherInServiceDirectory(
            root / "Farunit.framework" / "XPCServices" / VLAUServiceConstants::hostLauncherCompatXPCServiceDirectoryName);
        if (VLAUFileExists(candidate))
            return remember(candidate);
    }
    auto found = findServiceExecutable(bundle, VLAUServiceConstants::hostLauncherCompatXPCServiceDirectoryName,
        [](const std::string& serviceDirectory) { return std::optional(launcherInServiceDirectory(serviceDirectory)); });
    if (!found)
        return std::nullopt;
    return remember(*found);
}

std::optional<std::string> FarunitClient::hostExecutableURL(const VLAUBundle& bundle)
{
    if (auto frameworks = bundle.privateFrameworksPath()) {
        const std::string candidate = (fs::path(*frameworks) / "Farunit.framework" / "XPCServices"
            / VLAUServiceConstants::hostXPCServiceDirectoryName / "Contents" / "MacOS" / VLAUServiceConstants::hostExecutableName)
                                          .string();
        if (VLAUFileExists(candidate))
            return candidate;
    }
    return findServiceExecutable(bundle, VLAUServiceConstants::hostXPCServiceDirectoryName,
        [](const std::string& serviceDirectory) -> std::optional<std::string> {
            auto service = VLAUBundle::bundleWithPath(serviceDirectory);
            return service ? service->executablePath() : std::nullopt;
        });
}

std::shared_ptr<VLAUBundle> FarunitClient::parentBundle(const VLAUBundle& bundle)
{
    auto executable = hostExecutableURL(bundle);
    if (!executable)
        return nullptr;
    // The outermost application bundle on the way down to the host.
    std::string path;
    bool found = false;
    for (const auto& component : fs::path(*executable)) {
        path += component.string() + "/";
        if (component.string().find(".app") != std::string::npos) {
            found = true;
            break;
        }
    }
    return VLAUBundle::bundleWithPath(found ? path : *executable);
}
