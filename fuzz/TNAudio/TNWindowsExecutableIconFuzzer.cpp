// TNWindowsExecutableIconFuzzer: executables as a Windows program could name them, turned into ICO bytes.
#include "TNWindowsExecutableIcon.h"

#include <cstdint>
#include <cstdlib>
#include <span>

// Whatever comes out must be a well-formed ICO file: its directory lies
// inside it and every image it lists lies inside it too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto ico = TNWindowsExecutableIcon::icoData(std::span(data, size));
    if (!ico)
        return 0;
    const std::vector<uint8_t>& b = *ico;
    auto le16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    if (b.size() < 6 || le16(0) != 0 || le16(2) != 1 || le16(4) == 0)
        std::abort();
    uint64_t count = le16(4);
    if (6 + 16 * count > b.size())
        std::abort();
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t length = le32(6 + 16 * i + 8), offset = le32(6 + 16 * i + 12);
        if (length == 0 || offset < 6 + 16 * count || offset + length > b.size())
            std::abort();
    }
    return 0;
}
