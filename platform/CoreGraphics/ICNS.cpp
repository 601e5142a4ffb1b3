/*
 * Wraps the PNG encoding of a square bitmap in an icon container. The side picks a four-letter
 * entry type, then two nested headers, each a type and a length, go in front of the PNG bytes. A
 * side without a type, or a failed encoding, returns its error before any bytes are put together.
 */
#include "platform/CoreGraphics/ICNS.h"

#include "platform/Foundation/Error.h"

#include <array>
#include <string>

namespace platform::graphics {

namespace {

void appendBigEndian(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

void appendType(std::vector<uint8_t>& bytes, const char* type)
{
    // Copies four characters and leaves out the terminating zero, so the string must hold at least
    // four.
    bytes.insert(bytes.end(), type, type + 4);
}

const char* entryType(int side)
{
    switch (side) {
    case 128:
        return "ic07";
    case 256:
        return "ic08";
    case 512:
        return "ic09";
    case 1024:
        return "ic10";
    default:
        return nullptr;
    }
}

} // namespace

Result<std::vector<uint8_t>> icnsData(const Bitmap& bitmap)
{
    const char* type = bitmap.width() == bitmap.height() ? entryType(bitmap.width()) : nullptr;
    if (!type)
        return Error {kGraphicsErrorDomain, 1,
            "an icon file has no entry for a bitmap of " + std::to_string(bitmap.width()) + " by " + std::to_string(bitmap.height()) + " pixels"};
    auto png = bitmap.pngData();
    if (!png)
        return png.error();
    constexpr uint32_t kHeader = 8;
    // Both lengths count their own 8 header bytes: a PNG of 1000 bytes makes an entry of 1008 and
    // a file of 1016.
    const uint32_t entryLength = kHeader + uint32_t(png->size());
    std::vector<uint8_t> bytes;
    bytes.reserve(kHeader + entryLength);
    appendType(bytes, "icns");
    appendBigEndian(bytes, kHeader + entryLength);
    appendType(bytes, type);
    appendBigEndian(bytes, entryLength);
    bytes.insert(bytes.end(), png->begin(), png->end());
    return bytes;
}

} // namespace platform::graphics
