// platform::system::ExecutableSections: universal and thin Mach-O images, segment and section records.
#include "platform/System/ExecutableSections.h"

#include <cstring>

namespace platform::system {

namespace {

constexpr uint32_t kUniversalMagic = 0xCAFEBABE;
constexpr uint32_t kThin32Magic = 0xFEEDFACE;
constexpr uint32_t kThin64Magic = 0xFEEDFACF;
constexpr uint32_t kSegment32Command = 0x1;
constexpr uint32_t kSegment64Command = 0x19;

constexpr size_t kUniversalHeaderSize = 8;
constexpr size_t kUniversalSliceSize = 20;    // cpu type, subtype, offset, size, alignment
constexpr size_t kThin32HeaderSize = 28;
constexpr size_t kThin64HeaderSize = 32;
constexpr size_t kSegment32Size = 56;
constexpr size_t kSegment64Size = 72;
constexpr size_t kSection32Size = 68;
constexpr size_t kSection64Size = 80;
constexpr size_t kNameSize = 16;

uint32_t bigEndian32(std::span<const uint8_t> bytes, size_t offset)
{
    const uint8_t* p = bytes.data() + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Thin images are read in the machine's own order, as the loader does.
template<typename T>
T native(std::span<const uint8_t> bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A 16-byte name field, which holds no terminator when the name fills it.
bool nameEquals(std::span<const uint8_t> bytes, size_t offset, std::string_view name)
{
    if (name.size() > kNameSize)
        return false;
    const char* field = reinterpret_cast<const char*>(bytes.data() + offset);
    return std::string_view(field, strnlen(field, kNameSize)) == name;
}

std::optional<std::vector<uint8_t>> thinSectionData(std::span<const uint8_t> image, std::string_view segment, std::string_view section)
{
    if (image.size() < 4)
        return std::nullopt;
    const uint32_t magic = native<uint32_t>(image, 0);
    if (magic != kThin32Magic && magic != kThin64Magic)
        return std::nullopt;
    const bool wide = magic == kThin64Magic;
    const size_t headerSize = wide ? kThin64HeaderSize : kThin32HeaderSize;
    if (image.size() < headerSize)
        return std::nullopt;
    const uint32_t commandCount = native<uint32_t>(image, 16);
    const uint32_t commandsSize = native<uint32_t>(image, 20);
    if (commandsSize > image.size() - headerSize)
        return std::nullopt;
    const size_t commandsEnd = headerSize + commandsSize;

    size_t offset = headerSize;
    for (uint32_t index = 0; index < commandCount; ++index) {
        if (commandsEnd - offset < 8)
            return std::nullopt;
        const uint32_t command = native<uint32_t>(image, offset);
        const uint32_t commandSize = native<uint32_t>(image, offset + 4);
        if (commandSize < 8 || commandSize > commandsEnd - offset)
            return std::nullopt;
        const bool isSegment = command == (wide ? kSegment64Command : kSegment32Command);
        const size_t segmentSize = wide ? kSegment64Size : kSegment32Size;
        if (isSegment && commandSize >= segmentSize && nameEquals(image, offset + 8, segment)) {
            const uint32_t sectionCount = native<uint32_t>(image, offset + (wide ? 64 : 48));
            const size_t sectionSize = wide ? kSection64Size : kSection32Size;
            if (sectionCount > (commandSize - segmentSize) / sectionSize)
                return std::nullopt;
            for (uint32_t s = 0; s < sectionCount; ++s) {
                const size_t record = offset + segmentSize + s * sectionSize;
                if (!nameEquals(image, record, section))
                    continue;
                const uint64_t size = wide ? native<uint64_t>(image, record + 40) : native<uint32_t>(image, record + 36);
                const uint32_t fileOffset = native<uint32_t>(image, record + (wide ? 48 : 40));
                if (fileOffset > image.size() || size > image.size() - fileOffset)
                    return std::nullopt;
                return std::vector<uint8_t>(image.begin() + fileOffset, image.begin() + fileOffset + size);
            }
        }
        offset += commandSize;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<uint8_t>> ExecutableSections::machOSectionData(std::span<const uint8_t> image, std::string_view segment,
    std::string_view section)
{
    if (image.size() < 4 || bigEndian32(image, 0) != kUniversalMagic)
        return thinSectionData(image, segment, section);
    if (image.size() < kUniversalHeaderSize)
        return std::nullopt;
    const uint32_t sliceCount = bigEndian32(image, 4);
    if (sliceCount > (image.size() - kUniversalHeaderSize) / kUniversalSliceSize)
        return std::nullopt;
    for (uint32_t index = 0; index < sliceCount; ++index) {
        const size_t record = kUniversalHeaderSize + index * kUniversalSliceSize;
        const uint32_t offset = bigEndian32(image, record + 8);
        const uint32_t size = bigEndian32(image, record + 12);
        if (offset > image.size() || size > image.size() - offset)
            continue;
        // Offsets inside a slice count from the slice's start.
        if (auto data = thinSectionData(image.subspan(offset, size), segment, section))
            return data;
    }
    return std::nullopt;
}

} // namespace platform::system
