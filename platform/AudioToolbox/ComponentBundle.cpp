// ComponentBundle: reading the machine field of ELF headers.
#include "platform/AudioToolbox/ComponentBundle.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace platform::audiotoolbox {

// Works out which processors a bundle's shared objects were built for. executableArchitectures
// lists the .so files and asks imageCPUType about each, which needs only the first 20 bytes; a
// shorter file fails the read and counts as unknown, 0. Unknown results are dropped and duplicates
// merged.
int32_t imageCPUType(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 20> header {};
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size()))
        return 0;
    if (std::memcmp(header.data(), "\x7f" "ELF", 4) != 0)
        return 0;
    // e_machine sits at offset 18 in both classes, in the file's byte order.
    bool little = header[5] == 1;
    // Little-endian bytes 62, 0 give 62 | (0 << 8) = 62; big-endian bytes 0, 183 give 183.
    // Assembling them by hand works on any host.
    uint16_t machine = little ? uint16_t(header[18] | (header[19] << 8)) : uint16_t((header[18] << 8) | header[19]);
    switch (machine) {
    case 62: return kCPUTypeX86_64;   // EM_X86_64
    case 183: return kCPUTypeARM64;   // EM_AARCH64
    case 3: return 7;                 // EM_386
    case 40: return 12;               // EM_ARM
    default: return 0;
    }
}

std::vector<int32_t> executableArchitectures(const std::string& bundlePath)
{
    std::vector<int32_t> types;
    std::error_code error;
    std::filesystem::directory_iterator it(bundlePath, error);
    if (error)
        return types;
    std::vector<std::string> files;
    for (const auto& entry : it) {
        if (entry.path().extension() == ".so")
            files.push_back(entry.path().string());
    }
    // Directory order is unspecified, so sorting makes the result the same on every run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        int32_t type = imageCPUType(file);
        if (type && std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    return types;
}

} // namespace platform::audiotoolbox
