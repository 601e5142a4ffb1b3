// SurfacePageFuzzer: another process's surface control page, checked against a file size, and a reader over it.
//
// The first eight bytes are the file's size as the reader would see it; the
// rest is the page. A page that passes is read through a real sealed file.
#include "platform/QuartzCore/Surface.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::quartz;
    if (size < 8)
        return 0;
    uint64_t fileSize = 0;
    std::memcpy(&fileSize, data, 8);
    fileSize %= 1u << 20;
    std::span<const uint8_t> page(data + 8, size - 8);
    (void)checkSurfacePage(page, size_t(fileSize));

    // Through a sealed file of at most a megabyte: what the reader copies.
    const size_t length = std::max<size_t>(fileSize, kSurfaceControlPageSize);
    int fd = ::memfd_create("fuzz-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, off_t(length)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    (void)!::pwrite(fd, page.data(), std::min(page.size(), length), 0);
    (void)::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    auto reader = SurfaceReader::open(fd);
    if (reader)
        (void)(*reader)->readFrame();
    return 0;
}
