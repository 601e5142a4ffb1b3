// platform::system::ExecutableSections: the format by its magic, and the file mapped read-only.
#include "platform/System/ExecutableSections.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::system {

std::optional<std::vector<uint8_t>> ExecutableSections::sectionData(std::span<const uint8_t> image, std::string_view segment,
    std::string_view section)
{
    static constexpr uint8_t kELFMagic[4] = {0x7F, 'E', 'L', 'F'};
    if (image.size() >= 4 && std::memcmp(image.data(), kELFMagic, 4) == 0)
        return elfSectionData(image, section);
    return machOSectionData(image, segment, section);
}

std::optional<std::vector<uint8_t>> ExecutableSections::sectionDataFromFile(const std::string& path, std::string_view segment,
    std::string_view section)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        close(fd);
        return std::nullopt;
    }
    const size_t size = size_t(status.st_size);
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapping == MAP_FAILED)
        return std::nullopt;
    auto data = sectionData(std::span<const uint8_t>(static_cast<const uint8_t*>(mapping), size), segment, section);
    munmap(mapping, size);
    return data;
}

} // namespace platform::system
