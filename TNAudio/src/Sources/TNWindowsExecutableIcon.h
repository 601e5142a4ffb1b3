// TNWindowsExecutableIcon: the icon of a Windows executable (PE/COFF) written out as the bytes of an ICO file.
#pragma once

// Stateless: the bytes are another program's file, chosen by whatever a
// process put in its arguments, so every size, count and offset read from
// them is bounded against the buffer in 64-bit arithmetic before it is used.
// Only the headers and the kept resources are touched, so a mapped file is
// never read whole. Any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

class TNWindowsExecutableIcon {
public:
    using Bytes = std::span<const uint8_t>;

    // One entry of an icon group directory; a stored width or height of 0 reads as 256.
    struct GroupEntry {
        uint32_t width = 0;
        uint32_t height = 0;
        uint8_t colorCount = 0;
        uint16_t planes = 0;
        uint16_t bitCount = 0;
        uint16_t imageID = 0;
        bool operator==(const GroupEntry&) const = default;
    };

    // The best icon group as ICO bytes; nothing when the bytes are no usable
    // executable or hold no icon whose images are present.
    static std::optional<std::vector<uint8_t>> icoData(Bytes pe);

    // The entries of an icon group directory, up to the first that does not fit.
    static std::vector<GroupEntry> groupEntries(Bytes group);

    TNWindowsExecutableIcon() = delete;

private:
    struct Section {
        uint64_t virtualSize = 0;
        uint64_t virtualAddress = 0;
        uint64_t rawSize = 0;
        uint64_t rawPointer = 0;
    };
    struct DirectoryEntry {
        uint32_t name = 0;
        uint32_t offsetToData = 0;
    };
    using Resources = std::map<uint16_t, Bytes>;

    static std::optional<uint64_t> fileOffset(const std::vector<Section>& sections, uint64_t address);
    static std::optional<std::vector<DirectoryEntry>> readDirectory(Bytes pe, uint64_t offset);
    static void collectIcons(Bytes pe, const std::vector<Section>& sections, uint64_t base, Resources& groups, Resources& images);
    static std::optional<std::vector<uint8_t>> writeICO(const std::vector<GroupEntry>& entries, const Resources& images);
};
