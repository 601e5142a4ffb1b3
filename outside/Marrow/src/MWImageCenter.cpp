// MWImageCenter: icons of files that exist.
#include "MWImageCenter.h"

#include <sys/stat.h>

// Made on first use and never destroyed, so the pointer stays valid even during static
// destruction.
MWImageCenter* MWImageCenter::sharedCenter()
{
    static MWImageCenter* center = new MWImageCenter;
    return center;
}

std::optional<MWImage> MWImageCenter::fileIconForPath(const std::string& path, double size) const
{
    struct stat info{};
    // Written as !(size > 0) so that NaN is refused too. stat() follows symbolic links, so a
    // dangling link gives nothing while a folder passes.
    if (!(size > 0) || path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return MWImage{path, size};
}
