// The stored path first, then each source process's Windows program, then the wrapper or the compatibility layer.
#include "MWApplicationReference+WindowsIcon.h"

#include "TNAudioPolicy.h"
#include "TNAudioWindowsIconCache.h"
#include "TNAudioWineProcessInfo.h"
#include "platform/System/InstalledApplications.h"

namespace {

// As a separate object from the display name's slot it has its own address, so the two entries on
// one reference do not collide.
const char kWindowsIconPathSlot = 0;

} // namespace

// A slot that was not set and a slot holding no path both read as none.
std::optional<std::string> cachedWindowsIconPath(const MWApplicationReference& reference)
{
    auto stored = reference.associatedObject(&kWindowsIconPathSlot);
    return stored ? *static_cast<const std::optional<std::string>*>(stored.get()) : std::nullopt;
}

void setCachedWindowsIconPath(MWApplicationReference& reference, std::optional<std::string> path)
{
    reference.setAssociatedObject(&kWindowsIconPathSlot, std::make_shared<std::optional<std::string>>(std::move(path)));
}

std::optional<MWImage> windowsExecutableIcon(const MWApplicationReferencePtr& reference, double size)
{
    if (!cachedWindowsProcessName(*reference))
        return std::nullopt;
    // A stored path that gives no icon is no dead end: the processes are searched next, and may
    // replace it.
    if (auto path = cachedWindowsIconPath(*reference)) {
        if (auto icon = TNAudioWindowsIconCache::cachedWindowsExecutableIcon(*path, size))
            return icon;
    }
    for (int32_t pid : windowsIconSourcePIDs(reference)) {
        auto info = readWineProcessInfo(pid);
        // A process that cannot be read, or names no Windows program, is passed over so that a
        // later one can still supply the icon.
        if (!info || !info->windowsExecutable)
            continue;
        auto path = resolveWindowsPath(*info->windowsExecutable, info->prefix);
        if (!path)
            continue;
        if (auto icon = vl_imageWithSize(TNAudioWindowsIconCache::cachedImage(*path), size)) {
            // Stored only once an icon was found, so a path without one does not displace the
            // earlier value, and the next call can start from this path.
            setCachedWindowsIconPath(*reference, *path);
            return icon;
        }
    }
    if (auto path = reference->path()) {
        if (auto wrapper = TNAudioPolicy::enclosingAppBundlePath(*path))
            return MWImageCenter::sharedCenter()->fileIconForPath(*wrapper, size);
    }
    // The order of the policy's list decides between several installed layers.
    for (const std::string& host : TNAudioPolicy::windowsCompatibilityHostBundleIDs()) {
        if (auto installed = platform::system::InstalledApplications::pathForBundleIdentifier(host))
            return MWImageCenter::sharedCenter()->fileIconForPath(*installed, size);
    }
    return std::nullopt;
}
