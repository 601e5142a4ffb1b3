// TNAudioWindowsIconCache: a safe mapped read of the executable, its ICO bytes, and the process-wide table.
#include "TNAudioWindowsIconCache.h"

#include <fcntl.h>
#include <mutex>
#include <span>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "TNWindowsExecutableIcon.h"

namespace {

struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, std::optional<MWImage>> images;   // Guarded by lock.
};

// Never destroyed: a lookup may come from a queue still running while the process exits.
Cache& cache()
{
    static Cache* shared = new Cache;
    return *shared;
}

bool isReadableRegularFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_size > 0 && uint64_t(info.st_size) <= TNAudioWindowsIconCache::kMaxExecutableSize;
}

// The file's ICO bytes. The type is checked before opening, so a FIFO or a
// device is never opened, and again on the opened file, which might have
// been swapped in between; O_NONBLOCK keeps even that open from waiting.
std::optional<std::vector<uint8_t>> readICO(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !isReadableRegularFile(info))
        return std::nullopt;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !isReadableRegularFile(opened)) {
        ::close(descriptor);
        return std::nullopt;
    }
    auto size = static_cast<size_t>(opened.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    auto ico = TNWindowsExecutableIcon::icoData(std::span(static_cast<const uint8_t*>(mapped), size));
    ::munmap(mapped, size);
    return ico;
}

// The ICO directory's first entry gives the image its own size (0 stands for 256).
double icoSize(const std::vector<uint8_t>& ico)
{
    return ico.size() > 6 && ico[6] != 0 ? ico[6] : 256;
}

} // namespace

std::optional<MWImage> TNAudioWindowsIconCache::loadWindowsExecutableImage(const std::string& path)
{
    auto ico = readICO(path);
    if (!ico)
        return std::nullopt;
    double size = icoSize(*ico);
    return MWImage {std::string(), size, std::make_shared<const std::vector<uint8_t>>(std::move(*ico))};
}

std::optional<MWImage> TNAudioWindowsIconCache::cachedImage(const std::string& path)
{
    Cache& shared = cache();
    {
        std::lock_guard lock(shared.lock);
        if (auto found = shared.images.find(path); found != shared.images.end())
            return found->second;
    }
    std::optional<MWImage> image = loadWindowsExecutableImage(path);
    std::lock_guard lock(shared.lock);
    shared.images[path] = image;
    return image;
}

std::optional<MWImage> TNAudioWindowsIconCache::cachedWindowsExecutableIcon(const std::string& path, double size)
{
    return vl_imageWithSize(cachedImage(path), size);
}

std::optional<MWImage> vl_imageWithSize(const std::optional<MWImage>& image, double size)
{
    if (!image || !(size > 0))
        return std::nullopt;
    MWImage resized = *image;
    resized.size = size;
    return resized;
}
