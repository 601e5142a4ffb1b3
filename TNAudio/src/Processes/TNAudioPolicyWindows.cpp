// TNAudioPolicy: Windows programs under a compatibility layer, and the Wine check with its caches.
#include "TNAudioPolicy.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Decides whether a process is a Windows program run through a compatibility layer, trying the
// host's bundle identifier, the process name and the path's extension before looking for Wine
// executables inside the enclosing bundle. Only that last step touches the disk, and its answers
// are kept for the life of the process under one mutex. A positive result is the process name as
// it was passed in.
const char* const kWineExecutables[] = {
    "Contents/SharedSupport/wine/bin/wine",
    "Contents/SharedSupport/wine/bin/wine64",
    "Contents/Resources/wine/bin/wine",
    "Contents/Resources/wine/bin/wine64",
    "Contents/SharedSupport/CrossOver/bin/wine",
    "Contents/Frameworks/wswine.bundle/bin/wine",
    "Contents/Frameworks/wswine.bundle/bin/wine64",
};

std::string lowered(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isExecutableFile(const std::string& path)
{
    struct stat info{};
    // Directories usually carry the execute bit too, so access alone would accept them; the
    // regular-file test rules them out. stat follows symbolic links, so a link to an executable
    // counts.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// byPath spares walking a path again; byBundle spares the file checks when different paths lie in
// the same bundle.
struct WineCaches {
    std::mutex lock;
    std::unordered_map<std::string, bool> byPath;    // Guarded by lock.
    std::unordered_map<std::string, bool> byBundle;  // Guarded by lock.
};

WineCaches& wineCaches()
{
    static WineCaches* caches = new WineCaches;
    return *caches;
}

} // namespace

bool TNAudioPolicy::isWindowsExecutable(const std::optional<std::string>& processName)
{
    if (!processName)
        return false;
    std::string name = lowered(*processName);
    // The size test comes first because the subtraction would wrap for names shorter than four
    // characters.
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
}

std::optional<std::string> TNAudioPolicy::enclosingAppBundlePath(const std::string& path)
{
    fs::path collected;
    for (const fs::path& component : fs::path(path)) {
        collected /= component;
        // Stops at the outermost bundle: "/Applications/A.app/Contents/B.app/x" gives
        // "/Applications/A.app". Case is ignored for the match but kept in the result.
        if (lowered(component.extension().string()) == ".app")
            return collected.string();
    }
    return std::nullopt;
}

bool TNAudioPolicy::appBundleContainsWine(const std::string& path)
{
    WineCaches& caches = wineCaches();
    // Held across the file checks too, so simultaneous callers wait and a bundle is examined once.
    std::lock_guard lock(caches.lock);
    if (auto known = caches.byPath.find(path); known != caches.byPath.end())
        return known->second;
    bool answer = false;
    if (std::optional<std::string> bundle = enclosingAppBundlePath(path)) {
        auto known = caches.byBundle.find(*bundle);
        if (known != caches.byBundle.end()) {
            answer = known->second;
        } else {
            answer = std::any_of(std::begin(kWineExecutables), std::end(kWineExecutables),
                [&](const char* relative) { return isExecutableFile(*bundle + "/" + relative); });
            caches.byBundle.emplace(*bundle, answer);
        }
    }
    // Negative answers are kept as well, including those for paths outside any bundle; a bundle
    // changed later keeps its first answer.
    caches.byPath.emplace(path, answer);
    return answer;
}

std::optional<std::string> TNAudioPolicy::windowsProcessName(const std::optional<std::string>& bundleID,
    const std::optional<std::string>& processName, const std::optional<std::string>& path)
{
    if (!processName)
        return std::nullopt;
    const auto& hosts = windowsCompatibilityHostBundleIDs();
    if (bundleID && std::find(hosts.begin(), hosts.end(), *bundleID) != hosts.end())
        return processName;
    if (isWindowsExecutable(processName))
        return processName;
    if (!path)
        return std::nullopt;
    // Catches a program whose process name lacks the extension although its file has it.
    if (lowered(fs::path(*path).extension().string()) == ".exe")
        return processName;
    return appBundleContainsWine(*path) ? processName : std::nullopt;
}
